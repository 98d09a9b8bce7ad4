// Builds the sorted vectors of tests/schemas/keys.qvs with the generated
// Java code, checks their order (unsigned keys compare unsigned) and looks
// every key up in a copy of the finished buffer that starts at its first
// byte, so that a key read from an absent field would read the root
// offset (also for a table built without its key). Writes the buffer to the file named by the argument.
// Then looks every name up in the buffer quarvelc -b wrote from
// tests/keys/names.json, where one table has no name.
// Usage: java KeyTest out.bin names.bin

import java.io.FileOutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import Keys.*;
import io.quarvel.QuarvelBuilder;

public class KeyTest {
  private static int failures = 0;

  private static void check(boolean ok, String what) {
    if (ok) return;
    failures++;
    System.out.println("FAIL: " + what);
  }

  // Insertion order; the tag of the i-th key is 100 + i.
  static final long[] U8_KEYS = {255, 0, 1, 128, 7};
  static final long[] U16_KEYS = {65535, 0, 1, 32768, 7};
  static final long[] U32_KEYS = {0xFFFFFFFFL, 0, 1, 0x80000000L, 7};
  static final long[] U64_KEYS = {-1L, 0, 1, Long.MIN_VALUE, 7};
  static final long[] I16_KEYS = {-32768, 0, 1, 32767, -7};

  // The position of the vector in field slot of the root table.
  static int rootVector(ByteBuffer bb, int slot) {
    int root = bb.getInt(0);
    int field = root + bb.getShort(root - bb.getInt(root) + slot);
    return field + bb.getInt(field);
  }

  // The names in key order: bytes compare unsigned, a prefix first, a zero
  // byte like any other. The first is the name of a table without one.
  static final String[] NAMES = {"", "a", "a\0", "a\0b", "ab", "apple", "kiwi", "pear", "\u00e9"};

  // The table with tag i has the i-th name, from first (1 when no table is
  // without a name); "fig" and "a\0c" are not there. vectorOffset counts
  // from the buffer's end.
  static void checkNames(int vectorOffset, int first, ByteBuffer bb, String what) {
    for (int i = first; i < NAMES.length; i++) {
      Named t = Named.lookupByKey(vectorOffset, NAMES[i], bb);
      check(t != null && t.tag() == i, what + " lookup of name " + i);
    }
    check(Named.lookupByKey(vectorOffset, "fig", bb) == null, what + " lookup of an absent name");
    check(Named.lookupByKey(vectorOffset, "a\0c", bb) == null, what + " lookup of an absent name");
  }

