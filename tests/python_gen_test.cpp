// Tests of the Python generator (src/idl_gen_python.cpp) and the Python
// runtime (python/): the generated text against golden files, and the
// generated modules run by python3 against the buffer that quarvelc -b
// writes (the program is tests/gopy/monster_check.py).

#include "test_util.h"

namespace {

using namespace quarvel_test;

std::string SchemaDir() { return SourceDir() + "/tests/schemas/"; }

// Every file under dir, relative to it, one per line, sorted.
std::string ListFiles(const std::string &dir) {
  std::string out;
  RunCommand("cd " + ShellQuote(dir) + " && find . -type f | sort", &out);
  return out;
}

struct GoldenCase {
  const char *schema;
  const char *golden_dir;  // under tests/golden/python/
  const char *files;       // what quarvelc writes, as ListFiles shows it
};

// gopy_monster.qvs has every construct, and package markers for its
// namespace; gopy_plain.qvs ends in the empty namespace, so it gets none.
const GoldenCase kGoldenCases[] = {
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
  for (const auto &c : kGoldenCases) {
    SCOPED_TRACE(c.schema);
    TempDir dir;
    std::string output;
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             "-p -I " + ShellQuote(SchemaDir()) + " -o out/ " +
                                 ShellQuote(SchemaDir() + c.schema),
                             &output))
        << output;
    std::string files = ListFiles(dir.File("out"));
    EXPECT_EQ(c.files, files);
    std::istringstream lines(files);
    std::string rel;
    while (std::getline(lines, rel)) {
      rel = rel.substr(2);  // "./"
      ExpectGolden(dir.Read("out/" + rel),
                   std::string("python/") + c.golden_dir + "/" + rel);
    }
  }
}

// A module that cannot be written stops generation with an error.
TEST(PythonGenTest, UnwritableOutputFails) {
  TempDir dir;
  dir.Write("out/Gopy", "a file where the namespace directory should be");
  std::string output;
  EXPECT_EQ(1, RunQuarvelc(dir.path(),
                           "-p -o out/ " +
                               ShellQuote(SchemaDir() + "gopy_monster.qvs"),
                           &output));
  EXPECT_NE(std::string::npos,
            output.find("error: Unable to generate Python for gopy_monster"))
      << output;
}

// Built with the generated modules, the example's buffer has exactly the
// bytes quarvelc -b writes; that buffer reads back field by field; corrupt
// copies fail without hanging.
TEST(PythonGenTest, GeneratedCodeBuildsAndReads) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  std::string output;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-p -b -o out/ " +
                               ShellQuote(SchemaDir() + "gopy_monster.qvs") +
                               " " +
                               ShellQuote(SchemaDir() + "gopy_monster.json"),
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
