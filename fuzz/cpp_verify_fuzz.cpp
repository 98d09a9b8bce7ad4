// libFuzzer target for generated C++ code: the generated verifier of
// CppGen.Core.Monster (tests/schemas/cpp_monster.qvs, every field kind) runs
// over arbitrary bytes, and every buffer it accepts is read field by field
// through the generated accessors, which must stay inside it. The header is
// the committed golden file that CppGenGolden keeps current.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpp_read_monster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size heap copy: a read past its end is an ASan report.
  std::vector<uint8_t> buf(data, data + size);
  quarvel::Verifier verifier(buf.data(), buf.size());
  if (CppGen::Core::VerifyMonsterBuffer(verifier)) {
    volatile uint64_t sum =
        cpp_read_monster::ReadMonster(CppGen::Core::GetMonster(buf.data()));
    (void)sum;
  }
  return 0;
}
