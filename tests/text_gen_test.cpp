// Tests of the JSON text generator (src/idl_gen_text.cpp): exact text for
// the output rules, escaping, options, failures, and the round trip of
// printed text through the JSON parser.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../bench/json_bench_data.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"
#include "test_util.h"

namespace {

const char kSchema[] = R"(
enum Color : byte { Red, Green, Blue }
struct Vec3 { x:float; y:float; z:float; }
table Leaf { n:int; }
union Any { Leaf }
table M {
  hp:short = 100; pos:Vec3; b:bool; color:Color = Blue; f:float; d:double;
  s:string; v:[int]; e:[Color]; any:Any; old:int (deprecated); u8:ubyte;
}
root_type M;
)";

struct Printed {
  bool ok;
  std::string text;
};

Printed Print(const std::string &json, const quarvel::IDLOptions &opts) {
  quarvel::Parser parser(opts);
  if (!parser.Parse(kSchema)) return {false, "schema: " + parser.error_};
  if (!parser.Parse(json.c_str())) return {false, "json: " + parser.error_};
  std::string text;
  bool ok = quarvel::GenerateText(
      parser, parser.builder_.GetBufferPointer(), &text);
  return {ok, text};
}

struct TextCase {
  const char *name;
  const char *json;
  const char *text;
};

const TextCase kTextCases[] = {
    {"empty table", "{}", "{\n}\n"},
    {"example", "{hp: 300, pos: {x: 1, y: 2, z: 3}}",
     "{\n  hp: 300,\n  pos: {\n    x: 1,\n    y: 2,\n    z: 3\n  }\n}\n"},
    {"defaults are absent", "{hp: 100, color: Blue, f: 0}", "{\n}\n"},
    {"bool, enum names, unnamed value",
     "{b: true, color: Red, e: [Green, 7]}",
     "{\n  b: true,\n  color: Red,\n  e: [\n    Green,\n    7\n  ]\n}\n"},
    {"floats", "{f: 3.0, d: 0.1}", "{\n  f: 3,\n  d: 0.1\n}\n"},
    {"tiny double prints as 0", "{d: 1e-7}", "{\n  d: 0\n}\n"},
    {"float widened, six decimals", "{f: 0.1, d: -2.5e20}",
     "{\n  f: 0.1,\n  d: -250000000000000000000\n}\n"},
    {"8-bit numbers", "{u8: 200}", "{\n  u8: 200\n}\n"},
    {"empty vector", "{v: []}", "{\n  v: [\n\n  ]\n}\n"},
    {"union", "{any_type: Leaf, any: {n: 5}}",
     "{\n  any_type: Leaf,\n  any: {\n    n: 5\n  }\n}\n"},
    {"deprecated fields print when present", "{old: 4}",
     "{\n  old: 4\n}\n"},
    {"escapes",
     "{s: \"a\\tb\\n\\\"\\\\\\u0001\\u007f\\u00e9\\ud83d\\ude00/\"}",
     "{\n  s: \"a\\tb\\n\\\"\\\\\\u0001\\u007F\\u00E9\\uD83D\\uDE00/\"\n}\n"},
};

TEST(TextGen, ExactText) {
  for (const auto &c : kTextCases) {
    auto p = Print(c.json, quarvel::IDLOptions());
    EXPECT_TRUE(p.ok) << c.name;
    EXPECT_EQ(c.text, p.text) << c.name;
  }
}

