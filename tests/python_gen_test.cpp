// Tests of the Python generator (src/idl_gen_python.cpp) and the Python
// runtime (python/): the generated text against golden files, and the
// generated modules run by python3 against the buffer that quarvelc -b
// writes (the program is tests/gopy/monster_check.py). The runtime's checks
// run twice: on the pure-Python classes and on the C extension
// (python/quarvel/_speedups.c), built here with the C compiler.

#include <iostream>
#include <string>
#include <vector>

#include "gopy_gen_harness.h"

namespace {

using namespace quarvel_test;

// The environment that runs the runtime with one implementation: "pure", or
// "c" with the extension in ext_dir (a directory holding quarvel/); more is
// appended to the module path.
std::string PythonEnv(const std::string &implementation,
                      const std::string &ext_dir,
                      const std::string &more = "") {
  std::string path = ShellQuote(SourceDir() + "/python");
  if (implementation == "c") path += ":" + ShellQuote(ext_dir);
  if (!more.empty()) path += ":" + more;
  return (implementation == "c" ? "" : "QUARVEL_PURE_PYTHON=1 ") +
         std::string("PYTHONPATH=") + path + " ";
}

// The implementations the runtime's checks run on: the pure one always,
// the C one where it builds.
std::vector<std::string> Implementations(const TempDir &ext) {
  std::string why;
  if (BuildSpeedups(ext, &why)) return {"pure", "c"};
  std::cout << "C extension not tested: " << why << std::endl;
  return {"pure"};
}

// gopy_monster.qvs has every construct, and package markers for its
// namespace; gopy_plain.qvs ends in the empty namespace, so it gets none.
const GopyGoldenCase kGoldenCases[] = {
    {"gopy_monster.qvs", "monster",
     "./Gopy/Sample/Box.py\n./Gopy/Sample/Color.py\n"
     "./Gopy/Sample/Equipment.py\n./Gopy/Sample/Gone.py\n"
     "./Gopy/Sample/Monster.py\n./Gopy/Sample/Nest.py\n"
     "./Gopy/Sample/Shield.py\n./Gopy/Sample/Vec3.py\n"
     "./Gopy/Sample/Weapon.py\n./Gopy/Sample/__init__.py\n"
     "./Gopy/__init__.py\n"},
    {"gopy_plain.qvs", "plain", "./Mood.py\n./Plain.py\n"},
};

TEST(PythonGenTest, GeneratedFilesMatchGolden) {
  for (const auto &c : kGoldenCases) ExpectFilesMatchGolden("-p", "python", c);
}

// A module that cannot be written stops generation with an error.
TEST(PythonGenTest, UnwritableOutputFails) {
  ExpectUnwritableOutputFails("-p", "Python");
}

// Built with the generated modules, the example's buffer has exactly the
// bytes quarvelc -b writes; that buffer reads back field by field; corrupt
// copies fail without hanging.
TEST(PythonGenTest, GeneratedCodeBuildsAndReads) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(
                   dir.path(),
                   "-p -b -o out/ " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.qvs") + " " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.json"),
                   &output))
      << output;
  TempDir ext;
  for (const auto &implementation : Implementations(ext)) {
    // No bytecode: the runtime lives in the source tree.
    int status = RunCommand(
        "cd " + ShellQuote(dir.File("out")) +
            " && PYTHONDONTWRITEBYTECODE=1 " +
            PythonEnv(implementation, ext.path(), ".") + "python3 " +
            ShellQuote(SourceDir() + "/tests/gopy/monster_check.py") +
            " gopy_monster.bin",
        &output);
    EXPECT_EQ(0, status) << implementation << ": " << output;
    EXPECT_EQ("ok build\nok read\nok corrupt\n", output) << implementation;
  }
}

// pyflakes (Debian: python3-pyflakes) finds nothing in generated modules:
// no unused or self imports, no undefined names, in a namespace and out of
// one.
TEST(PythonGenTest, GeneratedCodeIsPyflakesClean) {
  if (!HaveTool("pyflakes3")) GTEST_SKIP() << "pyflakes3 is not installed";
  TempDir dir;
  std::string output;
  for (const char *schema : {"gopy_monster.qvs", "gopy_plain.qvs"}) {
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             std::string("-p -o out/ -I ") +
                                 ShellQuote(GopySchemaDir()) + " " +
                                 ShellQuote(GopySchemaDir() + schema),
                             &output))
        << output;
  }
  EXPECT_EQ(0, RunCommand("pyflakes3 " + ShellQuote(dir.File("out")), &output))
      << output;
}

// With --gen-onefile every module sits in the output directory itself, so
// the modules of one namespace import each other as top-level modules
// (package-relative imports failed there).
TEST(PythonGenTest, FlatModulesImportEachOther) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(
                   dir.path(),
                   "-p -b --gen-onefile -o out/ " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.qvs") + " " +
                       ShellQuote(GopySchemaDir() + "gopy_monster.json"),
                   &output))
      << output;
  const char kRead[] =
      "import Monster\n"
      "with open('gopy_monster.bin', 'rb') as f:\n"
      "    m = Monster.Monster.GetRootAsMonster(f.read(), 0)\n"
      "print(m.Pos().Z(), m.Weapons(1).Name().decode(), "
      "m.Enemy().Name().decode())\n";
  dir.Write("out/read.py", kRead);
  EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.File("out")) +
                              " && PYTHONDONTWRITEBYTECODE=1 " +
                              PythonEnv("pure", "") + "python3 -W error read.py",
                          &output))
      << output;
  EXPECT_EQ("3.0 Axe Troll\n", output);
}

// The runtime's builder bytes against the wire format, defaults, size
// prefix, nested buffers and damaged input (tests/gopy/runtime_check.py).
TEST(PythonGenTest, RuntimeBuildsExactBytes) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir ext;
  for (const auto &implementation : Implementations(ext)) {
    std::string output;
    int status = RunCommand(
        "PYTHONDONTWRITEBYTECODE=1 " + PythonEnv(implementation, ext.path()) +
            "python3 " + ShellQuote(SourceDir() + "/tests/gopy/runtime_check.py"),
        &output);
    EXPECT_EQ(0, status) << implementation << ": " << output;
    EXPECT_EQ("ok runtime\n", output) << implementation;
  }
}

// The C extension against the pure runtime on random builder calls and
// random reads of sound and damaged buffers: the same bytes, results and
// errors at every step (tests/gopy/speedups_check.py).
TEST(PythonGenTest, CExtensionAgreesWithPureRuntime) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir ext;
  std::string why;
  if (!BuildSpeedups(ext, &why)) GTEST_SKIP() << why;
  std::string output;
  int status = RunCommand(
      "PYTHONDONTWRITEBYTECODE=1 " + PythonEnv("c", ext.path()) + "python3 " +
          ShellQuote(SourceDir() + "/tests/gopy/speedups_check.py"),
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ("ok speedups\n", output);
}

}  // namespace
