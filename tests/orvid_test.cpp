// Orvid import and the schema printer: Orvid inputs against their exact
// .qvs text, the round trip of that text through quarvelc -c and the C++
// compiler, the flags the printer does not show, imports, several files on
// one parser, deep nesting, and every import error with its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvel/idl.h"
#include "generators.h"
#include "test_util.h"

namespace {

using quarvel::IDLOptions;
using quarvel::Parser;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Feeds Orvid text to a parser in orvid mode and compares the schema text printed from it, or its
// error, with exact strings. Translate is the common path: the translation table runs through it
// once for the text comparison and once more to write schemas that quarvelc and the C++ compiler
// have to accept, and the error table and the nesting test use it too. Tests of imports, of
// several files on one parser and of the model behind the text set up their own Parser. No parser
// or temporary directory is shared between tests, so their order does not matter.
const char kHeader[] = "// Generated from x.orvid\n\n";

// One row serves two tests. The name becomes a file name and part of an #include line in one
// shared directory, so two rows with the same name would overwrite each other's schema.
struct TranslationCase {
  const char *name;  // also the round-trip schema's file name
  // With false each part of a namespace gets a leading underscore, so foo.bar is printed as
  // _foo._bar. The rows escaped and unescaped have the same input and show both results.
  bool escape_ids;   // --escape-orvid-ids
  const char *orvid;
  const char *qvs;  // after kHeader
};

// A row is checked against its text and also compiled, so its qvs must stand as a schema of its
// own. Enum fields print as plain int, with a named default turned into its number. In the enums
// row BLUE = 2, RED = 1, CRIMSON = 1, GREEN = 0 comes out sorted as GREEN, RED, BLUE, without the
// alias CRIMSON, and in Auto the unnumbered Z follows Y = 5 as 6. In the oneofs row one counter
// names the tables of M: choice takes Anonymous0, Result 1, Inner inside it 2 and Items 3, all in
// namespace _M.
const TranslationCase kTranslations[] = {
    {"scalars", false,
     "message S {\n"
     "  float f = 1; double d = 2; int32 i = 3; int64 l = 4;\n"
     "  uint32 u = 5; uint64 ul = 6; sint32 si = 7; sint64 sl = 8;\n"
     "  fixed32 f32 = 9; fixed64 f64 = 10; sfixed32 sf32 = 11;\n"
     "  sfixed64 sf64 = 12; bool b = 13; string s = 14; bytes data = 15;\n"
     "}\n",
     // No package: the root namespace's line has no name.
     "namespace ;\n\n"
     "table S {\n"
     "  f:float;\n  d:double;\n  i:int;\n  l:long;\n  u:uint;\n  ul:ulong;\n"
     "  si:int;\n  sl:long;\n  f32:uint;\n  f64:ulong;\n  sf32:int;\n"
     "  sf64:long;\n  b:bool;\n  s:string;\n  data:string;\n"
     "}\n\n"},
    {"qualifiers", false,
     "message M {\n"
     "  optional int32 a = 1;\n"
     "  repeated string b = 2;\n"
     "  required N n = 3;\n"
     "  required int32 r = 4;\n"
     "  repeated N ns = 5;\n"
     "  required string rs = 6;\n"
     "}\n"
     "message N {}\n",
     "namespace ;\n\n"
     "table M {\n"
     "  a:int;\n  b:[string];\n  n:N (required);\n  r:int;\n  ns:[N];\n"
     "  rs:string (required);\n"
     "}\n\n"
     "table N {\n}\n\n"},
    {"nested", false,
     "package foo.bar;\n"
     "message M {\n"
     "  message Inner { int32 x = 1; }\n"
     "  enum Kind { A = 0; }\n"
     "  Inner i = 1;\n"
     "  Kind k = 2;\n"
     "}\n"
     "message N { M.Inner j = 1; .foo.bar.M m = 2; }\n",
     // Enums come first; every change of namespace writes a line.
     "namespace _foo._bar._M;\n\n"
     "enum Kind : int {\n  A = 0,\n}\n\n"
     "namespace _foo._bar;\n\n"
     "table M {\n  i:_foo._bar._M.Inner;\n  k:int;\n}\n\n"
     "namespace _foo._bar._M;\n\n"
     "table Inner {\n  x:int;\n}\n\n"
     "namespace _foo._bar;\n\n"
     "table N {\n  j:_foo._bar._M.Inner;\n  m:_foo._bar.M;\n}\n\n"},
    {"escaped", true,
     "package foo.bar;\n"
     "message M { int32 a = 1; }\n"
     "message N { M m = 1; repeated foo.bar.M ms = 2; }\n",
     "namespace foo.bar;\n\n"
     "table M {\n  a:int;\n}\n\n"
     "table N {\n  m:foo.bar.M;\n  ms:[foo.bar.M];\n}\n\n"},
    {"unescaped", false,
     "package foo.bar;\n"
     "message M { int32 a = 1; }\n"
     "message N { M m = 1; repeated foo.bar.M ms = 2; }\n",
     "namespace _foo._bar;\n\n"
     "table M {\n  a:int;\n}\n\n"
     "table N {\n  m:_foo._bar.M;\n  ms:[_foo._bar.M];\n}\n\n"},
    {"namespace_lines", false,
     "package a;\n"
     "enum E1 { X = 0; }\n"
     "message A1 { int32 v = 1; }\n"
     "message A2 { E1 e = 1; }\n"
     "package b;\n"
     "message B { a.A1 one = 1; }\n"
     "package a;\n"
     "message C { A2 two = 1; }\n",
     "namespace _a;\n\n"
     "enum E1 : int {\n  X = 0,\n}\n\n"
     "table A1 {\n  v:int;\n}\n\n"
     "table A2 {\n  e:int;\n}\n\n"
     "namespace _b;\n\n"
     "table B {\n  one:_a.A1;\n}\n\n"
     "namespace _a;\n\n"
     "table C {\n  two:_a.A2;\n}\n\n"},
    {"oneofs", false,
     "message M {\n"
     "  int32 a = 1;\n"
     "  oneof choice { int32 x = 2; string y = 3; }\n"
     "  optional group Result = 4 {\n"
     "    required string url = 5;\n"
     "    repeated group Inner = 6 { bool b = 7; }\n"
     "  }\n"
     "  repeated group Items = 8 { int32 n = 9; };\n"
     "}\n",
     "namespace ;\n\n"
     "table M {\n"
     "  a:int;\n  choice:_M.Anonymous0;\n  Result:_M.Anonymous1;\n"
     "  Items:[_M.Anonymous3];\n"
     "}\n\n"
     "namespace _M;\n\n"
     "table Anonymous0 {\n  x:int;\n  y:string;\n}\n\n"
     "table Anonymous1 {\n  url:string (required);\n  Inner:[_M.Anonymous2];\n"
     "}\n\n"
     "table Anonymous2 {\n  b:bool;\n}\n\n"
     "table Anonymous3 {\n  n:int;\n}\n\n"},
    {"enums", false,
     "/// Colors.\n"
     "enum Color {\n"
     "  option allow_alias = true;\n"
     "  BLUE = 2;\n"
     "  /// The first.\n"
     "  RED = 1 [deprecated = true];\n"
     "  CRIMSON = 1;\n"
     "  GREEN = 0;\n"
     "};\n"
     "enum Auto { X; Y = 5; Z; BIG = 2147483647; LOW = -2147483648 }\n"
     "message P { Color c = 1 [default = RED]; repeated Color cs = 2; }\n",
     "namespace ;\n\n"
     "/// Colors.\n"
     "enum Color : int {\n"
     "  GREEN = 0,\n  /// The first.\n  RED = 1,\n  BLUE = 2,\n"
     "}\n\n"
     "enum Auto : int {\n"
     "  LOW = -2147483648,\n  X = 0,\n  Y = 5,\n  Z = 6,\n"
     "  BIG = 2147483647,\n"
     "}\n\n"
     "table P {\n  c:int = 1;\n  cs:[int];\n}\n\n"},
    {"defaults", false,
     "message D {\n"
     "  int32 a = 1 [default = -5, deprecated = true];\n"
     "  int32 b = 2 [default = FOO];\n"
     "  float f = 3 [default = 1.5];\n"
     "  double g = 4 [default = 2];\n"
     "  bool t = 5 [default = true];\n"
     "  bool u = 6 [default = false];\n"
     "  uint32 h = 7 [default = 0x10];\n"
     "  string s = 8 [default = \"x\"];\n"
     "  int64 c = 9 [deprecated = false, (custom.opt).sub = { a: 1 },"
     " default = 7];\n"
     "  repeated int32 r = 10 [packed = true, default = 3];\n"
     "  double e = 11 [default = 1e10];\n"
     "  int32 z = 12 [default = 0];\n"
     "}\n",
     // Stored as written: no ".0" is added to floating-point defaults.
     "namespace ;\n\n"
     "table D {\n"
     "  a:int = -5 (deprecated);\n  b:int;\n  f:float = 1.5;\n  g:double = 2;\n"
     "  t:bool = 1;\n  u:bool;\n  h:uint = 16;\n  s:string;\n"
     "  c:long = 7;\n  r:[int];\n  e:double = 1e10;\n  z:int;\n"
     "}\n\n"},
    {"deprecated", false,
     "message D {\n"
     "  required string s = 1 [deprecated = true];\n"
     "  repeated D ds = 2 [deprecated = true];\n"
     "  optional D d = 3 [deprecated = false];\n"
     "}\n",
     "namespace ;\n\n"
     "table D {\n  s:string (required, deprecated);\n  ds:[D] (deprecated);\n"
     "  d:D;\n}\n\n"},
    // Enums used before their declaration: later in the same message, in a
    // message declared later, at the end of the file; each name resolves
    // from the message it is written in, and a default names a value.
    {"enums_after_use", false,
     "package p;\n"
     "message M {\n"
     "  optional Kind k = 1 [default = B];\n"
     "  required Kind r = 2;\n"
     "  repeated Kind ks = 3;\n"
     "  optional N.Level level = 4 [default = HIGH];\n"
     "  optional Top top = 5 [default = T2];\n"
     "  optional N.Deep deep = 6;\n"
     "  enum Kind { A = 0; B = 3; }\n"
     "}\n"
     "message N {\n"
     "  optional Kind k = 1 [default = Z9];\n"
     "  message Deep { optional Level l = 1 [default = LOW]; }\n"
     "  enum Level { LOW = 1; HIGH = 2; }\n"
     "  enum Kind { Z0 = 0; Z9 = 9; }\n"
     "}\n"
     "enum Top { T0 = 0; T2 = 2; }\n",
     "namespace _p._M;\n\n"
     "enum Kind : int {\n  A = 0,\n  B = 3,\n}\n\n"
     "namespace _p._N;\n\n"
     "enum Level : int {\n  LOW = 1,\n  HIGH = 2,\n}\n\n"
     "enum Kind : int {\n  Z0 = 0,\n  Z9 = 9,\n}\n\n"
     "namespace _p;\n\n"
     "enum Top : int {\n  T0 = 0,\n  T2 = 2,\n}\n\n"
     "table M {\n  k:int = 3;\n  r:int;\n  ks:[int];\n  level:int = 2;\n"
     "  top:int = 2;\n  deep:_p._N.Deep;\n}\n\n"
     "table N {\n  k:int = 9;\n}\n\n"
     "namespace _p._N;\n\n"
     "table Deep {\n  l:int = 1;\n}\n\n"},
    // A default may name an alias; an enum declared first takes its name at
    // once; a name default means nothing on a message field.
    {"enum_defaults", false,
     "enum E { option allow_alias = true; A = 0; B = 4; ALSO_B = 4; }\n"
     "message M {\n"
     "  optional E e = 1 [default = ALSO_B];\n"
     "  optional E f = 2 [default = A];\n"
     "  optional Later l = 3 [default = B];\n"
     "  optional int32 i = 4 [default = B];\n"
     "}\n"
     "message Later {}\n",
     "namespace ;\n\n"
     "enum E : int {\n  A = 0,\n  B = 4,\n}\n\n"
     "table M {\n  e:int = 4;\n  f:int;\n  l:Later;\n  i:int;\n}\n\n"
     "table Later {\n}\n\n"},
    // Without a default, a proto2 enum field takes the value its enum lists
    // first (a file without syntax is proto2), even when declared later;
    // an explicit default, a vector and proto3 keep theirs.
    {"proto2_first_value", false,
     "message M {\n"
     "  optional K k = 1;\n"
     "  optional K given = 2 [default = 0];\n"
     "  repeated K ks = 3;\n"
     "  oneof o { K ok = 4; }\n"
     "  optional Z z = 5;\n"
     "}\n"
     "enum K { C = 3; B = -1; }\n"
     "enum Z { Z0 = 0; Z1 = 1; }\n",
     "namespace ;\n\n"
     "enum K : int {\n  B = -1,\n  C = 3,\n}\n\n"
     "enum Z : int {\n  Z0 = 0,\n  Z1 = 1,\n}\n\n"
     "table M {\n  k:int = 3;\n  given:int;\n  ks:[int];\n"
     "  o:_M.Anonymous0;\n  z:int;\n}\n\n"
     "namespace _M;\n\n"
     "table Anonymous0 {\n  ok:int = 3;\n}\n\n"},
    {"proto3_first_value", false,
     "syntax = \"proto3\";\n"
     "enum K { C = 3; B = 1; }\n"
     "message M { K k = 1; }\n",
     "namespace ;\n\n"
     "enum K : int {\n  B = 1,\n  C = 3,\n}\n\n"
     "table M {\n  k:int;\n}\n\n"},
    {"renamed", false,
     "message R { int32 namespace = 1; string attribute = 2; int32 other_ = 3; "
     "}\n",
     "namespace ;\n\n"
     "table R {\n  namespace_:int;\n  attribute_:string;\n  other_:int;\n}\n\n"},
    {"skipped", false,
     "syntax = \"proto2\";\n"
     "option optimize_for = SPEED;\n"
     "option (my.file_opt) = { x: 1 nested { y: 2 } };\n"
     "package p;\n"
     "option java_package = \"x\";\n"
     "service Search {\n"
     "  rpc Find (Q) returns (A);\n"
     "  rpc Other (Q) returns (stream A) { option deadline = 5; }\n"
     "}\n"
     "/// Queries.\n"
     "message Q {\n"
     "  option message_set_wire_format = false;\n"
     "  extensions 100 to 199;\n"
     "  extensions 500;\n"
     "  reserved 2, 15, 9;\n"
     "  int32 q = 1;\n"
     "};\n"
     "extend Q { optional int32 more = 1000; int32 q = 3; }\n"
     "message A {}\n",
     // The extend reuses q, adds more and keeps the message's comment.
     "namespace _p;\n\n"
     "/// Queries.\n"
     "table Q {\n  q:int;\n  more:int;\n}\n\n"
     "table A {\n}\n\n"},
    // Forward references inside a message must not change the namespace
    // that the declarations after it are in.
    {"forward_in_package", false,
     "package p;\n"
     "message M { required N n = 1; message Inner { Later l = 1; } }\n"
     "message N { int32 x = 1; }\n"
     "message Later {}\n"
     "extend M { int32 more = 2; }\n",
     "namespace _p;\n\n"
     "table M {\n  n:_p.N (required);\n  more:int;\n}\n\n"
     "namespace _p._M;\n\n"
     "table Inner {\n  l:_p.Later;\n}\n\n"
     "namespace _p;\n\n"
     "table N {\n  x:int;\n}\n\n"
     "table Later {\n}\n\n"},
    {"extend_forward", false,
     "message U { V v = 1; }\n"
     "extend V { int32 early = 1; }\n"
     "message V { int32 late = 2; }\n",
     "namespace ;\n\n"
     "table U {\n  v:V;\n}\n\n"
     "table V {\n  early:int;\n  late:int;\n}\n\n"},
    {"comments", false,
     "// A plain comment is not kept.\n"
     "/// A message.\n"
     "/// Second line.\n"
     "message M {\n"
     "  /// The id.\n"
     "  int32 id = 1;\n"
     "  /* block */ int32 x = 2;\n"
     "  /// A choice.\n"
     "  oneof c {\n"
     "    /// In the choice.\n"
     "    int32 y = 3;\n"
     "  }\n"
     "}\n"
     "/// {{NAME}} is no template.\n"
     "enum E {\n"
     "  /// Zero.\n"
     "  Z = 0;\n"
     "}\n",
     "namespace ;\n\n"
     "/// {{NAME}} is no template.\n"
     "enum E : int {\n  /// Zero.\n  Z = 0,\n}\n\n"
     "/// A message.\n/// Second line.\n"
     "table M {\n  /// The id.\n  id:int;\n  x:int;\n  /// A choice.\n"
     "  c:_M.Anonymous0;\n}\n\n"
     "namespace _M;\n\n"
     "table Anonymous0 {\n  /// In the choice.\n  y:int;\n}\n\n"},
};

// Translates one Orvid text; on failure returns the parser's error.
std::string Translate(const std::string &orvid, bool escape_ids,
                      bool *ok = nullptr) {
  // A new parser for every call keeps the rows apart: many of them declare a message M, which on
  // one parser would be reported as a datatype that already exists.
  IDLOptions opts;
  opts.orvid_mode = true;
  opts.escape_orvid_ids = escape_ids;
  Parser parser(opts);
  // With no file name the expected errors start with a bare colon, as in ":2:0: error:", and with
  // no include paths the import of nope.orvid in kErrors cannot be found.
  const bool parsed = parser.Parse(orvid.c_str(), nullptr, nullptr);
  if (ok) *ok = parsed;
  // The name x has to match kHeader, because the printer puts it into the first line as x.orvid.
  // On failure the error takes the place of the schema, so only ok tells a caller which of the two
  // it got.
  return parsed ? quarvel::GenerateQVS(parser, "x") : parser.error_;
}

TEST(OrvidTest, Translations) {
  for (const auto &c : kTranslations) {
    SCOPED_TRACE(std::string(c.name) + ":\n" + c.orvid);
    bool ok = false;
    const std::string qvs = Translate(c.orvid, c.escape_ids, &ok);
    // A row that does not parse ends the whole test here, with the parser's error as the message;
    // a mere text difference below lets the remaining rows run.
    ASSERT_TRUE(ok) << qvs;
    EXPECT_EQ(kHeader + std::string(c.qvs), qvs);
  }
}

// Every printed schema parses again, and the C++ header made from it
// compiles: one quarvelc run and one compiler run for all of them, plus the
// driver's translation of a schema with an import.
TEST(OrvidTest, RoundTripThroughCpp) {
  // Schemas, units and generated headers share this directory, and the steps depend on their
  // order: the schemas are written first, then -c makes the headers, then the units that include
  // them are compiled.
  TempDir dir;
  std::string schemas, units;
  // Registers a schema that has been written to dir. The unit written here includes a header that
  // does not exist yet; the -c run further down makes it.
  auto add = [&](const std::string &name) {
    dir.Write(name + ".cpp", "#include \"" + name + "_generated.h\"\n");
    schemas += " " + name + ".qvs";
    units += " " + ShellQuote(dir.File(name + ".cpp"));
  };
  for (const auto &c : kTranslations) {
    // Translations is the test that checks the parse result. Here a row that fails to parse leaves
    // its error text in the .qvs file, which then shows up as a failure of the -c run below.
    dir.Write(std::string(c.name) + ".qvs", Translate(c.orvid, c.escape_ids));
    add(c.name);
  }
  std::string out;
  const std::string orvid = SourceDir() + "/tests/schemas/orvid_addressbook.orvid";
  // The driver is used instead of Translate because this schema has an import, and Translate
  // passes no include paths.
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--orvid " + ShellQuote(orvid), &out))
      << out;
  quarvel_test::ExpectGolden(dir.Read("orvid_addressbook.qvs"),
                             "qvs/orvid_addressbook.qvs");
  add("orvid_addressbook");
  // Regression schemas: types, enums above all, used before declared.
  for (const char *name : {"orvid_forward", "orvid_forward3"}) {
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             "--orvid " + ShellQuote(SourceDir() +
                                                     "/tests/schemas/" + name +
                                                     ".orvid"),
                             &out))
        << out;
    quarvel_test::ExpectGolden(dir.Read(std::string(name) + ".qvs"),
                               std::string("qvs/") + name + ".qvs");
    add(name);
  }
  // One run takes the whole list, so a single schema that does not parse fails the test. It has to
  // succeed before the compiler starts, since the units include the headers it writes.
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-c" + schemas, &out)) << out;
  // Each unit includes a single generated header, so the many rows that declare M never meet in
  // one translation unit. The quoted include finds the header next to the .cpp file, which is why
  // only the library's include directory is passed with -I. With -fsyntax-only nothing is linked,
  // and -Werror turns a warning into a failure.
  const std::string cmd = std::string(QUARVEL_CXX) +
                          " -std=c++11 -Wall -Wextra -Werror -fsyntax-only -I " +
                          ShellQuote(SourceDir() + "/include") + units;
  EXPECT_EQ(0, RunCommand(cmd, &out)) << out;
}

