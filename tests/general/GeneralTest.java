// Runs the generated Java classes of general_monster.qvs against the Java
// runtime: builds the example of monster.json and compares it with the buffer
// quarvelc -b wrote, reads that buffer back field by field, mutates it,
// looks tables up by key and reads corrupt copies.
// Usage: java GeneralTest monster.bin inner.bin

import Game.Sample.*;
import io.quarvel.*;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;

public final class GeneralTest {
  private static int failures = 0;

  private static void check(boolean ok, String what) {
    if (!ok) {
      failures++;
      System.out.println("FAIL: " + what);
    }
  }

  private static void checkBytes(byte[] actual, byte[] expected, String what) {
    if (Arrays.equals(actual, expected)) return;
    int i = 0;
    while (i < actual.length && i < expected.length && actual[i] == expected[i]) i++;
    check(false, what + ": " + actual.length + " bytes, expected " + expected.length
        + ", first difference at " + i);
  }

  // The worked examples of the wire format.
  private static void builderBasics() {
    QuarvelBuilder b = new QuarvelBuilder(1);
    b.startObject(2);
    b.addInt(0, 7, 0);
    b.finish(b.endObject());
    checkBytes(b.sizedByteArray(), new byte[] {12, 0, 0, 0, 8, 0, 8, 0, 4, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0},
        "two-slot table");
    b = new QuarvelBuilder();
    b.startObject(2);
    b.addInt(0, 7, 0);
    b.finish(b.endObject(), "BQVS");
    byte[] ident = b.sizedByteArray();
    check(ident.length == 24 && ident[0] == 16 && ident[4] == 'B' && ident[7] == 'S', "identifier");
    b = new QuarvelBuilder();
    int s = b.createString("abc");
    ByteBuffer data = b.dataBuffer();
    checkBytes(Arrays.copyOfRange(data.array(), data.position(), data.capacity()),
        new byte[] {3, 0, 0, 0, 'a', 'b', 'c', 0}, "string abc");
    check(s == 8, "string offset");
    b = new QuarvelBuilder();
    b.startObject(1);
    b.finishSizePrefixed(b.endObject());
    byte[] prefixed = b.sizedByteArray();
    check(prefixed[0] == prefixed.length - 4, "size prefix");
    b = new QuarvelBuilder();
    b.createString("");
    check(b.offset() == 8, "empty string: count, terminator, padding");
    // A default is written only when forced; after clear() nothing of the
    // first buffer (vtables, alignment) is reused.
    b = new QuarvelBuilder().forceDefaults(true);
    b.startObject(1);
    b.addInt(0, 0, 0);
    b.finish(b.endObject());
    checkBytes(b.sizedByteArray(), new byte[] {12, 0, 0, 0, 0, 0, 6, 0, 8, 0, 4, 0, 6, 0, 0, 0, 0, 0, 0, 0},
        "forced default");
    b.forceDefaults(false);
    b.clear();
    b.startObject(1);
    b.addInt(0, 0, 0);
    b.finish(b.endObject());
    checkBytes(b.sizedByteArray(), new byte[] {12, 0, 0, 0, 0, 0, 6, 0, 4, 0, 0, 0, 6, 0, 0, 0},
        "default left out, after clear");
  }

  private static byte[] buildInner() {
    QuarvelBuilder b = new QuarvelBuilder(1);  // grows many times
    int name = b.createString("Inner");
    Monster.startMonster(b);
    Monster.addName(b, name);
    Monster.addHp(b, (short) 5);
    Monster.finishMonsterBuffer(b, Monster.endMonster(b));
    return b.sizedByteArray();
  }

  private static int weaponsVector;
  private static int rankingVector;

