// Tests of the JSON data parser (src/idl_parser/json_data.cpp): exact bytes
// of buffers built from JSON, every message with its line, the nesting and
// size limits, and the token fast path against the tokenizer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "generators.h"
#include "idl_parser/json_reader.h"
#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace {

std::string Hex(const uint8_t *p, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(buf, sizeof(buf), "%02X", p[i]);
    out += (i ? " " : "") + std::string(buf);
  }
  return out;
}

// Parses the schema, then the JSON; returns the buffer as hex, or the error.
std::string Build(const std::string &schema, const std::string &json,
                  const quarvel::IDLOptions &opts = quarvel::IDLOptions()) {
  quarvel::Parser parser(opts);
  if (!parser.Parse(schema.c_str())) return "schema: " + parser.error_;
  if (!parser.Parse(json.c_str())) return parser.error_;
  return Hex(parser.builder_.GetBufferPointer(), parser.builder_.GetSize());
}

// Each expected buffer is derived by hand from the builder's rules; the
// comment beside it gives the layout (positions in decimal).
struct BytesCase {
  const char *name;
  const char *schema;
  const char *json;
  const char *bytes;
};

const BytesCase kBytesCases[] = {
    // 0 root 12 | 4 vtable: size 8, inline 8, slot0 4, slot1 0 | 12 table:
    // soffset 8 | 16 int 7.
    {"worked example", "table T { a:int; b:int; } root_type T;", "{a: 7}",
     "0C 00 00 00 08 00 08 00 04 00 00 00 08 00 00 00 07 00 00 00"},
    // The same with the identifier at 4-7, everything else 4 later.
    {"worked example with identifier",
     "table T { a:int; b:int; } root_type T; file_identifier \"BQVS\";",
     "{\"a\": 7}",
     "10 00 00 00 42 51 56 53 08 00 08 00 04 00 00 00 08 00 00 00 07 00 00 "
     "00"},
    // sort_by_size: after the soffset_t at 20, pad, the ubyte (25), short
    // (26), int (28), long (32). Root 20, 4 bytes of finishing padding.
    {"sort_by_size", "table S { a:ubyte; b:long; c:short; d:int; } root_type S;",
     "{a: 1, b: 2, c: 3, d: 4}",
     "14 00 00 00 00 00 00 00 0C 00 14 00 05 00 0C 00 06 00 08 00 0C 00 00 00 "
     "00 01 03 00 04 00 00 00 02 00 00 00 00 00 00 00"},
    // original_order: slot order; table at 16: pad 3, a (23), b (24), pad 2,
    // c (34), d (36).
    {"original_order",
     "table S (original_order) { a:ubyte; b:long; c:short; d:int; } "
     "root_type S;",
     "{a: 1, b: 2, c: 3, d: 4}",
     "10 00 00 00 0C 00 18 00 07 00 08 00 12 00 14 00 0C 00 00 00 00 00 00 01 "
     "02 00 00 00 00 00 00 00 00 00 03 00 04 00 00 00"},
    // Values equal to their defaults are left out: the same bytes as {}, a
    // vtable with both slots 0 and a table of only its soffset_t.
    {"defaults omitted", "table D { a:int = 5; b:short; } root_type D;",
     "{a: 5, b: 0}", "0C 00 00 00 08 00 04 00 00 00 00 00 08 00 00 00"},
    {"empty object", "table D { a:int = 5; b:short; } root_type D;", "{}",
     "0C 00 00 00 08 00 04 00 00 00 00 00 08 00 00 00"},
    // Two P tables share the vtable at 40: the second (32) has soffset -8.
    // 0 root 12 | 4 pad | 6 R vtable | 12 R table, ps at 16 -> 20 | 20 count
    // 2, elements -> 48 and -> 32 | 32 P{2} | 40 vtable | 48 P{1}.
    {"shared vtables, vector of tables",
     "table P { v:int; w:int; } table R { ps:[P]; } root_type R;",
     "{ps: [{v: 1}, {v: 2}]}",
     "0C 00 00 00 00 00 06 00 08 00 04 00 06 00 00 00 04 00 00 00 02 00 00 00 "
     "18 00 00 00 04 00 00 00 F8 FF FF FF 02 00 00 00 08 00 08 00 04 00 00 00 "
     "08 00 00 00 01 00 00 00"},
    // 4 vtable | 12 table: vs -> 40, ss -> 24 | 24 [1 string -> 32] | 32 "ab"
    // | 40 [1 struct: short 1, byte 2, pad].
    {"vectors of structs and strings",
     "struct V { a:short; b:byte; } table W { vs:[V]; ss:[string]; } "
     "root_type W;",
     "{vs: [{a: 1, b: 2}], ss: [\"ab\"]}",
     "0C 00 00 00 08 00 0C 00 04 00 08 00 08 00 00 00 18 00 00 00 04 00 00 00 "
     "01 00 00 00 04 00 00 00 02 00 00 00 61 62 00 00 01 00 00 00 01 00 02 "
     "00"},
    // 4 H vtable: u_type at 7, u at 8 | 12 H: pad 3, type 1, u -> 32 | 24 pad
    // 2 | 26 A vtable | 32 A table | 36 x 5.
    {"union, type field first",
     "table A { x:int; } union U { A } table H { u:U; } root_type H;",
     "{u_type: A, u: {x: 5}}",
     "0C 00 00 00 08 00 0E 00 07 00 08 00 08 00 00 00 00 00 00 01 0C 00 00 00 "
     "00 00 06 00 08 00 04 00 06 00 00 00 05 00 00 00"},
    {"union, type field after the value",
     "table A { x:int; } union U { A } table H { u:U; } root_type H;",
     "{u: {x: 5}, u_type: \"A\"}",
     "0C 00 00 00 08 00 0E 00 07 00 08 00 08 00 00 00 00 00 00 01 0C 00 00 00 "
     "00 00 06 00 08 00 04 00 06 00 00 00 05 00 00 00"},
    // The type field given before the value, after a field with a higher
    // slot (codes 0, first_type 1, first 2): 6 T vtable: codes at 8,
    // first_type at 7, first at 12 | 16 T: pad 3, type 1, codes -> 48,
    // first -> 40 | 32 pad 2 | 34 A vtable | 40 A table | 44 x 5 | 48 [].
    {"union, type field first after a higher slot",
     "table A { x:int; } union U { A } table T { codes:[int]; first:U; } "
     "root_type T;",
     "{ codes: [], first_type: \"A\", first: {x: 5} }",
     "10 00 00 00 00 00 0A 00 12 00 08 00 07 00 0C 00 0A 00 00 00 00 00 00 01 "
     "18 00 00 00 0C 00 00 00 00 00 06 00 08 00 04 00 06 00 00 00 05 00 00 00 "
     "00 00 00 00"},
    {"union, type field after the value after a higher slot",
     "table A { x:int; } union U { A } table T { codes:[int]; first:U; } "
     "root_type T;",
     "{ codes: [], first: {x: 5}, first_type: \"A\" }",
     "10 00 00 00 00 00 0A 00 12 00 08 00 07 00 0C 00 0A 00 00 00 00 00 00 01 "
     "18 00 00 00 0C 00 00 00 00 00 06 00 08 00 04 00 06 00 00 00 05 00 00 00 "
     "00 00 00 00"},
    // The struct's alignment (8) pads the string's 12 bytes to 16 before the
    // struct is built; those 4 zero bytes stay (32-35). 24: the double 1.0.
    {"struct alignment padding",
     "struct D8 { d:double; } table T { s:string; p:D8; } root_type T;",
     "{s: \"abcde\", p: {d: 1.0}}",
     "10 00 00 00 00 00 00 00 08 00 10 00 04 00 08 00 08 00 00 00 10 00 00 00 "
     "00 00 00 00 00 00 F0 3F 00 00 00 00 05 00 00 00 61 62 63 64 65 00 00 "
     "00"},
};

