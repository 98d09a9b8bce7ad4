// quarvel fmt: the canonical layout case by case, and on every schema of the
// tests, the examples and the fuzz corpus: the formatted text means the same
// (an identical binary schema) and formatting it again changes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "quarvel/idl.h"
#include "test_util.h"
#include "tool/format.h"
#include "tool/tool.h"

namespace {

// EXPECT records a failure but does not stop, so after a failed format the caller goes on with
// whatever out holds, and its own comparison may fail as well.
std::string Format(const std::string &text) {
  std::string out, error;
  EXPECT_TRUE(quarvel_tool::FormatSchemaText(text, &out, &error)) << error;
  return out;
}

struct FmtCase {
  const char *name;
  const char *input;
  const char *expected;
};

// Several rows fix rules that are easy to break. Runs of blank lines shrink to one. A line comment
// inside a member forces a break, and the rest continues at six spaces, two for the body and four
// more. A space before the parenthesis of a value function is kept or left out as written, so "rad
// (1)" keeps its space, while a method such as "Put (A)" loses it.
const FmtCase kCases[] = {
    {"spacing and one member a line",
     "namespace a . b ;table T{x : int=5(id:0);y:[ string ] ;}root_type T;",
     "namespace a.b;\ntable T {\n  x:int = 5 (id: 0);\n  y:[string];\n}\n"
     "root_type T;\n"},
    {"enum header, values, last comma dropped",
     "enum E:byte(bit_flags){A,B=2,}",
     "enum E : byte (bit_flags) {\n  A,\n  B = 2\n}\n"},
    {"empty body stays on one line", "table T {\n\n}\nstruct S { a: int; }",
     "table T {}\nstruct S {\n  a:int;\n}\n"},
    {"comments stay where they were",
     "// head\n\n\n/// doc of T\ntable T { // after brace\n"
     "  /* block */ a:int; // trailing\n\n\n  /// doc of b\n  b:int;\n"
     "  // before close\n}\n",
     "// head\n\n/// doc of T\ntable T { // after brace\n"
     "  /* block */ a:int; // trailing\n\n  /// doc of b\n  b:int;\n"
     "  // before close\n}\n"},
    {"a comment inside a member breaks its line",
     "table T { a // why\n : int; }",
     "table T {\n  a // why\n      :int;\n}\n"},
    {"value functions keep their adjacency",
     "table T { a:float = deg(180); b:float = rad (1); }",
     "table T {\n  a:float = deg(180);\n  b:float = rad (1);\n}\n"},
    {"services and attributes",
     "attribute \"x\";\nrpc_service S{Get(A):B(streaming:\"server\");Put (A) : B;}",
     "attribute \"x\";\nrpc_service S {\n  Get(A):B (streaming: \"server\");\n"
     "  Put(A):B;\n}\n"},
    {"literals as written, strings and unions",
     "table T { a:int = 0x1F; b:bool = true; c:string (id: 1, key); }\n"
     "union U { T, n.T2 }\nfile_identifier 'ABCD';",
     "table T {\n  a:int = 0x1F;\n  b:bool = true;\n  c:string (id: 1, key);\n}\n"
     "union U {\n  T,\n  n.T2\n}\nfile_identifier 'ABCD';\n"},
    {"a JSON object is kept as written", "table T { a:int; }\nroot_type T;\n{ a :  1 }\n",
     "table T {\n  a:int;\n}\nroot_type T;\n{ a :  1 }\n"},
    {"a documentation comment gets a line of its own",
     "\n/* a */ /// doc\ntable T {}", "/* a */\n/// doc\ntable T {}\n"},
    {"CRLF line ends", "table T {\r\n  a:int; // c\r\n}\r\n",
     "table T {\n  a:int; // c\n}\n"},
};

TEST(FmtTest, Cases) {
  for (const FmtCase &c : kCases) {
    std::string once = Format(c.input);
    EXPECT_EQ(c.expected, once) << c.name;
    // Formats the result a second time: canonical text must be a fixed point, or fmt --check would
    // report files that fmt has just written.
    EXPECT_EQ(once, Format(once)) << c.name;
  }
}

// The binary schema of text, or "" when it does not parse.
std::string BinarySchema(const std::string &text, const std::string &dir) {
  quarvel::Parser parser;
  // The text comes from memory, so includes are looked up in dir. The list of directories ends
  // with a null pointer.
  const char *dirs[] = {dir.c_str(), nullptr};
  if (!parser.Parse(text.c_str(), dirs)) return "";
  // Puts the binary schema into parser.builder_, which is why the buffer can be read from there
  // just below.
  quarvel::WriteBinarySchema(&parser);
  // The length is passed explicitly because the binary data can contain zero bytes, which would
  // otherwise end the string early.
  return std::string(
      reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
      parser.builder_.GetSize());
}

TEST(FmtTest, EverySchemaOfTheTreeMeansTheSameAndIsStable) {
  namespace fs = std::filesystem;
  const std::string src = quarvel_test::SourceDir();
  // The fuzz seeds include files the fuzzer serves from memory; these stand
  // in for them.
  quarvel_test::TempDir inc;
  quarvel_test::WriteFile(inc.path() + "/a.qvs",
                          "namespace inc;\nenum Color : ubyte (bit_flags) { "
                          "Red, Green }\ntable Thing { c: Color = Red; }\n");
  quarvel_test::WriteFile(inc.path() + "/b.qvs", "include \"a.qvs\";\n");
  struct Input {
    std::string path, text, dir;
  };
  std::vector<Input> inputs;
  for (const char *root : {"tests", "examples", "fuzz/seeds"}) {
    for (const auto &e : fs::recursive_directory_iterator(src + "/" + root)) {
      const std::string p = e.path().string();
      if (e.path().extension() != ".qvs") continue;
      std::string text = quarvel_test::ReadFile(p);
      // Seeds are told apart by their path, because they differ in two ways: their first byte is
      // not schema text, and their includes come from the temporary directory instead of their
      // own.
      bool seed = p.find("/fuzz/seeds/") != std::string::npos;
      // A fuzz seed's first byte holds the parser's options.
      if (seed) text = text.substr(1);
      inputs.push_back({p, text, seed ? inc.path() : e.path().parent_path().string()});
    }
  }
  size_t parsed = 0;
  for (const Input &in : inputs) {
    // Runs before the parse check below, so the formatter has to accept, and leave stable, even
    // files that do not parse as schemas.
    std::string once = Format(in.text);
    EXPECT_EQ(once, Format(once)) << in.path;
    std::string before = BinarySchema(in.text, in.dir);
    // Without a binary schema there is no meaning to compare. Once before is not empty, a
    // formatted text that no longer parses gives "" and fails the comparison.
    if (before.empty()) continue;
    parsed++;
    EXPECT_EQ(before, BinarySchema(once, in.dir)) << in.path << "\n" << once;
  }
  // Guards against an empty success: if the directories were not found as expected, or nearly
  // nothing parsed, the loop above would pass without having compared much.
  EXPECT_GT(parsed, 20u);
}

TEST(FmtTest, CommandChecksRewritesAndRefuses) {
  quarvel_test::TempDir dir;
  const std::string ugly = dir.path() + "/ugly.qvs";
  const std::string neat = dir.path() + "/neat.qvs";
  const std::string bad = dir.path() + "/bad.qvs";
  quarvel_test::WriteFile(ugly, "table T{a:int;}");
  quarvel_test::WriteFile(neat, "table T {\n  a:int;\n}\n");
  quarvel_test::WriteFile(bad, "table T {\n  a int;\n}\n");
  quarvel_tool::Io check;
  // With --check, one file that is out of form is enough for status 1. Only ugly is listed, since
  // neat is already canonical.
  EXPECT_EQ(1, quarvel_tool::RunTool({"fmt", "--check", ugly, neat}, &check));
  EXPECT_EQ(ugly + "\n", check.out);
  // The file must still hold its old text, as --check reports and does not write.
  EXPECT_EQ("table T{a:int;}", quarvel_test::ReadFile(ugly));
  quarvel_tool::Io io;
  EXPECT_EQ(0, quarvel_tool::RunTool({"fmt", ugly, neat}, &io));
  EXPECT_EQ("table T {\n  a:int;\n}\n", quarvel_test::ReadFile(ugly));
  // The same check now gives 0 on both files, which shows that the command writes the form its own
  // check accepts.
  quarvel_tool::Io again;
  EXPECT_EQ(0, quarvel_tool::RunTool({"fmt", "--check", ugly, neat}, &again));
  quarvel_tool::Io refused;
  // A schema with a syntax error gives status 2, apart from the 1 of --check, and the file must
  // keep its contents: a partly formatted result would lose the user's text.
  EXPECT_EQ(2, quarvel_tool::RunTool({"fmt", bad}, &refused));
  EXPECT_NE(std::string::npos, refused.err.find("bad.qvs:2:5: error: "))
      << refused.err;
  EXPECT_EQ("table T {\n  a int;\n}\n", quarvel_test::ReadFile(bad));
}

}  // namespace