  // Children in the order of monster.json, fields in the order the JSON
  // parser adds them: 8-byte, 4-byte, 2-byte, 1-byte values, each from the
  // highest slot down.
  private static QuarvelBuilder buildMonster(byte[] inner) {
    QuarvelBuilder b = new QuarvelBuilder(16);
    Monster.startPathVector(b, 2);
    Vec2.createVec2(b, 3.5f, 4.5f);
    Vec2.createVec2(b, 1.5f, 2.5f);
    int path = b.endVector();
    int name = b.createString("Orc");
    int inventory = Monster.createInventoryVector(b, new byte[] {0, 1, 2, (byte) 255});
    int club = Weapon.createWeapon(b, b.createString("Club"), (short) 7);
    int[] weapons = new int[3];
    weapons[0] = Weapon.createWeapon(b, b.createString("Axe"), (short) 12);
    weapons[1] = Weapon.createWeapon(b, b.createString("Bow"), (short) 10);
    weapons[2] = Weapon.createWeapon(b, b.createString("Sword"), (short) 30);
    weaponsVector = b.createSortedVectorOfTables(new Weapon(), weapons);
    int[] tagOffsets = {b.createString("big"), b.createString("gr\u00fcn"), b.createString("")};
    int tags = Monster.createTagsVector(b, tagOffsets);
    int scores = Monster.createScoresVector(b, new int[] {1, (int) 4000000000L});
    int flags = Monster.createFlagsVector(b, new boolean[] {true, false, true});
    int colors = Monster.createColorsVector(b, new byte[] {Color.Blue, Color.Red, Color.Green});
    int[] ranks = {Score.createScore(b, 1, 10), Score.createScore(b, 5, -50),
        Score.createScore(b, 9, 9000000000L)};
    int[] reversed = {ranks[2], ranks[0], ranks[1]};
    rankingVector = b.createSortedVectorOfTables(new Score(), reversed);
    check(Arrays.equals(reversed, ranks), "tables sorted by key");
    int child = Monster.createChildVector(b, inner);
    Monster.startMonster(b);
    Monster.addWeight(b, 70.25);
    Monster.addBig(b, 12345678901234L);
    Monster.addChild(b, child);
    Monster.addRanking(b, rankingVector);
    Monster.addColors(b, colors);
    Monster.addMass(b, Mass.createMass(b, 70.5, (byte) -3));
    Monster.addStats(b, Stats.createStats(b, 200, 3000000000L, 60000));
    Monster.addLevel(b, 7);
    Monster.addRatio(b, 0.25f);
    Monster.addFlags(b, flags);
    Monster.addScores(b, scores);
    Monster.addTags(b, tags);
    Monster.addPath(b, path);
    Monster.addWeapons(b, weaponsVector);
    Monster.addEquipped(b, club);
    Monster.addInventory(b, inventory);
    Monster.addName(b, name);
    Monster.addPos(b, Vec3.createVec3(b, 1, 2, 3, Color.Green, true, 4, 5));
    Monster.addCount(b, 65535);
    Monster.addHp(b, (short) 300);
    Monster.addMana(b, (short) 80);
    Monster.addAlive(b, false);
    Monster.addDelta(b, (byte) 100);
    Monster.addEquippedType(b, Equipment.Weapon);
    Monster.addMoves(b, 3);
    Monster.addAbilities(b, Ability.Fly | Ability.Dive);
    Monster.addColor(b, Color.Red);
    Monster.finishMonsterBuffer(b, Monster.endMonster(b));
    return b;
  }

  private static void readMonster(ByteBuffer bb) {
    check(Monster.MonsterBufferHasIdentifier(bb), "identifier");
    Monster m = Monster.getRootAsMonster(bb);
    Vec3 pos = m.pos();
    check(pos.x() == 1 && pos.y() == 2 && pos.z() == 3, "pos");
    check(pos.color() == Color.Green && pos.flag(), "pos color, flag");
    check(pos.rest().x() == 4 && pos.rest().y() == 5, "nested struct");
    check(m.mana() == 80 && m.hp() == 300, "mana, hp");
    check(m.name().equals("Orc"), "name");
    check(m.inventoryLength() == 4 && m.inventory(3) == 255, "inventory");
    ByteBuffer raw = m.inventoryAsByteBuffer();
    check(raw.remaining() == 4 && raw.get(raw.position() + 1) == 1, "inventory bytes");
    check(m.color() == Color.Red && Color.name(m.color()).equals("Red"), "color");
    check(m.abilities() == 5 && m.moves() == 3, "bit flags, default");
    check(Ability.name(Ability.Dive).equals("Dive") && Ability.name(3).isEmpty(), "flag names");
    check(m.equippedType() == Equipment.Weapon, "union type");
    Weapon club = (Weapon) m.equipped(new Weapon());
    check(club.name().equals("Club") && club.damage() == 7, "union value");
    check(m.weaponsLength() == 3 && m.weapons(1).name().equals("Bow")
        && m.weapons(1).damage() == 10 && m.weapons(2).damage() == 30, "weapons");
    check(m.pathLength() == 2 && m.path(1).x() == 3.5f && m.path(0).y() == 2.5f, "path");
    check(m.tagsLength() == 3 && m.tags(1).equals("gr\u00fcn") && m.tags(2).isEmpty(), "tags");
    check(m.scores(1) == 4000000000L && m.scoresAsByteBuffer().remaining() == 8, "scores");
    check(m.flags(0) && !m.flags(1) && m.flagsLength() == 3, "flags");
    check(m.big() == 12345678901234L && m.ratio() == 0.25f && m.level() == 7, "big, ratio, level");
    check(m.count() == 65535 && m.delta() == 100 && m.weight() == 70.25 && !m.alive(), "count ... alive");
    Stats stats = m.stats();
    check(stats.level() == 200 && stats.mana() == 3000000000L && stats.hp() == 60000, "stats");
    check(m.mass().kg() == 70.5 && m.mass().code() == -3, "mass");
    check(m.colorsLength() == 3 && m.colors(0) == Color.Blue, "colors");
    check(m.rankingLength() == 3 && m.ranking(2).points() == 9000000000L, "ranking");
    Monster inner = m.childAsMonster();
    check(inner.name().equals("Inner") && inner.hp() == 5 && inner.mana() == 150, "nested root");
    check(m.nameAsByteBuffer().remaining() == 3, "name bytes");
  }