  public static void main(String[] args) throws Exception {
    QuarvelBuilder b = new QuarvelBuilder(1);
    int n = U8_KEYS.length;
    int[] u8 = new int[n], u16 = new int[n], u32 = new int[n], u64 = new int[n], i16 = new int[n];
    for (int i = 0; i < n; i++) {
      u8[i] = U8.createU8(b, (int) U8_KEYS[i], 100 + i);
      u16[i] = U16.createU16(b, (int) U16_KEYS[i], 100 + i);
      u32[i] = U32.createU32(b, U32_KEYS[i], 100 + i);
      u64[i] = U64.createU64(b, U64_KEYS[i], 100 + i);
      i16[i] = I16.createI16(b, 100 + i, (short) I16_KEYS[i]);
    }
    int u8v = b.createSortedVectorOfTables(new U8(), u8);
    int u16v = b.createSortedVectorOfTables(new U16(), u16);
    int u32v = b.createSortedVectorOfTables(new U32(), u32);
    int u64v = b.createSortedVectorOfTables(new U64(), u64);
    int i16v = b.createSortedVectorOfTables(new I16(), i16);
    // Blue, no key (the default, Green), Red.
    int[] colors = new int[3];
    colors[0] = ByColor.createByColor(b, Color.Blue, 100);
    ByColor.startByColor(b);
    ByColor.addTag(b, 101);
    colors[1] = ByColor.endByColor(b);
    colors[2] = ByColor.createByColor(b, Color.Red, 102);
    int colorsv = b.createSortedVectorOfTables(new ByColor(), colors);
    // Every name but the empty one, in this order; tag i for the i-th.
    int[] nameOrder = {6, 3, 8, 1, 7, 4, 2, 5};
    int[] names = new int[nameOrder.length];
    for (int i = 0; i < names.length; i++) {
      names[i] = Named.createNamed(b, nameOrder[i], b.createString(NAMES[nameOrder[i]]));
    }
    int namesv = b.createSortedVectorOfTables(new Named(), names);
    b.finish(Root.createRoot(b, u8v, u16v, u32v, u64v, i16v, colorsv, namesv));
    byte[] bytes = b.sizedByteArray();
    try (FileOutputStream out = new FileOutputStream(args[0])) {
      out.write(bytes);
    }

    ByteBuffer bb = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
    Root root = Root.getRootAsRoot(bb);
    for (int i = 0; i + 1 < n; i++) {
      check(Long.compareUnsigned(root.u8(i).id(), root.u8(i + 1).id()) < 0, "u8 order " + i);
      check(Long.compareUnsigned(root.u16(i).id(), root.u16(i + 1).id()) < 0, "u16 order " + i);
      check(Long.compareUnsigned(root.u32(i).id(), root.u32(i + 1).id()) < 0, "u32 order " + i);
      check(Long.compareUnsigned(root.u64(i).id(), root.u64(i + 1).id()) < 0, "u64 order " + i);
      check(root.i16(i).id() < root.i16(i + 1).id(), "i16 order " + i);
    }
    for (int i = 0; i < n; i++) {
      U8 a = U8.lookupByKey(u8v, (byte) U8_KEYS[i], bb);
      check(a != null && a.tag() == 100 + i && a.id() == U8_KEYS[i], "u8 lookup " + U8_KEYS[i]);
      U16 c = U16.lookupByKey(u16v, (short) U16_KEYS[i], bb);
      check(c != null && c.tag() == 100 + i && c.id() == U16_KEYS[i], "u16 lookup " + U16_KEYS[i]);
      U32 d = U32.lookupByKey(u32v, (int) U32_KEYS[i], bb);
      check(d != null && d.tag() == 100 + i && d.id() == U32_KEYS[i], "u32 lookup " + U32_KEYS[i]);
      U64 e = U64.lookupByKey(u64v, U64_KEYS[i], bb);
      check(e != null && e.tag() == 100 + i && e.id() == U64_KEYS[i], "u64 lookup " + U64_KEYS[i]);
      I16 f = I16.lookupByKey(i16v, (short) I16_KEYS[i], bb);
      check(f != null && f.tag() == 100 + i && f.id() == I16_KEYS[i], "i16 lookup " + I16_KEYS[i]);
    }
    check(root.colors(0).id() == Color.Red && root.colors(1).id() == Color.Green
          && root.colors(2).id() == Color.Blue, "colors order");
    short[] colorKeys = {Color.Blue, Color.Green, Color.Red};
    for (int i = 0; i < 3; i++) {
      ByColor c = ByColor.lookupByKey(colorsv, colorKeys[i], bb);
      check(c != null && c.tag() == 100 + i, "color lookup " + colorKeys[i]);
    }
    for (int i = 1; i < NAMES.length; i++) {
      check(root.names(i - 1).tag() == i, "names order " + i);
    }
    checkNames(namesv, 1, bb, "sorted names");
    check(U8.lookupByKey(u8v, (byte) 2, bb) == null, "u8 lookup of an absent key");
    check(U32.lookupByKey(u32v, 2, bb) == null, "u32 lookup of an absent key");
    check(U64.lookupByKey(u64v, 2, bb) == null, "u64 lookup of an absent key");
    check(I16.lookupByKey(i16v, (short) 2, bb) == null, "i16 lookup of an absent key");
    ByteBuffer json = ByteBuffer.wrap(Files.readAllBytes(Paths.get(args[1])))
        .order(ByteOrder.LITTLE_ENDIAN);
    checkNames(json.capacity() - rootVector(json, 16), 0, json, "-b names");
    if (failures != 0) {
      System.out.println(failures + " failures");
      System.exit(1);
    }
    System.out.println("java ok");
  }
}
