// Writes buffers back to front, as the C++ builder does, so that a buffer
// built here is byte for byte the one the C++ builder (and quarvelc -b)
// writes for the same calls: the same alignment, vtables of every declared
// slot, de-duplicated against all earlier vtables (the oldest match wins).

package io.quarvel;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Builds one buffer. Offsets handed out count from the end of the buffer, so
 * they stay valid while it grows. Misuse (nesting, a missing required field,
 * a wrong identifier) throws IllegalStateException or IllegalArgumentException.
 */
public class QuarvelBuilder {
  private ByteBuffer bb;
  private int space;             // free bytes before the data
  private int minalign = 1;      // largest alignment used so far
  private int[] vtable = new int[16];  // builder offsets of the current table's fields
  private int numFields = -1;    // slots of the current table; -1: none
  private boolean nested;        // a table or vector is under construction
  private boolean finished;
  private int objectStart;       // offset() when the current table started
  private int[] vtables = new int[16];  // offsets of every vtable written
  private int numVtables;
  private int vectorNumElems;
  private boolean forceDefaults;

  public QuarvelBuilder(int initialSize) {
    if (initialSize <= 0) initialSize = 1;
    bb = ByteBuffer.allocate(initialSize).order(ByteOrder.LITTLE_ENDIAN);
    space = initialSize;
  }

  public QuarvelBuilder() { this(1024); }

  /** Forgets everything written; the memory is kept. */
  public void clear() {
    space = bb.capacity();
    minalign = 1;
    numFields = -1;
    nested = false;
    finished = false;
    numVtables = 0;
  }

  /** Writes fields equal to their default too. */
  public QuarvelBuilder forceDefaults(boolean force) {
    forceDefaults = force;
    return this;
  }

  /** Bytes written so far. */
  public int offset() { return bb.capacity() - space; }

  // Moves the data to the end of a larger buffer; offsets from the end stay.
  private void grow(int needed) {
    int used = offset();
    if ((long) used + needed >= Constants.MAX_BUFFER_SIZE) {
      throw new IllegalStateException("buffer reached 2^31 - 1 bytes");
    }
    long capacity = bb.capacity();
    long wanted = Math.max(capacity * 2, (long) used + needed);
    int newCapacity = (int) Math.min(wanted, (long) Constants.MAX_BUFFER_SIZE - 1);
    ByteBuffer nbb = ByteBuffer.allocate(newCapacity).order(ByteOrder.LITTLE_ENDIAN);
    System.arraycopy(bb.array(), space, nbb.array(), newCapacity - used, used);
    space += newCapacity - bb.capacity();
    bb = nbb;
  }

  private void ensureSpace(int needed) {
    if (space < needed) grow(needed);
  }

  /** Writes n zero bytes. */
  public void pad(int n) {
    ensureSpace(n);
    for (int i = 0; i < n; i++) bb.put(--space, (byte) 0);
  }

  /**
   * Raises the buffer alignment to size and pads so that after
   * additionalBytes more bytes the size is a multiple of size.
   */
  public void prep(int size, int additionalBytes) {
    if (size > minalign) minalign = size;
    pad(paddingBytes(offset() + additionalBytes, size));
  }

  // Pads like prep without raising the buffer's alignment.
  private void preAlign(int len, int alignment) {
    pad(paddingBytes(offset() + len, alignment));
  }

  private static int paddingBytes(int size, int alignment) {
    return (~size + 1) & (alignment - 1);
  }

  // Raw writes at the front, with no alignment.
  public void putBoolean(boolean x) { putByte((byte) (x ? 1 : 0)); }
  public void putByte(byte x) { ensureSpace(1); bb.put(space -= 1, x); }
  public void putShort(short x) { ensureSpace(2); bb.putShort(space -= 2, x); }
  public void putInt(int x) { ensureSpace(4); bb.putInt(space -= 4, x); }
  public void putLong(long x) { ensureSpace(8); bb.putLong(space -= 8, x); }
  public void putFloat(float x) { ensureSpace(4); bb.putFloat(space -= 4, x); }
  public void putDouble(double x) { ensureSpace(8); bb.putDouble(space -= 8, x); }