TEST(JsonDataBytes, HandDerivedBuffers) {
  for (const auto &c : kBytesCases) {
    EXPECT_EQ(c.bytes, Build(c.schema, c.json)) << c.name;
  }
}

TEST(JsonDataBytes, NullLeavesFieldAbsentAndCommasBeforeClose) {
  const char *schema = "table T { a:int; b:int; } root_type T;";
  std::string expected = Build(schema, "{a: 7}");
  EXPECT_EQ(expected, Build(schema, "{a: 7, b: null}"));
  EXPECT_EQ(expected, Build(schema, "{\"a\": 7,}"));
  EXPECT_EQ(expected, Build(schema, "{a: 7, zz: [1, [2, {q: \"x\"}], ], }",
                            [] {
                              quarvel::IDLOptions o;
                              o.unknown_json = true;
                              return o;
                            }()));
}

TEST(JsonDataBytes, ScalarConversions) {
  // A ubyte given -1 stores 255; a bool given true stores 1; hex integers;
  // a quoted number; a float field given an integer.
  const char *schema =
      "table T { u:ubyte; b:bool; i:int; f:float; } root_type T;";
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(schema));
  ASSERT_TRUE(parser.Parse("{u: -1, b: true, i: \"0012\", f: 3}")) << parser.error_;
  auto root = quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  EXPECT_EQ(255, root->GetField<uint8_t>(4, 0));
  EXPECT_EQ(1, root->GetField<uint8_t>(6, 0));
  EXPECT_EQ(12, root->GetField<int32_t>(8, 0));
  EXPECT_EQ(3.0f, root->GetField<float>(10, 0));
  ASSERT_TRUE(parser.Parse("{i: -0x10, u: 0xFF}")) << parser.error_;
  root = quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  EXPECT_EQ(-16, root->GetField<int32_t>(8, 0));
  EXPECT_EQ(255, root->GetField<uint8_t>(4, 0));
}

// Elements of a vector of T after a string of every length mod 8, for
// counts 0..9: their values, the count's and the elements' alignment, and
// the whole buffer through the verifier.
template <typename T>
void CheckScalarVectors(const char *type_name, T (*value)(int)) {
  const std::string schema = "table T { s:string; v:[" +
                             std::string(type_name) + "]; } root_type T;";
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
  for (int len = 0; len < 8; len++) {
    for (int count = 0; count < 10; count++) {
      std::string json = "{s: \"" + std::string(len, 'x') + "\", v: [";
      for (int i = 0; i < count; i++) {
        json += (i ? ", " : "") +
                (std::is_floating_point<T>::value
                     ? std::to_string(value(i))
                     : std::to_string(static_cast<int64_t>(value(i))));
      }
      json += "]}";
      SCOPED_TRACE(std::string(type_name) + " " + json);
      ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
      const uint8_t *buf = parser.builder_.GetBufferPointer();
      std::string fault;
      EXPECT_TRUE(quarvel::VerifyBufferWithSchema(
          parser, buf, parser.builder_.GetSize(), &fault))
          << fault;
      auto root = quarvel::GetRoot<quarvel::Table>(buf);
      auto v = root->GetPointer<const quarvel::Vector<T> *>(6);
      ASSERT_NE(nullptr, v);
      ASSERT_EQ(static_cast<quarvel::uoffset_t>(count), v->size());
      EXPECT_EQ(0u, (reinterpret_cast<const uint8_t *>(v) - buf) % 4);
      // An empty vector raises no alignment (it has no element to align).
      if (count) {
        EXPECT_EQ(0u, (v->Data() - buf) % sizeof(T));
      }
      for (int i = 0; i < count; i++) EXPECT_EQ(value(i), v->Get(i)) << i;
    }
  }
}

