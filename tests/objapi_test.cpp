// The C++ object API (--gen-object-api) end to end through quarvelc: golden
// headers, warning-free compilation as C++11 to C++20 with g++ and clang++,
// and the unpack/pack round trip of tests/objapi/roundtrip.cpp, built with
// AddressSanitizer and UndefinedBehaviorSanitizer and run on buffers that
// quarvelc -b made from JSON.

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

const char kNakedFlags[] = "--gen-object-api --cpp-ptr-type naked";
const char kScopedFlags[] =
    "--gen-object-api --scoped-enums --gen-mutable --gen-name-strings "
    "--cpp-ptr-type std::shared_ptr";

std::string Schema(const std::string &name) {
  return ShellQuote(SourceDir() + "/tests/schemas/" + name);
}

// Runs quarvelc in dir with flags, then the schema (and data) files.
void Quarvelc(const std::string &dir, const std::string &flags,
              const std::vector<std::string> &files) {
  std::string args = flags;
  for (const auto &f : files) args += " " + Schema(f);
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir, args, &out)) << args << "\n" << out;
}

// Writes the headers that the test programs include.
void GenerateHeaders(const std::string &dir) {
  Quarvelc(dir, "-c --gen-object-api", {"objapi_all.qvs"});
  Quarvelc(dir, std::string("-c ") + kNakedFlags, {"objapi_naked.qvs"});
}

struct GoldenCase {
  const char *golden;  // under tests/golden/cpp/
  const char *flags;
  const char *schema;
};

// The last row: the pointer type alone changes nothing.
const GoldenCase kGoldenCases[] = {
    {"objapi_all_generated.h", "--gen-object-api", "objapi_all.qvs"},
    {"objapi_naked_generated.h", kNakedFlags, "objapi_naked.qvs"},
    {"cpp_monster_generated.h", "--cpp-ptr-type naked", "cpp_monster.qvs"},
};

TEST(ObjApiGolden, HeadersMatch) {
  for (const auto &c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    TempDir dir;
    Quarvelc(dir.path(), std::string("-c ") + c.flags, {c.schema});
    std::string base = c.schema;
    base = base.substr(0, base.size() - 4) + "_generated.h";
    ExpectGolden(dir.Read(base), std::string("cpp/") + c.golden);
  }
}

// One syntax-only run per compiler and standard, all started at once.
TEST(ObjApiCompile, WarningFreeEverywhere) {
  TempDir dir;
  GenerateHeaders(dir.path());
  Quarvelc(dir.path(), std::string("-c ") + kScopedFlags,
           {"cpp_include.qvs", "cpp_monster.qvs", "cpp_misc.qvs"});
  const std::string files =
      " " + ShellQuote(SourceDir() + "/tests/objapi/roundtrip.cpp") + " " +
      ShellQuote(SourceDir() + "/tests/objapi/scoped.cpp");
  std::vector<std::string> runs;
  std::string script;
  for (const char *cxx : {"g++", "clang++"}) {
    if (!HaveTool(cxx)) continue;
    for (const char *std : {"c++11", "c++14", "c++17", "c++20"}) {
      const std::string log = dir.File(std::to_string(runs.size()) + ".log");
      runs.push_back(std::string(cxx) + " " + std);
      script += "(" + std::string(cxx) + " -std=" + std +
                " -Wall -Wextra -Werror -fsyntax-only -I " +
                ShellQuote(SourceDir() + "/include") + " -I " +
                ShellQuote(dir.path()) + files + " > " + ShellQuote(log) +
                " 2>&1 && echo ok >> " + ShellQuote(log) + ") & ";
    }
  }
  RunCommand(script + "wait");
  for (size_t i = 0; i < runs.size(); i++) {
    EXPECT_EQ("ok\n", dir.Read(std::to_string(i) + ".log")) << runs[i];
  }
}

// The JSON text of a binary file under a schema.
std::string TextOf(const TempDir &dir, const std::string &schema,
                   const std::string &bin) {
  std::string out;
  EXPECT_EQ(0, RunQuarvelc(dir.path(),
                           "-t --strict-json --raw-binary -o text/ " +
                               Schema(schema) + " -- " + bin,
                           &out))
      << out;
  return dir.Read("text/" + bin.substr(0, bin.size() - 4) + ".json");
}

// The program checks the native objects and that packing is stable; here
// the packed buffers must read back as the same JSON as the originals, so
// nothing was lost on the way (hashed fields included, also inside union
// members). Buffers are compared as text: the object Create evaluates its
// arguments, and so writes sub-objects, in the compiler's order.
TEST(ObjApiRoundTrip, UnpackPackKeepsEverything) {
  TempDir dir;
  GenerateHeaders(dir.path());
  Quarvelc(dir.path(), "-b", {"objapi_all.qvs", "objapi_all.json"});
  Quarvelc(dir.path(), "-b", {"objapi_naked.qvs", "objapi_naked.json"});
  std::string out;
  const std::string build =
      std::string(QUARVEL_CXX) +
      " -std=c++11 -g -Wall -Wextra -Werror -fsanitize=address,undefined "
      "-fno-sanitize-recover=all -fno-omit-frame-pointer -I " +
      ShellQuote(SourceDir() + "/include") + " -I " + ShellQuote(dir.path()) +
      " " + ShellQuote(SourceDir() + "/tests/objapi/roundtrip.cpp") + " -o " +
      ShellQuote(dir.File("roundtrip"));
  ASSERT_EQ(0, RunCommand(build, &out)) << out;
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                              " && ./roundtrip objapi_all.bin "
                              "objapi_naked.bin .",
                          &out))
      << out;
  EXPECT_EQ("ok\n", out);
  const std::string all = TextOf(dir, "objapi_all.qvs", "objapi_all.bin");
  EXPECT_NE(std::string::npos, all.find("\"author\": "));
  EXPECT_EQ(all, TextOf(dir, "objapi_all.qvs", "all_packed.bin"));
  EXPECT_EQ(TextOf(dir, "objapi_naked.qvs", "objapi_naked.bin"),
            TextOf(dir, "objapi_naked.qvs", "naked_packed.bin"));
}

}  // namespace
