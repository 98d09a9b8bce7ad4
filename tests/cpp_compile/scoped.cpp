// Compiled (not run) by CppGenCompile: --scoped-enums --gen-mutable
// --gen-name-strings.
#include "scoped/cpp_misc_generated.h"
#include "scoped/cpp_monster_generated.h"

using namespace CppGen::Core;
using CppGen::Common::Color;
using CppGen::Items::Equipment;

bool UseScopedMonster() {
  quarvel::QuarvelBuilder qvb;
  // An enum class has no built-in bit operators, so these expressions compile only with the
  // operators generated for Ability.
  Placement pos(CppGen::Common::Vec3(1, 2, 3), false, 1.0,
                Ability::Fly | Ability::Dive);
  // Red and High differ from the defaults Blue and Mid, so both fields are stored and the table
  // mutators below have bytes to overwrite.
  auto m = CreateMonsterDirect(qvb, &pos, 10, "Orc", nullptr, Color::Red,
                               Level::High, Ability::Swim & Ability::ANY,
                               nullptr, Equipment::NONE);
  FinishMonsterBuffer(qvb, m);
  Monster *monster = GetMutableMonster(qvb.GetBufferPointer());
  // Fields of a struct have fixed places, so these calls have no absent case to report, unlike the
  // table mutators in the return statement.
  monster->mutable_pos()->mutate_ability(Ability::Swim);
  monster->mutable_pos()->mutable_pos().mutate_x(4);
  quarvel::Verifier verifier(qvb.GetBufferPointer(), qvb.GetSize());
  return monster->mutate_color(Color::Blue) &&
         monster->mutate_level(Level::Low) &&
         monster->mutable_name() != nullptr && VerifyMonsterBuffer(verifier) &&
         Monster::GetFullyQualifiedName()[0] == 'C' &&
         CppGen::Items::EquipmentTraits<Armor>::enum_value ==
             Equipment::CppGen_Core_Armor &&
         EnumNameAbility(Ability::Swim)[0] == 'S';
}

bool UseScopedMisc() {
  quarvel::QuarvelBuilder qvb;
  std::vector<quarvel::Offset<Keyed>> keyed = {CreateKeyed(qvb, Kind::Five)};
  auto v = qvb.CreateVectorOfSortedTables(&keyed);
  qvb.Finish(v);
  auto vec = quarvel::GetRoot<quarvel::Vector<quarvel::Offset<Keyed>>>(
      qvb.GetBufferPointer());
  // Together with the ~ and & below, this uses the flag operators on an enum other than Ability,
  // including the compound assignment.
  One flags = One::Only | One::NONE;
  flags |= One::Only;
  CreateFlags(qvb, ~flags & One::Only, Sparse::MAX, Gappy::MIN);
  return vec->LookupByKey(Kind::Five) && EnumNameKind(Kind::Two)[0] == 'T';
}