TEST(JsonDataBytes, ScalarVectorsInOrderAndAligned) {
  CheckScalarVectors<uint8_t>("ubyte", [](int i) { return uint8_t(i * 37 + 1); });
  CheckScalarVectors<int8_t>("byte", [](int i) { return int8_t(i * 29 - 100); });
  CheckScalarVectors<uint8_t>("bool", [](int i) { return uint8_t(i % 3 == 0); });
  CheckScalarVectors<int16_t>("short", [](int i) { return int16_t(i * 3001 - 9000); });
  CheckScalarVectors<uint16_t>("ushort", [](int i) { return uint16_t(i * 7001); });
  CheckScalarVectors<int32_t>("int", [](int i) { return i * 100003 - 400000; });
  CheckScalarVectors<uint32_t>("uint", [](int i) { return uint32_t(i) * 400000007u; });
  CheckScalarVectors<int64_t>("long", [](int i) { return int64_t(i - 4) * 1000000000007; });
  CheckScalarVectors<uint64_t>("ulong", [](int i) { return uint64_t(i) * 900000000001; });
  CheckScalarVectors<float>("float", [](int i) { return i * 0.5f - 2; });
  CheckScalarVectors<double>("double", [](int i) { return i * 0.25 - 1; });
}

// Vectors of strings inside the tables of a vector of tables, beside one
// of its own: elements of every size (their offsets wait in one, two or
// three bytes each) come back in order.
TEST(JsonDataBytes, NestedVectorsOfStringsAndTables) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(
      "table E { s:[string]; } table T { v:[E]; w:[string]; } root_type T;"));
  auto text = [](int i, int j) {
    return std::string(static_cast<size_t>((i * 7919 + j * 104729) % 40000),
                       static_cast<char>('a' + (i + j) % 26));
  };
  std::string json = "{v: [";
  for (int i = 0; i < 40; i++) {
    json += i ? ", {s: [" : "{s: [";
    for (int j = 0; j < i % 7; j++) json += (j ? ", \"" : "\"") + text(i, j) + "\"";
    json += "]}";
  }
  json += "], w: [";
  for (int j = 0; j < 300; j++) json += (j ? ", \"" : "\"") + text(99, j) + "\"";
  json += "]}";
  ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
  using quarvel::Offset;
  using quarvel::String;
  using quarvel::Table;
  using quarvel::Vector;
  auto root = quarvel::GetRoot<Table>(parser.builder_.GetBufferPointer());
  auto v = root->GetPointer<const Vector<Offset<Table>> *>(4);
  ASSERT_EQ(40u, v->size());
  for (int i = 0; i < 40; i++) {
    auto s = v->Get(i)->GetPointer<const Vector<Offset<String>> *>(4);
    ASSERT_EQ(static_cast<quarvel::uoffset_t>(i % 7), s->size()) << i;
    for (int j = 0; j < i % 7; j++) EXPECT_EQ(text(i, j), s->Get(j)->str());
  }
  auto w = root->GetPointer<const Vector<Offset<String>> *>(6);
  ASSERT_EQ(300u, w->size());
  for (int j = 0; j < 300; j++) EXPECT_EQ(text(99, j), w->Get(j)->str()) << j;
}

TEST(JsonDataBytes, UlongAboveSignedRangeKeepsItsValue) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse("table T { u:ulong; v:[ulong]; } root_type T;"));
  ASSERT_TRUE(parser.Parse(
      "{u: 18446744073709551615, v: [9223372036854775808]}"));
  auto root = quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  EXPECT_EQ(18446744073709551615ull, root->GetField<uint64_t>(4, 0));
  auto v = root->GetPointer<const quarvel::Vector<uint64_t> *>(6);
  EXPECT_EQ(9223372036854775808ull, v->Get(0));
}

// Nineteen digits sit on the fast conversion's edge: both sides of it
// must read the exact value.
TEST(JsonDataBytes, NineteenDigitLongsAreExact) {
  const struct {
    const char *text;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"1000000000000000000", 1000000000000000000},
      {"0000000000000000042", 42},
      {"-999999999999999999", -999999999999999999},
  };
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse("table T { l:long; } root_type T;"));
  for (const auto &c : cases) {
    ASSERT_TRUE(parser.Parse((std::string("{l: ") + c.text + "}").c_str()))
        << c.text << ": " << parser.error_;
    auto root =
        quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
    EXPECT_EQ(c.value, root->GetField<int64_t>(4, 0)) << c.text;
  }
}

struct ErrorCase {
  const char *json;
  const char *error;  // the message after ":<line>:0: error: "
  int line;
  bool strict;
  bool unknown;
};

const char kErrorSchema[] = R"(
struct V { a:short; b:byte; }
table A { x:int; }
table B { y:int; }
union U { A, B }
table T { a:int; v:V; s:string; ints:[int]; u:U; n:ubyte; t:T; l:long; }
root_type T;
)";

