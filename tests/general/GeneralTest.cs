// Runs the generated C# code of general_monster.qvs against the C# runtime:
// builds the example of monster.json and compares it with the buffer
// quarvelc -b wrote, reads that buffer back field by field, mutates it,
// looks tables up by key and reads corrupt copies.
// Usage: mono GeneralTest.exe monster.bin inner.bin

using System;
using System.IO;
using System.Linq;
using Game.Sample;
using Quarvel;

public static class GeneralTest
{
    private static int failures = 0;

    private static void Check(bool ok, string what)
    {
        if (ok) return;
        failures++;
        Console.WriteLine("FAIL: " + what);
    }

    private static void CheckBytes(byte[] actual, byte[] expected, string what)
    {
        if (actual.SequenceEqual(expected)) return;
        int i = 0;
        while (i < actual.Length && i < expected.Length && actual[i] == expected[i]) i++;
        Check(false, what + ": " + actual.Length + " bytes, expected " + expected.Length +
              ", first difference at " + i);
    }

    // The worked examples of the wire format.
    private static void BuilderBasics()
    {
        var b = new QuarvelBuilder(1);
        b.StartObject(2);
        b.AddInt(0, 7, 0);
        b.Finish(b.EndObject());
        CheckBytes(b.SizedByteArray(),
                   new byte[] { 12, 0, 0, 0, 8, 0, 8, 0, 4, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0 },
                   "two-slot table");
        b = new QuarvelBuilder();
        b.StartObject(2);
        b.AddInt(0, 7, 0);
        b.Finish(b.EndObject(), "BQVS");
        var ident = b.SizedByteArray();
        Check(ident.Length == 24 && ident[0] == 16 && ident[4] == 'B' && ident[7] == 'S', "identifier");
        b = new QuarvelBuilder();
        var s = b.CreateString("abc");
        var data = b.DataBuffer;
        CheckBytes(data.ToArray(data.Position, data.Length - data.Position),
                   new byte[] { 3, 0, 0, 0, (byte)'a', (byte)'b', (byte)'c', 0 }, "string abc");
        Check(s.Value == 8, "string offset");
        b = new QuarvelBuilder();
        b.StartObject(1);
        b.FinishSizePrefixed(b.EndObject());
        var prefixed = b.SizedByteArray();
        Check(prefixed[0] == prefixed.Length - 4, "size prefix");
        b = new QuarvelBuilder();
        b.CreateString("");
        Check(b.Offset == 8, "empty string: count, terminator, padding");
        // A default is written only when forced; after Clear() nothing of the
        // first buffer (vtables, alignment) is reused.
        b = new QuarvelBuilder();
        b.ForceDefaults = true;
        b.StartObject(1);
        b.AddInt(0, 0, 0);
        b.Finish(b.EndObject());
        CheckBytes(b.SizedByteArray(),
                   new byte[] { 12, 0, 0, 0, 0, 0, 6, 0, 8, 0, 4, 0, 6, 0, 0, 0, 0, 0, 0, 0 },
                   "forced default");
        b.ForceDefaults = false;
        b.Clear();
        b.StartObject(1);
        b.AddInt(0, 0, 0);
        b.Finish(b.EndObject());
        CheckBytes(b.SizedByteArray(), new byte[] { 12, 0, 0, 0, 0, 0, 6, 0, 4, 0, 0, 0, 6, 0, 0, 0 },
                   "default left out, after Clear");
    }

    private static byte[] BuildInner()
    {
        var b = new QuarvelBuilder(1);  // grows many times
        var name = b.CreateString("Inner");
        Monster.StartMonster(b);
        Monster.AddName(b, name);
        Monster.AddHp(b, 5);
        Monster.FinishMonsterBuffer(b, Monster.EndMonster(b));
        return b.SizedByteArray();
    }

    private static VectorOffset weaponsVector;
    private static VectorOffset rankingVector;

