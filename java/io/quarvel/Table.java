// Base of the generated table accessors: where a table lies in a buffer, and
// the field, string, vector and union reads that the generated code calls.

package io.quarvel;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * A table in a buffer. Reads of a corrupt buffer fail with an
 * IndexOutOfBoundsException and nothing else.
 */
public class Table {
  /** The charset of every string in a buffer. */
  public static final ThreadLocal<Charset> UTF8_CHARSET =
      ThreadLocal.withInitial(() -> StandardCharsets.UTF_8);

  /** Position of the table's first byte in bb. */
  protected int bb_pos;
  /** The buffer that holds the table. */
  protected ByteBuffer bb;

  public ByteBuffer getByteBuffer() { return bb; }

  /**
   * The offset of a field's value from the table start, or 0 when the field
   * is absent (also when the vtable is too short to have its slot).
   */
  protected int __offset(int vtable_offset) {
    int vtable = bb_pos - bb.getInt(bb_pos);
    int vtable_size = bb.getShort(vtable) & 0xFFFF;
    return vtable_offset < vtable_size ? bb.getShort(vtable + vtable_offset) & 0xFFFF : 0;
  }

  /**
   * The position of a field of the table that ends offset bytes before the
   * end of bb (a builder offset), or 0 when it is absent. Used to compare
   * keys of tables under construction.
   */
  protected static int __offset(int vtable_offset, int offset, ByteBuffer bb) {
    int table = bb.array().length - offset;
    int vtable = table - bb.getInt(table);
    int vtable_size = bb.getShort(vtable) & 0xFFFF;
    int field = vtable_offset < vtable_size ? bb.getShort(vtable + vtable_offset) & 0xFFFF : 0;
    return field != 0 ? table + field : 0;
  }

  /** Follows the 32-bit offset stored at the position offset. */
  protected int __indirect(int offset) { return offset + bb.getInt(offset); }

  protected static int __indirect(int offset, ByteBuffer bb) {
    return offset + bb.getInt(offset);
  }

  /** The string that the offset stored at the position offset refers to. */
  protected String __string(int offset) {
    offset += bb.getInt(offset);
    int length = bb.getInt(offset);
    int start = checkRange(bb, offset + 4, length, 1);
    if (bb.hasArray()) {
      return new String(bb.array(), bb.arrayOffset() + start, length, UTF8_CHARSET.get());
    }
    byte[] bytes = new byte[length];
    for (int i = 0; i < length; i++) bytes[i] = bb.get(start + i);
    return new String(bytes, UTF8_CHARSET.get());
  }

  /** The element count of the vector that the field at offset refers to. */
  protected int __vector_len(int offset) {
    offset += bb_pos;
    offset += bb.getInt(offset);
    return bb.getInt(offset);
  }

  /** The position of the first element of the vector of the field at offset. */
  protected int __vector(int offset) {
    offset += bb_pos;
    return offset + bb.getInt(offset) + 4;
  }

  /**
   * The elements of a vector (or the bytes of a string) field as a view of
   * the buffer, or null when the field is absent.
   */
  protected ByteBuffer __vector_as_bytebuffer(int vector_offset, int elem_size) {
    int o = __offset(vector_offset);
    if (o == 0) return null;
    int start = __vector(o);
    int length = __vector_len(o);
    checkRange(bb, start, length, elem_size);
    ByteBuffer view = bb.duplicate().order(ByteOrder.LITTLE_ENDIAN);
    view.position(start);
    view.limit(start + length * elem_size);
    return view;
  }

  /** Points t at the union member table that the field at offset refers to. */
  protected Table __union(Table t, int offset) {
    offset += bb_pos;
    t.bb_pos = offset + bb.getInt(offset);
    t.bb = bb;
    return t;
  }

  /** True when the buffer that starts at bb's position carries ident. */
  protected static boolean __has_identifier(ByteBuffer bb, String ident) {
    if (ident.length() != Constants.FILE_IDENTIFIER_LENGTH) {
      throw new IllegalArgumentException("file identifiers have 4 characters");
    }
    for (int i = 0; i < Constants.FILE_IDENTIFIER_LENGTH; i++) {
      if (ident.charAt(i) != (char) bb.get(bb.position() + Constants.SIZEOF_INT + i)) {
        return false;
      }
    }
    return true;
  }

  /** Orders two tables (builder offsets) by key; tables with a key override it. */
  protected int keysCompare(Integer o1, Integer o2, ByteBuffer bb) { return 0; }

  /** Sorts builder offsets of tables of this type by key. */
  protected void sortTables(int[] offsets, final ByteBuffer bb) {
    Integer[] boxed = new Integer[offsets.length];
    for (int i = 0; i < offsets.length; i++) boxed[i] = offsets[i];
    Arrays.sort(boxed, (o1, o2) -> keysCompare(o1, o2, bb));
    for (int i = 0; i < offsets.length; i++) offsets[i] = boxed[i];
  }

  /** Compares the strings referred to by the offsets stored at two positions. */
  protected static int compareStrings(int offset_1, int offset_2, ByteBuffer bb) {
    // An absent key (position 0) reads as the empty string, not as the
    // bytes the root offset points to.
    int len_1 = 0, len_2 = 0, start_1 = 0, start_2 = 0;
    if (offset_1 != 0) {
      offset_1 += bb.getInt(offset_1);
      len_1 = bb.getInt(offset_1);
      start_1 = checkRange(bb, offset_1 + 4, len_1, 1);
    }
    if (offset_2 != 0) {
      offset_2 += bb.getInt(offset_2);
      len_2 = bb.getInt(offset_2);
      start_2 = checkRange(bb, offset_2 + 4, len_2, 1);
    }
    int len = Math.min(len_1, len_2);
    for (int i = 0; i < len; i++) {
      int b1 = bb.get(start_1 + i) & 0xFF, b2 = bb.get(start_2 + i) & 0xFF;
      if (b1 != b2) return b1 - b2;
    }
    return Integer.compare(len_1, len_2);
  }

  /** Compares the string referred to at offset_1 with the UTF-8 bytes of key. */
  protected static int compareStrings(int offset_1, byte[] key, ByteBuffer bb) {
    // An absent key (position 0) reads as the empty string.
    int len_1 = 0, start_1 = 0;
    if (offset_1 != 0) {
      offset_1 += bb.getInt(offset_1);
      len_1 = bb.getInt(offset_1);
      start_1 = checkRange(bb, offset_1 + 4, len_1, 1);
    }
    int len = Math.min(len_1, key.length);
    for (int i = 0; i < len; i++) {
      int b1 = bb.get(start_1 + i) & 0xFF, b2 = key[i] & 0xFF;
      if (b1 != b2) return b1 - b2;
    }
    return Integer.compare(len_1, key.length);
  }

  /** Returns start after checking that count elements of size bytes fit in bb. */
  static int checkRange(ByteBuffer bb, int start, int count, int size) {
    if (start < 0 || count < 0 || start > bb.limit()
        || (long) count * size > bb.limit() - start) {
      throw new IndexOutOfBoundsException("vector or string beyond the buffer's end");
    }
    return start;
  }
}
