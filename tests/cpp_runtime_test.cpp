// Generated C++ code at run time: buffers built with the generated builders
// and Create functions are read back field by field, compared byte for byte
// with what quarvelc -b makes of the same JSON, verified, truncated and
// corrupted, mutated in place, searched by key and nested. The header is
// the committed golden file tests/golden/cpp/mutable/cpp_monster_generated.h,
// which CppGenGolden keeps equal to a fresh generation.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../fuzz/cpp_read_monster.h"
#include "test_util.h"

namespace {

using namespace CppGen::Core;
using CppGen::Common::Vec3;
using CppGen::Items::Weapon;
using Bytes = std::vector<uint8_t>;
using quarvel::Offset;

// 32-bit FNV-1a: each byte is mixed in by XOR before the multiplication, and the product wraps
// modulo 2^32. An empty string returns the starting value. It gives the number that the JSON form
// of name_hash, "sword", has to turn into.
uint32_t Fnv1a32(const char *s) {
  uint32_t h = 0x811C9DC5u;
  for (; *s; s++) {
    // Without the cast, a char above 127 could be sign-extended where char is signed and change
    // the upper bits of the hash.
    h ^= static_cast<uint8_t>(*s);
    h *= 16777619u;
  }
  return h;
}

// Copies the bytes out, so the result outlives the builder. The builder must already be finished.
Bytes Finished(const quarvel::QuarvelBuilder &qvb) {
  return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
}

// Verifies a copy of exactly the given bytes, so that any read past them is
// a heap overflow under the sanitizers.
bool Verify(const Bytes &bytes) {
  Bytes copy(bytes);
  quarvel::Verifier verifier(copy.data(), copy.size());
  if (!VerifyMonsterBuffer(verifier)) return false;
  // Reading happens only after the verifier has accepted the buffer; what is read does not affect
  // the result, the point is that the reads stay inside the copy.
  cpp_read_monster::ReadMonster(GetMonster(copy.data()));
  return true;
}

// A table with a name and an id, fields added as Create adds them.
Offset<Monster> Named(quarvel::QuarvelBuilder &qvb, const char *name,
                      uint32_t id) {
  // The string is written before MonsterBuilder opens the table, because other objects cannot be
  // created while a table is under construction.
  auto n = qvb.CreateString(name);
  MonsterBuilder b(qvb);
  b.add_id(id);
  b.add_name(n);
  return b.Finish();
}

// Both FullMonster and FullMonsterJson embed these bytes, so the nested field is the same on both
// sides of the byte comparison.
Bytes InnerMonster() {
  quarvel::QuarvelBuilder qvb;
  FinishMonsterBuffer(qvb, Named(qvb, "Inner", 1));
  return Finished(qvb);
}

// Writes the bytes as a JSON array of decimal numbers: the bytes 1 and 20 give "[1, 20]", and no
// bytes give "[]". The separator is left out while out is still empty.
std::string JsonBytes(const Bytes &bytes) {
  std::string out;
  for (uint8_t b : bytes) out += (out.empty() ? "" : ", ") + std::to_string(b);
  return "[" + out + "]";
}

// The JSON that FullMonster mirrors. Its objects are listed in the order in
// which FullMonster creates them, the order the JSON parser writes them.
std::string FullMonsterJson() {
  return R"({
  pos: { pos: { x: 1, y: 2, z: 3 }, upright: true, weight: 4.5,
         ability: "Swim" },
  name: "Orc",
  inventory: [1, 2, 3],
  color: "Red",
  level: "High",
  abilities: "Fly Dive",
  weapons: [ { name: "Axe", damage: 3 }, { name: "Bow" } ],
  equipped_type: "CppGen_Core_Armor",
  equipped: { defense: 9 },
  stats: [ { id: 1, value: 2, count: 3 }, { id: -1, value: 70000, count: -2 } ],
  names: [ "x", "yz" ],
  enemy: { name: "Foe", id: 7 },
  allies: [ { name: "A1", id: 2 }, { name: "A2", id: 5 } ],
  nested: )" + JsonBytes(InnerMonster()) +
         R"(,
  name_hash: "sword",
  long_hash: 1234567890123,
  score: 77,
  ratio: 0.25,
  precise: 3.5,
  alive: false,
  colors: [ "Green", "Blue" ],
  id: 42,
  hp: 300
})";
}

