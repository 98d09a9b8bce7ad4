// The conventions every quarvel subcommand shares: help on standard output
// with status 0, usage errors with status 2, schema errors as
// FILE:LINE:COLUMN with the real column, no colour off a terminal; and the
// tokenizer additions they rest on.

#include <gtest/gtest.h>

#include "quarvel/idl.h"
#include "test_util.h"
#include "tool/tool.h"

namespace {

// The path comes from a macro that must be defined when this test is compiled. Tests that use it
// start the real program through a shell, which exercises its main and its streams; the others
// call RunTool in this process and read the text from an Io.
std::string Tool() { return QUARVEL_TOOL_PATH; }

TEST(ToolCliTest, HelpGoesToStandardOutputWithStatusZero) {
  struct Case {
    std::string args;
    int status;
    std::string out_has;
  } cases[] = {
      {"--help", 0, "usage: quarvel COMMAND"},
      {"help", 0, "  annotate    every byte of a buffer"},
      {"help verify", 0, "usage: quarvel verify SCHEMA.qvs BUFFER..."},
      {"annotate --help", 0, "usage: quarvel annotate"},
      {"", 2, ""},
      {"frobnicate", 2, ""},
      {"help frobnicate", 2, ""},
      {"verify --bogus a b", 2, ""},
      {"annotate --root", 2, ""},
  };
  for (const Case &c : cases) {
    std::string out, err;
    // Each row runs the program twice, once for each stream. Here standard error is discarded, so
    // out holds standard output alone.
    int status = quarvel_test::RunCommand(
        Tool() + " " + c.args + " 2>/dev/null", &out);
    EXPECT_EQ(c.status, status) << c.args;
    // The rows for usage errors leave out_has empty, so for them just the status and the error
    // stream are checked.
    if (!c.out_has.empty()) {
      EXPECT_NE(std::string::npos, out.find(c.out_has)) << c.args << "\n" << out;
    }
    // The order of the redirections matters. Standard error is first pointed at the captured
    // output, then standard output alone is sent to /dev/null; the other way round, both would be
    // lost.
    quarvel_test::RunCommand(Tool() + " " + c.args + " 2>&1 >/dev/null", &err);
    // Works in both directions: a successful run must leave standard error empty, and a failing
    // one must write something there.
    EXPECT_EQ(c.status == 0, err.empty()) << c.args << "\n" << err;
    EXPECT_EQ(std::string::npos, (out + err).find('\033')) << c.args;
  }
}

// The messages of the commonest slips: a word mistyped (the nearest name
// is offered when it is close), a file that is not there or is a directory.
TEST(ToolCliTest, CommonMistakesGetClearMessages) {
  quarvel_test::TempDir dir;
  const std::string d = dir.path() + "/";
  // A valid schema, so that in the rows using it the other argument, a directory, is what causes
  // the error.
  quarvel_test::WriteFile(d + "s.qvs", "table T { a:int; }\nroot_type T;\n");
  // The messages are compared in full. They have two shapes: a schema that cannot be read is
  // reported under its own path, while usage errors and unreadable buffers or fmt inputs begin
  // with quarvel and the subcommand. In the verify row x.bin does not have to exist, because the
  // expected text speaks of the schema alone.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"verfy"},
       "quarvel: error: unknown command: verfy (did you mean verify?)\n"
       "run `quarvel help` for its usage\n"},
      {{"x"}, "quarvel: error: unknown command: x\n"
              "run `quarvel help` for its usage\n"},
      {{"help", "jsonshema"},
       "quarvel help: error: unknown command: jsonshema (did you mean "
       "jsonschema?)\nrun `quarvel help` for the list of commands\n"},
      {{"fmt", "--chek", "a.qvs"},
       "quarvel fmt: error: unknown option: --chek (did you mean --check?)\n"
       "run `quarvel help fmt` for its usage\n"},
      {{"annotate", "--roo", "T", "a", "b"},
       "quarvel annotate: error: unknown option: --roo (did you mean "
       "--root?)\nrun `quarvel help annotate` for its usage\n"},
      {{"verify", "--zzz", "a", "b"},
       "quarvel verify: error: unknown option: --zzz\n"
       "run `quarvel help verify` for its usage\n"},
      {{"verify", d + "none.qvs", "x.bin"},
       d + "none.qvs: error: unable to read the file: No such file or "
           "directory\n"},
      {{"breaking", dir.path(), d + "s.qvs"},
       dir.path() + ": error: unable to read the file: it is a directory\n"},
      {{"annotate", d + "s.qvs", dir.path()},
       "quarvel annotate: error: unable to read " + dir.path() +
           ": it is a directory\n"},
      {{"fmt", "--check", d + "none.qvs"},
       "quarvel fmt: error: unable to read " + d +
           "none.qvs: No such file or directory\n"},
  };
  for (const Case &c : cases) {
    quarvel_tool::Io io;
    EXPECT_EQ(2, quarvel_tool::RunTool(c.args, &io)) << c.args[0];
    EXPECT_EQ(c.err, io.err) << c.args[0];
    EXPECT_EQ("", io.out) << c.args[0];
  }
}