const ErrorCase kErrorCases[] = {
    {"{\n  zz: 1\n}", "unknown field: zz", 2, false, false},
    // Found once the value is read, with the token after it (line 4).
    {"{\n  a: 1,\n  a: 1\n}", "field set more than once: a", 4, false, false},
    {"{\n  v: {a: 1}\n}", "struct: wrong number of initializers: V", 3, false,
     false},
    {"{v: {a: 1, b: null}}", "struct: wrong number of initializers: V", 1,
     false, false},
    {"{\n  u: {x: 1},\n  a: 2,\n  u_type: A\n}",
     "missing type field after this union value: u_type", 3, false, false},
    // A type field of a nested table is not this table's.
    {"{t: {u_type: A}, u: {x: 1}, a: 1}",
     "missing type field after this union value: u_type", 1, false, false},
    {"{\n  u: {x: 1}\n}", "expecting: , instead got: }", 3, false, false},
    {"{u_type: NONE, u: {}}", "illegal type id for: u", 1, false, false},
    {"{u_type: 3, u: {}}", "illegal type id for: u", 1, false, false},
    {"{u: {x: 1}, u_type: 300}", "constant does not fit in a 8-bit field", 1,
     false, false},
    {"{\n  zz: null\n}", "Unexpected token:null", 2, false, true},
    {"{zz: Red}", "Unexpected token:identifier", 1, false, true},
    {"{zz: [1, \n {q: true}, \n nope]}", "Unexpected token:identifier", 3,
     false, true},
    {"{a 1}", "expecting: : instead got: integer constant", 1, false, false},
    // Names matched in place, or not: a longer name, a name and its ':' on
    // different lines, no blanks at all.
    {"{ab: 1}", "unknown field: ab", 1, false, false},
    {"{\n  a\n  : 1,\n  \"a\":2\n}", "field set more than once: a", 5, false,
     false},
    {"{a:1,n:300}", "constant does not fit in a 8-bit field", 1, false, false},
    {"{s: 5}", "expecting: string constant instead got: integer constant", 1,
     false, false},
    {"{a: 1.5}", "type mismatch: expecting: int, found: float", 1, false,
     false},
    {"{\"a\": 1, b: 2}", "unknown field: b", 1, false, false},
    {"{a: 1}", "expecting: string constant instead got: identifier: a", 1, true,
     false},
    {"{\"a\": 1,\n}", "expecting: string constant instead got: }", 2, true,
     false},
    {"{\"ints\": [1,\n]}", "cannot parse value starting with: ]", 2, true,
     false},
    // Range checks run when the table is written, after its closing brace:
    // the line is that of the token that follows it.
    {"{\n  n: 256\n}\n", "constant does not fit in a 8-bit field", 4, false,
     false},
    // Beyond 64 bits the value saturates and fails the same way.
    {"{\n  n: 99999999999999999999\n}\n",
     "constant does not fit in a 8-bit field", 4, false, false},
    {"{t: {n: -257}, a: 1}", "constant does not fit in a 8-bit field", 1,
     false, false},
    // From 2^63 on, a positive number must not wrap to a negative one.
    {"{\n  n: 18446744073709551488\n}\n",
     "constant does not fit in a 8-bit field", 4, false, false},
    {"{ints: [18446744073709551615]}", "constant does not fit in a 32-bit field",
     1, false, false},
    // A vector's elements are checked once it is read: at the token after
    // it, and after any other error in the vector.
    {"{ints: [\n1,\n99999999999,\n2\n]\n}", "constant does not fit in a 32-bit field",
     6, false, false},
    {"{ints: [99999999999, {}]}", "cannot parse value starting with: {", 1,
     false, false},
    {"{l: 9223372036854775808}", "constant does not fit in a 64-bit field", 1,
     false, false},
    {"{l: \"9223372036854775808\"}", "constant does not fit in a 64-bit field",
     1, false, false},
    {"{a: 1} {a: 2}", "cannot have more than one json object in a file", 1,
     false, false},
    {"{ints: [1 2]}", "expecting: , instead got: integer constant", 1, false,
     false},
    {"{s: \"\\q\"}", "unknown escape code in string constant", 1, false,
     false},
    {"{s: \"a\n\"}", "illegal character in string constant", 1, false, false},
};

TEST(JsonDataErrors, MessagesWithLines) {
  for (const auto &c : kErrorCases) {
    quarvel::IDLOptions opts;
    opts.strict_json = c.strict;
    opts.unknown_json = c.unknown;
    quarvel::Parser parser(opts);
    ASSERT_TRUE(parser.Parse(kErrorSchema)) << parser.error_;
    EXPECT_FALSE(parser.Parse(c.json)) << c.json;
    EXPECT_EQ(":" + std::to_string(c.line) + ":0: error: " + c.error,
              parser.error_)
        << c.json;
  }
}

// The type field may come anywhere before its value, with fields of
// higher slots between or before them; each order gives the same bytes.
TEST(JsonDataBytes, UnionTypeFieldAnywhereBefore) {
  std::string schema = std::string(kErrorSchema);
  std::string expected = Build(schema, "{a: 1, u_type: A, u: {x: 1}, n: 2}");
  ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
  for (const char *json : {"{u_type: A, n: 2, u: {x: 1}, a: 1}",
                           "{n: 2, u_type: A, a: 1, u: {x: 1}}",
                           "{n: 2, u: {x: 1}, u_type: A, a: 1}"}) {
    EXPECT_EQ(expected, Build(schema, json)) << json;
  }
}

// Names matched in place with their quote and ':', values read with the
// ',' or '}' right after them, and the same text spaced out or unquoted:
// each gives the same bytes.
TEST(JsonDataBytes, MemberSpellings) {
  std::string schema = std::string(kErrorSchema);
  std::string expected = Build(
      schema, "{a: 7, s: \"x\", ints: [1, -2], n: 3, t: {l: -9}, l: 5}");
  ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
  for (const char *json :
       {"{\"a\":7,\"s\":\"x\",\"ints\":[1,-2],\"n\":3,\"t\":{\"l\":-9},\"l\":5}",
        "{ \"a\" : 7 , \"s\" : \"x\" , \"ints\" : [ 1 , -2 ] , \"n\" : 3 ,"
        " \"t\" : { \"l\" : -9 } , \"l\" : 5 }",
        "{\n\"a\":\n7,\n\"s\"\n:\"x\"\n,\"ints\":[1\n,-2\n],\"n\":3\n,\"t\":{\"l\":-9\n}"
        ",\"l\":5\n}",
        "{a:7,s:\"x\",ints:[1,-2],n:3,t:{l:-9},l:5}"}) {
    EXPECT_EQ(expected, Build(schema, json)) << json;
  }
  // A longer or shorter name, or one cut by the end of the text, is not
  // the field's.
  struct Case {
    const char *json, *error;
  } const kCases[] = {
      {"{\"ab\":1}", ":1:0: error: unknown field: ab"},
      {"{\"a\":1,\"\":2}", ":1:0: error: unknown field: "},
      {"{\"a\":1,\"l", ":1:0: error: illegal character in string constant"},
      {"{\"a\":1,\"s\":\"x\",\"s\":\"y\"}",
       ":1:0: error: field set more than once: s"},
      {"{\"a\":1,\"a\":2}", ":1:0: error: field set more than once: a"},
      {"{\"n\":256}", ":1:0: error: constant does not fit in a 8-bit field"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(c.error, Build(schema, c.json)) << c.json;
  }
}

TEST(JsonDataErrors, NoRootType) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse("table T { a:int; }"));
  EXPECT_FALSE(parser.Parse("\n{a: 1}"));
  EXPECT_EQ(":2:0: error: no root type set to parse json with", parser.error_);
}