TEST(TextGen, Options) {
  quarvel::IDLOptions strict;
  strict.strict_json = true;
  EXPECT_EQ("{\n  \"hp\": 3,\n  \"color\": \"Red\"\n}\n",
            Print("{\"hp\": 3, \"color\": \"Red\"}", strict).text);
  quarvel::IDLOptions flat;
  flat.indent_step = -1;
  EXPECT_EQ("{hp: 1,pos: {x: 0,y: 0,z: 0},v: [1,2]}",
            Print("{hp: 1, v: [1, 2], pos: {x: 0, y: 0, z: 0}}", flat).text);
  quarvel::IDLOptions four;
  four.indent_step = 4;
  EXPECT_EQ("{\n    v: [\n        1\n    ]\n}\n", Print("{v: [1]}", four).text);
  quarvel::IDLOptions numbers;
  numbers.enum_names_in_json = false;
  EXPECT_EQ("{\n  color: 0\n}\n", Print("{color: Red}", numbers).text);
  // Defaults of scalars print as the schema stores them; never deprecated
  // fields, nor the union's value.
  quarvel::IDLOptions defaults;
  defaults.defaults_json = true;
  EXPECT_EQ(
      "{\n  hp: 100,\n  b: 0,\n  color: 2,\n  f: 0.0,\n  d: 0.0,\n  any_type: 0,\n"
      "  u8: 0\n}\n",
      Print("{}", defaults).text);
}

// Values with no member name print as numbers (a bit_flags combination
// too); 64-bit limits, large, tiny, negative-zero and infinite doubles;
// escapes of raw controls and of each kind of invalid UTF-8 (encoded
// surrogate, overlong, cut short), which need --allow-non-utf8.
const char kEdgeSchema[] = R"(
enum F : ubyte (bit_flags) { A, B, C }
table Leaf { n:int; }
union U { Leaf }
table E { fl:F; vf:[F]; l:long; ul:ulong; vd:[double]; s:string; vt:[Leaf];
          v:[int]; u:U; }
root_type E;
)";

const char kEdgeJson[] =
    "{fl: \"A C\", vf: [B, \"A  B\", 0], l: -9223372036854775808,"
    " ul: 18446744073709551615, vd: [1e22, -1e-7, 5e-7, 2.5e-6, inf, -0.0],"
    " s: \"\\u001f\\u007f\xED\xA0\x80\xC0\xAF\xE2\x82\", vt: [{}], v: [],"
    " u_type: Leaf, u: {}}";

// Reads kEdgeJson leniently, then prints it with opts.
std::string PrintEdge(quarvel::IDLOptions opts) {
  opts.allow_non_utf8 = true;
  quarvel::IDLOptions lenient;
  lenient.allow_non_utf8 = true;
  quarvel::Parser parser(lenient);
  if (!parser.Parse(kEdgeSchema)) return "schema: " + parser.error_;
  if (!parser.Parse(kEdgeJson)) return "json: " + parser.error_;
  parser.opts = opts;
  std::string text;
  if (!quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                             &text)) {
    return "print failed";
  }
  return text;
}

TEST(TextGen, NumbersNamesAndEscapes) {
  EXPECT_EQ(
      "{\n  fl: 5,\n  vf: [\n    B,\n    3,\n    0\n  ],\n"
      "  l: -9223372036854775808,\n  ul: 18446744073709551615,\n"
      "  vd: [\n    10000000000000000000000,\n    -0,\n    0,\n"
      "    0.000003,\n    inf,\n    -0\n  ],\n"
      "  s: \"\\u001F\\u007F\\xED\\xA0\\x80\\xC0\\xAF\\xE2\\x82\",\n"
      "  vt: [\n    {\n    }\n  ],\n  v: [\n\n  ],\n  u_type: Leaf,\n"
      "  u: {\n  }\n}\n",
      PrintEdge(quarvel::IDLOptions()));
  // No line breaks and no indentation: only "," separates, ": " stays.
  quarvel::IDLOptions flat;
  flat.indent_step = -1;
  flat.strict_json = true;
  EXPECT_EQ(
      "{\"fl\": 5,\"vf\": [\"B\",3,0],\"l\": -9223372036854775808,"
      "\"ul\": 18446744073709551615,"
      "\"vd\": [10000000000000000000000,-0,0,0.000003,inf,-0],"
      "\"s\": \"\\u001F\\u007F\\xED\\xA0\\x80\\xC0\\xAF\\xE2\\x82\","
      "\"vt\": [{}],\"v\": [],\"u_type\": \"Leaf\",\"u\": {}}",
      PrintEdge(flat));
}

