// The Tokenizer (src/idl_parser/tokenizer.h), run directly: token kinds and
// texts, escapes and surrogates, comments, every tokenizer message with its
// line, the UTF-8 helpers, CheckBitsFit and the FNV hashes.

#include "idl_parser/tokenizer.h"

#include <gtest/gtest.h>

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace {

using quarvel::IDLOptions;
using quarvel::Tokenizer;

// A tokenizer over its own error text.
struct TokenProbe {
  explicit TokenProbe(const IDLOptions &o = IDLOptions())
      : opts(o), tok(opts, &error) {}

  // Every token as kind or kind(text), then "eof", or the error text.
  std::string Dump(const char *text) {
    tok.Start(text, "");
    std::string out;
    for (;;) {
      auto err = tok.Next();
      if (err.Check()) return out + "error " + error;
      if (tok.Is(quarvel::kTokenEof)) return out + "eof";
      out += quarvel::TokenToString(tok.token_);
      if (!tok.attribute_.empty()) out += "(" + tok.attribute_ + ")";
      // One bracket per doc line, with the space after the slashes kept. Doc comments that precede
      // the end of the text are not shown, since the loop has returned by then.
      for (const auto &doc : tok.doc_comment_) out += "[doc:" + doc + "]";
      out += " ";
    }
  }

  IDLOptions opts;
  // The tokenizer keeps the address of this string and reports through it, so this member must be
  // declared before tok, and a copied probe would still report into the original's error.
  std::string error;
  Tokenizer tok;
};

struct TokenCase {
  const char *input;
  const char *expected;
};

TEST(TokenizerTest, TokenStreams) {
  const TokenCase cases[] = {
      {"", "eof"},
      {"( ) , . : ; = [ ] { }", "( ) , . : ; = [ ] { } eof"},
      // Without digits a hex prefix stays as written, for the conversion
      // to refuse.
      {"0x10 -0x10 0x 0XfF -0Xg",
       "integer constant(16) integer constant(-16) "
       "integer constant(0x) integer constant(255) integer constant(-0X) "
       "identifier(g) eof"},
      {"0xFFFFFFFFFFFFFFFF -0x1 0x1FFFFFFFFFFFFFFFF",
       "integer constant(-1) integer constant(-1) integer constant(-1) eof"},
      {"0x1g", "integer constant(1) identifier(g) eof"},
      {"1.5e-3 5. 1e 1E+5 -",
       "float constant(1.5e-3) float constant(5.) "
       "float constant(1e) float constant(1E+5) "
       "integer constant(-) eof"},
      // A sign before nan, inf or infinity: one float constant, as the text
      // printer writes NaNs and infinities; bare, they stay identifiers.
      {"-inf -nan -Infinity -info -inf5 inf nan",
       "float constant(-inf) float constant(-nan) float constant(-Infinity) "
       "integer constant(-) identifier(info) integer constant(-) "
       "identifier(inf5) identifier(inf) identifier(nan) eof"},
      {"12 -7 007",
       "integer constant(12) integer constant(-7) "
       "integer constant(007) eof"},
      {"true false True",
       "integer constant(1) integer constant(0) "
       "identifier(True) eof"},
      {"table struct enum union namespace root_type include attribute "
       "file_identifier file_extension null rpc_service",
       "table(table) struct(struct) enum(enum) union(union) "
       "namespace(namespace) root_type(root_type) include(include) "
       "attribute(attribute) file_identifier(file_identifier) "
       "file_extension(file_extension) null(null) rpc_service(rpc_service) "
       "eof"},
      {"bool byte ubyte short ushort int uint long ulong float double string",
       "bool(bool) byte(byte) ubyte(ubyte) short(short) ushort(ushort) "
       "int(int) uint(uint) long(long) ulong(ulong) float(float) "
       "double(double) string(string) eof"},
      {"Table _x9 a.b",
       "identifier(Table) identifier(_x9) identifier(a) . "
       "identifier(b) eof"},
      {"'single' \"double\"",
       "string constant(single) "
       "string constant(double) eof"},
      {"\"\\\"\\'\\/\\\\\"", "string constant(\"'/\\) eof"},
      {"\"\\x41\\u00e9\\ud83d\\ude00\"",
       "string constant(A\xC3\xA9\xF0\x9F\x98\x80) eof"},
      {"\"\\b\\f\\n\\r\\t\"", "string constant(\b\f\n\r\t) eof"},
      {"\"\xC3\xA9\"", "string constant(\xC3\xA9) eof"},
      {"a // line comment\nb /* block\n */ c",
       "identifier(a) identifier(b) "
       "identifier(c) eof"},
      {"a\n/// first\n  ///second\nb",
       "identifier(a) "
       "identifier(b)[doc: first][doc:second] "
       "eof"},
      {"a\r\n/// crlf\r\nb", "identifier(a) identifier(b)[doc: crlf] eof"},
  };
  for (const auto &c : cases) {
    // A new probe for each row, so no scan state or error text carries over.
    TokenProbe probe;
    EXPECT_EQ(c.expected, probe.Dump(c.input)) << c.input;
  }
}

// Each tokenizer message, with the line where the scan stopped.
TEST(TokenizerTest, Errors) {
  const TokenCase cases[] = {
      {"\n\n.5",
       "error :3:0: error: floating point constant can't start "
       "with \".\""},
      {"\"a\nb\"", "error :1:0: error: illegal character in string constant"},
      {"\"a\tb\"", "error :1:0: error: illegal character in string constant"},
      {"\"abc", "error :1:0: error: illegal character in string constant"},
      {"\"\\ud83d\"",
       "error :1:0: error: illegal Unicode sequence (unpaired "
       "high surrogate)"},
      {"\"\\ud83dx\"",
       "error :1:0: error: illegal Unicode sequence (unpaired "
       "high surrogate)"},
      {"\"\\ud83d\\n\"",
       "error :1:0: error: illegal Unicode sequence "
       "(unpaired high surrogate)"},
      {"\"\\ud83d\\ud83d\"",
       "error :1:0: error: illegal Unicode sequence "
       "(multiple high surrogates)"},
      {"\"\\ude00\"",
       "error :1:0: error: illegal Unicode sequence (unpaired "
       "low surrogate)"},
      {"\"\\q\"", "error :1:0: error: unknown escape code in string constant"},
      {"\"\\", "error :1:0: error: unknown escape code in string constant"},
      {"\"\\x4\"",
       "error :1:0: error: escape code must be followed by 2 hex "
       "digits"},
      {"\"\\u12g4\"",
       "error :1:0: error: escape code must be followed by 4 "
       "hex digits"},
      {"\"\xC3\"", "error :1:0: error: illegal UTF-8 sequence"},
      {"\"\xED\xA0\x80\"", "error :1:0: error: illegal UTF-8 sequence"},
      {"\"\xC0\x80\"", "error :1:0: error: illegal UTF-8 sequence"},
      {"a /// trailing",
       "identifier(a) error :1:0: error: a documentation "
       "comment should be on a line on its own"},
      {"a\n/// caf\xE9 latin-1\n",
       "identifier(a) error :2:0: error: illegal UTF-8 sequence in a "
       "documentation comment"},
      {"a /* open\n\n",
       "identifier(a) error :3:0: error: end of file in "
       "comment"},
      {"a\n#", "identifier(a) error :2:0: error: illegal character: #"},
      {"/ x", "error :1:0: error: illegal character: /"},
      {"\x01", "error :1:0: error: illegal character: code: 1"},
      {"\x7F", "error :1:0: error: illegal character: code: 127"},
      {"\xC3\xA9", "error :1:0: error: illegal character: code: -61"},
  };
  for (const auto &c : cases) {
    TokenProbe probe;
    EXPECT_EQ(c.expected, probe.Dump(c.input)) << c.input;
  }
}

TEST(TokenizerTest, NonUtf8AllowedByOption) {
  IDLOptions opts;
  // Must be set before the probe is built, because the probe takes its own copy of the options.
  opts.allow_non_utf8 = true;
  TokenProbe probe(opts);
  EXPECT_EQ("string constant(\xC3) eof", probe.Dump("\"\xC3\""));
  EXPECT_EQ("identifier(a) eof", probe.Dump("a\n/// \xE9\n"));
}

TEST(TokenizerTest, EofRepeats) {
  TokenProbe probe;
  EXPECT_EQ("eof", probe.Dump(""));
  // Another Next at the end must succeed and leave the end token in place. ASSERT, because the
  // kind says nothing once Next has failed.
  ASSERT_FALSE(probe.tok.Next().Check());
  EXPECT_TRUE(probe.tok.Is(quarvel::kTokenEof));
}

TEST(TokenizerTest, TokenNames) {
  EXPECT_EQ("end of file", quarvel::TokenToString(quarvel::kTokenEof));
  EXPECT_EQ("rpc_service", quarvel::TokenToString(quarvel::kTokenService));
  // Raw numbers pin the token values themselves: 275 to 286 spans twelve kinds, as many as the
  // type keywords from bool to string in TokenStreams.
  EXPECT_EQ("bool", quarvel::TokenToString(275));
  EXPECT_EQ("string", quarvel::TokenToString(286));
  EXPECT_EQ(";", quarvel::TokenToString(';'));
}

TEST(TokenizerTest, Utf8RoundTrip) {
  // Values on both sides of each length change: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
  // 0x10000, then 0x10FFFF, the last Unicode code point. The lengths below pair with these by
  // index.
  const uint32_t points[] = {0x24,   0x7F,   0x80,    0xE9,    0x7FF,   0x800,
                             0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  const int lengths[] = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  for (size_t i = 0; i < sizeof(points) / sizeof(points[0]); i++) {
    std::string s;
    EXPECT_EQ(lengths[i], quarvel::ToUTF8(points[i], &s)) << points[i];
    // FromUTF8 moves p past the bytes it decodes. Landing exactly on the end shows that it
    // consumed as many bytes as ToUTF8 wrote.
    const char *p = s.c_str();
    EXPECT_EQ(static_cast<int>(points[i]), quarvel::FromUTF8(&p));
    EXPECT_EQ(s.c_str() + s.size(), p);
  }
  std::string six;
  // 31 set bits take six bytes: one bit in the lead byte FD and six in each of the five BF bytes.
  EXPECT_EQ(6, quarvel::ToUTF8(0x7FFFFFFF, &six));
  EXPECT_EQ("\xFD\xBF\xBF\xBF\xBF\xBF", six);
}

TEST(TokenizerTest, Utf8Validation) {
  EXPECT_TRUE(quarvel::ValidateUTF8(""));
  EXPECT_TRUE(quarvel::ValidateUTF8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  // In order: a continuation byte with no lead; a lead byte with nothing after it, then with a
  // plain character; an overlong three-byte zero; the surrogate DC00; 0x110000, one past the last
  // code point; a five-byte form; and two bytes that never occur in UTF-8.
  const char *bad[] = {"\x80",
                       "\xC3",
                       "\xC3(",
                       "\xE0\x80\x80",
                       "\xED\xB0\x80",
                       "\xF4\x90\x80\x80",
                       "\xF8\x88\x80\x80\x80",
                       "\xFE",
                       "\xFF"};
  for (auto b : bad) EXPECT_FALSE(quarvel::ValidateUTF8(b)) << b;
}

TEST(TokenizerTest, CheckBitsFit) {
  TokenProbe probe;
  Tokenizer &parser = probe.tok;
  // A true Check means the value was refused. With 8 bits the accepted values run from -256 to
  // 255, so -257 and 256 are the nearest refusals; at 64 bits even INT64_MIN passes.
  EXPECT_FALSE(parser.CheckBitsFit(255, 8).Check());
  EXPECT_FALSE(parser.CheckBitsFit(-1, 8).Check());
  EXPECT_FALSE(parser.CheckBitsFit(-256, 8).Check());
  EXPECT_FALSE(parser.CheckBitsFit(INT64_MIN, 64).Check());
  EXPECT_FALSE(parser.CheckBitsFit(0xFFFFFFFFLL, 32).Check());
  EXPECT_TRUE(parser.CheckBitsFit(-257, 8).Check());
  EXPECT_TRUE(parser.CheckBitsFit(65536, 16).Check());
  EXPECT_TRUE(parser.CheckBitsFit(256, 8).Check());
  EXPECT_EQ(":1:0: error: constant does not fit in a 8-bit field", probe.error);
}

// Published FNV test vectors.
TEST(TokenizerTest, FnvHashes) {
  using quarvel::FindHashFunction32;
  using quarvel::FindHashFunction64;
  EXPECT_EQ(0x811C9DC5u, FindHashFunction32("fnv1_32")(""));
  EXPECT_EQ(0x811C9DC5u, FindHashFunction32("fnv1a_32")(""));
  EXPECT_EQ(0xCBF29CE484222325ull, FindHashFunction64("fnv1_64")(""));
  EXPECT_EQ(0xCBF29CE484222325ull, FindHashFunction64("fnv1a_64")(""));
  // One byte is enough to tell the variants apart: FNV-1 multiplies by the prime and then XORs the
  // byte in, while FNV-1a does it the other way round.
  EXPECT_EQ(0x050C5D7Eu, FindHashFunction32("fnv1_32")("a"));
  EXPECT_EQ(0xE40C292Cu, FindHashFunction32("fnv1a_32")("a"));
  EXPECT_EQ(0xAF63BD4C8601B7BEull, FindHashFunction64("fnv1_64")("a"));
  EXPECT_EQ(0xAF63DC4C8601EC8Cull, FindHashFunction64("fnv1a_64")("a"));
  EXPECT_EQ(0xBF9CF968u, FindHashFunction32("fnv1a_32")("foobar"));
  EXPECT_EQ(0x85944171F73967E8ull, FindHashFunction64("fnv1a_64")("foobar"));
  EXPECT_EQ(0x31F0B262u, FindHashFunction32("fnv1_32")("foobar"));
  EXPECT_EQ(0x340D8765A4DDA9C2ull, FindHashFunction64("fnv1_64")("foobar"));
  // The width is part of the lookup: a name known to one finder yields null from the other.
  EXPECT_EQ(nullptr, FindHashFunction32("fnv1_64"));
  EXPECT_EQ(nullptr, FindHashFunction64("fnv1a_32"));
}

}  // namespace