// What the printer does not show: the enum behind an int.
TEST(OrvidTest, ModelKeepsFlagsAndEnums) {
  IDLOptions opts;
  opts.orvid_mode = true;
  Parser parser(opts);
  // E is declared before its use and Later after it, so the checks cover both a name known at once
  // and one that is settled later. M refers to itself, which gives a field that stays a real
  // message type.
  ASSERT_TRUE(parser.Parse(
      "enum E { A = 0; }\n"
      "message M {\n"
      "  int32 a = 1 [deprecated = true];\n"
      "  int32 b = 2 [deprecated = 1];\n"
      "  repeated E es = 3;\n"
      "  required M m = 4;\n"
      "  required Later l = 5;\n"
      "  repeated Later ls = 6;\n"
      "}\n"
      "enum Later { X = 0; }\n"))
      << parser.error_;
  auto &fields = parser.structs_.Lookup("M")->fields;
  EXPECT_TRUE(fields.Lookup("a")->deprecated);
  EXPECT_FALSE(fields.Lookup("b")->deprecated);  // only the word true counts
  // The schema prints this field as [int]. The model says the same with a vector type and an int
  // element, and keeps the enum in enum_def.
  const auto &es = fields.Lookup("es")->value.type;
  EXPECT_EQ(quarvel::BASE_TYPE_VECTOR, es.base_type);
  EXPECT_EQ(quarvel::BASE_TYPE_INT, es.element);
  EXPECT_EQ(parser.enums_.Lookup("E"), es.enum_def);
  // m is a message, so required is kept; compare l below, where it is dropped.
  EXPECT_TRUE(fields.Lookup("m")->required);
  // An enum declared after its use is that enum, and no table of its name
  // is left behind.
  const auto later = parser.enums_.Lookup("Later");
  const auto &l = fields.Lookup("l")->value.type;
  EXPECT_EQ(quarvel::BASE_TYPE_INT, l.base_type);
  EXPECT_EQ(later, l.enum_def);
  // l was written as required, but Later turns out to be an enum, so the field is an int and the
  // flag is off, just as the qualifiers row prints its required int32 without (required). When the
  // field is read the type is still unknown, so this can be settled only after the enum has been
  // seen.
  EXPECT_FALSE(fields.Lookup("l")->required);
  const auto &ls = fields.Lookup("ls")->value.type;
  EXPECT_EQ(quarvel::BASE_TYPE_VECTOR, ls.base_type);
  EXPECT_EQ(quarvel::BASE_TYPE_INT, ls.element);
  EXPECT_EQ(later, ls.enum_def);
  EXPECT_EQ(nullptr, ls.struct_def);
  EXPECT_EQ(1u, parser.structs_.vec.size());
  // Field numbers are dropped: slots follow declaration order.
  EXPECT_EQ(4 + 2 * 3, fields.Lookup("m")->value.offset);
}