TEST(TextGen, InvalidUtf8) {
  quarvel::IDLOptions raw;
  raw.allow_non_utf8 = true;
  // Read with --allow-non-utf8; printing fails without it.
  quarvel::Parser parser(raw);
  ASSERT_TRUE(parser.Parse(kSchema));
  ASSERT_TRUE(parser.Parse("{s: \"a\\xFFb\xC3\"}")) << parser.error_;
  std::string text;
  EXPECT_TRUE(quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                                    &text));
  EXPECT_EQ("{\n  s: \"a\\xFFb\\xC3\"\n}\n", text);
  parser.opts.allow_non_utf8 = false;
  text.clear();
  EXPECT_FALSE(quarvel::GenerateText(
      parser, parser.builder_.GetBufferPointer(), &text));
}

// A union value whose type field is absent or names no member cannot be
// printed: GenerateText fails instead of guessing (the verifier reports
// such binary inputs before printing).
TEST(TextGen, UnionWithoutMember) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kSchema));
  auto &b = parser.builder_;
  b.Clear();
  auto leaf_start = b.StartTable();
  auto leaf = b.EndTable(leaf_start, 1);
  auto start = b.StartTable();
  b.AddOffset(24, quarvel::Offset<void>(leaf));  // any, without any_type
  b.Finish(quarvel::Offset<void>(b.EndTable(start, 13)));
  std::string text, fault;
  EXPECT_FALSE(quarvel::GenerateText(parser, b.GetBufferPointer(), &text));
  EXPECT_FALSE(quarvel::VerifyBufferWithSchema(parser, b.GetBufferPointer(),
                                               b.GetSize(), &fault));
  EXPECT_EQ("M.any: union value without its type field", fault);
}

std::vector<std::string> DirEntries(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// GenerateTextFile writes as it prints, in many pieces for a large buffer:
// the file holds exactly what GenerateText gives, and nothing else is left.
TEST(TextGenFile, StreamedFileMatchesText) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(quarvel_bench::BenchSchema()));
  ASSERT_TRUE(parser.Parse(quarvel_bench::MakeBenchJson(2000).c_str()));
  std::string text;
  ASSERT_TRUE(quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                                    &text));
  ASSERT_GT(text.size(), size_t(1) << 18);
  quarvel_test::TempDir dir;
  dir.Write("d.json", "old");
  std::string error;
  ASSERT_TRUE(quarvel::GenerateTextFile(parser, dir.path() + "/", "d", &error))
      << error;
  EXPECT_EQ(text, dir.Read("d.json"));
  EXPECT_EQ(std::vector<std::string>{"d.json"}, DirEntries(dir.path()));
}

// A print that fails after much text has gone to the file leaves the old
// file as it was and no temporary behind.
TEST(TextGenFile, FailureAfterWritingLeavesOldFile) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(kSchema));
  auto &b = parser.builder_;
  b.Clear();
  auto leaf = b.EndTable(b.StartTable(), 1);
  auto s = b.CreateString(std::string(200000, 'x'));
  auto start = b.StartTable();
  b.AddOffset(16, s);
  b.AddOffset(24, quarvel::Offset<void>(leaf));  // any, without any_type
  b.Finish(quarvel::Offset<void>(b.EndTable(start, 13)));
  quarvel_test::TempDir dir;
  dir.Write("m.json", "old");
  std::string error;
  EXPECT_FALSE(quarvel::GenerateTextFile(parser, dir.path() + "/", "m", &error));
  EXPECT_EQ("", error);  // not a write fault: the driver adds no reason
  EXPECT_EQ("old", dir.Read("m.json"));
  EXPECT_EQ(std::vector<std::string>{"m.json"}, DirEntries(dir.path()));
}