  // Aligned writes: vector elements and field values.
  public void addBoolean(boolean x) { prep(1, 0); putBoolean(x); }
  public void addByte(byte x) { prep(1, 0); putByte(x); }
  public void addShort(short x) { prep(2, 0); putShort(x); }
  public void addInt(int x) { prep(4, 0); putInt(x); }
  public void addLong(long x) { prep(8, 0); putLong(x); }
  public void addFloat(float x) { prep(4, 0); putFloat(x); }
  public void addDouble(double x) { prep(8, 0); putDouble(x); }

  /** Writes a reference to the object at builder offset off. */
  public void addOffset(int off) {
    prep(4, 0);
    if (off <= 0 || off > offset()) {
      throw new IllegalStateException("offset to an object not written before");
    }
    putInt(offset() - off + 4);
  }

  // Table fields: o is the field's index; a value equal to its default is
  // left out unless defaults are forced.
  public void addBoolean(int o, boolean x, boolean d) { if (forceDefaults || x != d) { addBoolean(x); slot(o); } }
  public void addByte(int o, byte x, int d) { if (forceDefaults || x != d) { addByte(x); slot(o); } }
  public void addShort(int o, short x, int d) { if (forceDefaults || x != d) { addShort(x); slot(o); } }
  public void addInt(int o, int x, int d) { if (forceDefaults || x != d) { addInt(x); slot(o); } }
  public void addLong(int o, long x, long d) { if (forceDefaults || x != d) { addLong(x); slot(o); } }
  public void addFloat(int o, float x, double d) { if (forceDefaults || x != d) { addFloat(x); slot(o); } }
  public void addDouble(int o, double x, double d) { if (forceDefaults || x != d) { addDouble(x); slot(o); } }
  public void addOffset(int o, int x, int d) { if (x != 0) { addOffset(x); slot(o); } }

  /** Records a struct just written inline (x is offset() after it). */
  public void addStruct(int o, int x, int d) {
    if (x == d) return;
    if (x != offset()) throw new IllegalStateException("structs are written inline in tables");
    slot(o);
  }

  /**
   * Records the value just added as field o of the table under
   * construction; key fields are written this way, defaults included.
   */
  public void slot(int o) {
    if (o < 0 || o >= numFields) {
      throw new IllegalStateException("field outside the table under construction");
    }
    if (vtable[o] != 0) throw new IllegalStateException("field added twice");
    vtable[o] = offset();
  }

  private void notNested() {
    if (nested) throw new IllegalStateException("a table or vector is under construction");
  }

  /** Starts a table of numfields slots, deprecated fields included. */
  public void startObject(int numfields) {
    notNested();
    // One store for every table's slots, cleared as each starts.
    if (vtable.length < numfields) {
      vtable = new int[Math.max(numfields, 2 * vtable.length)];
    } else {
      Arrays.fill(vtable, 0, numfields, 0);
    }
    numFields = numfields;
    objectStart = offset();
    nested = true;
  }

  /** Ends the table: writes its vtable, or shares an identical earlier one. */
  public int endObject() {
    if (!nested || numFields < 0) throw new IllegalStateException("endObject without startObject");
    addInt(0);
    int tableOffset = offset();
    for (int i = numFields - 1; i >= 0; i--) {
      addShort((short) (vtable[i] != 0 ? tableOffset - vtable[i] : 0));
    }
    int objectSize = tableOffset - objectStart;
    if (objectSize >= 0x10000) throw new IllegalStateException("table of 65536 bytes or more");
    addShort((short) objectSize);
    addShort((short) ((numFields + 2) * Constants.SIZEOF_SHORT));
    int vtUse = findVtable();
    if (vtUse != 0) {
      space = bb.capacity() - tableOffset;  // drop the new vtable
    } else {
      vtUse = offset();
      rememberVtable(vtUse);
    }
    bb.putInt(bb.capacity() - tableOffset, vtUse - tableOffset);
    numFields = -1;
    nested = false;
    return tableOffset;
  }

  // The offset of the first earlier vtable equal to the one just written, or 0.
  private int findVtable() {
    int size = bb.getShort(space) & 0xFFFF;
    for (int i = 0; i < numVtables; i++) {
      int pos = bb.capacity() - vtables[i];
      if ((bb.getShort(pos) & 0xFFFF) != size) continue;
      byte[] a = bb.array();
      if (Arrays.equals(a, pos, pos + size, a, space, space + size)) return vtables[i];
    }
    return 0;
  }