// Of several names for one number the first declared stays.
TEST(OrvidTest, EnumAliasesRemoved) {
  IDLOptions opts;
  opts.orvid_mode = true;
  Parser parser(opts);
  // The numbers are B 1, A 1, C 0, D 1. A and D repeat B's number and are dropped; the two values
  // that stay are sorted by number, giving C = 0, B = 1. The input needs no allow_alias option for
  // this.
  ASSERT_TRUE(parser.Parse("enum E { B = 1; A = 1; C = 0; D = 1; }"))
      << parser.error_;
  const auto &values = parser.enums_.Lookup("E")->values;
  ASSERT_EQ(2u, values.vec.size());
  EXPECT_EQ("C", values.vec[0]->name);
  EXPECT_EQ("B", values.vec[1]->name);
  // The other names find the number kept, as a default may name them.
  EXPECT_EQ(values.vec[1], values.Lookup("A"));
  // Pointers are compared, not names: looking up an alias yields the very value object that was
  // kept, which is how ALSO_B in the enum_defaults row can become 4.
  EXPECT_EQ(values.vec[1], values.Lookup("D"));
}

// common.orvid is reached twice, first through other.orvid and then by the main text's own import.
// A second parse would declare Id again and fail with "datatype already exists", so success and
// the single table Id in the output both show that it was read once.
TEST(OrvidTest, ImportsAreParsedOnce) {
  TempDir dir;
  dir.Write("common.orvid", "package c;\nmessage Id { int64 v = 1; }\n");
  dir.Write("other.orvid", "import \"common.orvid\";\npackage o;\n"
                           "message O { c.Id id = 1; }\n");
  const std::string main_text =
      "syntax = \"proto3\";\n"
      "import \"other.orvid\";\n"
      "import public \"common.orvid\";\n"
      "package m;\n"
      "message Main { c.Id id = 1; o.O o = 2; }\n";
  IDLOptions opts;
  opts.orvid_mode = true;
  Parser parser(opts);
  // Kept in a variable because paths holds only a pointer into it, which must stay valid through
  // the Parse call.
  const std::string include = dir.path() + "/";
  // The list is passed without a length, so a null pointer marks its end.
  const char *paths[] = {include.c_str(), nullptr};
  // The main text is never written to disk; its name goes in only as the third argument.
  // GenerateQVS below gets the name without the extension, as the header line adds .orvid.
  ASSERT_TRUE(parser.Parse(main_text.c_str(), paths, "main.orvid"))
      << parser.error_;
  // Imported definitions are printed too: the output stands alone.
  EXPECT_EQ(
      "// Generated from main.orvid\n\n"
      "namespace _c;\n\n"
      "table Id {\n  v:long;\n}\n\n"
      "namespace _o;\n\n"
      "table O {\n  id:_c.Id;\n}\n\n"
      "namespace _m;\n\n"
      "table Main {\n  id:_c.Id;\n  o:_o.O;\n}\n\n",
      quarvel::GenerateQVS(parser, "main"));
}