    // Children in the order of monster.json, fields in the order the JSON
    // parser adds them: 8-byte, 4-byte, 2-byte, 1-byte values, each from the
    // highest slot down.
    private static QuarvelBuilder BuildMonster(byte[] inner)
    {
        var b = new QuarvelBuilder(16);
        Monster.StartPathVector(b, 2);
        Vec2.CreateVec2(b, 3.5f, 4.5f);
        Vec2.CreateVec2(b, 1.5f, 2.5f);
        var path = b.EndVector();
        var name = b.CreateString("Orc");
        var inventory = Monster.CreateInventoryVector(b, new byte[] { 0, 1, 2, 255 });
        var club = Weapon.CreateWeapon(b, b.CreateString("Club"), 7);
        var weapons = new Offset<Weapon>[] {
            Weapon.CreateWeapon(b, b.CreateString("Axe"), 12),
            Weapon.CreateWeapon(b, b.CreateString("Bow")),
            Weapon.CreateWeapon(b, b.CreateString("Sword"), 30),
        };
        weaponsVector = Weapon.CreateMySortedVectorOfTables(b, weapons);
        var tagOffsets = new StringOffset[] {
            b.CreateString("big"), b.CreateString("gr\u00fcn"), b.CreateString("") };
        var tags = Monster.CreateTagsVector(b, tagOffsets);
        var scores = Monster.CreateScoresVector(b, new uint[] { 1, 4000000000 });
        var flags = Monster.CreateFlagsVector(b, new bool[] { true, false, true });
        var colors = Monster.CreateColorsVector(b, new Color[] { Color.Blue, Color.Red, Color.Green });
        var ranks = new Offset<Score>[] {
            Score.CreateScore(b, 1, 10), Score.CreateScore(b, 5, -50),
            Score.CreateScore(b, 9, 9000000000) };
        var reversed = new Offset<Score>[] { ranks[2], ranks[0], ranks[1] };
        rankingVector = Score.CreateMySortedVectorOfTables(b, reversed);
        Check(reversed.Select(o => o.Value).SequenceEqual(ranks.Select(o => o.Value)),
              "tables sorted by key");
        var child = Monster.CreateChildVector(b, inner);
        Monster.StartMonster(b);
        Monster.AddWeight(b, 70.25);
        Monster.AddBig(b, 12345678901234);
        Monster.AddChild(b, child);
        Monster.AddRanking(b, rankingVector);
        Monster.AddColors(b, colors);
        Monster.AddMass(b, Mass.CreateMass(b, 70.5, -3));
        Monster.AddStats(b, Stats.CreateStats(b, 200, 3000000000, 60000));
        Monster.AddLevel(b, 7);
        Monster.AddRatio(b, 0.25f);
        Monster.AddFlags(b, flags);
        Monster.AddScores(b, scores);
        Monster.AddTags(b, tags);
        Monster.AddPath(b, path);
        Monster.AddWeapons(b, weaponsVector);
        Monster.AddEquipped(b, club.Value);
        Monster.AddInventory(b, inventory);
        Monster.AddName(b, name);
        Monster.AddPos(b, Vec3.CreateVec3(b, 1, 2, 3, Color.Green, true, 4, 5));
        Monster.AddCount(b, 65535);
        Monster.AddHp(b, 300);
        Monster.AddMana(b, 80);
        Monster.AddAlive(b, false);
        Monster.AddDelta(b, 100);
        Monster.AddEquippedType(b, Equipment.Weapon);
        Monster.AddMoves(b, Ability.Fly | Ability.Swim);
        Monster.AddAbilities(b, Ability.Fly | Ability.Dive);
        Monster.AddColor(b, Color.Red);
        Monster.FinishMonsterBuffer(b, Monster.EndMonster(b));
        return b;
    }