// A failed root_type statement leaves a struct as root type behind; JSON
// read by that parser is refused rather than parsed as a struct.
TEST(JsonDataErrors, StructRootLeftByFailedStatement) {
  quarvel::Parser parser;
  EXPECT_FALSE(parser.Parse("struct S { a:int; } root_type S;"));
  EXPECT_FALSE(parser.Parse("{}"));
  EXPECT_EQ(":1:0: error: root type must be a table", parser.error_);
}

// Nesting deeper than the limit is an error, not a stack overflow, for
// tables, vectors and skipped values alike; the limit itself parses.
TEST(JsonDataErrors, NestingLimit) {
  const char *message =
      ":1:0: error: json nested too deeply: more than 128 levels of objects "
      "and arrays";
  quarvel::IDLOptions opts;
  opts.unknown_json = true;
  quarvel::Parser parser(opts);
  ASSERT_TRUE(parser.Parse("table T { t:T; v:[T]; } root_type T;"));
  std::string deep;
  for (int i = 0; i < 127; i++) deep += "{t: ";
  deep += "{}";
  for (int i = 0; i < 127; i++) deep += "}";
  EXPECT_TRUE(parser.Parse(deep.c_str())) << parser.error_;
  EXPECT_FALSE(parser.Parse(("{t: " + deep + "}").c_str()));
  EXPECT_EQ(message, parser.error_);
  std::string mixed;
  for (int i = 0; i < 100000; i++) mixed += "{v: [";
  EXPECT_FALSE(parser.Parse(mixed.c_str()));
  EXPECT_EQ(message, parser.error_);
  std::string skipped = "{zz: " + std::string(100000, '[');
  EXPECT_FALSE(parser.Parse(skipped.c_str()));
  EXPECT_EQ(message, parser.error_);
}

// A table whose inline data reaches 65536 bytes stops the build with an
// error at the object's end, in every build mode.
TEST(JsonDataErrors, TableTooLarge) {
  std::string schema = "table T {", json = "{";
  for (int i = 0; i < 8200; i++) {
    schema += " f" + std::to_string(i) + ":long;";
    json += (i ? ", f" : "f") + std::to_string(i) + ": 1";
  }
  schema += " } root_type T;";
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(schema.c_str())) << parser.error_;
  EXPECT_FALSE(parser.Parse((json + "\n}").c_str()));
  EXPECT_EQ(
      ":2:0: error: table too large: inline data reached 65536 bytes",
      parser.error_);
}

// JsonNext reads the common tokens itself; it must agree with the
// tokenizer's Next on kind, text, line and position for any input. Every
// token of src through one of them, or the error.
std::string Tokens(const char *src, bool fast) {
  quarvel::Parser parser;
  quarvel::SchemaReader schema(parser);
  quarvel::JsonReader reader(schema);
  quarvel::Tokenizer &tok = schema.tokenizer();
  reader.Start(src);  // the cursor, as ParseTable finds it for a document
  std::string out;
  for (int i = 0; i < 200; i++) {
    auto ce = fast ? reader.JsonNext() : tok.Next();
    if (ce.Check()) return out + "error " + parser.error_;
    if (fast) reader.MaterializeJsonToken();
    out += std::to_string(tok.token_) + " [" + tok.attribute_ + "] " +
           std::to_string(tok.line_) + " " + std::to_string(tok.cursor_ - src) +
           "\n";
    if (tok.token_ == quarvel::kTokenEof) break;
  }
  return out;
}

TEST(JsonDataTokens, FastPathMatchesTokenizer) {
  const char *inputs[] = {
      "{ \"a\" : 1 , b: -2.5e+3, c: [true, false, null] }",
      "{\n\t\"s\": \"caf\xC3\xA9 \\\"x\\\" \\u00e9\",\r\n x: 0x1F, y: -0x1 }",
      "{ bool: 1, int: 2, Red: Blue, _x9: 1., z: 5e, w: -, v: 007 }",
      "// comment\n{ /* block\n */ a: 1 } /// doc\n",
      "{ a: \"\xFF\" }", "{ a: \"\xC3\" }", "{ a: 'single' }", "{ a: .5 }",
      "{ a: 12345678901234567890123, b: 99999999999999999999 }",
      "{ a: 1 # }", "{ \"unterminated }", "{ a: \"tab\there\" }",
      "table struct root_type rpc_service namespace include attribute",
      // Every reserved word, then words that share a prefix with one.
      "attribute bool byte double enum false file_extension file_identifier "
      "float include int long namespace null root_type rpc_service short "
      "string struct table true ubyte uint ulong union ushort",
      "a attributes boo bytes in i8 file_ident tru truex ulongs unions "
      "ushorts vector zz _table Table UNION",
      "{ truex: tru, falsey: [false,true], true: false1, f: -true }",
      "{ a: 12345678, b: 123456789012345678901, c: -1.23456789012e-5, "
      "d: 0.0000001, e: 98765432.1x, f: 1234567890123456789012345678 }",
      // A sign and nan, inf or infinity make one float constant; another
      // word after the sign does not.
      "{ a: -inf, b: -nan, c: -Infinity, d: -NaN, e: -info, f: -in, "
      "g: -nan5, h: inf, i: nan, j: -infinity_ }",
      "-inf",
  };
  for (auto in : inputs) EXPECT_EQ(Tokens(in, false), Tokens(in, true)) << in;
}

}  // namespace

namespace {

// The buffer printed back as JSON, or the parse error.
std::string RoundTrip(const std::string &schema, const std::string &json) {
  quarvel::Parser parser;
  if (!parser.Parse(schema.c_str())) return "schema: " + parser.error_;
  if (!parser.Parse(json.c_str())) return parser.error_;
  std::string text;
  if (!quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                             &text)) {
    return "print failed";
  }
  return text;
}