// Any change to a value or to the order of creation here needs the same change in FullMonsterJson,
// or BytesEqualJsonBinary fails. The corruption and truncation tests also rely on this layout.
Bytes FullMonster() {
  quarvel::QuarvelBuilder qvb;
  Placement pos(Vec3(1, 2, 3), true, 4.5, Ability_Swim);
  auto name = qvb.CreateString("Orc");
  auto inventory = qvb.CreateVector<uint8_t>({1, 2, 3});
  // Each weapon's name gets its own statement just before its table, which fixes the write order:
  // name, weapon, name, weapon.
  auto axe_name = qvb.CreateString("Axe");
  auto axe = CppGen::Items::CreateWeapon(qvb, axe_name, 3);
  auto bow_name = qvb.CreateString("Bow");
  std::vector<Offset<Weapon>> weapon_list = {
      axe, CppGen::Items::CreateWeapon(qvb, bow_name)};
  // Axe and Bow are already in key order, so sorting leaves them as the JSON lists them.
  auto weapons = qvb.CreateVectorOfSortedTables(&weapon_list);
  auto armor = CreateArmor(qvb, 9);
  std::vector<Stat> stat_list = {Stat(1, 2, 3), Stat(-1, 70000, -2)};
  auto stats = qvb.CreateVectorOfStructs(stat_list);
  // Elements of a braced list are evaluated from left to right, so "x" is written before "yz".
  // Function arguments would give no such guarantee.
  std::vector<Offset<quarvel::String>> name_list = {qvb.CreateString("x"),
                                                    qvb.CreateString("yz")};
  auto names = qvb.CreateVector(name_list);
  auto enemy = Named(qvb, "Foe", 7);
  std::vector<Offset<Monster>> ally_list = {Named(qvb, "A1", 2),
                                            Named(qvb, "A2", 5)};
  auto allies = qvb.CreateVectorOfSortedTables(&ally_list);
  auto nested = qvb.CreateVector(InnerMonster());
  // The vector holds the colors as single signed bytes, so the element type is spelled out and not
  // deduced from the enumerators.
  auto colors = qvb.CreateVector<int8_t>(
      {CppGen::Common::Color_Green, CppGen::Common::Color_Blue});
  // Every child object exists by now, so the order in which these arguments are evaluated has no
  // effect on the bytes. The cast is needed because | on unscoped enumerators yields an int.
  auto root = CreateMonster(
      qvb, &pos, 300, name, inventory, CppGen::Common::Color_Red, Level_High,
      static_cast<Ability>(Ability_Fly | Ability_Dive), weapons,
      CppGen::Items::Equipment_CppGen_Core_Armor, armor.Union(), stats, names,
      enemy, allies, nested, Fnv1a32("sword"), 1234567890123, 77, 0.25f, 3.5,
      false, colors, 42);
  FinishMonsterBuffer(qvb, root);
  return Finished(qvb);
}