    private static void ReadMonster(ByteBuffer bb)
    {
        Check(Monster.MonsterBufferHasIdentifier(bb), "identifier");
        var m = Monster.GetRootAsMonster(bb);
        var pos = m.Pos.Value;
        Check(pos.X == 1 && pos.Y == 2 && pos.Z == 3, "pos");
        Check(pos.Color == Color.Green && pos.Flag, "pos color, flag");
        Check(pos.Rest.X == 4 && pos.Rest.Y == 5, "nested struct");
        Check(m.Mana == 80 && m.Hp == 300, "mana, hp");
        Check(m.Name == "Orc", "name");
        Check(m.InventoryLength == 4 && m.Inventory(3) == 255, "inventory");
        var raw = m.GetInventoryBytes().Value;
        Check(raw.Count == 4 && raw.Array[raw.Offset + 1] == 1, "inventory bytes");
        Check(m.Color == Color.Red, "color");
        Check(m.Abilities == (Ability.Fly | Ability.Dive) && m.Moves == (Ability)3, "bit flags, default");
        Check(m.EquippedType == Equipment.Weapon, "union type");
        var club = m.Equipped<Weapon>().Value;
        Check(club.Name == "Club" && club.Damage == 7, "union value");
        Check(m.WeaponsLength == 3 && m.Weapons(1).Value.Name == "Bow" &&
              m.Weapons(1).Value.Damage == 10 && m.Weapons(2).Value.Damage == 30, "weapons");
        Check(m.PathLength == 2 && m.Path(1).Value.X == 3.5f && m.Path(0).Value.Y == 2.5f, "path");
        Check(m.TagsLength == 3 && m.Tags(1) == "gr\u00fcn" && m.Tags(2) == "", "tags");
        var scoreBytes = m.GetScoresBytes().Value;
        Check(m.Scores(1) == 4000000000 && scoreBytes.Count == 8 &&
              BitConverter.ToUInt32(scoreBytes.Array, scoreBytes.Offset + 4) == 4000000000, "scores");
        Check(m.Flags(0) && !m.Flags(1) && m.FlagsLength == 3, "flags");
        Check(m.Big == 12345678901234 && m.Ratio == 0.25f && m.Level == 7, "big, ratio, level");
        Check(m.Count == 65535 && m.Delta == 100 && m.Weight == 70.25 && !m.Alive, "count ... alive");
        var stats = m.Stats.Value;
        Check(stats.Level == 200 && stats.Mana == 3000000000 && stats.Hp == 60000, "stats");
        Check(m.Mass.Value.Kg == 70.5 && m.Mass.Value.Code == -3, "mass");
        Check(m.ColorsLength == 3 && m.Colors(0) == Color.Blue, "colors");
        Check(m.RankingLength == 3 && m.Ranking(2).Value.Points == 9000000000, "ranking");
        var inner = m.GetChildAsMonster().Value;
        Check(inner.Name == "Inner" && inner.Hp == 5 && inner.Mana == 150, "nested root");
        Check(m.GetNameBytes().Value.Count == 3, "name bytes");
    }

    private static void Mutate(ByteBuffer bb)
    {
        var m = Monster.GetRootAsMonster(bb);
        Check(m.MutateHp(7) && m.Hp == 7, "mutate hp");
        Check(!m.MutateMoves(Ability.Fly) && m.Moves == (Ability)3, "absent fields cannot be mutated");
        Check(m.MutateInventory(0, 200) && m.Inventory(0) == 200, "mutate vector");
        Check(m.MutateColors(1, Color.Blue) && m.Colors(1) == Color.Blue, "mutate enum vector");
        Check(m.MutateAlive(true) && m.Alive, "mutate bool");
        Check(!m.MutateLevel(3000000000) && m.Level == 7, "level is absent");
        m.Pos.Value.MutateZ(9);
        Check(m.Pos.Value.Z == 9, "mutate struct");
        m.Stats.Value.MutateMana(4000000000);
        Check(m.Stats.Value.Mana == 4000000000, "mutate unsigned struct field");
    }

    private static void Lookup(QuarvelBuilder b)
    {
        var bb = b.DataBuffer;
        var bow = Weapon.LookupByKey(weaponsVector, "Bow", bb);
        Check(bow.HasValue && bow.Value.Damage == 10, "lookup Bow");
        Check(Weapon.LookupByKey(weaponsVector, "Sword", bb).Value.Damage == 30, "lookup Sword");
        Check(Weapon.LookupByKey(weaponsVector, "Axe", bb).Value.Damage == 12, "lookup Axe");
        Check(!Weapon.LookupByKey(weaponsVector, "Bo", bb).HasValue, "lookup missing");
        Check(Score.LookupByKey(rankingVector, 5, bb).Value.Points == -50, "lookup score 5");
        Check(Score.LookupByKey(rankingVector, 9, bb).Value.Points == 9000000000, "lookup score 9");
        Check(!Score.LookupByKey(rankingVector, 4, bb).HasValue, "lookup score 4");
    }