// A table of n fields cycling through every width (with scalars_only,
// only those written inline), and a union after them; Json gives its
// members in the order given.
struct WideTable {
  std::string schema, names[100], values[100];
  bool scalars_only;

  WideTable(size_t n, bool scalars) : scalars_only(scalars) {
    const char *types[] = {"long", "ubyte", "short", "V",     "int",
                           "double", "bool", "float", "string", "[int]"};
    const char *vals[] = {"-9000000000", "200", "-300", "{x: 3}", "70000",
                          "0.5", "true", "1.5", "\"s\"", "[1, 2]"};
    size_t kinds = scalars ? 8 : 10;
    schema = "struct V { x:int; } table A { y:int; } union U { A }\ntable W {";
    for (size_t i = 0; i < n; i++) {
      names[i] = "f" + std::to_string(i);
      values[i] = vals[i % kinds];
      schema += names[i] + ":" + types[i % kinds] + ";";
    }
    schema += "u:U; } root_type W;";
  }
  std::string Json(const std::vector<size_t> &order, bool union_first) const {
    std::string u = scalars_only ? "" : "u_type: A, u: {y: 4}";
    std::string json = "{" + (union_first ? u + ", " : "");
    for (size_t i : order) json += names[i] + ": " + values[i] + ", ";
    return json + (union_first ? "}" : "u: {y: 4}, u_type: A}");
  }
};

// Small tables keep one slot per field, wide ones a sorted list. Either
// way inline values land in the same place whatever the members' order,
// a union's type may stand on either side, every value reads back, and a
// member given twice is refused.
TEST(JsonDataBytes, MemberOrderAndWideTables) {
  for (size_t n : {9, 30, 90}) {
    std::vector<size_t> forward, backward;
    for (size_t i = 0; i < n; i++) {
      forward.push_back(i);
      backward.insert(backward.begin(), i);
    }
    WideTable scalars(n, true);
    std::string expected = Build(scalars.schema, scalars.Json(forward, false));
    ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
    EXPECT_EQ(expected, Build(scalars.schema, scalars.Json(backward, false)))
        << n;

    WideTable all(n, false);
    for (bool union_first : {true, false}) {
      std::string text = RoundTrip(all.schema, all.Json(backward, union_first));
      for (const char *want : {"f0: -9000000000", "f1: 200", "x: 3",
                               "f8: \"s\"", "y: 4", "u_type: A"}) {
        EXPECT_NE(std::string::npos, text.find(want)) << want << "\n" << text;
      }
    }
    std::vector<size_t> twice = {0, 1, 2, 1};
    EXPECT_NE(std::string::npos, Build(all.schema, all.Json(twice, true))
                                     .find("field set more than once: f1"))
        << n;
  }
}

// Numbers of every length are read eight digits at a time where the text
// allows it and one at a time near its end: both give the same values.
TEST(JsonDataBytes, NumbersOfEveryLength) {
  const std::string schema = "table T { l:long; d:double; } root_type T;";
  const std::string digits = "9876543210987654321";
  for (size_t n = 1; n <= 18; n++) {
    std::string num = digits.substr(0, n);
    std::string frac = digits.substr(0, n > 9 ? 9 : n) + "." +
                       digits.substr(0, n > 6 ? 6 : n);
    for (const char *tail : {"}", "}                                  "}) {
      std::string json = "{l: -" + num + ", d: " + frac + tail;
      quarvel::Parser parser;
      ASSERT_TRUE(parser.Parse(schema.c_str()));
      ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
      auto root = quarvel::GetRoot<quarvel::Table>(
          parser.builder_.GetBufferPointer());
      EXPECT_EQ(-strtoll(num.c_str(), nullptr, 10),
                root->GetField<int64_t>(4, 0))
          << json;
      EXPECT_EQ(strtod(frac.c_str(), nullptr), root->GetField<double>(6, 0))
          << json;
    }
  }
}

// Decimals of up to 19 significant digits convert exactly as strtod does,
// including those whose quotient lands near half-way between two doubles.
TEST(JsonDataBytes, LongDecimalsRoundAsStrtod) {
  const std::string schema = "table T { v:[double]; } root_type T;";
  // 2^53 + 1 lies half-way between two doubles.
  std::vector<std::string> texts = {"9007199254740993.0", "9007199254740993.00",
                                    "0.30000000000000004", "9007199254740993.5",
                                    "0.1000000000000000055511151231257827",
                                    "1.7976931348623157", "2.2250738585072014"};
  uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 20000; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // 15 to 18 digits, and one more below.
    uint64_t limit = 1000000000000000ULL;
    for (int k = i % 4; k; k--) limit *= 10;
    std::string digits = std::to_string(x % limit);
    size_t point = 1 + (x >> 40) % digits.size();
    texts.push_back((i % 2 ? "-" : "") + digits.substr(0, point) + "." +
                    digits.substr(point) + "1");
  }
  std::string json = "{v: [";
  for (auto &t : texts) json += t + ", ";
  json += "]}";
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(schema.c_str()));
  ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
  auto root =
      quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  auto v = root->GetPointer<const quarvel::Vector<double> *>(4);
  ASSERT_EQ(texts.size(), v->size());
  for (size_t i = 0; i < texts.size(); i++) {
    EXPECT_EQ(strtod(texts[i].c_str(), nullptr), v->Get(i)) << texts[i];
  }
}

// The bits of a float or double, for comparing NaNs.
template <typename T> uint64_t Bits(T value) {
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof(value));
  return bits;
}

const char kNonFiniteSchema[] =
    "struct P { x:float; y:double; }\n"
    "table F { f:float = 1.5; d:double; fs:[float]; ds:[double]; p:P; }\n"
    "root_type F;";