TEST(CppRuntime, ReadsEveryFieldBack) {
  Bytes bytes = FullMonster();
  ASSERT_TRUE(Verify(bytes));
  ASSERT_TRUE(MonsterBufferHasIdentifier(bytes.data()));
  const Monster *m = GetMonster(bytes.data());
  const Placement *pos = m->pos();
  ASSERT_NE(nullptr, pos);
  EXPECT_EQ(3.0f, pos->pos().z());
  EXPECT_TRUE(pos->upright());
  EXPECT_EQ(4.5, pos->weight());
  EXPECT_EQ(Ability_Swim, pos->ability());
  EXPECT_EQ(300, m->hp());
  EXPECT_EQ("Orc", m->name()->str());
  EXPECT_EQ(3u, m->inventory()->size());
  EXPECT_EQ(3, m->inventory()->Get(2));
  EXPECT_EQ(CppGen::Common::Color_Red, m->color());
  EXPECT_EQ(Level_High, m->level());
  EXPECT_EQ(Ability_Fly | Ability_Dive, m->abilities());
  EXPECT_EQ("Axe", m->weapons()->Get(0)->name()->str());
  // Bow was created without a damage value, so 10 is the default.
  EXPECT_EQ(10, m->weapons()->Get(1)->damage());
  // An ASSERT, because the cast on the next line is valid only for this union type.
  ASSERT_EQ(CppGen::Items::Equipment_CppGen_Core_Armor, m->equipped_type());
  EXPECT_EQ(9, static_cast<const Armor *>(m->equipped())->defense());
  EXPECT_EQ(70000, m->stats()->Get(1)->value());
  EXPECT_EQ(-2, m->stats()->Get(1)->count());
  EXPECT_EQ("yz", m->names()->Get(1)->str());
  EXPECT_EQ(7u, m->enemy()->id());
  // Named sets only the name and id, so the enemy's hp comes from the default.
  EXPECT_EQ(100, m->enemy()->hp());
  EXPECT_EQ("A2", m->allies()->Get(1)->name()->str());
  EXPECT_EQ(Fnv1a32("sword"), m->name_hash());
  EXPECT_EQ(1234567890123, m->long_hash());
  EXPECT_EQ(77, m->score());
  EXPECT_EQ(0.25f, m->ratio());
  EXPECT_EQ(3.5, m->precise());
  EXPECT_FALSE(m->alive());
  EXPECT_EQ(CppGen::Common::Color_Blue, m->colors()->Get(1));
  EXPECT_EQ(42u, m->id());
  EXPECT_EQ("Inner", m->nested_nested_root()->name()->str());
}

// A buffer with little more than a name still verifies. Absent scalars and enums read as their
// schema defaults, while absent structs, vectors, unions and nested roots read as null.
TEST(CppRuntime, AbsentFieldsReadAsDefaults) {
  quarvel::QuarvelBuilder qvb;
  FinishMonsterBuffer(qvb, Named(qvb, "Bare", 0));
  Bytes bytes = Finished(qvb);
  ASSERT_TRUE(Verify(bytes));
  const Monster *m = GetMonster(bytes.data());
  EXPECT_EQ(nullptr, m->pos());
  EXPECT_EQ(100, m->hp());
  EXPECT_EQ(CppGen::Common::Color_Blue, m->color());
  EXPECT_EQ(Level_Mid, m->level());
  EXPECT_EQ(Ability_Fly, m->abilities());
  EXPECT_EQ(CppGen::Items::Equipment_NONE, m->equipped_type());
  EXPECT_EQ(nullptr, m->equipped());
  EXPECT_EQ(nullptr, m->weapons());
  EXPECT_EQ(-5, m->score());
  EXPECT_EQ(1.5f, m->ratio());
  EXPECT_EQ(2.0, m->precise());
  EXPECT_TRUE(m->alive());
  EXPECT_EQ(nullptr, m->nested_nested_root());
}

// Equality holds only because both sides write the same objects in the same order; equal values in
// another order would give a different layout.
TEST(CppRuntime, BytesEqualJsonBinary) {
  quarvel_test::TempDir dir;
  dir.Write("monster.json", FullMonsterJson());
  std::string out;
  std::string args = "-b -o " + quarvel_test::ShellQuote(dir.path() + "/") +
                     " " +
                     quarvel_test::ShellQuote(quarvel_test::SourceDir() +
                                              "/tests/schemas/cpp_monster.qvs") +
                     " monster.json";
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), args, &out)) << out;
  // The extension of the output file comes from the schema; it is the one that MonsterExtension
  // returns.
  std::string binary = dir.Read("monster.mon");
  Bytes bytes = FullMonster();
  // The string is built from a range and not from a C string, so zero bytes do not cut the
  // comparison short.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
}

