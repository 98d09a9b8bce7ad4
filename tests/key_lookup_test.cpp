// Vectors of tables sorted by key, built and searched by the generated C++,
// Java and C# code of tests/schemas/keys.qvs (tests/keys/): unsigned keys
// order and compare as unsigned numbers, a key equal to its default is
// written like any other, so every lookup finds its table, and the three
// languages write the same bytes. An absent string key (a table quarvelc -b
// wrote from tests/keys/names.json without its name; the builders refuse
// one) reads as "": it sorts first and a lookup of "" finds it.

#include <string>
#include <vector>

#include "quarvel/quarvel.h"
#include "test_util.h"

namespace {

using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

struct LanguageRun {
  std::string name;     // also the name of the buffer it writes
  std::string command;  // builds and runs the program
  std::string expected;
};

TEST(KeyLookupTest, SortedVectorsAndLookupsInEveryLanguage) {
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c -j -n -o gen/ " + Schema("keys.qvs"),
                           &output))
      << output;
  const std::string src = ShellQuote(SourceDir()) + "/";
  const std::string keys = src + "tests/keys/";
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-b " + Schema("keys.qvs") + " " + keys + "names.json",
                           &output))
      << output;
  std::vector<LanguageRun> runs;
  for (const char *cxx : {"g++", "clang++"}) {
    if (!HaveTool(cxx)) continue;
    const std::string exe = std::string("key_test_") + cxx;
    runs.push_back({cxx,
                    std::string(cxx) + " -std=c++11 -Wall -Wextra -Werror -I " +
                        src + "include -I gen " + keys + "key_test.cpp -o " +
                        exe + " && ./" + exe + " " + cxx + ".bin names.bin",
                    "c++ ok\n"});
  }
  if (HaveTool("javac") && HaveTool("java")) {
    runs.push_back({"java",
                    "javac -Xlint:all -Werror -d classes " + src +
                        "java/io/quarvel/*.java $(find gen -name '*.java') " +
                        keys + "KeyTest.java && java -cp classes KeyTest java.bin names.bin",
                    "java ok\n"});
  }
  if (HaveTool("mcs") && HaveTool("mono")) {
    runs.push_back({"csharp",
                    "mcs -warn:4 -warnaserror+ -out:key_test.exe " + src +
                        "csharp/*.cs $(find gen -name '*.cs') " + keys +
                        "KeyTest.cs && mono key_test.exe csharp.bin names.bin",
                    "csharp ok\n"});
  }
  if (runs.empty()) GTEST_SKIP() << "no C++, Java or C# toolchain";
  std::string script = "cd " + ShellQuote(dir.path()) + " || exit 1; ";
  for (const auto &run : runs) {
    script += "(" + run.command + ") > " + run.name + ".log 2>&1 & ";
  }
  RunCommand(script + "wait");
  for (const auto &run : runs) {
    EXPECT_EQ(run.expected, dir.Read(run.name + ".log")) << run.name;
    const std::string bytes = dir.Read(run.name + ".bin");
    EXPECT_FALSE(bytes.empty()) << run.name;
    EXPECT_EQ(dir.Read(runs[0].name + ".bin"), bytes)
        << run.name << " and " << runs[0].name << " wrote different bytes";
  }
}

// tests/keys/keys.json gives keys equal to their defaults, which -b
// writes, and leaves one out, which -b leaves out. (The builders of the
// other languages are held to these bytes by their own checks.)
TEST(KeyLookupTest, JsonReaderWritesEveryKeyItIsGiven) {
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-b " + Schema("keys.qvs") + " " +
                               ShellQuote(SourceDir() + "/tests/keys/keys.json"),
                           &output))
      << output;
  const std::string bytes = dir.Read("keys.bin");
  ASSERT_FALSE(bytes.empty());
  const auto *root = quarvel::GetRoot<quarvel::Table>(bytes.data());
  using Tables = quarvel::Vector<quarvel::Offset<quarvel::Table>>;
  struct Case {
    const char *vector;
    quarvel::voffset_t field, key;  // vtable offsets in Root, in the element
    std::vector<bool> present;
  };
  const Case cases[] = {{"u8", 4, 4, {true, true}},
                        {"u64", 10, 4, {true}},
                        {"i16", 12, 6, {true}},
                        {"colors", 14, 4, {true, false}}};
  for (const auto &c : cases) {
    const Tables *v = root->GetPointer<const Tables *>(c.field);
    ASSERT_NE(nullptr, v) << c.vector;
    ASSERT_EQ(c.present.size(), v->size()) << c.vector;
    for (quarvel::uoffset_t i = 0; i < v->size(); i++) {
      EXPECT_EQ(c.present[i], v->Get(i)->CheckField(c.key)) << c.vector << " " << i;
    }
  }
}

}  // namespace
