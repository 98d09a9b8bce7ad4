// The C++ object API (--gen-object-api) end to end through quarvelc: golden
// headers, warning-free compilation as C++11 to C++20 with g++ and clang++,
// and the unpack/pack round trip of tests/objapi/roundtrip.cpp, built with
// g++ and clang++ under AddressSanitizer and UndefinedBehaviorSanitizer and
// run on buffers that quarvelc -b made from JSON and on buffers built with
// the generated builders.

#include <string>
#include <vector>

#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

const char kNakedFlags[] = "--gen-object-api --cpp-ptr-type naked";
const char kScopedFlags[] =
    "--gen-object-api --scoped-enums --gen-mutable --gen-name-strings "
    "--cpp-ptr-type std::shared_ptr";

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
  Quarvelc(dir, "-c --gen-object-api", {"objapi_clash.qvs"});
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
  quarvel_test::ExpectCompilesInEveryStandard(
      dir, "-fsyntax-only -I " + ShellQuote(SourceDir() + "/include") +
               " -I " + ShellQuote(dir.path()) + files);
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
  const std::string base = bin.substr(bin.rfind('/') + 1);
  return dir.Read("text/" + base.substr(0, base.size() - 4) + ".json");
}

// The program checks the native objects, that packing is stable, and that
// unpacking and packing buffers built with the generated builders gives
// their bytes back; it is built and run with every compiler at hand, since
// the order in which sub-objects get written must not depend on one. Here
// the packed buffers must also read back as the same JSON as the buffers
// quarvelc -b made, so nothing was lost on the way (hashed fields included,
// also inside union members), and every compiler must pack the same bytes.
TEST(ObjApiRoundTrip, UnpackPackKeepsEverything) {
  TempDir dir;
  GenerateHeaders(dir.path());
  Quarvelc(dir.path(), "-b", {"objapi_all.qvs", "objapi_all.json"});
  Quarvelc(dir.path(), "-b", {"objapi_naked.qvs", "objapi_naked.json"});
  std::vector<std::string> cxxs;
  for (const char *cxx : {"g++", "clang++"}) {
    if (HaveTool(cxx)) cxxs.push_back(cxx);
  }
  if (cxxs.empty()) cxxs.push_back(QUARVEL_CXX);
  std::string script;
  for (const auto &cxx : cxxs) {
    const std::string out = dir.File(cxx), log = ShellQuote(out + ".log");
    script += "(mkdir " + ShellQuote(out) + " && " + cxx +
              " -std=c++11 -g -Wall -Wextra -Werror "
              "-fsanitize=address,undefined -fno-sanitize-recover=all "
              "-fno-omit-frame-pointer -I " +
              ShellQuote(SourceDir() + "/include") + " -I " +
              ShellQuote(dir.path()) + " " +
              ShellQuote(SourceDir() + "/tests/objapi/roundtrip.cpp") +
              " -o " + ShellQuote(out + "/roundtrip") + " && cd " +
              ShellQuote(dir.path()) + " && " + ShellQuote(out + "/roundtrip") +
              " objapi_all.bin objapi_naked.bin " + ShellQuote(out) + ") > " +
              log + " 2>&1 & ";
  }
  RunCommand(script + "wait");
  for (const auto &cxx : cxxs) {
    EXPECT_EQ("ok\n", dir.Read(cxx + ".log")) << cxx;
    for (const char *bin : {"/all_packed.bin", "/naked_packed.bin"}) {
      EXPECT_EQ(dir.Read(cxxs[0] + bin), dir.Read(cxx + bin)) << cxx << bin;
    }
  }
  const std::string all = TextOf(dir, "objapi_all.qvs", "objapi_all.bin");
  EXPECT_NE(std::string::npos, all.find("\"author\": "));
  EXPECT_EQ(all, TextOf(dir, "objapi_all.qvs", cxxs[0] + "/all_packed.bin"));
  EXPECT_EQ(TextOf(dir, "objapi_naked.qvs", "objapi_naked.bin"),
            TextOf(dir, "objapi_naked.qvs", cxxs[0] + "/naked_packed.bin"));
}

}  // namespace
