// Compiled (not run) by CppGenCompile: --no-prefix.
#include "noprefix/cpp_misc_generated.h"

// Enumerators are used bare here, without their enum's name in front; only the enum name functions
// keep it.
bool UseNoPrefixMisc() {
  quarvel::QuarvelBuilder qvb;
  CreateKeyed(qvb, Five, 1);
  auto f = CreateFlags(qvb, Only, Nine, D);
  qvb.Finish(f);
  auto flags = quarvel::GetRoot<Flags>(qvb.GetBufferPointer());
  return flags->gappy() == D && EnumNameKind(Two)[0] == 'T';
}