// Each file has its own syntax: an imported proto2 file neither takes the
// importer's proto3 nor leaves its own behind.
TEST(OrvidTest, SyntaxIsPerFile) {
  // O's file has no syntax line and is proto2, so its k defaults to 3, the value listed first. N
  // is proto3 and gets no default. P's file again has no syntax line, so its k is 3 even though a
  // proto3 file was read just before.
  TempDir dir;
  // C is listed first, but B has the smaller number and is printed first. A default of 1 would
  // therefore show that the sorted order had been used instead of the written one.
  dir.Write("old.orvid", "enum K { C = 3; B = 1; }\nmessage O { K k = 1; }\n");
  dir.Write("new.orvid", "syntax = \"proto3\";\nimport \"old.orvid\";\n"
                         "message N { K k = 1; }\n");
  IDLOptions opts;
  opts.orvid_mode = true;
  Parser parser(opts);
  const std::string include = dir.path() + "/";
  const char *paths[] = {include.c_str(), nullptr};
  // The chain is main, new, old, so the syntax has to be restored after each import: proto3 for N
  // once old.orvid is done, and proto2 for P once new.orvid is done.
  ASSERT_TRUE(parser.Parse("import \"new.orvid\";\nmessage P { K k = 1; }\n",
                           paths, "main.orvid"))
      << parser.error_;
  // The three tables share the root namespace, yet the expected text writes the bare namespace
  // line again before N and before P, where the definitions of the next file begin.
  EXPECT_EQ(
      "// Generated from main.orvid\n\n"
      "namespace ;\n\n"
      "enum K : int {\n  B = 1,\n  C = 3,\n}\n\n"
      "table O {\n  k:int = 3;\n}\n\n"
      "namespace ;\n\n"
      "table N {\n  k:int;\n}\n\n"
      "namespace ;\n\n"
      "table P {\n  k:int = 3;\n}\n\n",
      quarvel::GenerateQVS(parser, "main"));
}

