// Sizes of the wire format.

package io.quarvel;

/** Sizes of the wire format, in bytes. */
public final class Constants {
  private Constants() { }

  public static final int SIZEOF_BYTE = 1;
  public static final int SIZEOF_SHORT = 2;
  public static final int SIZEOF_INT = 4;
  public static final int SIZEOF_FLOAT = 4;
  public static final int SIZEOF_LONG = 8;
  public static final int SIZEOF_DOUBLE = 8;
  public static final int FILE_IDENTIFIER_LENGTH = 4;
  /** Buffers stay below this size, so every offset fits a signed int. */
  public static final int MAX_BUFFER_SIZE = 0x7FFFFFFF;
}
