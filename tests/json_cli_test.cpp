// quarvelc on JSON and binary data: -b and -t outputs, make rules, and the
// messages for JSON that does not parse and binaries that do not verify.
// Nothing is written for a file that fails.

#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using quarvel_test::CliError;
using quarvel_test::kExists;

const char kPair[] = "table T { a:int; b:int; } root_type T;\n";
const char kPairWithId[] =
    "table T { a:int; b:int; } root_type T; file_identifier \"TTTT\";\n";
// The worked example with the identifier: root 16, "TTTT", vtable, table.
const std::string kPairBin("\x10\0\0\0TTTT\x08\0\x08\0\x04\0\0\0\x08\0\0\0\x07\0\0\0",
                           24);

const quarvel_test::CliCase kJsonCliCases[] = {
    {"JsonToBinary", {{"s.qvs", kPair}, {"d.json", "{a: 7}"}}, "-b s.qvs d.json",
     "", 0,
     {{"d.bin", std::string("\x0C\0\0\0\x08\0\x08\0\x04\0\0\0\x08\0\0\0\x07\0\0\0",
                            20)}}},
    {"FileExtension",
     {{"s.qvs", std::string(kPair) + "file_extension \"dat\";"},
      {"d.json", "{}"}},
     "-b s.qvs d.json", "", 0, {{"d.dat", kExists}}},
    {"JsonToText", {{"s.qvs", kPair}, {"in/d.json", "{b: 2, a: 1}"}},
     "-t -o out s.qvs in/d.json", "", 0,
     {{"out/d.json", "{\n  a: 1,\n  b: 2\n}\n"}}},
    {"BinaryToText", {{"s.qvs", kPairWithId}, {"d.bin", kPairBin}},
     "-t -o out s.qvs -- d.bin", "", 0, {{"out/d.json", "{\n  a: 7\n}\n"}}},
    {"BinaryToBinary", {{"s.qvs", kPairWithId}, {"d.bin", kPairBin}},
     "-b -o out s.qvs -- d.bin", "", 0, {{"out/d.bin", kPairBin}}},
    {"SchemaOnlyWritesNothing", {{"s.qvs", kPair}}, "-b -t s.qvs", "", 0, {}},
    {"MakeRules",
     {{"s.qvs", kPair}, {"u.qvs", "include \"s.qvs\"; table U { t:T; } root_type U;"},
      {"e.json", "{t: {a: 1}}"}},
     "-M -b -t -o out u.qvs e.json",
     "out/e.bin: e.json s.qvs u.qvs\nout/e.json: e.json s.qvs u.qvs\n", 0, {}},
    {"TruncatedBinary",
     {{"s.qvs", kPairWithId}, {"d.bin", kPairBin.substr(0, 20)}},
     "-t s.qvs -- d.bin",
     CliError("binary \"d.bin\" is not a valid buffer of root type T: T.a: "
              "value outside the buffer"),
     1, {}},
    {"RootOffsetOutside",
     {{"s.qvs", kPairWithId}, {"d.bin", std::string("\xF0\0\0\0TTTT", 8)}},
     "-t s.qvs -- d.bin",
     CliError("binary \"d.bin\" is not a valid buffer of root type T: root "
              "offset points outside the buffer"),
     1, {}},
    {"VtableOutside",
     {{"s.qvs", kPairWithId},
      {"d.bin", std::string("\x08\0\0\0TTTT\x00\x01\0\0", 12)}},
     "-b s.qvs -- d.bin",
     CliError("binary \"d.bin\" is not a valid buffer of root type T: T: "
              "table outside the buffer"),
     1, {}},
};

}  // namespace

namespace quarvel_test {
INSTANTIATE_TEST_SUITE_P(Json, CliTest, ::testing::ValuesIn(kJsonCliCases),
                         CliCaseName);
}  // namespace quarvel_test