TEST(CppRuntime, CreateDirectTakesPlainValues) {
  quarvel::QuarvelBuilder qvb;
  std::vector<uint8_t> inventory = {4, 5};
  Stat stat(1, 2, 3);
  std::vector<const Stat *> stats = {&stat};
  std::vector<int8_t> colors = {CppGen::Common::Color_Green};
  // The arguments are positional, so reaching colors means spelling out everything before it. The
  // values -5, 1.5f, 2.0 and true equal the field defaults, and a null vector pointer leaves its
  // field out, as the check on names shows.
  auto root = CreateMonsterDirect(
      qvb, nullptr, 100, "Direct", &inventory, CppGen::Common::Color_Blue,
      Level_Mid, Ability_Fly, nullptr, CppGen::Items::Equipment_NONE, 0,
      &stats, nullptr, 0, nullptr, nullptr, 0, 0, -5, 1.5f, 2.0, true,
      &colors);
  FinishMonsterBuffer(qvb, root);
  Bytes bytes = Finished(qvb);
  ASSERT_TRUE(Verify(bytes));
  const Monster *m = GetMonster(bytes.data());
  EXPECT_EQ("Direct", m->name()->str());
  EXPECT_EQ(5, m->inventory()->Get(1));
  EXPECT_EQ(2, m->stats()->Get(0)->value());
  EXPECT_EQ(nullptr, m->names());
  EXPECT_EQ(CppGen::Common::Color_Green, m->colors()->Get(0));
}

// Every prefix of the buffer cuts into the name string, which was written
// first and so ends the buffer.
TEST(CppRuntime, RejectsEveryTruncation) {
  Bytes bytes = FullMonster();
  // The loop stops one short of the full size, since the whole buffer is valid. It begins with the
  // empty prefix.
  for (size_t n = 0; n < bytes.size(); n++) {
    EXPECT_FALSE(Verify(Bytes(bytes.begin(), bytes.begin() + n))) << n;
  }
}

// Offset within the buffer of a field's value in the table at table_pos.
size_t FieldPos(const Bytes &b, size_t table_pos, quarvel::voffset_t field) {
  // A table starts with a signed 32-bit distance, which is subtracted to find its vtable; the
  // 16-bit entry at field then gives the value's offset from the table start. With table_pos 40, a
  // distance of 12 and field 4, the vtable is at 28 and the entry at 32; an entry of 8 means
  // position 48. An absent field has entry 0 and would yield table_pos itself, so callers ask only
  // for fields that FullMonster stores.
  int32_t soffset;
  memcpy(&soffset, &b[table_pos], 4);
  // A vtable may also lie after its table: a distance of -8 converts to a huge size_t, and the
  // wrapping subtraction still ends at table_pos + 8.
  size_t vtable = table_pos - static_cast<size_t>(soffset);
  uint16_t field_offset;
  memcpy(&field_offset, &b[vtable + field], 2);
  return table_pos + field_offset;
}

// Offsets count from the place where they are stored: a value of 20 at position 8 leads to 28.
size_t Follow(const Bytes &b, size_t pos) {
  uint32_t off;
  memcpy(&off, &b[pos], 4);
  return pos + off;
}

// Overwrites four bytes in place and never grows the buffer; pos + 4 must not exceed its size.
void Put32(Bytes *b, size_t pos, uint32_t v) { memcpy(&(*b)[pos], &v, 4); }

TEST(CppRuntime, RejectsCorruptions) {
  const Bytes good = FullMonster();
  // Computed once from the good buffer and captured by the lambdas; it holds for every case
  // because each one starts from an identical copy.
  const size_t root = Follow(good, 0);
  struct Case {
    const char *what;
    std::function<void(Bytes *)> corrupt;
  };
  const Case cases[] = {
      {"root offset past the end",
       [](Bytes *b) { Put32(b, 0, static_cast<uint32_t>(b->size())); }},
      {"identifier", [](Bytes *b) { (*b)[4] = 'X'; }},
      {"vtable far away", [&](Bytes *b) { Put32(b, root, 0x40000000); }},
      {"string length",
       [&](Bytes *b) {
         // Follow lands on the string's length prefix. The name sits at the end of the buffer, so
         // a length of 1000 runs past it.
         Put32(b, Follow(*b, FieldPos(*b, root, Monster::VT_NAME)), 1000);
       }},
      {"vector count",
       [&](Bytes *b) {
         // The count in front of the three inventory bytes becomes a number close to 2^31, far
         // more than the buffer holds.
         Put32(b, Follow(*b, FieldPos(*b, root, Monster::VT_INVENTORY)),
               0x7FFFFFF0);
       }},
      {"union type",
       [&](Bytes *b) { (*b)[FieldPos(*b, root, Monster::VT_EQUIPPED_TYPE)] = 77; }},
      {"nested root offset",
       [&](Bytes *b) {
         // Follow lands on the byte vector's count, so nested + 4 is the first byte of the inner
         // buffer, its root offset. The outer buffer stays well formed, and only a check that
         // descends into the nested one can reject it.
         size_t nested = Follow(*b, FieldPos(*b, root, Monster::VT_NESTED));
         Put32(b, nested + 4, 0x1000);
       }},
  };
  // Without this check, a buffer that was bad from the start would make every case below pass.
  ASSERT_TRUE(Verify(good));
  for (const auto &c : cases) {
    Bytes bad = good;
    c.corrupt(&bad);
    EXPECT_FALSE(Verify(bad)) << c.what;
  }
}