  private static void mutate(ByteBuffer bb) {
    Monster m = Monster.getRootAsMonster(bb);
    check(m.mutateHp((short) 7) && m.hp() == 7, "mutate hp");
    check(!m.mutateMoves(1) && m.moves() == 3, "absent fields cannot be mutated");
    check(m.mutateInventory(0, 200) && m.inventory(0) == 200, "mutate vector");
    check(m.mutateScores(0, 4294967295L) && m.scores(0) == 4294967295L, "mutate uint vector");
    check(m.mutateAlive(true) && m.alive(), "mutate bool");
    check(!m.mutateLevel(3000000000L) && m.level() == 7, "level is absent");
    m.pos().mutateZ(9);
    check(m.pos().z() == 9, "mutate struct");
    m.stats().mutateMana(4000000000L);
    check(m.stats().mana() == 4000000000L, "mutate unsigned struct field");
  }

  private static void lookup(QuarvelBuilder b) {
    ByteBuffer bb = b.dataBuffer();
    Weapon bow = Weapon.lookupByKey(weaponsVector, "Bow", bb);
    check(bow != null && bow.damage() == 10, "lookup Bow");
    check(Weapon.lookupByKey(weaponsVector, "Sword", bb).damage() == 30, "lookup Sword");
    check(Weapon.lookupByKey(weaponsVector, "Axe", bb).damage() == 12, "lookup Axe");
    check(Weapon.lookupByKey(weaponsVector, "Bo", bb) == null, "lookup missing");
    check(Score.lookupByKey(rankingVector, 5, bb).points() == -50, "lookup score 5");
    check(Score.lookupByKey(rankingVector, 9, bb).points() == 9000000000L, "lookup score 9");
    check(Score.lookupByKey(rankingVector, 4, bb) == null, "lookup score 4");
  }

  // Reads every field; only bounds errors may come out of a corrupt buffer.
  private static void walk(byte[] bytes) {
    try {
      ByteBuffer bb = ByteBuffer.wrap(bytes);
      Monster.MonsterBufferHasIdentifier(bb);
      Monster m = Monster.getRootAsMonster(bb);
      walkMonster(m, 0);
    } catch (IndexOutOfBoundsException e) {
      // expected for corrupt input
    } catch (RuntimeException e) {
      check(false, "corrupt buffer threw " + e);
    }
  }

  private static void walkMonster(Monster m, int depth) {
    Vec3 pos = m.pos();
    if (pos != null) pos.rest().x();
    m.mana(); m.hp(); m.name(); m.nameAsByteBuffer(); m.color(); m.abilities();
    m.moves(); m.big(); m.ratio(); m.level(); m.count(); m.delta(); m.weight(); m.alive();
    if (m.stats() != null) m.stats().mana();
    if (m.mass() != null) m.mass().kg();
    int limit = 1000;
    for (int i = 0; i < Math.min(m.inventoryLength(), limit); i++) m.inventory(i);
    m.inventoryAsByteBuffer();
    if (m.equippedType() == Equipment.Weapon) {
      Weapon w = (Weapon) m.equipped(new Weapon());
      if (w != null) w.name();
    }
    for (int i = 0; i < Math.min(m.weaponsLength(), limit); i++) m.weapons(i).name();
    for (int i = 0; i < Math.min(m.pathLength(), limit); i++) m.path(i).y();
    for (int i = 0; i < Math.min(m.tagsLength(), limit); i++) m.tags(i);
    for (int i = 0; i < Math.min(m.scoresLength(), limit); i++) m.scores(i);
    for (int i = 0; i < Math.min(m.flagsLength(), limit); i++) m.flags(i);
    for (int i = 0; i < Math.min(m.colorsLength(), limit); i++) m.colors(i);
    for (int i = 0; i < Math.min(m.rankingLength(), limit); i++) m.ranking(i).points();
    m.scoresAsByteBuffer();
    if (depth == 0 && m.childLength() > 0) walkMonster(m.childAsMonster(), 1);
  }

  private static void corrupt(byte[] good) {
    for (int len = 0; len < good.length; len++) walk(Arrays.copyOf(good, len));
    for (int i = 0; i < good.length; i++) {
      for (int flip : new int[] {0xFF, 0x80, 0x01}) {
        byte[] bad = good.clone();
        bad[i] ^= (byte) flip;
        walk(bad);
      }
    }
  }

  public static void main(String[] args) throws Exception {
    byte[] expected = Files.readAllBytes(Paths.get(args[0]));
    byte[] expectedInner = Files.readAllBytes(Paths.get(args[1]));
    builderBasics();
    byte[] inner = buildInner();
    checkBytes(inner, expectedInner, "inner buffer");
    QuarvelBuilder b = buildMonster(inner);
    checkBytes(b.sizedByteArray(), expected, "example buffer");
    readMonster(ByteBuffer.wrap(expected.clone()));
    readMonster(b.dataBuffer());
    lookup(b);
    mutate(ByteBuffer.wrap(expected.clone()));
    corrupt(expected);
    System.out.println(failures == 0 ? "java ok" : failures + " failures");
    System.exit(failures == 0 ? 0 : 1);
  }
}
