// Builds the sorted vectors of tests/schemas/keys.qvs with the generated
// C# code, checks their order and looks every key up in a copy of the
// finished buffer that starts at its first byte, so that a key read from
// an absent field would read the root offset (also for a table built
// without its key). Writes the buffer to the file
// named by the argument.
// Then looks every name up in the buffer quarvelc -b wrote from
// tests/keys/names.json, where one table has no name.
// Usage: mono KeyTest.exe out.bin names.bin

using System;
using System.IO;
using Keys;
using Quarvel;

public static class KeyTest
{
    private static int failures = 0;

    private static void Check(bool ok, string what)
    {
        if (ok) return;
        failures++;
        Console.WriteLine("FAIL: " + what);
    }

    // Insertion order; the tag of the i-th key is 100 + i.
    static readonly byte[] U8Keys = { 255, 0, 1, 128, 7 };
    static readonly ushort[] U16Keys = { 65535, 0, 1, 32768, 7 };
    static readonly uint[] U32Keys = { 0xFFFFFFFF, 0, 1, 0x80000000, 7 };
    static readonly ulong[] U64Keys = { 0xFFFFFFFFFFFFFFFF, 0, 1, 0x8000000000000000, 7 };
    static readonly short[] I16Keys = { -32768, 0, 1, 32767, -7 };

    // The position of the vector in field slot of the root table.
    static int RootVector(ByteBuffer bb, int slot)
    {
        int root = bb.GetInt(0);
        int field = root + bb.GetShort(root - bb.GetInt(root) + slot);
        return field + bb.GetInt(field);
    }

    // The names in key order: bytes compare unsigned, a prefix first, a zero
    // byte like any other. The first is the name of a table without one.
    static readonly string[] Names = { "", "a", "a\0", "a\0b", "ab", "apple", "kiwi", "pear", "\u00e9" };

    // The table with tag i has the i-th name, from first (1 when no table
    // is without a name); "fig" and "a\0c" are not there.
    static void CheckNames(VectorOffset vector, int first, ByteBuffer bb, string what)
    {
        for (int i = first; i < Names.Length; i++)
        {
            var t = Named.LookupByKey(vector, Names[i], bb);
            Check(t.HasValue && t.Value.Tag == i, what + " lookup of name " + i);
        }
        Check(!Named.LookupByKey(vector, "fig", bb).HasValue, what + " lookup of an absent name");
        Check(!Named.LookupByKey(vector, "a\0c", bb).HasValue, what + " lookup of an absent name");
    }