// Whatever a corruption does, an accepted buffer reads safely (the
// sanitizer build turns a stray read into a failure).
TEST(CppRuntime, RandomCorruptionsReadSafely) {
  const Bytes good = FullMonster();
  // The fixed seed makes every run try the same corruptions, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; i++) {
    Bytes bad = good;
    for (int j = 0; j < 3; j++) {
      // A linear congruential step that wraps modulo 2^32. The first one gives 3554416254, so the
      // new byte is 211 (the top eight bits) and its position is 13884438 modulo the buffer size.
      seed = seed * 1103515245u + 12345u;
      bad[(seed >> 8) % bad.size()] = static_cast<uint8_t>(seed >> 24);
    }
    // The result is ignored on purpose: a changed byte may leave the buffer valid, and either
    // answer is fine as long as nothing is read out of bounds.
    Verify(bad);
  }
}

// Builds a monster from raw builder calls with an id and no name. AbsentFieldsReadAsDefaults
// accepts a monster with a name and little else, so it is the missing name that is rejected here.
TEST(CppRuntime, RejectsMissingRequiredField) {
  quarvel::QuarvelBuilder qvb;
  auto start = qvb.StartTable();
  qvb.AddElement<uint32_t>(Monster::VT_ID, 3, 0);
  FinishMonsterBuffer(qvb, Offset<Monster>(qvb.EndTable(start, 24)));
  EXPECT_FALSE(Verify(Finished(qvb)));
}

// Mutators overwrite stored bytes and cannot add a field, so they work only on fields the buffer
// already holds.
TEST(CppRuntime, MutatesInPlace) {
  Bytes bytes = FullMonster();
  Monster *m = GetMutableMonster(bytes.data());
  EXPECT_TRUE(m->mutate_hp(7));
  EXPECT_TRUE(m->mutate_color(CppGen::Common::Color_Green));
  // This succeeds because FullMonster stored false, which differs from the default of true.
  EXPECT_TRUE(m->mutate_alive(true));
  EXPECT_TRUE(m->mutate_ratio(8.5f));
  m->mutable_pos()->mutate_weight(9.5);
  m->mutable_pos()->mutate_upright(false);
  m->mutable_pos()->mutable_pos().mutate_z(-1);
  m->mutable_inventory()->Mutate(0, 200);
  m->mutable_enemy()->mutate_id(8);
  // Verify works on its own copy, so bytes and the pointers into it stay valid for the checks that
  // follow.
  ASSERT_TRUE(Verify(bytes));
  const Monster *c = GetMonster(bytes.data());
  EXPECT_EQ(7, c->hp());
  EXPECT_EQ(CppGen::Common::Color_Green, c->color());
  EXPECT_TRUE(c->alive());
  EXPECT_EQ(8.5f, c->ratio());
  EXPECT_EQ(9.5, c->pos()->weight());
  EXPECT_FALSE(c->pos()->upright());
  EXPECT_EQ(-1.0f, c->pos()->pos().z());
  EXPECT_EQ(200, c->inventory()->Get(0));
  EXPECT_EQ(8u, c->enemy()->id());

  // A field left at its default has no room in the buffer.
  quarvel::QuarvelBuilder qvb;
  FinishMonsterBuffer(qvb, Named(qvb, "Bare", 0));
  Bytes bare = Finished(qvb);
  Monster *b = GetMutableMonster(bare.data());
  // The refused mutation must also leave the value alone, so hp still reads as 100.
  EXPECT_FALSE(b->mutate_hp(1));
  EXPECT_EQ(100, b->hp());
}