// The driver parses every Orvid file of a run with one parser: printing
// the second file must not escape the first one's namespaces again.
TEST(OrvidTest, SecondFileOnSameParser) {
  IDLOptions opts;
  opts.orvid_mode = true;
  Parser parser(opts);
  ASSERT_TRUE(parser.Parse("package a;\nmessage A { int32 x = 1; }\n"));
  // The first print shows a as _a. If that were kept as the new name, the second print would give
  // __a, and the reference to a.A in the next text would no longer match.
  EXPECT_EQ("// Generated from a.orvid\n\nnamespace _a;\n\n"
            "table A {\n  x:int;\n}\n\n",
            quarvel::GenerateQVS(parser, "a"));
  // Comes between the two files, after the first has been printed. A is nevertheless printed again
  // with b.orvid, so the second schema is complete by itself.
  parser.MarkGenerated();
  ASSERT_TRUE(parser.Parse("package b;\nmessage B { a.A a = 1; }\n"))
      << parser.error_;
  EXPECT_EQ("// Generated from b.orvid\n\nnamespace _a;\n\n"
            "table A {\n  x:int;\n}\n\n"
            "namespace _b;\n\n"
            "table B {\n  a:_a.A;\n}\n\n",
            quarvel::GenerateQVS(parser, "b"));
}