TEST(ToolCliTest, VersionIsTheProjects) {
  quarvel_tool::Io io;
  EXPECT_EQ(0, quarvel_tool::RunTool({"--version"}, &io));
  // The expected text is built from the version macros, so a new version needs no change here.
  // With macros of 1, 2 and 3 it would read "quarvel version 1.2.3".
  EXPECT_EQ("quarvel version " + std::to_string(QUARVEL_VERSION_MAJOR) + "." +
                std::to_string(QUARVEL_VERSION_MINOR) + "." +
                std::to_string(QUARVEL_VERSION_REVISION) + "\n",
            io.out);
  EXPECT_EQ("", io.err);
}

// Columns are 1-based and point at the offending token. In "  b int;" the missing colon is noticed
// at int, column 5. The string that is not closed before its line ends is reported at its opening
// quote, column 22, not at the end of the line.
TEST(ToolCliTest, SchemaErrorsCarryTheRealColumn) {
  quarvel_test::TempDir dir;
  struct Case {
    const char *schema;
    const char *position;
    const char *message;
  } cases[] = {
      {"table T {\n  a:int;\n  b int;\n}\n", ":3:5: error: ",
       "expecting: : instead got: int"},
      // Checked once the name is read: the column of the token after it.
      {"table T { a:int; }\nroot_type U;\n", ":2:12: error: ",
       "unknown root type: U"},
      {"table T { a:int = @; }\n", ":1:19: error: ", "illegal character: @"},
      {"table T { s:string = \"abc\n", ":1:22: error: ",
       "illegal character in string constant"},
  };
  for (const Case &c : cases) {
    const std::string path = dir.path() + "/bad.qvs";
    quarvel_test::WriteFile(path, c.schema);
    quarvel_tool::Io io;
    io.color = false;
    // No x.bin is written: the schema error has to be reported whatever the state of the buffer.
    EXPECT_EQ(2, quarvel_tool::RunTool({"verify", path, "x.bin"}, &io));
    EXPECT_NE(std::string::npos,
              io.err.find(std::string(c.position) + c.message))
        << c.schema << io.err;
    // quarvelc keeps its own text, with column 0.
    std::string out;
    quarvel_test::RunCommand(quarvel_test::QuarvelcPath() + " -b " + path, &out);
    EXPECT_EQ(std::string::npos, out.find(c.position)) << out;
  }
}

// The colour is a setting of the Io, so calling RunTool directly can turn it on without a
// terminal.
TEST(ToolCliTest, ColourOnlyWhenAskedFor) {
  quarvel_tool::Io io;
  io.color = true;
  quarvel_tool::RunTool({"frobnicate"}, &io);
  // Just the word "error:" is wrapped, in bold red and then a reset, so the rest of the message
  // stays plain.
  EXPECT_NE(std::string::npos, io.err.find("\033[1;31merror:\033[0m"));
  // main asks only on a terminal without NO_COLOR; through a pipe never.
  std::string err;
  // No redirection is needed: the output collected by RunCommand includes the error stream, as the
  // expected text shows.
  quarvel_test::RunCommand("NO_COLOR=1 " + Tool() + " frobnicate", &err);
  EXPECT_EQ("quarvel: error: unknown command: frobnicate\n"
            "run `quarvel help` for its usage\n",
            err);
}

// Comments, documentation comments included, give no token, and the list ends with an end-of-file
// token whose span is empty.
TEST(ToolCliTest, TokenizeGivesEveryTokenItsSpan) {
  const char text[] = "table T { a:int = 0x1F; } // c\n/// d\nenum E:byte{X}";
  quarvel::Parser parser;
  std::vector<quarvel::SourceToken> tokens;
  ASSERT_TRUE(parser.Tokenize(text, &tokens)) << parser.error_;
  std::vector<std::string> spans;
  for (const auto &t : tokens) {
    // The offsets begin and end count from the start of the text, with end one past the last
    // character, so the two pointers cut out the token as it was written.
    spans.push_back(std::string(text + t.begin, text + t.end));
  }
  EXPECT_EQ((std::vector<std::string>{"table", "T", "{", "a", ":", "int", "=",
                                      "0x1F", ";", "}", "enum", "E", ":",
                                      "byte", "{", "X", "}", ""}),
            spans);
  EXPECT_EQ(quarvel::kTokenEof, tokens.back().kind);
  // The span keeps the spelling 0x1F while value holds the number in decimal: 1 * 16 + 15 = 31.
  EXPECT_EQ("31", tokens[7].value);
  EXPECT_EQ(3, tokens[10].line);
  std::vector<quarvel::SourceToken> bad;
  // The same parser is used again after a successful run. The $ is the 19th character, and
  // ErrorColumn must report this latest failure.
  EXPECT_FALSE(parser.Tokenize("table T { a:int = $ }", &bad));
  EXPECT_EQ(19, parser.ErrorColumn());
}

}  // namespace