// Writers open at the same time in one directory do not share a temporary;
// one dropped without Commit removes its own and leaves its target alone.
TEST(TextGenFile, WritersOpenTogether) {
  quarvel_test::TempDir dir;
  dir.Write("c", "old c");
  {
    quarvel::FileWriter a(dir.File("a").c_str());
    quarvel::FileWriter b(dir.File("b").c_str());
    quarvel::FileWriter c(dir.File("c").c_str());
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    a.Write("aa", 2);
    b.Write("bb", 2);
    c.Write("cc", 2);
    EXPECT_TRUE(a.Commit());
    quarvel::FileWriter d(dir.File("d").c_str());
    d.Write("dd", 2);
    EXPECT_TRUE(b.Commit());
    EXPECT_TRUE(d.Commit());
  }
  EXPECT_EQ("aa", dir.Read("a"));
  EXPECT_EQ("bb", dir.Read("b"));
  EXPECT_EQ("old c", dir.Read("c"));
  EXPECT_EQ("dd", dir.Read("d"));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}),
            DirEntries(dir.path()));
}

// Print, read back, print again: from the second print on the text is
// stable (the first may round floats to six decimals and drop values that
// print as their default).
std::string RoundTrip(quarvel::Parser &parser, const std::string &json,
                      std::string *second) {
  std::string first;
  if (!parser.Parse(json.c_str())) return "parse: " + parser.error_;
  if (!quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(),
                             &first)) {
    return "print 1";
  }
  std::string third;
  if (!parser.Parse(first.c_str())) return "reparse 1: " + parser.error_;
  quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(), second);
  if (!parser.Parse(second->c_str())) return "reparse 2: " + parser.error_;
  quarvel::GenerateText(parser, parser.builder_.GetBufferPointer(), &third);
  return *second == third ? "" : "second and third print differ";
}

TEST(TextGen, RoundTripBenchmarkData) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(quarvel_bench::BenchSchema()));
  std::string second;
  EXPECT_EQ("", RoundTrip(parser, quarvel_bench::MakeBenchJson(3000), &second));
  EXPECT_NE(std::string::npos, second.find("\\u00E9"));  // non-ASCII names
  EXPECT_NE(std::string::npos, second.find("say \\\"hi\\\""));
  // 64-bit ids and full-precision numbers, names with \u escapes (a
  // surrogate pair among them) and control escapes.
  std::string realistic;
  EXPECT_EQ("", RoundTrip(parser, quarvel_bench::MakeRealisticBenchJson(3000),
                          &realistic));
  EXPECT_NE(std::string::npos, realistic.find("\\uD83D\\uDE80 \\\"go\\\"\\n"));
}

TEST(TextGen, RoundTripExample) {
  std::string dir = quarvel_test::SourceDir() + "/examples/";
  std::string schema = quarvel_test::ReadFile(dir + "inventory.qvs");
  std::string json = quarvel_test::ReadFile(dir + "inventory.json");
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(schema.c_str(), nullptr,
                           (dir + "inventory.qvs").c_str()))
      << parser.error_;
  std::string second;
  EXPECT_EQ("", RoundTrip(parser, json, &second));
  // Only defaults and float rounding may change in the first round: here
  // nothing does, so the example prints as it reads.
  EXPECT_NE(std::string::npos, second.find("details_type: Fabric"));
}

}  // namespace

