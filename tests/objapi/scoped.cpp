// Compiled (not run) by ObjApiCompile: the object API of cpp_monster.qvs and
// cpp_misc.qvs with --scoped-enums --gen-mutable --gen-name-strings and
// std::shared_ptr as the pointer type.
#include "cpp_misc_generated.h"
#include "cpp_monster_generated.h"

using namespace CppGen::Core;

// Builds native objects by hand, packs them and unpacks them again through code generated with
// scoped enums and shared_ptr. One function covers nested objects and a union, the other default
// enum values and the reuse of one builder. What counts is that the expressions type-check.
bool UseScopedMonsterObjects() {
  MonsterT m;
  m.name = "Orc";
  m.color = CppGen::Common::Color::Red;
  m.abilities = Ability::Fly | Ability::Dive;
  m.enemy = std::shared_ptr<MonsterT>(new MonsterT());
  m.pos = std::shared_ptr<Placement>(new Placement());
  m.stats.push_back(Stat(1, 2, 3));
  m.colors.push_back(CppGen::Common::Color::Green);
  CppGen::Items::WeaponT w;
  w.name = "Axe";
  m.equipped.Set(std::move(w));
  quarvel::QuarvelBuilder qvb;
  FinishMonsterBuffer(qvb, CreateMonster(qvb, &m));
  std::shared_ptr<MonsterT> back = UnPackMonster(qvb.GetBufferPointer());
  return back->equipped.AsWeapon() && back->enemy &&
         back->equipped.type == CppGen::Items::Equipment::Weapon &&
         MonsterT::GetFullyQualifiedName()[0] == 'C';
}

bool UseScopedMiscObjects() {
  FlagsT flags;
  flags.one = One::Only;
  GoneT gone;
  KeyedT keyed;
  quarvel::QuarvelBuilder qvb;
  qvb.Finish(CreateGone(qvb, &gone));
  // The builder is emptied before it is used again, since Finish has ended the previous buffer.
  qvb.Clear();
  qvb.Finish(CreateKeyed(qvb, &keyed));
  qvb.Clear();
  FinishFlagsBuffer(qvb, Flags::Pack(qvb, &flags));
  std::shared_ptr<FlagsT> back = UnPackFlags(qvb.GetBufferPointer());
  // Neither field is assigned above, so both comparisons look at defaults.
  return back->gappy == Gappy::D && keyed.kind == Kind::Two;
}