    public static int Main(string[] args)
    {
        var b = new QuarvelBuilder(1);
        int n = U8Keys.Length;
        var u8 = new Offset<U8>[n];
        var u16 = new Offset<U16>[n];
        var u32 = new Offset<U32>[n];
        var u64 = new Offset<U64>[n];
        var i16 = new Offset<I16>[n];
        for (int i = 0; i < n; i++)
        {
            u8[i] = U8.CreateU8(b, U8Keys[i], 100 + i);
            u16[i] = U16.CreateU16(b, U16Keys[i], 100 + i);
            u32[i] = U32.CreateU32(b, U32Keys[i], 100 + i);
            u64[i] = U64.CreateU64(b, U64Keys[i], 100 + i);
            i16[i] = I16.CreateI16(b, 100 + i, I16Keys[i]);
        }
        var u8v = U8.CreateMySortedVectorOfTables(b, u8);
        var u16v = U16.CreateMySortedVectorOfTables(b, u16);
        var u32v = U32.CreateMySortedVectorOfTables(b, u32);
        var u64v = U64.CreateMySortedVectorOfTables(b, u64);
        var i16v = I16.CreateMySortedVectorOfTables(b, i16);
        // Blue, no key (the default, Green), Red.
        var colors = new Offset<ByColor>[3];
        colors[0] = ByColor.CreateByColor(b, Color.Blue, 100);
        ByColor.StartByColor(b);
        ByColor.AddTag(b, 101);
        colors[1] = ByColor.EndByColor(b);
        colors[2] = ByColor.CreateByColor(b, Color.Red, 102);
        var colorsv = ByColor.CreateMySortedVectorOfTables(b, colors);
        // Every name but the empty one, in this order; tag i for the i-th.
        var nameOrder = new[] { 6, 3, 8, 1, 7, 4, 2, 5 };
        var names = new Offset<Named>[nameOrder.Length];
        for (int i = 0; i < names.Length; i++)
        {
            names[i] = Named.CreateNamed(b, nameOrder[i], b.CreateString(Names[nameOrder[i]]));
        }
        var namesv = Named.CreateMySortedVectorOfTables(b, names);
        b.Finish(Root.CreateRoot(b, u8v, u16v, u32v, u64v, i16v, colorsv, namesv).Value);
        byte[] bytes = b.SizedByteArray();
        File.WriteAllBytes(args[0], bytes);

        var bb = new ByteBuffer(bytes);
        var root = Root.GetRootAsRoot(bb);
        for (int i = 0; i + 1 < n; i++)
        {
            Check(root.U8(i).Value.Id < root.U8(i + 1).Value.Id, "u8 order " + i);
            Check(root.U16(i).Value.Id < root.U16(i + 1).Value.Id, "u16 order " + i);
            Check(root.U32(i).Value.Id < root.U32(i + 1).Value.Id, "u32 order " + i);
            Check(root.U64(i).Value.Id < root.U64(i + 1).Value.Id, "u64 order " + i);
            Check(root.I16(i).Value.Id < root.I16(i + 1).Value.Id, "i16 order " + i);
        }
        for (int i = 0; i < n; i++)
        {
            var a = U8.LookupByKey(u8v, U8Keys[i], bb);
            Check(a.HasValue && a.Value.Tag == 100 + i && a.Value.Id == U8Keys[i], "u8 lookup " + U8Keys[i]);
            var c = U16.LookupByKey(u16v, U16Keys[i], bb);
            Check(c.HasValue && c.Value.Tag == 100 + i && c.Value.Id == U16Keys[i], "u16 lookup " + U16Keys[i]);
            var d = U32.LookupByKey(u32v, U32Keys[i], bb);
            Check(d.HasValue && d.Value.Tag == 100 + i && d.Value.Id == U32Keys[i], "u32 lookup " + U32Keys[i]);
            var e = U64.LookupByKey(u64v, U64Keys[i], bb);
            Check(e.HasValue && e.Value.Tag == 100 + i && e.Value.Id == U64Keys[i], "u64 lookup " + U64Keys[i]);
            var f = I16.LookupByKey(i16v, I16Keys[i], bb);
            Check(f.HasValue && f.Value.Tag == 100 + i && f.Value.Id == I16Keys[i], "i16 lookup " + I16Keys[i]);
        }
        Check(root.Colors(0).Value.Id == Color.Red && root.Colors(1).Value.Id == Color.Green &&
              root.Colors(2).Value.Id == Color.Blue, "colors order");
        var colorKeys = new Color[] { Color.Blue, Color.Green, Color.Red };
        for (int i = 0; i < 3; i++)
        {
            var c = ByColor.LookupByKey(colorsv, colorKeys[i], bb);
            Check(c.HasValue && c.Value.Tag == 100 + i, "color lookup " + colorKeys[i]);
        }
        for (int i = 1; i < Names.Length; i++)
        {
            Check(root.Names(i - 1).Value.Tag == i, "names order " + i);
        }
        CheckNames(namesv, 1, bb, "sorted names");
        Check(!U8.LookupByKey(u8v, 2, bb).HasValue, "u8 lookup of an absent key");
        Check(!U32.LookupByKey(u32v, 2, bb).HasValue, "u32 lookup of an absent key");
        Check(!U64.LookupByKey(u64v, 2, bb).HasValue, "u64 lookup of an absent key");
        Check(!I16.LookupByKey(i16v, 2, bb).HasValue, "i16 lookup of an absent key");
        var json = new ByteBuffer(File.ReadAllBytes(args[1]));
        CheckNames(new VectorOffset(json.Length - RootVector(json, 16)), 0, json, "-b names");
        if (failures != 0)
        {
            Console.WriteLine(failures + " failures");
            return 1;
        }
        Console.WriteLine("csharp ok");
        return 0;
    }
}
