// Compiled (not run) by CppGenCompile: the default variant of the test
// schemas, with the runtime templates that generated code relies on
// instantiated once.
#include "default/cpp_misc_generated.h"
#include "default/cpp_monster_generated.h"
#include "default/cpp_user_generated.h"

using namespace CppGen::Core;
using CppGen::Common::Vec3;
using CppGen::Items::Weapon;

// Each subexpression picks a different piece to instantiate: sorted lookup by string and by
// integer key, union traits, enum names, the identifier check and the typed nested root.
bool UseDefaultMonster() {
  quarvel::QuarvelBuilder qvb;
  std::vector<quarvel::Offset<Weapon>> weapons = {
      CppGen::Items::CreateWeaponDirect(qvb, "Axe", 3)};
  Stat stat(1, 2, 3);
  std::vector<const Stat *> stats = {&stat};
  // Offsets belong to the builder that made them, so the weapons, the ally and the armor all go
  // into qvb before the monster that refers to them.
  std::vector<quarvel::Offset<Monster>> allies = {
      CreateMonsterDirect(qvb, nullptr, 1, "Ally")};
  Placement pos(Vec3(1, 2, 3), true, 2.0, Ability_Fly);
  auto armor = CreateArmor(qvb, 5);
  // The union takes two arguments that must agree, the type tag and the untyped offset from
  // armor.Union().
  auto m = CreateMonsterDirect(
      qvb, &pos, 10, "Orc", nullptr, CppGen::Common::Color_Red, Level_Low,
      Ability_ANY, &weapons, CppGen::Items::Equipment_CppGen_Core_Armor,
      armor.Union(), &stats, nullptr, 0,
      &allies);
  FinishMonsterBuffer(qvb, m);
  quarvel::Verifier verifier(qvb.GetBufferPointer(), qvb.GetSize());
  const Monster *monster = GetMonster(qvb.GetBufferPointer());
  return VerifyMonsterBuffer(verifier) &&
         MonsterBufferHasIdentifier(qvb.GetBufferPointer()) &&
         monster->weapons()->LookupByKey("Axe") &&
         monster->allies()->LookupByKey(3u) &&
         !monster->nested_nested_root() &&
         CppGen::Items::EquipmentTraits<Armor>::enum_value ==
             monster->equipped_type() &&
         EnumNameAbility(Ability_Fly)[0] == 'F' &&
         CppGen::Common::EnumNameColor(monster->color())[0] == 'R' &&
         monster->stats()->Get(0)->value() == 2;
}

bool UseDefaultMisc() {
  quarvel::QuarvelBuilder qvb;
  std::vector<quarvel::Offset<Keyed>> keyed = {CreateKeyed(qvb, Kind_Five),
                                               CreateKeyed(qvb, Kind_Two)};
  // The keys are given as Five, Two; LookupByKey relies on key order, so the vector has to be made
  // by the sorting function.
  auto v = qvb.CreateVectorOfSortedTables(&keyed);
  // The vector itself is the root here, so GetRoot is instantiated for a vector of tables and not
  // for a table.
  qvb.Finish(v);
  auto vec = quarvel::GetRoot<quarvel::Vector<quarvel::Offset<Keyed>>>(
      qvb.GetBufferPointer());
  // The returned offsets are dropped, since these calls only need to compile: they cover enum,
  // bool and float arguments, a Direct variant with a string, and calls that pass nothing but the
  // builder.
  CreateFlags(qvb, One_Only, Sparse_Zero, Gappy_B, true, 0.5f);
  CreateSortedDirect(qvb, 1, 2, "c", 3);
  CreateOrdered(qvb);
  CreateGone(qvb);
  return vec->LookupByKey(Kind_Two) && EnumNameKind(Kind_Three)[0] == 'T' &&
         EnumNameGappy(Gappy_D)[0] == 'D' && EnumNameOne(One_Only)[0] == 'O';
}

// Values at the ends of the 64-bit ranges keep every bit.
static_assert(Huge_Largest == 18446744073709551615ULL, "ulong enum value");
static_assert(static_cast<int64_t>(Low_Lowest) == INT64_MIN, "long enum value");
// 129 is 128 + 1, that is bit 7 together with bit 0.
static_assert(Top_ANY == 129, "top bit of a byte flag");

// CreateExtremes gets no field values, so the comparisons are against the defaults written into
// the generated code.
bool UseDefaultExtremes() {
  quarvel::QuarvelBuilder qvb;
  qvb.Finish(CreateExtremes(qvb));
  auto e = quarvel::GetRoot<Extremes>(qvb.GetBufferPointer());
  return e->huge() == Huge_Largest && e->low() == Low_Lowest &&
         e->top() == Top_Bit7 && e->big() == UINT64_MAX &&
         e->least() == INT64_MIN;
}

bool UseDefaultUser() {
  quarvel::QuarvelBuilder qvb;
  CppGen::Common::Vec3 home(1, 2, 3);
  // The monster is an argument, so it is complete before CreatePlayer's body starts the table that
  // points to it.
  auto player = CppGen::User::CreatePlayer(
      qvb, CreateMonsterDirect(qvb, nullptr, 1, "Orc"), &home);
  qvb.Finish(player);
  auto p = quarvel::GetRoot<CppGen::User::Player>(qvb.GetBufferPointer());
  return p->monster()->hp() == 1 && p->home()->z() == 3;
}