namespace {

// Doubles print as fixed six decimals with trailing zeros removed, which
// NumToString spells by the standard stream; the printer's own fast
// formatting must agree on every value, ties and the 64-bit edge included.
TEST(TextGen, DoublesMatchStreamFormatting) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse("table D { d:[double]; } root_type D;"));
  std::vector<double> values = {0.0,    -0.0,   0.0000005, 5e-7,   2.5e-6,
                                1e-7,   -1e-7,  1.0 / 128,  3.0 / 128, 1e22,
                                -1e300, 2e13,   1.8446744e13, 9007199254740993.0,
                                123456.7890125, 0.1234565};
  uint64_t state = 88172645463325252ULL;
  for (int i = 0; i < 20000; i++) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double scale = std::ldexp(1.0, static_cast<int>(state % 90) - 40);
    double v = (static_cast<double>(state >> 11) / 9007199254740992.0) * scale;
    values.push_back(state & 1 ? -v : v);
  }
  auto &b = parser.builder_;
  auto vec = b.CreateVector(values);
  auto start = b.StartTable();
  b.AddOffset(4, vec);
  b.Finish(quarvel::Offset<void>(b.EndTable(start, 1)));
  parser.opts.indent_step = -1;
  std::string text;
  ASSERT_TRUE(quarvel::GenerateText(parser, b.GetBufferPointer(), &text));
  std::string expected = "{d: [";
  for (size_t i = 0; i < values.size(); i++) {
    expected += (i ? "," : "") + quarvel::NumToString(values[i]);
  }
  expected += "]}";
  EXPECT_EQ(expected, text);
}

}  // namespace

namespace {

uint64_t NextRandom(uint64_t *state) {
  *state ^= *state << 13;
  *state ^= *state >> 7;
  *state ^= *state << 17;
  return *state;
}

// Prints values as the vector v of table D under `type`, on one line.
template <typename T>
std::string PrintVector(const char *type, const std::vector<T> &values) {
  quarvel::Parser parser;
  std::string schema =
      std::string("table D { v:[") + type + "]; } root_type D;";
  if (!parser.Parse(schema.c_str())) return "schema: " + parser.error_;
  auto &b = parser.builder_;
  auto vec = b.CreateVector(values);
  auto start = b.StartTable();
  b.AddOffset(4, vec);
  b.Finish(quarvel::Offset<void>(b.EndTable(start, 1)));
  parser.opts.indent_step = -1;
  std::string text;
  if (!quarvel::GenerateText(parser, b.GetBufferPointer(), &text)) {
    return "print failed";
  }
  return text;
}

template <typename T> std::string StreamVector(const std::vector<T> &values) {
  std::string expected = "{v: [";
  for (size_t i = 0; i < values.size(); i++) {
    expected += (i ? "," : "") + quarvel::NumToString(values[i]);
  }
  return expected + "]}";
}

template <typename T> T FromBits(uint64_t bits) {
  T value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

// Every bit pattern is a value: random ones reach all exponents (huge
// values take the general form, tiny ones round to 0 or -0), and the edges
// are listed.
TEST(TextGen, FloatsAndDoublesOfAnyBitsMatchStreamFormatting) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> doubles = {
      inf, -inf, nan, -nan, 0.0, -0.0,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(), 18446744073709.551615,
      18446744073709.55, 18446744073709.56, 1.8446744073709552e13,
      -4.9999999999999996e-7, 4.9999999999999999e-7, 9.9999949999999e-1};
  using FloatLimits = std::numeric_limits<float>;
  std::vector<float> floats = {
      FloatLimits::infinity(), -FloatLimits::infinity(),
      FloatLimits::quiet_NaN(), 0.0f, -0.0f, FloatLimits::denorm_min(),
      FloatLimits::min(), FloatLimits::max(), -FloatLimits::max(),
      16777217.0f, 0.1f, 3.4e-7f};
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; i++) {
    uint64_t r = NextRandom(&state);
    doubles.push_back(FromBits<double>(r));
    floats.push_back(FromBits<float>(r >> 32));
    // Exact ties at the sixth decimal (odd multiples of 1/128), and values
    // around the 2^64 millionths where the fast form ends.
    doubles.push_back(static_cast<double>(r >> 24 | 1) / 128 *
                      ((r & 1) ? -1 : 1));
    doubles.push_back(std::ldexp(static_cast<double>(r >> 11), -53) *
                      3.7e13);
    // Subnormals and tiny values in every range.
    doubles.push_back(FromBits<double>(r >> (12 + r % 40)));
    floats.push_back(FromBits<float>(static_cast<uint32_t>(r) >> 9));
  }
  EXPECT_EQ(StreamVector(doubles), PrintVector("double", doubles));
  EXPECT_EQ(StreamVector(floats), PrintVector("float", floats));
}