// NaNs and infinities as the text printer writes them (nan, -nan, inf,
// -inf) and in the other spellings strtod knows, bare or in quotes, in
// fields, vectors and structs. A NaN keeps its sign; its payload is the
// default quiet one.
TEST(JsonDataBytes, NonFiniteFloats) {
  const uint32_t kNanF = 0x7FC00000, kInfF = 0x7F800000, kSignF = 0x80000000;
  const uint64_t kNanD = 0x7FF8000000000000ULL, kInfD = 0x7FF0000000000000ULL,
                 kSignD = 0x8000000000000000ULL;
  struct Spelling {
    const char *text;
    uint32_t f;
    uint64_t d;
  };
  const Spelling kSpellings[] = {
      {"nan", kNanF, kNanD},
      {"-nan", kSignF | kNanF, kSignD | kNanD},
      {"inf", kInfF, kInfD},
      {"-inf", kSignF | kInfF, kSignD | kInfD},
      {"NaN", kNanF, kNanD},
      {"-Infinity", kSignF | kInfF, kSignD | kInfD},
      {"infinity", kInfF, kInfD},
      {"\"nan\"", kNanF, kNanD},
      {"\"-nan\"", kSignF | kNanF, kSignD | kNanD},
      {"\"inf\"", kInfF, kInfD},
      {"\"+inf\"", kInfF, kInfD},
      {"\"-inf\"", kSignF | kInfF, kSignD | kInfD},
      {"\"-Infinity\"", kSignF | kInfF, kSignD | kInfD},
  };
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kNonFiniteSchema)) << parser.error_;
  for (const auto &c : kSpellings) {
    const std::string v = c.text;
    const std::string json = "{f: " + v + ", d: " + v + ", fs: [1, " + v +
                             "], ds: [" + v + ", 2], p: {x: " + v +
                             ", y: " + v + "}}";
    SCOPED_TRACE(json);
    ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
    auto root =
        quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
    EXPECT_EQ(c.f, Bits(root->GetField<float>(4, 0)));
    EXPECT_EQ(c.d, Bits(root->GetField<double>(6, 0)));
    auto fs = root->GetPointer<const quarvel::Vector<float> *>(8);
    auto ds = root->GetPointer<const quarvel::Vector<double> *>(10);
    ASSERT_TRUE(fs && ds);
    EXPECT_EQ(c.f, Bits(fs->Get(1)));
    EXPECT_EQ(c.d, Bits(ds->Get(0)));
    auto p = root->GetStruct<const uint8_t *>(12);
    ASSERT_NE(nullptr, p);
    float x;
    double y;
    memcpy(&x, p, sizeof(x));
    memcpy(&y, p + 8, sizeof(y));
    EXPECT_EQ(c.f, Bits(x));
    EXPECT_EQ(c.d, Bits(y));
  }
}

// The buffer as -t prints it, and the buffer -b makes of that text.
std::string ToText(quarvel::Parser &parser, const uint8_t *buf) {
  std::string text;
  EXPECT_TRUE(quarvel::GenerateText(parser, buf, &text));
  return text;
}

// -b, -t, -b: a buffer that holds NaNs of both signs and infinities reads
// back from its printed text with the same bytes, and prints the same again.
TEST(JsonDataBytes, NonFiniteFloatsRoundTripExactly) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kNonFiniteSchema)) << parser.error_;
  ASSERT_TRUE(parser.Parse(
      "{f: -nan, d: \"-inf\", fs: [nan, \"-nan\", inf, -inf, 0.5],"
      " ds: [-NaN, Infinity, -infinity, nan, -2], p: {x: -inf, y: -nan}}"))
      << parser.error_;
  const std::string first = Hex(parser.builder_.GetBufferPointer(),
                                parser.builder_.GetSize());
  const std::string text = ToText(parser, parser.builder_.GetBufferPointer());
  for (const char *printed : {"f: -nan", "d: -inf", "nan,", "-nan,", "inf,",
                              "-inf,", "x: -inf", "y: -nan"}) {
    EXPECT_NE(std::string::npos, text.find(printed)) << printed << "\n" << text;
  }
  ASSERT_TRUE(parser.Parse(text.c_str())) << parser.error_ << "\n" << text;
  EXPECT_EQ(first, Hex(parser.builder_.GetBufferPointer(),
                       parser.builder_.GetSize()));
  EXPECT_EQ(text, ToText(parser, parser.builder_.GetBufferPointer()));
}

// Unknown members and a union value read ahead of its type are skipped
// with every number -t prints; an enum name is still not skipped.
TEST(JsonDataBytes, NonFiniteFloatsSkipped) {
  quarvel::IDLOptions opts;
  opts.unknown_json = true;
  quarvel::Parser parser(opts);
  ASSERT_TRUE(parser.Parse("table A { f:float; } union U { A }\n"
                           "table T { u:U; } root_type T;"))
      << parser.error_;
  ASSERT_TRUE(parser.Parse("{extra: [nan, -nan, inf, -inf, {g: Infinity}], "
                           "u: {f: nan, more: inf}, u_type: A}"))
      << parser.error_;
  auto root =
      quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  auto a = root->GetPointer<const quarvel::Table *>(6);
  ASSERT_NE(nullptr, a);
  EXPECT_TRUE(std::isnan(a->GetField<float>(4, 0)));
  EXPECT_FALSE(parser.Parse("{extra: Red}"));
  EXPECT_EQ(":1:0: error: Unexpected token:identifier", parser.error_);
}