    // Reads every field; only bounds errors may come out of a corrupt buffer.
    private static void Walk(byte[] bytes)
    {
        try
        {
            var bb = new ByteBuffer(bytes);
            Monster.MonsterBufferHasIdentifier(bb);
            WalkMonster(Monster.GetRootAsMonster(bb), 0);
        }
        catch (ArgumentOutOfRangeException)
        {
            // expected for corrupt input
        }
        catch (Exception e)
        {
            Check(false, "corrupt buffer threw " + e.GetType());
        }
    }

    private static void WalkMonster(Monster m, int depth)
    {
        var pos = m.Pos;
        if (pos.HasValue) { var x = pos.Value.Rest.X; }
        var s = m.Name; var bytes = m.GetNameBytes();
        double sum = m.Mana + m.Hp + (int)m.Color + (int)m.Abilities + (int)m.Moves + m.Ratio;
        sum += (double)m.Big + m.Level + m.Count + m.Delta + m.Weight + (m.Alive ? 1 : 0);
        if (m.Stats.HasValue) sum += m.Stats.Value.Mana;
        if (m.Mass.HasValue) sum += m.Mass.Value.Kg;
        int limit = 1000;
        for (int i = 0; i < Math.Min(m.InventoryLength, limit); i++) sum += m.Inventory(i);
        m.GetInventoryBytes();
        if (s == null && bytes.HasValue && sum < 0) return;
        if (m.EquippedType == Equipment.Weapon)
        {
            var w = m.Equipped<Weapon>();
            if (w.HasValue) s = w.Value.Name;
        }
        for (int i = 0; i < Math.Min(m.WeaponsLength, limit); i++) s = m.Weapons(i).Value.Name;
        for (int i = 0; i < Math.Min(m.PathLength, limit); i++) sum += m.Path(i).Value.Y;
        for (int i = 0; i < Math.Min(m.TagsLength, limit); i++) s = m.Tags(i);
        for (int i = 0; i < Math.Min(m.ScoresLength, limit); i++) sum += m.Scores(i);
        for (int i = 0; i < Math.Min(m.FlagsLength, limit); i++) sum += m.Flags(i) ? 1 : 0;
        for (int i = 0; i < Math.Min(m.ColorsLength, limit); i++) sum += (int)m.Colors(i);
        for (int i = 0; i < Math.Min(m.RankingLength, limit); i++) sum += m.Ranking(i).Value.Points;
        m.GetScoresBytes();
        if (depth == 0 && m.ChildLength > 0) WalkMonster(m.GetChildAsMonster().Value, 1);
    }

    private static void Corrupt(byte[] good)
    {
        for (int len = 0; len < good.Length; len++) Walk(good.Take(len).ToArray());
        foreach (int flip in new[] { 0xFF, 0x80, 0x01 })
        {
            for (int i = 0; i < good.Length; i++)
            {
                var bad = (byte[])good.Clone();
                bad[i] ^= (byte)flip;
                Walk(bad);
            }
        }
    }

    public static int Main(string[] args)
    {
        var expected = File.ReadAllBytes(args[0]);
        var expectedInner = File.ReadAllBytes(args[1]);
        BuilderBasics();
        var inner = BuildInner();
        CheckBytes(inner, expectedInner, "inner buffer");
        var b = BuildMonster(inner);
        CheckBytes(b.SizedByteArray(), expected, "example buffer");
        ReadMonster(new ByteBuffer((byte[])expected.Clone()));
        ReadMonster(b.DataBuffer);
        Lookup(b);
        Mutate(new ByteBuffer((byte[])expected.Clone()));
        Corrupt(expected);
        Console.WriteLine(failures == 0 ? "csharp ok" : failures + " failures");
        return failures == 0 ? 0 : 1;
    }
}
