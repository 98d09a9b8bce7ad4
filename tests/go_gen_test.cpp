// Tests of the Go generator (src/idl_gen_go.cpp) and the Go runtime (go/):
// the generated text against golden files, and the generated code built,
// vetted and run by the Go toolchain against the buffer that quarvelc -b
// writes (the program is tests/gopy/monster_main.go).

#include "gopy_gen_harness.h"

namespace {

using namespace quarvel_test;

// gopy_monster.qvs has every construct; gopy_plain.qvs has definitions in
// the empty namespace and an include whose definitions get no file.
const GopyGoldenCase kGoldenCases[] = {
    {"gopy_monster.qvs", "monster",
     "./Gopy/Sample/Box.go\n./Gopy/Sample/Color.go\n"
     "./Gopy/Sample/Equipment.go\n./Gopy/Sample/Gone.go\n"
     "./Gopy/Sample/Monster.go\n./Gopy/Sample/Nest.go\n"
     "./Gopy/Sample/Shield.go\n./Gopy/Sample/Vec3.go\n"
     "./Gopy/Sample/Weapon.go\n"},
    {"gopy_plain.qvs", "plain", "./Mood.go\n./Plain.go\n"},
};

TEST(GoGenTest, GeneratedFilesMatchGolden) {
  for (const auto &c : kGoldenCases) ExpectFilesMatchGolden("-g", "go", c);
}

// A file that cannot be written stops generation with an error.
TEST(GoGenTest, UnwritableOutputFails) {
  ExpectUnwritableOutputFails("-g", "Go");
}

// The Go environment of the tests: the tree's own modules only, a cache in
// the build directory (CI runs as root in a fresh clone).
std::string GoEnv() {
  std::string bin = QUARVEL_BINARY_DIR;
  return "GOCACHE=" + ShellQuote(bin + "/go-cache") +
         " GOPATH=" + ShellQuote(bin + "/go-path") +
         " GOFLAGS=-mod=mod GOPROXY=off GOTOOLCHAIN=local GOWORK=off"
         " GO111MODULE=on ";
}

// The generated code, with the runtime, passes go vet; built with it, the
// example's buffer has exactly the bytes quarvelc -b writes; that buffer
// reads back field by field and mutates in place; corrupt copies fail
// without hanging.
TEST(GoGenTest, GeneratedCodeBuildsReadsAndMutates) {
  if (!HaveTool("go")) GTEST_SKIP() << "go is not installed";
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(
                   dir.path(),
                   "-g -b -o mod/ " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.qvs") + " " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.json"),
                   &output))
      << output;
  dir.Write("mod/go.mod", "module gopytest\n\ngo 1.18\n\n"
                          "require quarvel.dev/go v0.0.0\n\n"
                          "replace quarvel.dev/go => " +
                              SourceDir() + "/go\n");
  dir.Write("mod/main.go",
            ReadFile(SourceDir() + "/tests/gopy/monster_main.go"));
  int status = RunCommand("cd " + ShellQuote(dir.File("mod")) + " && " +
                              GoEnv() + "go vet ./... quarvel.dev/go && " +
                              GoEnv() + "go run . gopy_monster.bin",
                          &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ("ok build\nok read\nok mutate\nok corrupt\n", output);
}

// gofmt leaves generated files as they are: doc comments (of struct fields
// too), imports in the order of their paths, and enum constants and name
// maps aligned in runs that comments and keys of very different lengths
// break (the Aligned schema has all of them).
TEST(GoGenTest, GeneratedCodeIsGofmtClean) {
  if (!HaveTool("gofmt")) GTEST_SKIP() << "gofmt is not installed";
  TempDir dir;
  dir.Write("aligned.qvs", R"(namespace Fmt.Other;
struct Pt {
  /// Across.
  x: int;
  /// Down.
  y: int;
}
namespace Fmt.Aligned;
/// Runs of aligned names.
enum Aligned : int {
  A, Bb,
  /// A comment ends a run.
  Ccc, D,
  ValueNameLongEnoughToPassFortyCharactersOfKey, E, F,
  AnotherValueNameLongEnoughToPassFortyCharacters,
  ValueNameLongEnoughToPassFortyCharactersOfKeyAndThenSomeMoreOfItStill,
  G
}
table T { a: Aligned; p: Fmt.Other.Pt; }
union Holder { T }
)");
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-g -o out/ aligned.qvs " +
                               ShellQuote(GopySchemaDir() + "gopy_monster.qvs"),
                           &output))
      << output;
  ASSERT_EQ(0, RunCommand("gofmt -l " + ShellQuote(dir.File("out")), &output))
      << output;
  EXPECT_EQ("", output);
}

// The runtime's own tests (go/builder_test.go): builder bytes against the
// wire format, defaults, size prefix, nested buffers, damaged input.
TEST(GoGenTest, RuntimePassesItsTests) {
  if (!HaveTool("go")) GTEST_SKIP() << "go is not installed";
  std::string output;
  int status = RunCommand("cd " + ShellQuote(SourceDir() + "/go") + " && " +
                              GoEnv() + "go test -count=1 .",
                          &output);
  EXPECT_EQ(0, status) << output;
}

}  // namespace