// Gives an empty string when n is zero or less.
std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

std::string NestedMessages(int depth) {
  return Repeat("message M {\n", depth) + Repeat("}\n", depth);
}

std::string NestedGroups(int depth) {
  return "message M {\n" + Repeat("group G = 1 {\n", depth) +
         Repeat("}\n", depth) + "}\n";
}

// Nesting is bounded before the stack is; skipped option values are
// counted, not recursed into, so any depth passes.
TEST(OrvidTest, DeepNesting) {
  bool ok = false;
  Translate(NestedMessages(64), false, &ok);
  EXPECT_TRUE(ok);
  const std::string too_deep = "nesting too deep: more than 64 levels";
  // The depth is far above the limit, so that a parser recursing to the end would risk running out
  // of stack before it could report anything.
  EXPECT_EQ(":65:0: error: " + too_deep,
            Translate(NestedMessages(100000), false, &ok));
  EXPECT_EQ(":65:0: error: " + too_deep,
            Translate(NestedGroups(100000), false, &ok));
  // The braces are balanced, so the skipping has to count a million openings and as many closings
  // before the semicolon ends the option. The message after it has to be read normally.
  const std::string option = "option o = " + Repeat("{", 1000000) +
                             Repeat("}", 1000000) + ";\nmessage M {}\n";
  Translate(option, false, &ok);
  // ok was left false by the group case above, so true can come only from this call.
  EXPECT_TRUE(ok);
}

