// What the driver does with the files a generator gives it. -M against the
// files written: for every generator row, over schemas with includes,
// several namespaces and RPC services, data files, and the options that move
// or merge outputs (--gen-all, --gen-onefile, -o, --corvo), the make rules
// name exactly the files that the same command without -M writes, and -M
// itself writes and creates nothing; then the rules of the cases where -M
// printed none or wrong ones, stated in full. Last, output that cannot be
// written: the message names the path and the reason, and no file of the
// failed generator is written while earlier outputs stay as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_harness.h"
#include "test_util.h"

namespace quarvel_test {
namespace {

// Two namespaces in the included schema, two more in the main one, a root
// type with data, and services in both.
const char kIncluded[] =
    "namespace Lib.Core;\n"
    "enum Kind : byte { A, B }\n"
    "table Base { x: int; }\n"
    "namespace Lib;\n"
    "struct Point { x: float; y: float; }\n"
    "rpc_service Store { Put(Lib.Core.Base): Lib.Core.Base; }\n";
const char kMain[] =
    "include \"inc.qvs\";\n"
    "namespace Game.World;\n"
    "table Thing { b: Lib.Core.Base; k: Lib.Core.Kind; p: Lib.Point; }\n"
    "namespace Game;\n"
    "enum Mood : byte { Calm }\n"
    "union Any { Game.World.Thing }\n"
    "table Root { t: Game.World.Thing; a: Any; name: string; }\n"
    "root_type Root;\n"
    "file_identifier \"GAME\";\n"
    "rpc_service Play { Move(Root): Root; }\n";
const char kData[] = "{ name: \"x\", t: { b: { x: 1 } } }\n";

// Every row of the generator table, by its long option.
const char *const kRows[] = {"--binary", "--json",   "--cpp",
                             "--go",     "--java",   "--js",
                             "--csharp", "--python", "--php",
                             "--ts",     "--rust"};
const char *const kOptions[] = {"",
                                "--gen-all",
                                "--gen-onefile",
                                "-o out",
                                "-o out/deep/ --gen-onefile",
                                "--corvo",
                                "--corvo --gen-onefile -o out/"};
const char *const kInputs[] = {"main.qvs", "main.qvs data.txt",
                               "inc.qvs main.qvs", "only_include.qvs",
                               "main.qvs data.txt inc.qvs"};

void WriteInputs(const TempDir &dir) {
  WriteFile(dir.File("inc.qvs"), kIncluded);
  WriteFile(dir.File("main.qvs"), kMain);
  WriteFile(dir.File("only_include.qvs"), "include \"inc.qvs\";\n");
  WriteFile(dir.File("data.txt"), kData);
}

// Every path under dir but the inputs, directories with a trailing '/'.
std::set<std::string> Outputs(const TempDir &dir) {
  const std::set<std::string> inputs = {"inc.qvs", "main.qvs",
                                        "only_include.qvs", "data.txt"};
  std::set<std::string> paths;
  for (const auto &entry :
       std::filesystem::recursive_directory_iterator(dir.path())) {
    auto rel = std::filesystem::relative(entry.path(), dir.path()).string();
    if (entry.is_directory()) rel += "/";
    if (!inputs.count(rel)) paths.insert(rel);
  }
  return paths;
}

// The outputs that the printed rules name, their directories included; each
// rule's dependencies are checked for their form: a sorted set, after the
// data file for a data output.
std::set<std::string> RuleOutputs(const std::string &printed) {
  std::string joined;
  for (size_t i = 0; i < printed.size(); i++) {
    if (printed.compare(i, 3, " \\\n") == 0) {
      i += 2;
    } else {
      joined += printed[i];
    }
  }
  std::set<std::string> outputs;
  std::istringstream lines(joined);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    bool before_colon = true;
    std::vector<std::string> dependencies;
    while (words >> word) {
      if (!before_colon) {
        dependencies.push_back(word);
        continue;
      }
      if (word.back() == ':') {
        before_colon = false;
        word.pop_back();
      }
      outputs.insert(word);
      for (size_t slash = word.find('/'); slash != std::string::npos;
           slash = word.find('/', slash + 1)) {
        outputs.insert(word.substr(0, slash + 1));
      }
    }
    EXPECT_FALSE(before_colon) << line;
    EXPECT_FALSE(dependencies.empty()) << line;
    if (dependencies.empty()) continue;
    size_t first = dependencies[0] == "data.txt" ? 1 : 0;
    EXPECT_TRUE(std::is_sorted(dependencies.begin() + first,
                               dependencies.end()))
        << line;
  }
  return outputs;
}

class MakeRuleMatchesOutput : public ::testing::TestWithParam<const char *> {};

TEST_P(MakeRuleMatchesOutput, EveryOptionAndInput) {
  for (const char *options : kOptions) {
    for (const char *inputs : kInputs) {
      const std::string args =
          std::string(GetParam()) + " " + options + " " + inputs;
      SCOPED_TRACE(args);
      TempDir rules_dir, files_dir;
      WriteInputs(rules_dir);
      WriteInputs(files_dir);
      std::string printed, output;
      ASSERT_EQ(0, RunQuarvelc(rules_dir.path(), "-M " + args, &printed))
          << printed;
      EXPECT_EQ(std::set<std::string>(), Outputs(rules_dir));
      ASSERT_EQ(0, RunQuarvelc(files_dir.path(), args, &output)) << output;
      // Warnings (--corvo for a row without RPC generator) aside.
      std::istringstream lines(printed);
      std::string line, rules;
      while (std::getline(lines, line)) {
        if (line.compare(0, 17, "quarvelc: warning") != 0) rules += line + "\n";
      }
      EXPECT_EQ(Outputs(files_dir), RuleOutputs(rules)) << printed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MakeRuleMatchesOutput, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<const char *> &info) {
      std::string name;
      for (const char *p = info.param; *p; p++) {
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// A new row of the generator table joins the table above.
TEST(MakeRuleRows, EveryGeneratorRowIsChecked) {
  std::string usage;
  RunQuarvelc("/", "-c -o", &usage);
  std::set<std::string> rows;
  std::istringstream lines(usage);
  std::string line;
  while (std::getline(lines, line) && line.compare(0, 6, "usage:") != 0) {
  }
  while (std::getline(lines, line) && line.compare(0, 4, "  --") == 0) {
    rows.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_EQ(rows, std::set<std::string>(std::begin(kRows), std::end(kRows)));
}

// The rules of the cases where -M printed nothing, named files that are
// never written, or wrote files itself.
const CliCase kMakeRuleCases[] = {
    // Python and PHP: one file per definition; Python adds the package
    // markers of the schema's last namespace.
    {"PythonRule",
     {{"s.qvs", "namespace A.B;\ntable T {}\nenum E : byte { X }\n"}},
     "-M -p -o out s.qvs",
     "out/A/B/E.py out/A/B/T.py out/A/__init__.py out/A/B/__init__.py: s.qvs\n",
     0, {}},
    {"PhpRule",
     {{"s.qvs", "namespace A.B;\ntable T {}\nenum E : byte { X }\n"}},
     "-M --php s.qvs", "A/B/E.php A/B/T.php: s.qvs\n", 0, {}},
    // An include's definitions are its own run's: not listed, not written.
    {"GoRuleWithInclude",
     {{"i.qvs", "namespace L;\ntable I {}\n"},
      {"s.qvs", "include \"i.qvs\";\nnamespace G;\ntable T { i: L.I; }\n"}},
     "-M -g s.qvs", "G/T.go: i.qvs s.qvs\n", 0, {}},
    {"JavaRuleWithOneFile",
     {{"s.qvs", "namespace A;\ntable T {}\ntable U {}\n"}},
     "-M -j --gen-onefile -o out s.qvs", "out/s.java: s.qvs\n", 0, {}},
    // A schema with nothing of its own gets no header and so no rule.
    {"CppRuleForOnlyIncludes",
     {{"i.qvs", "table I {}\n"}, {"s.qvs", "include \"i.qvs\";\n"}},
     "-M -c s.qvs", "", 0, {}},
    // The RPC generators' files get a rule of their own.
    {"CorvoRules",
     {{"s.qvs", "namespace N;\ntable T {}\nrpc_service S { M(T): T; }\n"}},
     "-M --corvo -c -g -o out s.qvs",
     "out/s_generated.h: s.qvs\n"
     "out/s.corvo.qv.h out/s.corvo.qv.cc: s.qvs\n"
     "out/N/T.go: s.qvs\n"
     "out/N/S_corvo.go: s.qvs\n",
     0, {}},
    // Orvid mode writes the schema text; -M prints its rule instead.
    {"OrvidRule", {{"x.orvid", "message M { int32 a = 1; }\n"}},
     "--orvid -M -o out x.orvid", "out/x.qvs: x.orvid\n", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(MakeRules, CliTest,
                         ::testing::ValuesIn(kMakeRuleCases), CliCaseName);

struct WriteFailureCase {
  const char *name;
  const char *setup;       // shell commands run in the directory first
  const char *limits;      // shell commands that limit quarvelc's run
  const char *args;
  const char *message;
  // After the run: path -> contents, or kExists, or "" for "must not exist".
  std::vector<std::pair<const char *, const char *>> after;
};

const char kTwoNamespaces[] = "namespace A;\ntable T {}\nnamespace B;\ntable U {}\n";

std::string LargeSchema() {
  std::string schema = "table Big {\n";
  for (int i = 0; i < 100; i++) {
    schema += "  field_" + std::to_string(i) + ": int;\n";
  }
  return schema + "}\n";
}

void RunWriteFailureCases(const std::vector<WriteFailureCase> &cases) {
  const std::string bin_dir =
      QuarvelcPath().substr(0, QuarvelcPath().rfind('/'));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("s.qvs"), std::string(kTwoNamespaces) +
                                     "table R { a: int; }\nroot_type R;\n");
    WriteFile(dir.File("first.qvs"), "namespace C;\ntable V {}\n");
    WriteFile(dir.File("big.qvs"), LargeSchema());
    WriteFile(dir.File("d.txt"), "{ a: 1 }");
    const std::string cd = "cd " + ShellQuote(dir.path()) + " && ";
    ASSERT_EQ(0, RunCommand(cd + c.setup));
    std::string output;
    EXPECT_EQ(1, RunCommand(cd + c.limits + " PATH=" + ShellQuote(bin_dir) +
                                ":\"$PATH\" quarvelc " + c.args,
                            &output));
    EXPECT_EQ(c.message, output);
    for (const auto &expected : c.after) {
      SCOPED_TRACE(expected.first);
      const std::string path = dir.File(expected.first);
      if (!*expected.second) {
        EXPECT_FALSE(PathExists(path));
      } else if (expected.second == std::string(kExists)) {
        EXPECT_TRUE(PathExists(path));
      } else {
        EXPECT_EQ(expected.second, ReadFile(path));
      }
    }
    RunCommand("chmod -R u+w " + ShellQuote(dir.path()));
  }
}

TEST(WriteFailure, NamesPathAndReasonAndKeepsEarlierOutput) {
  RunWriteFailureCases({
      // Every directory comes before any file: B fails, so A's file is not
      // written either; the earlier input's output stays.
      {"file where a directory goes",
       "mkdir -p out/A && echo old > out/A/T.java && echo x > out/B", "",
       "-j -o out first.qvs s.qvs",
       "quarvelc: error: Unable to generate Java for s: cannot create "
       "directory out/B: Not a directory\n",
       {{"out/C/V.java", kExists},
        {"out/A/T.java", "old\n"},
        {"out/B", "x\n"},
        {"out/A/U.java", ""}}},
      {"file where the output directory goes", "echo x > out", "",
       "-c -o out/gen/ s.qvs",
       "quarvelc: error: Unable to generate C++ for s: cannot create "
       "directory out: Not a directory\n",
       {{"out", "x\n"}}},
      // A file size limit fails the write as a full disk does: the first
      // header fits, the second does not and leaves the old one.
      {"write that runs out of room", "echo old > big_generated.h",
       "trap '' XFSZ; ulimit -f 4;", "-c first.qvs big.qvs",
       "quarvelc: error: Unable to generate C++ for big: cannot write "
       "big_generated.h: File too large\n",
       {{"first_generated.h", kExists}, {"big_generated.h", "old\n"}}},
  });
}

TEST(WriteFailure, ReadOnlyDirectories) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root, which writes into read-only directories";
  }
  RunWriteFailureCases({
      {"for a namespace directory", "mkdir out && chmod 555 out", "",
       "-p -o out s.qvs",
       "quarvelc: error: Unable to generate Python for s: cannot create "
       "directory out/A: Permission denied\n",
       {{"out/A", ""}}},
      {"for a file", "mkdir out && chmod 555 out", "", "-c -o out s.qvs",
       "quarvelc: error: Unable to generate C++ for s: cannot write "
       "out/s_generated.h: Permission denied\n",
       {{"out/s_generated.h", ""}}},
      {"for a binary", "mkdir out && chmod 555 out", "",
       "-b -o out s.qvs d.txt",
       "quarvelc: error: Unable to generate binary for d: cannot write "
       "out/d.bin: Permission denied\n",
       {{"out/d.bin", ""}}},
      {"for text", "mkdir out && chmod 555 out", "", "-t -o out s.qvs d.txt",
       "quarvelc: error: Unable to generate text for d: cannot write "
       "out/d.json: Permission denied\n",
       {{"out/d.json", ""}}},
  });
}

}  // namespace
}  // namespace quarvel_test
