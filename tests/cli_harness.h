// The command-line test harness: a case names input files, the arguments and
// what must come out (standard output exactly, the exit status and the files
// the run writes). Each case runs the built quarvelc in a fresh directory.
//
// quarvelc is always started through PATH lookup as plain "quarvelc", so its
// argv[0], and thus the program name in its messages, is "quarvelc".
//
// To add cases, write a table and instantiate the shared test with it, in
// tests/cli_test.cpp or in a test file of your own:
//
//   const quarvel_test::CliCase kJsonCliCases[] = {
//       {"NameOfCase", {{"s.qvs", "table T {}\nroot_type T;\n"}}, "-b s.qvs",
//        "", 0, {{"s.bin", quarvel_test::kExists}}},
//   };
//   INSTANTIATE_TEST_SUITE_P(Json, CliTest,
//                            ::testing::ValuesIn(kJsonCliCases),
//                            quarvel_test::CliCaseName);

#ifndef QUARVEL_TESTS_CLI_HARNESS_H_
#define QUARVEL_TESTS_CLI_HARNESS_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "test_util.h"

namespace quarvel_test {

// In CliCase::expected_files: the file must exist, its contents don't matter.
const char kExists[] = "\x01<exists>";

struct CliCase {
  std::string name;  // unique test name: letters, digits and '_'
  // Input files (relative path -> contents), written before the run.
  std::map<std::string, std::string> files;
  std::string args;  // shell words, as typed after "quarvelc"
  std::string expected_stdout;
  int expected_status;
  // Every file the run writes (relative path -> contents or kExists). A
  // directory that holds no listed file is listed as "dir/". Anything else
  // found after the run, other than the inputs, fails the case.
  std::map<std::string, std::string> expected_files;
};

inline std::string CliCaseName(const ::testing::TestParamInfo<CliCase> &info) {
  return info.param.name;
}

// The texts quarvelc prints, for program name "quarvelc".
std::string CliUsage();
inline std::string CliError(const std::string &message) {
  return "quarvelc: error: " + message + "\n";
}
inline std::string CliErrorWithUsage(const std::string &message) {
  return CliError(message) + CliUsage();
}

// Runs one case; failures name the case.
void RunCliCase(const CliCase &c);

class CliTest : public ::testing::TestWithParam<CliCase> {};

}  // namespace quarvel_test

#endif  // QUARVEL_TESTS_CLI_HARNESS_H_
