// Base of the generated struct accessors: a struct is stored inline, so it is
// only a position in a buffer.

package io.quarvel;

import java.nio.ByteBuffer;

/** A struct in a buffer. */
public class Struct {
  /** Position of the struct's first byte in bb. */
  protected int bb_pos;
  /** The buffer that holds the struct. */
  protected ByteBuffer bb;

  public ByteBuffer getByteBuffer() { return bb; }
}