namespace {

// Parse errors carry the absolute path of the JSON file; nothing is written.
TEST(JsonCli, ParseErrorNamesFileAndLine) {
  quarvel_test::TempDir dir;
  dir.Write("s.qvs", kPair);
  dir.Write("d.json", "{\n  a: 1,\n  zz: 2\n}\n");
  std::string out;
  EXPECT_EQ(1, quarvel_test::RunQuarvelc(dir.path(), "-b -t s.qvs d.json", &out));
  EXPECT_EQ("error: " + quarvel::AbsolutePath(dir.File("d.json")) +
                ":3:0: error: unknown field: zz\n",
            out);
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("d.bin")));
}

// A text generator failure (a string that is not UTF-8, printed without
// --allow-non-utf8) writes no file; with the option it prints \x escapes.
TEST(JsonCli, TextFailureWritesNothing) {
  quarvel_test::TempDir dir;
  dir.Write("t.qvs",
            "table T { s:string; } root_type T; file_identifier \"TTTT\";");
  dir.Write("e.txt", "{s: \"\\xFF\"}");
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                   dir.path(), "-b t.qvs e.txt --allow-non-utf8", &out));
  EXPECT_EQ(1, quarvel_test::RunQuarvelc(dir.path(), "-t t.qvs -- e.bin", &out));
  EXPECT_EQ("quarvelc: error: Unable to generate text for e\n",
            out);
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("e.json")));
  EXPECT_EQ(0, quarvel_test::RunQuarvelc(
                   dir.path(), "-t t.qvs --allow-non-utf8 -- e.bin", &out));
  EXPECT_EQ("{\n  s: \"\\xFF\"\n}\n", dir.Read("e.json"));
}

// Union faults in a binary are named by field before anything prints.
TEST(JsonCli, BinaryUnionFaults) {
  quarvel_test::TempDir dir;
  dir.Write("s.qvs",
            "table A { x:int; } union U { A } table H { u:U; } root_type H; "
            "file_identifier \"HHHH\";");
  dir.Write("d.json", "{u_type: A, u: {x: 5}}");
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "-b s.qvs d.json", &out));
  std::string bin = dir.Read("d.bin");
  // The type byte sits at 23 (table at 16, slot offset 7).
  ASSERT_EQ('\x01', bin[23]);
  bin[23] = '\x05';
  dir.Write("bad.bin", bin);
  EXPECT_EQ(1, quarvel_test::RunQuarvelc(dir.path(), "-t s.qvs -- bad.bin", &out));
  EXPECT_EQ("quarvelc: error: binary \"bad.bin\" is not a valid buffer of root type "
                "H: H.u_type: union type 5 names no member of U\n",
            out);
  bin[23] = '\x00';
  dir.Write("none.bin", bin);
  EXPECT_EQ(1, quarvel_test::RunQuarvelc(dir.path(), "-t s.qvs -- none.bin", &out));
  EXPECT_EQ("quarvelc: error: binary \"none.bin\" is not a valid buffer of root "
                "type H: H.u: union value without its type field\n",
            out);
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("bad.json")));
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("none.json")));
}

// A long document, read from a mapped file while the builder's pages are
// made ready ahead of it, gives the library's bytes. Its empty tables take
// more room in the buffer than in the text, so the builder moves to ever
// larger memory, the last blocks large enough to be made ready.
TEST(JsonCli, LongDocumentGivesTheLibrarysBytes) {
  const char kSchema[] =
      "table E { a:int; b:int; } table R { v:[E]; } root_type R;";
  quarvel_test::TempDir dir;
  dir.Write("s.qvs", kSchema);
  std::string json = "{v: [";
  while (json.size() < (size_t(4) << 20)) json += "{},";
  json += "{a: 3}]}";
  dir.Write("d.json", json);
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "-b s.qvs d.json", &out))
      << out;
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kSchema));
  ASSERT_TRUE(parser.Parse(json.c_str()));
  ASSERT_GT(parser.builder_.GetSize(), size_t(9) << 20);
  const std::string expected(
      reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
      parser.builder_.GetSize());
  EXPECT_TRUE(dir.Read("d.bin") == expected);
}

}  // namespace
