// Inputs and outputs that are not plain files, or inputs that are not
// sound: pipes, endless devices, includes that cannot be text, standard
// output on a full disk, and every truncation of a sound buffer, through
// quarvelc and `quarvel` as a user runs them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "test_util.h"

namespace {

using quarvel_test::CliErrorWithUsage;
using quarvel_test::TempDir;

const char kSchema[] =
    "table Leaf { n:int = 7; s:string; }\n"
    "struct Pos { x:short; y:double; }\n"
    "union Choice { Leaf }\n"
    "table T { a:int; s:string; v:[ubyte]; names:[string]; pos:Pos;\n"
    "  leaves:[Leaf]; choice:Choice; }\n"
    "root_type T;\nfile_identifier \"TTTT\";\n";
const char kData[] =
    "{a: 1, s: \"x\", v: [1, 2], names: [\"p\", \"\"], pos: {x: 3, y: 0.5},\n"
    " leaves: [{n: 1, s: \"leaf\"}, {}], choice_type: Leaf, choice: {n: 2}}\n";

// Runs a shell line in dir with quarvelc and quarvel found through PATH;
// the temporary directory reads as DIR in the output.
int RunLine(const TempDir &dir, const std::string &line, std::string *out) {
  std::string bin = quarvel_test::QuarvelcPath();
  bin = bin.substr(0, bin.rfind('/'));
  int status = quarvel_test::RunCommand(
      "cd " + quarvel_test::ShellQuote(dir.path()) + " && PATH=" +
          quarvel_test::ShellQuote(bin) + ":\"$PATH\" && " + line,
      out);
  for (size_t at; (at = out->find(dir.path())) != std::string::npos;) {
    out->replace(at, dir.path().size(), "DIR");
  }
  return status;
}

struct InputCase {
  const char *name;
  const char *line;
  std::string expected;
  int status;
};

// Pipes and terminals are read to their end, like files; /dev/zero, whose
// size reads as 0 and which never ends, is text that holds a zero byte.
const InputCase kInputCases[] = {
    {"SchemaFromPipe",
     "cat s.qvs | quarvelc -c -o out /dev/stdin && test -s out/stdin_generated.h",
     "", 0},
    {"JsonFromPipe",
     "quarvelc -b s.qvs d.json && cat d.json | quarvelc -b -o out s.qvs "
     "/dev/stdin && cmp d.bin out/stdin.bin",
     "", 0},
    {"BinaryFromPipe",
     "quarvelc -b s.qvs d.json && cat d.bin | quarvelc -t -o out s.qvs -- "
     "/dev/stdin && cmp out/stdin.json ok.json",
     "", 0},
    {"ToolBufferFromPipe",
     "quarvelc -b s.qvs d.json && cat d.bin | quarvel verify s.qvs /dev/stdin",
     "/dev/stdin: ok\n", 0},
    {"ToolSchemaFromPipe",
     "quarvelc -b s.qvs d.json && cat s.qvs | quarvel verify /dev/stdin d.bin",
     "d.bin: ok\n", 0},
    {"ZeroDeviceAsSchema", "quarvelc -c /dev/zero",
     CliErrorWithUsage("input file appears to be binary: /dev/zero"), 1},
    {"ZeroDeviceAsJson", "quarvelc -b s.qvs /dev/zero",
     CliErrorWithUsage("input file appears to be binary: /dev/zero"), 1},
    {"ZeroDeviceIncluded", "quarvelc -c zero.qvs",
     "error: DIR/zero.qvs:1:0: error: include file appears to be binary: "
     "/dev/zero\n",
     1},
    {"IncludeHoldsZeroByte", "quarvelc -c nul.qvs",
     "error: DIR/nul.qvs:1:0: error: include file appears to be binary: "
     "half.qvs\n",
     1},
    {"IncludeOfDirectory", "mkdir dir.qvs && quarvelc -c dirinc.qvs",
     "error: DIR/dirinc.qvs:1:0: error: unable to load include file: "
     "dir.qvs\n",
     1},
    {"ToolSchemaZeroDevice", "quarvel verify /dev/zero /dev/null",
     "/dev/zero:1:1: error: the file holds a zero byte: not a schema\n", 2},
    {"ToolFmtZeroDevice", "quarvel fmt --check /dev/zero",
     "/dev/zero:1:1: error: the file holds a zero byte: not a schema\n", 2},
    {"MakeRuleOfLineBreak",
     "cp s.qvs \"$(printf 'a\\nb.qvs')\" && quarvelc -M -c \"$(printf 'a\\nb.qvs')\"",
     "quarvelc: error: cannot print a make rule for a path holding a line "
     "break: a\nb_generated.h\n",
     1},
    // What cannot be printed fails the run, on standard error.
    {"MakeRulesToFullDisk", "quarvelc -M -c s.qvs > /dev/full",
     "quarvelc: error: cannot write standard output\n", 1},
    {"VersionToFullDisk", "quarvelc --version > /dev/full",
     "quarvelc: error: cannot write standard output\n", 1},
    {"ErrorToFullDisk", "quarvelc -c missing.qvs > /dev/full",
     "quarvelc: error: cannot write standard output\n", 1},
    {"ToolToFullDisk", "quarvel jsonschema s.qvs > /dev/full",
     "quarvel: error: cannot write standard output: No space left on device\n",
     2},
};

class InputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputTest, Run) {
  const InputCase &c = GetParam();
  if (std::string(c.line).find("/dev/full") != std::string::npos &&
      !quarvel_test::PathExists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("d.json", kData);
  dir.Write("zero.qvs", "include \"/dev/zero\";\ntable Z { a:int; }\n");
  dir.Write("half.qvs", std::string("table H { a:int; }\0table G {", 28));
  dir.Write("nul.qvs", "include \"half.qvs\";\ntable N { h:H; }\n");
  dir.Write("dirinc.qvs", "include \"dir.qvs\";\ntable D { a:int; }\n");
  std::string out;
  ASSERT_EQ(0, RunLine(dir, "quarvelc -b s.qvs d.json && quarvelc -t --raw-binary "
                        "-o t s.qvs -- d.bin && mv t/d.json ok.json && rm d.bin",
                   &out))
      << out;
  EXPECT_EQ(c.status, RunLine(dir, c.line, &out)) << out;
  EXPECT_EQ(c.expected, out);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTest, ::testing::ValuesIn(kInputCases),
    [](const ::testing::TestParamInfo<InputCase> &info) {
      return std::string(info.param.name);
    });

// Every truncation of a sound buffer is refused by -t and by quarvel verify,
// unless only trailing padding (zero bytes after the last string's
// terminator) was cut, which leaves everything the buffer refers to.
TEST(InputTest, EveryTruncationIsRefused) {
  TempDir dir;
  dir.Write("s.qvs", kSchema);
  dir.Write("d.json", kData);
  std::string out;
  ASSERT_EQ(0, RunLine(dir, "quarvelc -b s.qvs d.json", &out)) << out;
  const std::string full = dir.Read("d.bin");
  std::string names;
  for (size_t len = 0; len < full.size(); len++) {
    std::string name = "t" + std::to_string(len) + ".bin";
    dir.Write(name, full.substr(0, len));
    names += " " + name;
  }
  std::string verified;
  EXPECT_EQ(1, RunLine(dir, "quarvel verify s.qvs" + names, &verified));
  for (size_t len = 0; len < full.size(); len++) {
    std::string name = "t" + std::to_string(len) + ".bin";
    bool padding = len && full[len - 1] == '\0' &&
                   full.find_first_not_of('\0', len) == std::string::npos;
    int status = RunLine(dir, "quarvelc -t -o out s.qvs -- " + name, &out);
    EXPECT_EQ(padding ? 0 : 1, status) << name << ": " << out;
    if (!padding) {
      EXPECT_EQ(0u, out.find("quarvelc: error: binary \"" + name + "\" "))
          << out;
    }
    bool ok = verified.find(name + ": ok\n") != std::string::npos;
    EXPECT_EQ(padding, ok) << name;
  }
}

}  // namespace
