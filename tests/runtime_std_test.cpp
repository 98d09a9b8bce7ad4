// Compiles a program that uses the whole runtime header the way generated
// code does with every installed C++ compiler (g++, clang++) at every
// standard from C++11 to C++20, optimized (some warnings need it), warnings
// as errors, and runs it.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Uses the generated-style types of runtime_test_types.h plus the pieces
// only generated code needs.
const char *kProgram = R"(#include "runtime_test_types.h"

namespace sample {
enum class Flags : uint8_t { A = 1, B = 2, C = 4 };
DEFINE_BITMASK_OPERATORS(Flags, uint8_t)

struct Thing;
struct ThingT : public quarvel::NativeTable {
  typedef Thing TableType;
  int32_t x;
  ThingT() : x(0) {}
};

struct Named {
  static QUARVEL_CONSTEXPR const char *GetFullyQualifiedName() {
    return "sample.Named";
  }
};
}  // namespace sample

int main() {
  using namespace quarvel;
  QuarvelBuilder b;
  rtt::FinishMonsterBuffer(b, rtt::BuildFullMonster(b));
  Verifier v(b.GetBufferPointer(), b.GetSize());
  if (!rtt::VerifyMonsterBuffer(v)) return 1;
  const rtt::Monster *m = rtt::GetMonster(b.GetBufferPointer());
  if (m->hp() != 80 || m->name()->str() != "Orc") return 2;
  if (!m->friends()->LookupByKey("abc")) return 5;
  sample::Flags f = sample::Flags::A | sample::Flags::C;
  f &= ~sample::Flags::A;
  if (f != sample::Flags::C) return 3;
  void *target = nullptr;
  resolver_function_t resolve = [](void **p, hash_value_t h) {
    *p = reinterpret_cast<void *>(static_cast<uintptr_t>(h));
  };
  rehasher_function_t rehash = [](void *p) {
    return static_cast<hash_value_t>(reinterpret_cast<uintptr_t>(p));
  };
  resolve(&target, 16);
  if (rehash(target) != 16) return 4;
  std::unique_ptr<NativeTable> native(new sample::ThingT());
  static_assert(sizeof(sample::Named::GetFullyQualifiedName()) > 0, "");
  auto s = b.CreateString(quarvel_version_string);
  (void)s;
  return 0;
}
)";

bool HaveCompiler(const std::string &cxx) {
  return std::system(("command -v " + cxx + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(RuntimeStdTest, HeaderCompilesWarningFreeWithEveryCompilerAndStandard) {
  const std::string dir = QUARVEL_BINARY_DIR "/runtime_std_test";
  ASSERT_EQ(0, std::system(("mkdir -p " + dir).c_str()));
  const std::string src = dir + "/program.cpp";
  std::ofstream(src) << kProgram;
  std::vector<std::string> builds;
  std::string script;
  for (const char *cxx : {"g++", "clang++"}) {
    if (!HaveCompiler(cxx)) continue;
    for (const char *std : {"11", "14", "17", "20"}) {
      std::string name = std::string(cxx) + "-c++" + std;
      std::string exe = dir + "/" + name;
      builds.push_back(name);
      // All builds run at once; each leaves its status in a file.
      script += "( " + std::string(cxx) + " -std=c++" + std +
                " -O2 -Wall -Wextra -Werror -pedantic -I" QUARVEL_SOURCE_DIR
                "/include -I" QUARVEL_SOURCE_DIR "/tests " + src + " -o " +
                exe + " > " + exe + ".log 2>&1 && " + exe + " >> " + exe +
                ".log 2>&1; echo $? > " + exe + ".rc ) &\n";
    }
  }
  ASSERT_FALSE(builds.empty()) << "no C++ compiler found";
  ASSERT_EQ(0, std::system((script + "wait\n").c_str()));
  for (const std::string &name : builds) {
    std::ifstream rc(dir + "/" + name + ".rc");
    std::ifstream log(dir + "/" + name + ".log");
    std::string status, output((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
    rc >> status;
    EXPECT_EQ("0", status) << name << "\n" << output;
  }
}

}  // namespace