struct ErrorCase {
  const char *orvid;
  const char *error;  // the whole message: ":" line ":0: error: " text
};

const ErrorCase kErrors[] = {
    // The messages of the import itself.
    {"message M {}\nextend Unknown { int32 a = 1; }",
     ":2:0: error: cannot extend unknown message type: Unknown"},
    {"message M {}\nextend .p.M { int32 a = 1; }",
     ":2:0: error: cannot extend unknown message type: p.M"},
    {"message M {}\nfoo bar;",
     ":2:0: error: don't know how to parse .orvid declaration starting with "
     "identifier: foo"},
    // Imports, like includes, come before the first declaration.
    {"message M {}\nimport \"a.orvid\";",
     ":2:0: error: don't know how to parse .orvid declaration starting with "
     "identifier: import"},
    {"service S { rpc M (A) returns (B); };",
     ":1:0: error: don't know how to parse .orvid declaration starting with "
     ";"},
    {"message M {}\n\"message\" N {}",
     ":2:0: error: don't know how to parse .orvid declaration starting with "
     "string constant"},
    // Grammar, through the shared Expect.
    {"message M {\n  reserved 9 to 11;\n}",
     ":2:0: error: expecting: ; instead got: identifier: to"},
    {"message M {\n  reserved \"a\";\n}",
     ":2:0: error: expecting: integer constant instead got: string constant"},
    {"message M {\n  extensions 1, 2;\n}",
     ":2:0: error: expecting: ; instead got: ,"},
    {"syntax = proto2;",
     ":1:0: error: expecting: string constant instead got: identifier: "
     "proto2"},
    {"syntax \"proto2\";",
     ":1:0: error: expecting: = instead got: string constant"},
    {"option a.b = 1;", ":1:0: error: expecting: = instead got: ."},
    {"option (a.b = 1;",
     ":1:0: error: expecting: ) instead got: ="},
    {"option (a).(b) = 1;",
     ":1:0: error: expecting: identifier instead got: ("},
    {"option o = 1\nmessage M {}",
     ":2:0: error: expecting: ; instead got: identifier: message"},
    {"option o = {\n{ }\n", ":3:0: error: expecting: } instead got: end of file"},
    {"service 5 {}",
     ":1:0: error: expecting: identifier instead got: integer constant"},
    {"service S {\n", ":2:0: error: expecting: } instead got: end of file"},
    {"message M {\n  int32 a;\n}", ":2:0: error: expecting: = instead got: ;"},
    {"message M {\n  int32 a = b;\n}",
     ":2:0: error: expecting: integer constant instead got: identifier: b"},
    {"message M {\n  int32 a = 1\n}", ":3:0: error: expecting: ; instead got: }"},
    {"message M {\n  int32 table = 1;\n}",
     ":2:0: error: expecting: identifier instead got: table"},
    {"message M {\n  int32 a = 1 [default = 1;\n}",
     ":2:0: error: expecting: ] instead got: ;"},
    {"message M {\n  int32 a = 1 [default 1];\n}",
     ":2:0: error: expecting: = instead got: integer constant"},
    // No qualifier inside a oneof: "optional" is read as a type name.
    {"message M {\n  oneof c { optional int32 x = 1; }\n}",
     ":2:0: error: expecting: = instead got: identifier: x"},
    {"message M {\n  int x = 1;\n}",
     ":2:0: error: expecting: identifier instead got: int"},
    {"message {}", ":1:0: error: expecting: identifier instead got: {"},
    {"message M\n", ":2:0: error: expecting: { instead got: end of file"},
    {"message M {\n  int32 a = 1;\n",
     ":3:0: error: expecting: identifier instead got: end of file"},
    {"enum E {\n  A = 1,\n  B = 2;\n}",
     ":2:0: error: expecting: } instead got: ,"},
    {"enum E {\n  A = x;\n}",
     ":2:0: error: expecting: integer constant instead got: identifier: x"},
    // The shared steps: duplicates and the end-of-file checks.
    {"message M {}\nmessage M {}", ":2:0: error: datatype already exists: M"},
    {"message M {\n  int32 a = 1;\n  string a = 2;\n}",
     ":3:0: error: field already exists: a"},
    {"message M {\n  oneof a { int32 x = 1; }\n  int32 a = 2;\n}",
     ":3:0: error: field already exists: a"},
    {"message M {\n  message Anonymous0 {}\n  oneof c { int32 x = 1; }\n}",
     ":3:0: error: datatype already exists: Anonymous0"},
    {"enum E { A = 0; }\nenum E { B = 0; }", ":2:0: error: enum already exists: E"},
    {"enum E {\n  A = 0;\n  A = 1;\n}", ":3:0: error: enum value already exists: A"},
    {"message M {\n  N n = 1;\n}\n", ":4:0: error: type referenced but not defined: N"},
    // An enum is found from where its name is written, not by its last name.
    {"message A {\n  K k = 1;\n}\nmessage B {\n  enum K { X = 0; }\n}\n",
     ":7:0: error: type referenced but not defined: K"},
    {"enum E { A = 0; }\nmessage M {\n  E e = 1 [default = X];\n}\n",
     ":3:0: error: unknown enum value: X, for enum: E"},
    {"message M {\n  E e = 1 [default = X];\n}\nenum E { A = 0; }\n",
     ":5:0: error: unknown enum value: X, for enum: E"},
    {"import \"nope.orvid\";", ":1:0: error: unable to locate include file: nope.orvid"},
    // Input that would give schema text which does not parse again.
    {"enum E {\n  option allow_alias = true;\n}", ":3:0: error: enum has no values: E"},
    {"enum E {\n  A = 2147483648;\n}",
     ":3:0: error: enum value does not fit in an int: A"},
    {"message M {\n  int32 a = 1 [default = 1.5];\n}",
     ":2:0: error: type mismatch: expecting: int, found: float"},
    {"message M {\n  int32 a = 1 [default = 4294967296];\n}",
     ":2:0: error: constant does not fit in a 32-bit field"},
    {"message M {\n  int32 a = 1 [default = -];\n}",
     ":2:0: error: invalid default value for field a: -"},
    {"message M {\n  repeated int32 items = 1;\n  int32 items_length = 2;\n}",
     ":4:0: error: Field items_length would clash with generated functions for "
     "field items"},
};

TEST(OrvidTest, Errors) {
  for (const auto &c : kErrors) {
    SCOPED_TRACE(c.orvid);
    // Starts as true so that the check below fails unless Translate itself sets it to false.
    bool ok = true;
    EXPECT_EQ(c.error, Translate(c.orvid, false, &ok));
    EXPECT_FALSE(ok);
  }
}

}  // namespace