// Integers of every width: the limits and random values of every length.
template <typename T> std::vector<T> IntegerValues() {
  std::vector<T> values = {0, 1, std::numeric_limits<T>::max(),
                           std::numeric_limits<T>::min(),
                           static_cast<T>(std::numeric_limits<T>::max() - 1),
                           static_cast<T>(std::numeric_limits<T>::min() + 1)};
  uint64_t state = 0x243F6A8885A308D3ULL;
  for (int i = 0; i < 5000; i++) {
    uint64_t r = NextRandom(&state);
    values.push_back(static_cast<T>(r >> (r % 64)));
  }
  return values;
}

TEST(TextGen, IntegersMatchStreamFormatting) {
  EXPECT_EQ(StreamVector(IntegerValues<int8_t>()),
            PrintVector("byte", IntegerValues<int8_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<uint8_t>()),
            PrintVector("ubyte", IntegerValues<uint8_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<int16_t>()),
            PrintVector("short", IntegerValues<int16_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<uint16_t>()),
            PrintVector("ushort", IntegerValues<uint16_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<int32_t>()),
            PrintVector("int", IntegerValues<int32_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<uint32_t>()),
            PrintVector("uint", IntegerValues<uint32_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<int64_t>()),
            PrintVector("long", IntegerValues<int64_t>()));
  EXPECT_EQ(StreamVector(IntegerValues<uint64_t>()),
            PrintVector("ulong", IntegerValues<uint64_t>()));
}

// Strings made of pieces whose printed form is known, in random order and
// lengths, so that every kind of byte falls at every place of the
// printer's eight-byte words, runs of plain text long and short.
TEST(TextGen, StringsOfMixedPiecesEscapeEachPiece) {
  struct Piece {
    const char *bytes, *printed;
  };
  const Piece kPieces[] = {
      {"a", "a"}, {" ", " "}, {"~", "~"},
      {"Plain text, 0-9!", "Plain text, 0-9!"},
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\t", "\\t"},
      {"\x01", "\\u0001"}, {"\x1f", "\\u001F"}, {"\x7f", "\\u007F"},
      {"\xC3\xA9", "\\u00E9"}, {"\xE2\x82\xAC", "\\u20AC"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"}, {"\xFF", "\\xFF"},
      {"\xE2\x82", "\\xE2\\x82"}, {"\xC0\xAF", "\\xC0\\xAF"}};
  const size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  quarvel::IDLOptions opts;
  opts.allow_non_utf8 = true;
  opts.indent_step = -1;
  quarvel::Parser parser(opts);
  ASSERT_TRUE(parser.Parse("table D { v:[string]; } root_type D;"));
  auto &b = parser.builder_;
  std::vector<quarvel::Offset<quarvel::String>> strings;
  std::string expected = "{v: [";
  uint64_t state = 0x13198A2E03707344ULL;
  for (int i = 0; i < 3000; i++) {
    std::string bytes, printed;
    size_t pieces = NextRandom(&state) % 40;
    for (size_t k = 0; k < pieces; k++) {
      uint64_t r = NextRandom(&state);
      // Mostly plain pieces, as in real text.
      const Piece &p = kPieces[r % 4 ? r % 4 : (r >> 8) % kCount];
      bytes += p.bytes;
      printed += p.printed;
    }
    strings.push_back(b.CreateString(bytes));
    expected += (i ? ",\"" : "\"") + printed + "\"";
  }
  auto vec = b.CreateVector(strings);
  auto start = b.StartTable();
  b.AddOffset(4, vec);
  b.Finish(quarvel::Offset<void>(b.EndTable(start, 1)));
  std::string text;
  ASSERT_TRUE(quarvel::GenerateText(parser, b.GetBufferPointer(), &text));
  EXPECT_EQ(expected + "]}", text);
}

}  // namespace
