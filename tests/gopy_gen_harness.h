// Checks shared by the Go and Python generator tests (go_gen_test.cpp,
// python_gen_test.cpp): both generate the same schemas,
// tests/schemas/gopy_*.qvs, into one file per definition, and both must fail
// cleanly when a file cannot be written.

#ifndef QUARVEL_TESTS_GOPY_GEN_HARNESS_H_
#define QUARVEL_TESTS_GOPY_GEN_HARNESS_H_

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_util.h"

namespace quarvel_test {

inline std::string GopySchemaDir() { return SourceDir() + "/tests/schemas/"; }

// Every file under dir, relative to it, one per line, sorted.
inline std::string ListFiles(const std::string &dir) {
  std::string out;
  RunCommand("cd " + ShellQuote(dir) + " && find . -type f | sort", &out);
  return out;
}

struct GopyGoldenCase {
  const char *schema;      // in tests/schemas/
  const char *golden_dir;  // under tests/golden/<golden_root>/
  const char *files;       // what quarvelc writes, as ListFiles shows it
};

// Runs quarvelc with `flag` ("-g", "-p") on the case's schema, then compares
// the list of files written and each file with tests/golden/<golden_root>/.
inline void ExpectFilesMatchGolden(const std::string &flag,
                                   const std::string &golden_root,
                                   const GopyGoldenCase &c) {
  SCOPED_TRACE(c.schema);
  TempDir dir;
  std::string output;
  ASSERT_EQ(
      0, RunQuarvelc(dir.path(),
                     flag + " -I " + ShellQuote(GopySchemaDir()) + " -o out/ " +
                         ShellQuote(GopySchemaDir() + c.schema),
                     &output))
      << output;
  std::string files = ListFiles(dir.File("out"));
  EXPECT_EQ(c.files, files);
  std::istringstream lines(files);
  std::string rel;
  while (std::getline(lines, rel)) {
    rel = rel.substr(2);  // "./"
    ExpectGolden(dir.Read("out/" + rel),
                 golden_root + "/" + c.golden_dir + "/" + rel);
  }
}

// A file stands where the first namespace directory of gopy_monster.qvs
// goes: generation stops with an error that names `language` ("Go").
inline void ExpectUnwritableOutputFails(const std::string &flag,
                                        const std::string &language) {
  TempDir dir;
  dir.Write("out/Gopy", "a file where the namespace directory should be");
  std::string output;
  EXPECT_EQ(1, RunQuarvelc(dir.path(),
                           flag + " -o out/ " +
                               ShellQuote(GopySchemaDir() + "gopy_monster.qvs"),
                           &output));
  EXPECT_NE(std::string::npos, output.find("error: Unable to generate " +
                                           language + " for gopy_monster"))
      << output;
}

// Compiles the extension into dir/quarvel/ with the compiler and the
// headers of the python3 that runs the tests, warnings fatal. False, with
// the reason, when there is nothing to build it with.
inline bool BuildSpeedups(const TempDir &dir, std::string *why) {
  std::string out;
  if (RunCommand("python3 -c 'import sysconfig as s; "
                 "print(s.get_paths()[\"include\"]); "
                 "print(s.get_config_var(\"EXT_SUFFIX\"))'",
                 &out) != 0) {
    *why = "python3 does not run: " + out;
    return false;
  }
  std::string include = out.substr(0, out.find('\n'));
  std::string suffix = out.substr(out.find('\n') + 1);
  suffix = suffix.substr(0, suffix.find('\n'));
  if (!PathExists(include + "/Python.h")) {
    *why = "the Python headers are not installed (Debian: python3-dev)";
    return false;
  }
  if (!HaveTool("cc")) {
    *why = "no C compiler (cc)";
    return false;
  }
  RunCommand("mkdir -p " + ShellQuote(dir.File("quarvel")));
  std::string cmd = "cc -O1 -shared -fPIC -Wall -Wextra -Werror -I" +
                    ShellQuote(include) + " " +
                    ShellQuote(SourceDir() + "/python/quarvel/_speedups.c") +
                    " -o " + ShellQuote(dir.File("quarvel/_speedups" + suffix));
  if (RunCommand(cmd, &out) != 0) {
    ADD_FAILURE() << "the extension does not compile:\n" << out;
    *why = "the extension does not compile";
    return false;
  }
  return true;
}

}  // namespace quarvel_test

#endif  // QUARVEL_TESTS_GOPY_GEN_HARNESS_H_
