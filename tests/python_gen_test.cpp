// Tests of the Python generator (src/idl_gen_python.cpp) and the Python
// runtime (python/): the generated text against golden files, and the
// generated modules run by python3 against the buffer that quarvelc -b
// writes (the program is tests/gopy/monster_check.py).

#include "gopy_gen_harness.h"

namespace {

using namespace quarvel_test;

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
  // No bytecode: the runtime lives in the source tree.
  int status = RunCommand(
      "cd " + ShellQuote(dir.File("out")) +
          " && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=" +
          ShellQuote(SourceDir() + "/python") + ":. python3 " +
          ShellQuote(SourceDir() + "/tests/gopy/monster_check.py") +
          " gopy_monster.bin",
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ("ok build\nok read\nok corrupt\n", output);
}

// The runtime's builder bytes against the wire format, defaults, size
// prefix, nested buffers and damaged input (tests/gopy/runtime_check.py).
TEST(PythonGenTest, RuntimeBuildsExactBytes) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string output;
  int status = RunCommand(
      "PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=" +
          ShellQuote(SourceDir() + "/python") + " python3 " +
          ShellQuote(SourceDir() + "/tests/gopy/runtime_check.py"),
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_EQ("ok runtime\n", output);
}

}  // namespace