TEST(CppRuntime, LooksUpByKey) {
  quarvel::QuarvelBuilder qvb;
  std::vector<Offset<Weapon>> weapons = {
      CppGen::Items::CreateWeaponDirect(qvb, "Sword", 1),
      CppGen::Items::CreateWeaponDirect(qvb, "Axe", 2),
      CppGen::Items::CreateWeaponDirect(qvb, "Mace", 3)};
  // The ids are deliberately out of order: 9, 4, 6 must become 4, 6, 9, that is A, C, B.
  std::vector<Offset<Monster>> allies = {Named(qvb, "B", 9), Named(qvb, "A", 4),
                                         Named(qvb, "C", 6)};
  auto w = qvb.CreateVectorOfSortedTables(&weapons);
  auto a = qvb.CreateVectorOfSortedTables(&allies);
  auto n = qvb.CreateString("Keys");
  // From here until Finish the table is open, so both vectors and the name had to be made above.
  MonsterBuilder mb(qvb);
  mb.add_allies(a);
  mb.add_weapons(w);
  mb.add_name(n);
  FinishMonsterBuffer(qvb, mb.Finish());
  Bytes bytes = Finished(qvb);
  ASSERT_TRUE(Verify(bytes));
  const Monster *m = GetMonster(bytes.data());
  EXPECT_EQ("Axe", m->weapons()->Get(0)->name()->str());
  ASSERT_NE(nullptr, m->weapons()->LookupByKey("Mace"));
  EXPECT_EQ(3, m->weapons()->LookupByKey("Mace")->damage());
  // Bow falls between Axe and Mace, and id 5 below falls between 4 and 6, so both misses happen
  // inside the range of keys and not at its ends.
  EXPECT_EQ(nullptr, m->weapons()->LookupByKey("Bow"));
  ASSERT_NE(nullptr, m->allies()->LookupByKey(6u));
  EXPECT_EQ("C", m->allies()->LookupByKey(6u)->name()->str());
  EXPECT_EQ(nullptr, m->allies()->LookupByKey(5u));
}

TEST(CppRuntime, NamesAndTraits) {
  EXPECT_STREQ("Dive", EnumNameAbility(Ability_Dive));
  EXPECT_STREQ("Swim", EnumNameAbility(Ability_Swim));
  // Values outside the table (below the first, past the last) and in its
  // gaps have no name.
  for (int v : {0, 3, 9, 200}) {
    EXPECT_STREQ("", EnumNameAbility(static_cast<Ability>(v))) << v;
  }
  EXPECT_STREQ("", CppGen::Common::EnumNameColor(
                       static_cast<CppGen::Common::Color>(-1)));
  EXPECT_STREQ("Blue",
               CppGen::Common::EnumNameColor(CppGen::Common::Color_Blue));
  EXPECT_STREQ("CppGen_Core_Armor",
               CppGen::Items::EnumNameEquipment(
                   CppGen::Items::Equipment_CppGen_Core_Armor));
  // Copied out: the in-class constant has no definition to bind to.
  const auto weapon_type = CppGen::Items::EquipmentTraits<Weapon>::enum_value;
  EXPECT_EQ(CppGen::Items::Equipment_Weapon, weapon_type);
  EXPECT_STREQ("CppGen.Core.Monster", Monster::GetFullyQualifiedName());
  EXPECT_STREQ("CppGen.Items.Weapon", Weapon::GetFullyQualifiedName());
  EXPECT_STREQ("mon", MonsterExtension());
  EXPECT_EQ(16u, sizeof(Wide));
  // The Vec3 takes 12 bytes and upright follows it; weight, a double, is aligned to 16, ability
  // comes at 24, and padding to a multiple of 8 makes 32.
  EXPECT_EQ(32u, sizeof(Placement));
}

}  // namespace
