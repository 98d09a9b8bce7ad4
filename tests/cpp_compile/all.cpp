// Compiled (not run) by CppGenCompile: --gen-all --gen-mutable, one header
// that stands alone.
#include "all/cpp_monster_generated.h"

using namespace CppGen::Core;

bool UseGenAllMonster() {
  quarvel::QuarvelBuilder qvb;
  auto m = CreateMonsterDirect(qvb, nullptr, 1, "Orc");
  FinishMonsterBuffer(qvb, m);
  Monster *monster = GetMutableMonster(qvb.GetBufferPointer());
  CppGen::Common::Vec3 v(1, 2, 3);
  v.mutate_y(5);
  return monster->mutate_hp(3) && v.y() == 5 &&
         CppGen::Common::EnumNameColor(CppGen::Common::Color_Green)[0] == 'G';
}