// Only float and double values take these words, and only whole.
TEST(JsonDataErrors, NonFiniteWords) {
  const std::string schema = "table T { i:int; f:float; } root_type T;";
  struct Case {
    const char *json, *error;
  } const kCases[] = {
      {"{i: -inf}", ":1:0: error: type mismatch: expecting: int, found: float"},
      {"{i: \"nan\"}", ":1:0: error: enum values need to be qualified by an "
                       "enum type"},
      {"{f: -info}", ":1:0: error: invalid float: -"},
      {"{f: nanx}", ":1:0: error: not a valid value for this field: nanx"},
      {"{f: \"inf \"}", ":1:0: error: not a valid value for this field: inf"},
      {"{f: \"- inf\"}", ":1:0: error: invalid float: - inf"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(c.error, Build(schema, c.json)) << c.json;
  }
  // Generated code has no spelling for a non-finite default.
  EXPECT_EQ("schema: :1:0: error: invalid float: -inf",
            Build("table T { f:float = -inf; }", "{}"));
  EXPECT_EQ("schema: :1:0: error: not a valid value for this field: nan",
            Build("table T { f:double = nan; }", "{}"));
}

// A number must have digits, and a float must be finite in its field
// unless it is written as an infinity: such values are refused like
// integers that do not fit, at every place a scalar is read.
TEST(JsonDataErrors, NumbersWithoutDigitsOrOutOfRange) {
  const std::string schema =
      "struct P { i:int; x:float; }\n"
      "table T { i:int; f:float; d:double; is:[int]; fs:[float]; p:P; }\n"
      "root_type T;";
  struct Case {
    const char *json, *error;
  } const kCases[] = {
      {"{i: -}", "invalid integer: -"},
      {"{i: -,}", "invalid integer: -"},
      {"{is: [-]}", "invalid integer: -"},
      {"{is: [1, -]}", "invalid integer: -"},
      {"{p: {i: -, x: 1}}", "invalid integer: -"},
      {"{p: {i: 1, x: -}}", "invalid float: -"},
      {"{f: -}", "invalid float: -"},
      {"{d: -,}", "invalid float: -"},
      {"{fs: [-]}", "invalid float: -"},
      {"{f: -e5}", "invalid float: -e5"},
      {"{d: -.}", "invalid float: -."},
      {"{f: 1e39}", "invalid float: 1e39"},
      {"{f: -1e39}", "invalid float: -1e39"},
      {"{fs: [1, 1e39]}", "invalid float: 1e39"},
      {"{p: {i: 1, x: -1e39}}", "invalid float: -1e39"},
      // The first decimal that rounds to the float infinity, and the
      // midpoint above the largest float, which rounds to even.
      {"{f: 3.4028236e38}", "invalid float: 3.4028236e38"},
      {"{f: 340282356779733661637539395458142568448}",
       "invalid float: 340282356779733661637539395458142568448"},
      {"{f: \"1e39\"}", "invalid float: 1e39"},
      {"{d: 1e309}", "invalid float: 1e309"},
      {"{d: \"-1e400\"}", "invalid float: -1e400"},
      // An exponent or a hex prefix without digits, refused unquoted as
      // quoted.
      {"{f: 1e}", "invalid float: 1e"},
      {"{f: \"1e\"}", "invalid float: 1e"},
      {"{d: 1.5e+}", "invalid float: 1.5e+"},
      {"{d: 12345678901234567.5E-}", "invalid float: 12345678901234567.5E-"},
      {"{fs: [1, 2e]}", "invalid float: 2e"},
      {"{p: {i: 1, x: 1e-}}", "invalid float: 1e-"},
      {"{i: 0x}", "invalid integer: 0x"},
      {"{i: \"0x\"}", "invalid integer: 0x"},
      {"{i: -0X}", "invalid integer: -0X"},
      {"{is: [0x]}", "invalid integer: 0x"},
      {"{p: {i: 0x, x: 1}}", "invalid integer: 0x"},
      {"{f: 0x}", "invalid float: 0x"},
      {"{f: \"0x\"}", "invalid float: 0x"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(std::string(":1:0: error: ") + c.error, Build(schema, c.json))
        << c.json;
  }
  // Skipped values too, as a field of the number's kind would refuse them;
  // magnitudes are not checked there.
  quarvel::IDLOptions skip;
  skip.unknown_json = true;
  const struct Case kSkipped[] = {
      {"{zz: -}", "invalid integer: -"},
      {"{zz: [1, -], i: 1}", "invalid integer: -"},
      {"{zz: {a: 0x}}", "invalid integer: 0x"},
      {"{zz: 1e+}", "invalid float: 1e+"},
      {"{zz: -e5}", "invalid float: -e5"},
  };
  for (const auto &c : kSkipped) {
    EXPECT_EQ(std::string(":1:0: error: ") + c.error,
              Build(schema, c.json, skip))
        << c.json;
  }
  EXPECT_EQ(Build(schema, "{i: 1}"),
            Build(schema,
                  "{zz: [0x1F, -inf, 1e999, 1., -.5, "
                  "123456789012345678901234567890], i: 1}",
                  skip));
}

// What rounds to the largest float or underflows to zero stays a value.
TEST(JsonDataBytes, FloatsAtTheRangeEdges) {
  struct Case {
    const char *text;
    uint32_t f;
  } const kCases[] = {
      {"3.4028235e38", 0x7F7FFFFF},
      {"3.40282356e38", 0x7F7FFFFF},
      {"-3.4028235e38", 0xFF7FFFFF},
      {"\"3.4028235e38\"", 0x7F7FFFFF},
      {"340282356779733661637539395458142568447", 0x7F7FFFFF},
      {"1e-45", 0x00000001},
      {"1e-50", 0x00000000},
      {"-1e-50", 0x80000000},
      {"-0", 0x80000000},
      {"0e5", 0x00000000},
      {"-inf", 0xFF800000},
  };
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kNonFiniteSchema)) << parser.error_;
  for (const auto &c : kCases) {
    const std::string json = std::string("{f: ") + c.text + ", fs: [" +
                             c.text + "], ds: [1e-400, -1e-400]}";
    SCOPED_TRACE(json);
    ASSERT_TRUE(parser.Parse(json.c_str())) << parser.error_;
    auto root =
        quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
    EXPECT_EQ(c.f, Bits(root->GetField<float>(4, 1.5f)));
    auto fs = root->GetPointer<const quarvel::Vector<float> *>(8);
    ASSERT_NE(nullptr, fs);
    EXPECT_EQ(c.f, Bits(fs->Get(0)));
    auto ds = root->GetPointer<const quarvel::Vector<double> *>(10);
    ASSERT_NE(nullptr, ds);
    EXPECT_EQ(0u, Bits(ds->Get(0)));
    EXPECT_EQ(0x8000000000000000ULL, Bits(ds->Get(1)));
  }
}

}  // namespace