  private void rememberVtable(int off) {
    if (numVtables == vtables.length) {
      int[] larger = new int[numVtables * 2];
      System.arraycopy(vtables, 0, larger, 0, numVtables);
      vtables = larger;
    }
    vtables[numVtables++] = off;
  }

  /** Fails unless the finished table at builder offset table has field (a slot offset). */
  public void required(int table, int field) {
    int tablePos = bb.capacity() - table;
    int vtablePos = tablePos - bb.getInt(tablePos);
    if (bb.getShort(vtablePos + field) == 0) {
      throw new IllegalStateException("required field " + field + " is missing");
    }
  }

  /**
   * Starts a vector of numElems elements of elemSize bytes each, aligned to
   * alignment; elements are then added from the last to the first.
   */
  public void startVector(int elemSize, int numElems, int alignment) {
    notNested();
    nested = true;
    vectorNumElems = numElems;
    preAlign(elemSize * numElems, Constants.SIZEOF_INT);
    preAlign(elemSize * numElems, alignment);
  }

  public int endVector() {
    if (!nested) throw new IllegalStateException("endVector without startVector");
    nested = false;
    addInt(vectorNumElems);
    return offset();
  }

  /** A vector of the tables at the given builder offsets, in that order. */
  public int createVectorOfTables(int[] offsets) {
    startVector(Constants.SIZEOF_INT, offsets.length, Constants.SIZEOF_INT);
    for (int i = offsets.length - 1; i >= 0; i--) addOffset(offsets[i]);
    return endVector();
  }

  /** The same, sorted by key first, so that lookupByKey can search it. */
  public int createSortedVectorOfTables(Table obj, int[] offsets) {
    obj.sortTables(offsets, bb);
    return createVectorOfTables(offsets);
  }

  public int createString(CharSequence s) {
    return createString(s.toString().getBytes(StandardCharsets.UTF_8));
  }

  /** A string of the given UTF-8 bytes. */
  public int createString(byte[] utf8) {
    notNested();
    prep(Constants.SIZEOF_INT, utf8.length + 1);
    putByte((byte) 0);
    ensureSpace(utf8.length);
    space -= utf8.length;
    System.arraycopy(utf8, 0, bb.array(), space, utf8.length);
    putInt(utf8.length);
    return offset();
  }

  /** A vector of bytes, such as a nested buffer. */
  public int createByteVector(byte[] bytes) {
    startVector(1, bytes.length, 1);
    ensureSpace(bytes.length);
    space -= bytes.length;
    for (int i = 0; i < bytes.length; i++) bb.put(space + i, bytes[i]);
    return endVector();
  }

  private void finish(int rootTable, String identifier, boolean sizePrefix) {
    notNested();
    int words = Constants.SIZEOF_INT + (identifier != null ? 4 : 0) + (sizePrefix ? 4 : 0);
    prep(minalign, words);
    if (identifier != null) {
      if (identifier.length() != Constants.FILE_IDENTIFIER_LENGTH) {
        throw new IllegalArgumentException("file identifiers have 4 characters");
      }
      for (int i = Constants.FILE_IDENTIFIER_LENGTH - 1; i >= 0; i--) {
        addByte((byte) identifier.charAt(i));
      }
    }
    addOffset(rootTable);
    if (sizePrefix) addInt(offset());
    bb.position(space);
    finished = true;
  }

  public void finish(int rootTable) { finish(rootTable, null, false); }
  public void finish(int rootTable, String identifier) { finish(rootTable, identifier, false); }
  /** Finishes with the size of the rest of the buffer in front of it. */
  public void finishSizePrefixed(int rootTable) { finish(rootTable, null, true); }
  public void finishSizePrefixed(int rootTable, String identifier) { finish(rootTable, identifier, true); }

  /**
   * The buffer, positioned at its first byte; it ends at the end of its
   * backing array, which key lookups rely on.
   */
  public ByteBuffer dataBuffer() {
    bb.position(space);
    return bb;
  }

  /** A copy of the finished buffer's bytes. */
  public byte[] sizedByteArray() {
    if (!finished) throw new IllegalStateException("buffer not finished");
    byte[] out = new byte[offset()];
    System.arraycopy(bb.array(), space, out, 0, out.length);
    return out;
  }
}
