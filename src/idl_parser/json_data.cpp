// The JSON data reader (json_reader.h): turns a JSON object that conforms to
// the root table into a finished buffer in the parser's builder_. Exports
// SchemaReader::ParseTable (the entry the parse driver calls) and
// JsonReader.
// Tested by tests/json_data_test.cpp and fuzz/json_fuzz.cpp.
//
// Values are parsed depth-first onto stack_ and written bottom-up,
// children before parents. Each entry already holds its converted number
// (or offset), so nothing is formatted to text and parsed again; the range
// check of integers still happens when the value is written, where its
// error is reported. JsonNext reads the common JSON tokens itself and hands
// everything else to the tokenizer's Next, with identical results: it is
// the hot loop on documents of hundreds of megabytes.

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "idl_parser/json_reader.h"
#include "idl_parser/schema_reader.h"
#include "idl_parser/tokenizer.h"
#include "quarvel/idl.h"

// The token scanners and a few small steps are forced inline into the
// hot loop; the compiler's own heuristics leave a call per token.
#if defined(__GNUC__)
#define QUARVEL_JSON_INLINE inline __attribute__((always_inline))
#define QUARVEL_JSON_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QUARVEL_JSON_INLINE inline
#define QUARVEL_JSON_INLINE_LAMBDA
#endif

namespace quarvel {

namespace {

// Objects and arrays (skipped ones included) nest at most this deep, as
// deep as the verifier takes tables (kSchemaVerifyDepth): every buffer
// written from JSON verifies and prints, and printed data reads back.
const int kMaxJsonDepth = 128;

// How far ahead of a document's start its end is looked for: the text up
// to end_ may be read in words (it is at most this long, and may go
// on further).
const size_t kMostJsonText = size_t(1) << 30;

// How much text the JSON progress hook is called for; only large vectors
// cross it.
const size_t kProgressStep = size_t(1) << 20;

// Bytes per chunk of offsets_.
const size_t kOffsetChunk = size_t(1) << 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || IsIdentifierStart(c); }

// A word the tokenizer does not deliver as an identifier.
bool IsReservedWord(const char *word, size_t len) {
  return KeywordToken(word, len) != kTokenIdentifier;
}

// Same result as atot's decimal conversion (values.cpp) for plain digits
// whose magnitude fits in int64_t (19 digits cannot overflow uint64_t);
// anything longer, larger or stranger goes through atot itself.
bool FastDecimal(const char *s, size_t len, int64_t *out) {
  const char *end = s + len;
  const char *p = s + (len && *s == '-');
  if (p == end || end - p > 19) return false;
  uint64_t v = 0;
  for (; p != end; p++) {
    if (!IsDigit(*p)) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  *out = *s == '-' ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// The magnitude of INT64_MIN, the largest a negative integer may have.
const uint64_t kInt64Magnitude = uint64_t(1) << 63;

// Whether the n decimal digits at s fit 64 bits unsigned, so that
// ScanDigits, which wraps, read them exactly.
bool ExactUint64(const char *s, size_t n) {
  return n < 20 || (n == 20 && memcmp(s, "18446744073709551615", 20) <= 0);
}

const uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                  100000, 1000000, 10000000, 100000000};

// The decimal digits at s, accumulated into *v (wrapping, as a digit at a
// time would), and the position after them. Bytes before end are read
// eight at a time: a number's length then costs no branch per digit.
QUARVEL_JSON_INLINE const char *ScanDigits(const char *s, const char *end,
                                           uint64_t *v) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t kOnes = 0x0101010101010101ULL;
  while (end - s >= 8) {
    uint64_t w;
    memcpy(&w, s, 8);
    // A byte is a digit when x = byte ^ '0' is at most 9: adding 0x76 to
    // its low seven bits sets the high bit otherwise, without a carry
    // into the next byte.
    uint64_t x = w ^ (0x30 * kOnes);
    uint64_t bad = (((x & (0x7F * kOnes)) + 0x76 * kOnes) | x) & (0x80 * kOnes);
    size_t n = bad ? static_cast<size_t>(__builtin_ctzll(bad)) / 8 : 8;
    if (!n) return s;
    // The n digits as the low end of an eight-digit number.
    uint64_t d = (w - 0x30 * kOnes) << (8 * (8 - n));
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((d >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    *v = *v * kPowersOfTen[n] + d;
    s += n;
    if (n < 8) return s;
  }
#else
  (void)end;
#endif
  for (; IsDigit(*s); s++) *v = *v * 10 + static_cast<uint64_t>(*s - '0');
  return s;
}

// Exact powers of ten as doubles.
const double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m / 10^decimals rounded to the nearest double, as strtod rounds it, for
// up to 19 digits where the processor has 64-bit extended precision: both
// numbers are exact there and one division rounds to 64 bits. Rounding
// that to a double again is wrong only when it lands exactly half-way
// between two doubles, which is left to the caller.
bool ExtendedQuotient(uint64_t m, size_t decimals, double *out) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  static const long double kPowers[] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L};
  // Precision may have been lowered (an emulator, a changed control word).
  static const bool kExtended = [] {
    volatile long double one = 1.0L, tiny = 0x1p-63L;
    return one + tiny != one;
  }();
  if (!kExtended || decimals >= sizeof(kPowers) / sizeof(kPowers[0])) {
    return false;
  }
  long double q = static_cast<long double>(m) / kPowers[decimals];
  uint64_t significand;
  memcpy(&significand, &q, sizeof(significand));
  if ((significand & 0x7FF) == 0x400) return false;
  *out = static_cast<double>(q);
  return true;
#else
  (void)m;
  (void)decimals;
  (void)out;
  return false;
#endif
}

// Plain decimal text ("-12.375", no exponent) of at most 15 digits is an
// exact integer divided by an exact power of ten, and one IEEE division
// rounds that correctly: the same double strtod gives.
bool FastDouble(const char *s, size_t len, double *out) {
  const char *end = s + len;
  const char *p = s + (len && *s == '-');
  uint64_t m = 0;
  int digits = 0, decimals = -1;
  for (; p != end; p++) {
    if (IsDigit(*p)) {
      m = m * 10 + static_cast<uint64_t>(*p - '0');
      digits++;
      if (decimals >= 0) decimals++;
    } else if (*p == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (!digits || digits > 15 || decimals == 0) return false;
  double d = static_cast<double>(m);
  if (decimals > 0) d /= kExactPowers[decimals];
  *out = *s == '-' ? -d : d;
  return true;
}

// strtod's value for the text, and whether strtod reads all of it ("1e"
// and "0x" it reads only in part). from_chars rounds the same way and is
// much faster; it is only trusted on plain decimal text it converts
// without trouble.
bool WholeTextToDouble(const char *s, size_t len, double *out) {
  // More than a sign, a point and 15 digits is never FastDouble's.
  if (len <= 17 && FastDouble(s, len, out)) return true;
  const char *p = s + (len && *s == '-');
  if (p != s + len && (IsDigit(*p) || *p == '.')) {
    auto res = std::from_chars(s, s + len, *out);
    if (res.ec == std::errc() && res.ptr == s + len) return true;
  }
  std::string text(s, len);
  char *end = nullptr;
  *out = strtod(text.c_str(), &end);
  return end == text.c_str() + len;
}

double TextToDouble(const char *s, size_t len) {
  double d;
  WholeTextToDouble(s, len, &d);
  return d;
}

// Whether the text is an integer as a whole: "-", "0x" and "1e" are not.
bool WholeInteger(const char *s, size_t len) {
  std::string text(s, len);
  char *end = nullptr;
  StringToInt(text.c_str(), &end);
  return end != text.c_str() && !*end;
}

// The same check as the tokenizer's ValidateUTF8, on bytes in place: a
// sequence cut short fails at the closing quote as it would at the end of
// a copied string.
bool ValidUTF8(const char *p, const char *end) {
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      p++;
    } else if (FromUTF8(&p) < 0) {
      return false;
    }
  }
  return true;
}

// CheckBitsFit's test, inline for the common case that passes.
bool FitsBits(int64_t val, size_t bits) {
  if (bits >= 64) return true;
  const int64_t mask = static_cast<int64_t>((1ULL << bits) - 1);
  return !(val & ~mask) || (val | mask) == -1;
}

// True for an integer text beyond the 64-bit range, which saturates as the
// signed conversion does; a field narrower than 64 bits then fails its
// width check when written (64-bit fields refuse it in atot).
bool SaturatesInt64(const char *s, size_t len, int64_t *out) {
  if (len <= 18) return false;
  std::string text(s, len);
  errno = 0;
  if (text[0] == '-') {
    *out = StringToInt(text.c_str());
  } else {
    StringToUInt(text.c_str());
    *out = INT64_MAX;
  }
  return errno == ERANGE;
}

// Equal names of len bytes, compared in at most three loads a side, none
// of them beyond the names: for 4..16 bytes a head and a tail that
// overlap cover every byte.
QUARVEL_JSON_INLINE bool SameName(const char *a, const char *b, size_t len) {
  if (len >= 8) {
    if (len > 16) return !memcmp(a, b, len);
    uint64_t x0, x1, y0, y1;
    memcpy(&x0, a, 8);
    memcpy(&y0, b, 8);
    memcpy(&x1, a + len - 8, 8);
    memcpy(&y1, b + len - 8, 8);
    return !((x0 ^ y0) | (x1 ^ y1));
  }
  if (len >= 4) {
    uint32_t x0, x1, y0, y1;
    memcpy(&x0, a, 4);
    memcpy(&y0, b, 4);
    memcpy(&x1, a + len - 4, 4);
    memcpy(&y1, b + len - 4, 4);
    return !((x0 ^ y0) | (x1 ^ y1));
  }
  if (!len) return true;
  return a[0] == b[0] && a[len / 2] == b[len / 2] && a[len - 1] == b[len - 1];
}

// A table sorted by size is written in four passes, 8-byte values first,
// then 4, 2 and 1 (with everything else); by value size.
const uint8_t kPassOfSize[9] = {3, 3, 2, 3, 1, 3, 3, 3, 0};

size_t WritePass(const StructDef &struct_def, const FieldDef &field) {
  if (!struct_def.sort_by_size) return 0;
  return kPassOfSize[SizeOf(field.value.type.base_type)];
}

// f called with a zero of the wire type of scalar type bt (bool, ubyte and
// utype as uint8_t): the one place that maps scalar types to C++ types.
template <typename F>
QUARVEL_JSON_INLINE CheckedError ForScalarType(BaseType bt, F f) {
  switch (bt) {
    case BASE_TYPE_BYTE: return f(int8_t());
    case BASE_TYPE_SHORT: return f(int16_t());
    case BASE_TYPE_USHORT: return f(uint16_t());
    case BASE_TYPE_INT: return f(int32_t());
    case BASE_TYPE_UINT: return f(uint32_t());
    case BASE_TYPE_LONG: return f(int64_t());
    case BASE_TYPE_ULONG: return f(uint64_t());
    case BASE_TYPE_FLOAT: return f(float());
    case BASE_TYPE_DOUBLE: return f(double());
    default: return f(uint8_t());
  }
}

// How WriteTableField writes a field of this type (FieldCache::write_as).
BaseType WriteAs(const Type &type) {
  switch (type.base_type) {
    case BASE_TYPE_STRUCT:
      return type.struct_def->is_struct ? BASE_TYPE_STRUCT : BASE_TYPE_STRING;
    case BASE_TYPE_VECTOR:
    case BASE_TYPE_UNION:
      return BASE_TYPE_STRING;
    default:
      return type.base_type;
  }
}

size_t InlineElementCount(const Type &type, size_t count) {
  return count * InlineSize(type) / InlineAlignment(type);
}

// Character classes of the token scanner. kOther sends the token to Next.
enum CharClass : uint8_t {
  kBlank,  // space, tab, carriage return
  kLineFeed,
  kPunct,
  kQuote,
  kWordStart,
  kNumberStart,
  kOther
};

struct CharTables {
  CharClass token[256];
  bool string_stop[256];  // ends a fast string: quote, backslash, controls
  bool word[256];         // goes on a word: IsAlnum

  CharTables() {
    for (int c = 0; c < 256; c++) {
      token[c] = kOther;
      string_stop[c] = c < ' ' || c == '"' || c == '\\';
      word[c] = IsAlnum(static_cast<char>(c));
    }
    token[static_cast<int>(' ')] = kBlank;
    token[static_cast<int>('\t')] = kBlank;
    token[static_cast<int>('\r')] = kBlank;
    token[static_cast<int>('\n')] = kLineFeed;
    for (const char *p = ",:[]{}();="; *p; p++) {
      token[static_cast<unsigned char>(*p)] = kPunct;
    }
    token[static_cast<int>('"')] = kQuote;
    for (int c = 0; c < 256; c++) {
      if (IsIdentifierStart(static_cast<char>(c))) token[c] = kWordStart;
      if (IsDigit(static_cast<char>(c)) || c == '-') token[c] = kNumberStart;
    }
  }
};

const CharTables kChars;

CharClass ClassOf(char c) { return kChars.token[static_cast<unsigned char>(c)]; }

}  // namespace

// ---- Tokens ----

// Next for the tokens JSON data consists of; anything else (comments,
// escapes, invalid UTF-8, hex numbers, errors) is read by Next from the
// same place, so tokens, lines and messages are the tokenizer's own. A
// token read here leaves its text in the source (text_) and
// attribute_ stale until MaterializeJsonToken.
CheckedError JsonReader::JsonNext() { return JsonNextToken(); }

// JsonNext, inlined into every caller here: it runs once per token.
QUARVEL_JSON_INLINE CheckedError JsonReader::JsonNextToken() {
  const char *p = tok_.cursor_;
  int line = tok_.line_;
  if (*p == ' ') p++;  // the usual single blank after ',' or ':'
  CharClass cls;
  while ((cls = ClassOf(*p)) <= kLineFeed) {
    line += cls;  // kLineFeed is 1
    p++;
  }
  const char *start = p;
  int_ok_ = false;
  double_ok_ = false;
  int token = tok_.doc_comment_.empty() ? JsonScanToken(cls, &p) : 0;
  if (!token) return JsonNextSlow();
  tok_.line_ = line;
  tok_.cursor_ = p;
  tok_.token_ = token;
  lazy_ = true;
  if (token == kTokenStringConstant) {
    text_ = start + 1;
    text_len_ = static_cast<size_t>(p - start - 2);
  } else if (token == kTokenIntegerConstant && !IsDigit(*start) &&
             *start != '-') {
    // true and false, whose text is "1" and "0" as the tokenizer gives it.
    text_ = int_ ? "1" : "0";
    text_len_ = 1;
  } else {
    text_ = start;
    text_len_ = token < 256 ? 0 : static_cast<size_t>(p - start);
  }
  return CheckedError(false);
}

// JsonNextToken where an object's member may start: the name of the field
// expected next (declaration index hint) in double quotes and directly
// followed by ':' is matched in place and read with the ':', and the
// value's first token is current (*field is then the field). Anything
// else is read the usual way, with *field null.
QUARVEL_JSON_INLINE CheckedError JsonReader::JsonNextMember(
    const StructCache &cache, size_t hint, const FieldDef **field) {
  *field = nullptr;
  const char *p = tok_.cursor_;
  int line = tok_.line_;
  if (*p == ' ') p++;
  CharClass cls;
  while ((cls = ClassOf(*p)) <= kLineFeed) {
    line += cls;
    p++;
  }
  if (hint >= cache.count || !tok_.doc_comment_.empty()) {
    return JsonNextToken();
  }
  const FieldName &expected = cache.names[hint];
  // "name": or, where names need no quotes and this one is no keyword, name:
  const char *q = p + 1;
  size_t len = expected.len;
  if (cls == kQuote) {
    // The name with its closing quote and ':' at once.
    if (!MatchesName(q, expected.quoted, len + 2)) return JsonNextToken();
    q += len + 2;
  } else {
    q = p;
    if (cls != kWordStart || parser_.opts.strict_json || expected.keyword ||
        !MatchesName(q, expected.name, len) || q[len] != ':') {
      return JsonNextToken();
    }
    q += len + 1;
  }
  tok_.line_ = line;
  tok_.cursor_ = q;
  *field = expected.field;
  return JsonNextToken();  // the value's first token
}

// Whether the text at q starts with the len bytes of name.
QUARVEL_JSON_INLINE bool JsonReader::MatchesName(const char *q, const char *name,
                                             size_t len) const {
  if (q + len + 2 <= end_) return SameName(q, name, len);
  // Byte by byte: the text's terminating zero stops the loop in time.
  size_t i = 0;
  while (i < len && q[i] == name[i]) i++;
  return i == len;
}

// The tokens JsonNext leaves to the tokenizer, read from the same place.
CheckedError JsonReader::JsonNextSlow() {
  lazy_ = false;
  ECHECK(Next());
  SyncJsonToken();
  return CheckedError(false);
}

// After the tokenizer read a token: its text is attribute_.
void JsonReader::SyncJsonToken() {
  lazy_ = false;
  int_ok_ = false;
  double_ok_ = false;
  text_ = tok_.attribute_.data();
  text_len_ = tok_.attribute_.size();
}

// Before anything outside this file looks at attribute_.
void JsonReader::MaterializeJsonToken() {
  if (!lazy_) return;
  tok_.attribute_.assign(text_, text_len_);
  SyncJsonToken();
}

// Names are short: a byte loop beats a call to memcmp.
QUARVEL_JSON_INLINE bool JsonReader::JsonTokenIs(const std::string &text) const {
  if (text.size() != text_len_) return false;
  const char *a = text.data();
  for (size_t i = 0; i < text_len_; i++) {
    if (a[i] != text_[i]) return false;
  }
  return true;
}

// The kind of the token at *p (of class cls), which it moves past, or 0
// when Next must read it.
QUARVEL_JSON_INLINE int JsonReader::JsonScanToken(int cls, const char **p) {
  const char *s = *p;
  switch (cls) {
    case kPunct:
      *p = s + 1;
      return *s;
    case kQuote: return JsonScanString(p);
    case kWordStart: {
      while (kChars.word[static_cast<unsigned char>(*++s)]) {
      }
      size_t len = static_cast<size_t>(s - *p);
      int token = kTokenIdentifier;
      if (JsonScanBool(*p, len)) {
        token = kTokenIntegerConstant;
      } else if (IsReservedWord(*p, len)) {
        return 0;
      }
      *p = s;
      return token;
    }
    case kNumberStart: return JsonScanNumber(p);
    default: return 0;
  }
}

// true or false, which the tokenizer reads as the integers 1 and 0.
QUARVEL_JSON_INLINE bool JsonReader::JsonScanBool(const char *word, size_t len) {
  if ((len == 4 && !memcmp(word, "true", 4)) ||
      (len == 5 && !memcmp(word, "false", 5))) {
    int_ok_ = true;
    int_ = len == 4;
    return true;
  }
  return false;
}

// A double-quoted string without escapes or control characters, and valid
// UTF-8 when that is required.
QUARVEL_JSON_INLINE int JsonReader::JsonScanString(const char **p) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(*p + 1);
  unsigned char any = 0;  // high bit set: not all ASCII
  while (!kChars.string_stop[*s]) any |= *s++;
  if (*s != '"') return 0;
  const char *end = reinterpret_cast<const char *>(s);
  if ((any & 0x80) && !parser_.opts.allow_non_utf8 && !ValidUTF8(*p + 1, end)) {
    return 0;
  }
  *p = end + 1;
  return kTokenStringConstant;
}

// A decimal number, as the tokenizer reads it; hex goes to Next. An
// integer within 64 bits is converted on the way (int_, as the 64-bit
// pattern atot gives: a positive one above INT64_MAX wraps, for
// CheckNotWrapped to judge), and so is plain decimal text that FastDouble
// would convert (double_).
QUARVEL_JSON_INLINE int JsonReader::JsonScanNumber(const char **p) {
  const char *s = *p + (**p == '-');
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 0;
  const char *digits = s;
  uint64_t v = 0;
  s = ScanDigits(s, end_, &v);
  size_t ndigits = static_cast<size_t>(s - digits);
  bool negative = **p == '-';
  if (*s != '.' && *s != 'e' && *s != 'E') {
    if (ndigits && ExactUint64(digits, ndigits) &&
        (!negative || v <= kInt64Magnitude)) {
      int_ok_ = true;
      int_ = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    } else if (!ndigits && negative) {
      // -inf, -nan: one float constant, as the tokenizer reads them.
      size_t n = NonFiniteWordLength(s);
      if (n) {
        *p = s + n;
        return kTokenFloatConstant;
      }
    }
    *p = s;
    return kTokenIntegerConstant;
  }
  size_t decimals = 0;
  if (*s == '.') {
    const char *fraction = ++s;
    // Wraps for long texts, which are not converted here.
    s = ScanDigits(s, end_, &v);
    decimals = static_cast<size_t>(s - fraction);
    ndigits += decimals;
  }
  if (*s == 'e' || *s == 'E') {
    s++;
    if (*s == '+' || *s == '-') s++;
    while (IsDigit(*s)) s++;
  } else if (decimals && ndigits <= 15) {
    double d = static_cast<double>(v) / kExactPowers[decimals];
    double_ = negative ? -d : d;
    double_ok_ = true;
  } else if (decimals && ndigits <= 19 &&
             ExtendedQuotient(v, decimals, &double_)) {
    if (negative) double_ = -double_;
    double_ok_ = true;
  }
  *p = s;
  return kTokenFloatConstant;
}

QUARVEL_JSON_INLINE CheckedError JsonReader::JsonExpect(int t) {
  if (tok_.token_ == t) return JsonNextToken();
  MaterializeJsonToken();
  return Expect(t);  // fails with the usual message
}

QUARVEL_JSON_INLINE CheckedError JsonReader::EnterJson() {
  if (++depth_ > kMaxJsonDepth) {
    return Error("json nested too deeply: more than " +
                 NumToString(kMaxJsonDepth) + " levels of objects and arrays");
  }
  return CheckedError(false);
}

// ---- Objects ----

CheckedError SchemaReader::ParseTable(const StructDef &struct_def,
                                      std::string *value, uoffset_t *ovalue) {
  if (!json_reader_) json_reader_.reset(new JsonReader(*this));
  return json_reader_->ParseTable(struct_def, value, ovalue);
}

void SchemaReader::JsonReaderDeleter::operator()(JsonReader *reader) const {
  delete reader;
}

JsonReader::JsonReader(SchemaReader &reader)
    : reader_(reader), parser_(reader.parser_), tok_(reader.tok_) {}

CheckedError JsonReader::ParseSingleValue(Value &e) {
  return reader_.ParseSingleValue(e);
}

CheckedError JsonReader::ParseHash(Value &e, FieldDef *field) {
  return reader_.ParseHash(e, field);
}

// Gives each table and struct its position in structs_.vec as its index,
// the caches' key.
void JsonReader::NumberStructs() {
  const auto &structs = parser_.structs_.vec;
  for (size_t i = 0; i < structs.size(); i++) {
    structs[i]->index = static_cast<int>(i);
  }
  if (caches_.size() < structs.size()) caches_.resize(structs.size());
}

void JsonReader::Start(const char *text) {
  tok_.Start(text, "");
  end_ = text + strnlen(text, kMostJsonText);
}

CheckedError JsonReader::ParseTable(const StructDef &struct_def,
                                    std::string *value, uoffset_t *ovalue) {
  // The entry for one JSON document: a failed earlier one may have left
  // state behind.
  depth_ = 0;
  stamp_++;  // the schema may have grown since the last document
  NumberStructs();
  stack_.clear();
  offset_count_ = 0;
  next_progress_ = reinterpret_cast<uintptr_t>(tok_.cursor_) + kProgressStep;
  bytes_.clear();
  SyncJsonToken();
  // A parser left by a failed root_type statement may name a struct.
  if (struct_def.is_struct && !value) return Error("root type must be a table");
  end_ = tok_.cursor_ + strnlen(tok_.cursor_, kMostJsonText);
  if (ovalue && !parser_.builder_.GetSize()) ReserveJsonBuffer();
  JsonValue result;
  ECHECK(ParseObject(struct_def, &result));
  MaterializeJsonToken();  // the parse driver reads on from here
  ECHECK(CheckFinishRoom());
  if (struct_def.is_struct) {
    assert(!ovalue);
    value->assign(bytes_, result.bytes, struct_def.bytesize);
    return CheckedError(false);
  }
  if (ovalue) *ovalue = result.off;
  if (value) *value = NumToString(result.off);
  return CheckedError(false);
}

// A document's buffer is rarely more than twice as large as its text (short
// strings and small tables come closest): room for that much, taken before
// the build starts, saves the copies and page faults of growing step by
// step, and the memory of holding the old and the new store at once while
// growing. Untouched room costs address space, not memory; where even that
// is short, the room is the text's size.
void JsonReader::ReserveJsonBuffer() {
  const size_t kLarge = size_t(1) << 23;
  size_t len = static_cast<size_t>(end_ - tok_.cursor_);
  if (len < kLarge || parser_.builder_.GetCapacity() >= len) return;
  try {
    parser_.builder_.PushQuarvelSpace(2 * len);
  } catch (const std::bad_alloc &) {
    parser_.builder_.Clear();
    parser_.builder_.PushQuarvelSpace(len);
  }
  parser_.builder_.Clear();
}

// Finishing adds the root offset, an identifier and alignment padding;
// refuse here, with a line, rather than let Finish overflow silently.
CheckedError JsonReader::CheckFinishRoom() {
  size_t room = 2 * sizeof(uoffset_t) + kFileIdentifierLength +
                parser_.builder_.GetMinAlign();
  if (parser_.builder_.GetSize() + room >= QUARVEL_MAX_BUFFER_SIZE) {
    return Error(BuildErrorMessage(kBuildBufferTooLarge));
  }
  return CheckedError(false);
}

QUARVEL_JSON_INLINE CheckedError JsonReader::CheckBuilder() {
  if (parser_.builder_.HasError()) return Error(BuildErrorMessage(parser_.builder_.GetError()));
  return CheckedError(false);
}

// One JSON object as a table or struct; a table's offset goes to out->off,
// a struct's bytes to bytes_ at out->bytes.
CheckedError JsonReader::ParseObject(const StructDef &struct_def, JsonValue *out) {
  ECHECK(EnterJson());
  if (CacheOf(struct_def).stamp != stamp_) PrepareJsonFields(struct_def);
  // caches_ keeps its size for the whole document.
  const StructCache &cache = CacheOf(struct_def);
  if (!Is('{')) return JsonExpect('{');
  const FieldDef *first = nullptr;
  ECHECK(JsonNextMember(cache, 0, &first));
  size_t base = stack_.size();
  size_t bytes_base = bytes_.size();
  if (cache.slots) {
    stack_.resize(base + struct_def.fields.vec.size());
  }
  size_t fieldn = 0, hint = 0;
  const FieldDef *named = first;  // read with its name by JsonNextMember
  for (;;) {
    if (!named && Is('}') && (!parser_.opts.strict_json || !fieldn)) {
      ECHECK(JsonNextToken());
      break;
    }
    int separator = 0;
    ECHECK(ParseMember(struct_def, cache, base, named, &fieldn, &hint,
                       &separator));
    if (separator == ',') {
      ECHECK(JsonNextMember(cache, hint, &named));
      continue;
    }
    if (separator == '}' || Is('}')) {
      ECHECK(JsonNextToken());
      break;
    }
    if (!Is(',')) return JsonExpect(',');
    ECHECK(JsonNextMember(cache, hint, &named));
  }
  if (struct_def.is_struct) {
    ECHECK(WriteStruct(struct_def, base, fieldn, out));
  } else {
    ECHECK(WriteTable(struct_def, base, out));
  }
  stack_.resize(base);
  if (struct_def.is_struct) {
    bytes_.erase(bytes_base, out->bytes - bytes_base);
    out->bytes = bytes_base;
  } else {
    if (bytes_.size() != bytes_base) bytes_.resize(bytes_base);
  }
  depth_--;
  return CheckedError(false);
}

// The struct's field names and each field's cache in the order of
// fields.vec (which numbers the fields), with the default converted where
// that cannot fail (anything else is converted when written, with its
// error).
void JsonReader::PrepareJsonFields(const StructDef &struct_def) {
  StructCache &cache = CacheOf(struct_def);
  const auto &fields = struct_def.fields.vec;
  cache.names.clear();
  cache.quoted_names.clear();
  cache.count = fields.size();
  cache.fields.assign(fields.size(), FieldCache());
  for (size_t i = 0; i < fields.size(); i++) {
    FieldDef *field = fields[i];
    field->index = static_cast<int>(i);
    cache.names.push_back(
        FieldName{field->name.data(), field->name.size(), field,
                  IsReservedWord(field->name.data(), field->name.size()), 0,
                  nullptr});
    cache.quoted_names.insert(cache.quoted_names.end(), field->name.begin(),
                              field->name.end());
    cache.quoted_names.push_back('"');
    cache.quoted_names.push_back(':');
    const std::string &c = field->value.constant;
    FieldCache &fc = cache.fields[i];
    bool is_float = IsFloat(field->value.type.base_type);
    if (is_float) fc.default_d = TextToDouble(c.c_str(), c.size());
    fc.default_ok =
        is_float || FastDecimal(c.c_str(), c.size(), &fc.default_i);
    fc.write_as = WriteAs(field->value.type);
    fc.key = field->key;
  }
  // The names' text is complete: quoted_names no longer moves (nor when
  // the cache is moved, unlike a short string's).
  for (size_t i = 0, at = 0; i < fields.size(); i++) {
    cache.names[i].quoted = cache.quoted_names.data() + at;
    at += cache.names[i].len + 2;
  }
  RankJsonFields(struct_def);
  cache.stamp = stamp_;
}

// Writing order: with sort_by_size the largest values first, each size
// from the highest slot down; else from the highest slot down. Tables
// with many fields keep the sorted list, which costs nothing per absent
// field.
void JsonReader::RankJsonFields(const StructDef &struct_def) {
  const size_t kMostSlots = 64;
  const auto &fields = struct_def.fields.vec;
  StructCache &cache = CacheOf(struct_def);
  cache.slots = !struct_def.is_struct && fields.size() <= kMostSlots;
  if (!cache.slots) return;
  std::vector<const FieldDef *> order(fields.begin(), fields.end());
  std::stable_sort(order.begin(), order.end(),
                   [&](const FieldDef *a, const FieldDef *b) {
                     size_t pa = WritePass(struct_def, *a);
                     size_t pb = WritePass(struct_def, *b);
                     if (pa != pb) return pa < pb;
                     return a->value.offset > b->value.offset;
                   });
  cache.ranked.resize(order.size());
  for (size_t i = 0; i < order.size(); i++) {
    size_t index = static_cast<size_t>(order[i]->index);
    cache.fields[index].rank = i;
    cache.names[index].rank = i;
    cache.ranked[i] = &cache.fields[index];
  }
}

// The field named by the current token, and its declaration index in
// *hint. The fields from *hint on are tried first, since data usually
// comes in declaration order (with absent fields left out).
QUARVEL_JSON_INLINE const FieldDef *JsonReader::LookupJsonField(
    const StructCache &cache, size_t *hint) const {
  const FieldName *names = cache.names.data();
  size_t count = cache.names.size(), len = text_len_;
  for (size_t i = *hint; i < count; i++) {
    if (names[i].len == len && SameName(names[i].name, text_, len)) {
      *hint = i;
      return names[i].field;
    }
  }
  for (size_t i = 0; i < *hint && i < count; i++) {
    if (names[i].len == len && SameName(names[i].name, text_, len)) {
      *hint = i;
      return names[i].field;
    }
  }
  return nullptr;
}

// *hint is the declaration index of the field expected next.
// A field that JsonNextMember read with its name and ':' comes as named.
// A value directly followed by ',' or '}' may be read with it: *separator
// is then that character, the cursor is after it and the current token is
// stale; else *separator stays 0 and the token after the value is current.
QUARVEL_JSON_INLINE CheckedError JsonReader::ParseMember(const StructDef &struct_def,
                                     const StructCache &cache, size_t base,
                                     const FieldDef *named, size_t *fieldn,
                                     size_t *hint, int *separator) {
  const FieldDef *field = named;
  if (!field) {
    field = LookupJsonField(cache, hint);
    if (!field) return ParseUnknownMember();
    if (Is(kTokenStringConstant)) {
      ECHECK(JsonNextToken());
    } else {
      ECHECK(JsonExpect(parser_.opts.strict_json ? kTokenStringConstant
                                         : kTokenIdentifier));
    }
  }
  // The field's entry in cache.names (its declaration index).
  size_t index = (*hint)++;
  if (!named) ECHECK(JsonExpect(':'));
  if (Is(kTokenNull)) return JsonNextToken();
  JsonValue val;
  val.field = field;
  // Scalars, most members, are read here rather than through
  // ParseAnyValue's dispatch.
  const Type &type = field->value.type;
  if (IsScalar(type.base_type)) {
    if (!QuickScalar(type.base_type, &val, separator)) {
      ECHECK(ParseScalar(type, field, &val));
    }
  } else if (type.base_type == BASE_TYPE_STRING &&
             Is(kTokenStringConstant)) {
    val.off = parser_.builder_.CreateString(text_, text_len_).o;
    ECHECK(CheckBuilder());
    if (!QuickSeparator(separator)) ECHECK(JsonNextToken());
  } else {
    ECHECK(ParseAnyValue(type, field, base, &struct_def, &val));
  }
  if (cache.slots) {
    ECHECK(PlaceJsonField(cache.names[index].rank, base, val));
  } else {
    ECHECK(InsertJsonField(base, val));
  }
  (*fieldn)++;
  return CheckedError(false);
}

// A ',' or '}' directly at the cursor, which it moves past, as *separator.
QUARVEL_JSON_INLINE bool JsonReader::QuickSeparator(int *separator) {
  const char *c = tok_.cursor_;
  if (*c != ',' && *c != '}') return false;
  tok_.cursor_ = c + 1;
  *separator = *c;
  return true;
}

// ParseScalar's value for a number converted on the way (out->i or
// out->d), when a separator follows directly (QuickSeparator).
QUARVEL_JSON_INLINE bool JsonReader::QuickScalar(BaseType bt, JsonValue *out,
                                                 int *separator) {
  if (IsFloat(bt)) {
    if (!double_ok_ || !QuickSeparator(separator)) return false;
    out->d = double_;
    return true;
  }
  if (!Is(kTokenIntegerConstant) || !int_ok_ || (int_ < 0 && *text_ != '-') ||
      !QuickSeparator(separator)) {
    return false;
  }
  out->i = int_;
  return true;
}

// A member whose name no field has: an error, or skipped with
// --unknown-json.
CheckedError JsonReader::ParseUnknownMember() {
  std::string name(text_, text_len_);
  if (Is(kTokenStringConstant)) {
    ECHECK(JsonNextToken());
  } else {
    ECHECK(JsonExpect(parser_.opts.strict_json ? kTokenStringConstant
                                       : kTokenIdentifier));
  }
  if (!parser_.opts.unknown_json) return Error("unknown field: " + name);
  ECHECK(JsonExpect(':'));
  return SkipAnyJsonValue();
}

QUARVEL_JSON_INLINE CheckedError JsonReader::PlaceJsonField(
    size_t rank, size_t base, const JsonValue &val) {
  JsonValue &slot = stack_[base + rank];
  if (slot.field) return Error("field set more than once: " + val.field->name);
  slot = val;
  return CheckedError(false);
}

// Keeps the segment ordered by field offset, so the writer can walk it.
QUARVEL_JSON_INLINE CheckedError JsonReader::InsertJsonField(size_t base, const JsonValue &val) {
  size_t pos = stack_.size();
  voffset_t offset = val.field->value.offset;
  // Fields usually come in declaration order: then val goes last.
  if (pos > base && stack_[pos - 1].field->value.offset < offset) {
    stack_.push_back(val);
    return CheckedError(false);
  }
  for (; pos > base; pos--) {
    const FieldDef *other = stack_[pos - 1].field;
    if (other == val.field) {
      return Error("field set more than once: " + val.field->name);
    }
    if (other->value.offset < offset) break;
  }
  stack_.insert(stack_.begin() + static_cast<ptrdiff_t>(pos), val);
  return CheckedError(false);
}

// ---- Values ----

CheckedError JsonReader::ParseAnyValue(const Type &type, const FieldDef *field,
                                   size_t parent_base,
                                   const StructDef *parent_struct_def,
                                   JsonValue *out) {
  switch (type.base_type) {
    case BASE_TYPE_UNION:
      return ParseUnionValue(type, field, parent_base, parent_struct_def,
                             out);
    case BASE_TYPE_STRUCT: return ParseObject(*type.struct_def, out);
    case BASE_TYPE_STRING: return ParseStringValue(out);
    case BASE_TYPE_VECTOR:
      ECHECK(JsonExpect('['));
      return ParseVector(type.VectorType(), out);
    default: return ParseScalar(type, field, out);
  }
}

CheckedError JsonReader::ParseStringValue(JsonValue *out) {
  if (!Is(kTokenStringConstant)) return JsonExpect(kTokenStringConstant);
  out->off = parser_.builder_.CreateString(text_, text_len_).o;
  ECHECK(CheckBuilder());
  return JsonNextToken();
}

// A scalar, converted to an integer (out->i) or a double (out->d).
// Plain literals are read here; quoted numbers, enum names, value
// functions and hashes go through ParseSingleValue and ParseHash.
QUARVEL_JSON_INLINE CheckedError JsonReader::ParseScalar(const Type &type, const FieldDef *field,
                                 JsonValue *out) {
  BaseType bt = type.base_type;
  bool is_float = IsFloat(bt);
  if (Is(kTokenIntegerConstant) || (is_float && Is(kTokenFloatConstant))) {
    if (double_ok_ && is_float) {
      out->d = double_;
    } else if (int_ok_ && !is_float) {
      out->i = int_;
      if (int_ < 0 && *text_ != '-') ECHECK(CheckNotWrapped(bt, text_, out));
    } else if (!is_float && SizeOf(bt) < 8 &&
               SaturatesInt64(text_, text_len_, &out->i)) {
      // Fails the width check when written, naming the field's width.
    } else {
      ECHECK(ConvertScalar(text_, text_len_, is_float, out));
      if (is_float) {
        ECHECK(CheckFloatFits(bt, text_, text_len_, &out->d));
      } else {
        ECHECK(CheckNotWrapped(bt, text_, out));
      }
    }
    return JsonNextToken();
  }
  bool word = Is(kTokenIdentifier) || Is(kTokenStringConstant);
  if (word && is_float && IsNonFiniteText(text_, text_len_)) {
    // nan, inf, "-inf", ...: strtod keeps the sign, also a NaN's.
    out->d = TextToDouble(text_, text_len_);
    return JsonNextToken();
  }
  bool hashed = word && field && IsInteger(bt) && SizeOf(bt) >= 4 &&
                field->attributes.Lookup("hash");
  if (word && !hashed && JsonEnumValue(type, &out->i)) return JsonNextToken();
  Value val;
  val.type = type;
  MaterializeJsonToken();
  if (hashed) {
    ECHECK(ParseHash(val, const_cast<FieldDef *>(field)));
  } else {
    ECHECK(ParseSingleValue(val));
  }
  SyncJsonToken();
  ECHECK(ConvertScalar(val.constant.c_str(), val.constant.size(), is_float,
                       out));
  return is_float ? CheckFloatFits(bt, val.constant.c_str(),
                                   val.constant.size(), &out->d)
                  : CheckNotWrapped(bt, val.constant.c_str(), out);
}

// A float text must have digits ("-" or "-e5" read as 0) and a finite one
// must stay finite in the field, as for schema defaults: values that round
// to the largest float are kept, those that overflow it refused. Only
// zeros and values beyond the float range are looked at again.
CheckedError JsonReader::CheckFloatFits(BaseType bt, const char *text,
                                        size_t len, double *d) {
  if (*d != 0 && std::fabs(*d) <= FLT_MAX) return CheckedError(false);
  if (IsNonFiniteText(text, len)) return CheckedError(false);
  const char *end = text + len;
  const char *p = text + (len && *text == '-');
  if (p != end && *p == '.') p++;
  if (p == end || !IsDigit(*p)) {
    return Error("invalid float: " + std::string(text, len));
  }
  if (*d == 0 || bt != BASE_TYPE_FLOAT) {
    if (!std::isinf(*d)) return CheckedError(false);
    return Error("invalid float: " + std::string(text, len));
  }
  // strtof rounds the text once; the double rounded again to float could
  // overflow just below the limit, so such a value is written as the
  // largest float itself.
  if (std::isinf(strtof(std::string(text, len).c_str(), nullptr))) {
    return Error("invalid float: " + std::string(text, len));
  }
  *d = std::copysign(static_cast<double>(FLT_MAX), *d);
  return CheckedError(false);
}

// Integer text converts to its 64-bit pattern so that ulong values survive.
// For any other type a positive text must not have wrapped negative: a long
// fails here, a narrower type is saturated so that its width check fails
// when the value is written.
CheckedError JsonReader::CheckNotWrapped(BaseType bt, const char *text,
                                     JsonValue *out) {
  if (bt == BASE_TYPE_ULONG || out->i >= 0 || *text == '-') {
    return CheckedError(false);
  }
  if (SizeOf(bt) < 8) {
    out->i = INT64_MAX;
    return CheckedError(false);
  }
  return Error("constant does not fit in a 64-bit field");
}

// The value of a single enum name (the word token), as ParseSingleValue
// finds it; false for anything else it reads (value functions, numbers in
// quotes, several names, unknown names), which it then reads itself.
bool JsonReader::JsonEnumValue(const Type &type, int64_t *value) const {
  if (!type.enum_def || !text_len_ || !IsIdentifierStart(*text_)) {
    return false;
  }
  if (Is(kTokenIdentifier) && *tok_.cursor_ == '(') return false;
  // Names hold no blanks: a text equal to one is a single name.
  for (const EnumVal *ev : type.enum_def->values.vec) {
    if (JsonTokenIs(ev->name)) {
      *value = ev->value;
      return true;
    }
  }
  return false;
}

CheckedError JsonReader::ConvertScalar(const char *text, size_t len,
                                   bool is_float, JsonValue *out) {
  if (is_float) {
    if (WholeTextToDouble(text, len, &out->d)) return CheckedError(false);
    return Error("invalid float: " + std::string(text, len));
  }
  if (FastDecimal(text, len, &out->i)) return CheckedError(false);
  // A lone minus or "0x" would read as 0.
  if (!WholeInteger(text, len)) {
    return Error("invalid integer: " + std::string(text, len));
  }
  return atot(std::string(text, len).c_str(), tok_, &out->i);
}

// The field's default as a wire value; most defaults are 0.
CheckedError JsonReader::ConvertDefault(const FieldDef &field, JsonValue *out) {
  const std::string &c = field.value.constant;
  if (c.size() == 1 && c[0] == '0') {
    out->i = 0;
    out->d = 0;
    return CheckedError(false);
  }
  return ConvertScalar(c.c_str(), c.size(), IsFloat(field.value.type.base_type),
                       out);
}

// ---- Unions ----

// The member index in the union's type field, given anywhere before the
// value (it is then in this table's segment of stack_) or directly
// after it.
CheckedError JsonReader::ParseUnionValue(const Type &type, const FieldDef *field,
                                     size_t parent_base,
                                     const StructDef *parent_struct_def,
                                     JsonValue *out) {
  assert(field && parent_struct_def);
  const FieldDef *type_field = parent_struct_def->fields.Lookup(
      field->name + UnionTypeFieldSuffix());
  assert(type_field);
  int64_t index;
  if (!FindJsonField(*parent_struct_def, *type_field, parent_base, &index)) {
    ECHECK(LookAheadUnionType(*type_field, &index));
  }
  if (!FitsBits(index, 8)) return CheckBitsFit(index, 8);
  auto member = type.enum_def->ReverseLookup(static_cast<uint8_t>(index));
  if (!member || !member->union_type) {
    return Error("illegal type id for: " + field->name);
  }
  return ParseObject(*member->union_type, out);
}

// Looks for field in the current table's segment of stack_, which
// starts at base: in its slot, or among the values read so far.
bool JsonReader::FindJsonField(const StructDef &struct_def, const FieldDef &field,
                           size_t base, int64_t *value) const {
  if (CacheOf(struct_def).slots) {
    const JsonValue &slot = stack_[base + FieldCacheOf(struct_def, field).rank];
    if (slot.field != &field) return false;
    *value = slot.i;
    return true;
  }
  for (size_t pos = base; pos < stack_.size(); pos++) {
    if (stack_[pos].field == &field) {
      *value = stack_[pos].i;
      return true;
    }
  }
  return false;
}

// Reads the type field that follows the union value, then goes back to the
// value. The main loop reads the type field again in its turn.
CheckedError JsonReader::LookAheadUnionType(const FieldDef &type_field,
                                        int64_t *index) {
  Tokenizer::Mark saved = tok_.Save();
  const char *saved_token = text_;
  size_t saved_len = text_len_;
  bool saved_lazy = lazy_;
  int depth = depth_;
  ECHECK(SkipAnyJsonValue());
  ECHECK(JsonExpect(','));
  std::string name(text_, text_len_);
  if (Is(kTokenStringConstant)) {
    ECHECK(JsonNextToken());
  } else {
    ECHECK(JsonExpect(kTokenIdentifier));
  }
  if (name != type_field.name) {
    return Error("missing type field after this union value: " +
                 type_field.name);
  }
  ECHECK(JsonExpect(':'));
  JsonValue val;
  val.field = &type_field;
  ECHECK(ParseAnyValue(type_field.value.type, &type_field, 0, nullptr, &val));
  *index = val.i;
  tok_.Restore(saved);
  depth_ = depth;
  text_ = saved_token;
  text_len_ = saved_len;
  lazy_ = saved_lazy;
  if (!lazy_) SyncJsonToken();  // attribute_ was copied back
  int_ok_ = false;
  double_ok_ = false;
  return CheckedError(false);
}

// ---- Vectors ----

// The elements after '[' up to and including ']'; the vector's offset goes
// to out->off. Elements take no more memory than they take in the buffer
// (strings and tables a byte or so more while their vector is open), so a
// document's peak memory stays near its buffer's size.
CheckedError JsonReader::ParseVector(const Type &type, JsonValue *out) {
  ECHECK(EnterJson());
  if (IsStruct(type)) {
    ECHECK(ParseStructVector(type, out));
  } else if (type.base_type == BASE_TYPE_STRING ||
             type.base_type == BASE_TYPE_STRUCT) {
    ECHECK(ParseOffsetVector(type, out));
  } else {
    ECHECK(ForScalarType(type.base_type, [&](auto zero) {
      return ParseScalarVector<decltype(zero)>(type, out);
    }));
  }
  depth_--;
  return CheckedError(false);
}

// Calls element() for each element up to and including ']'; *count is
// their number.
template <typename F>
QUARVEL_JSON_INLINE CheckedError JsonReader::ParseJsonElements(F element,
                                                           size_t *count) {
  return ParseJsonElements(element, [] { return 0; }, count);
}

// The same, where quick() may take an element and the ',' or ']' after it
// on its own, which it returns (else 0, having read nothing).
template <typename F, typename Q>
QUARVEL_JSON_INLINE CheckedError JsonReader::ParseJsonElements(F element,
                                                               Q quick,
                                                               size_t *count) {
  for (;;) {
    if (Is(']') && (!parser_.opts.strict_json || !*count)) return JsonNextToken();
    if (int separator = quick()) {
      ++*count;
      // The first token of the next element, or the one after the vector.
      if (separator == ']') return JsonNextToken();
      ECHECK(JsonNextToken());
      continue;
    }
    ECHECK(element());
    ++*count;
    if (reinterpret_cast<uintptr_t>(tok_.cursor_) >= next_progress_) {
      ReportJsonProgress();
    }
    if (Is(']')) return JsonNextToken();
    ECHECK(JsonExpect(','));
  }
}

// Scalars go straight into the builder as they are read, the last at the
// front; once their count is known they are put in order behind the
// vector's alignment padding. A value that does not fit the element type
// fails once the vector is read, as it would when written.
template <typename T>
CheckedError JsonReader::ParseScalarVector(const Type &type, JsonValue *out) {
  const uoffset_t start = parser_.builder_.GetSize();
  size_t count = 0;
  bool fits = true;
  int64_t unfit = 0;
  auto push = [&](const JsonValue &val) QUARVEL_JSON_INLINE_LAMBDA {
    T v;
    if (std::is_floating_point<T>::value) {
      v = static_cast<T>(val.d);
    } else {
      if (fits && !FitsBits(val.i, sizeof(T) * 8)) unfit = val.i;
      fits = fits && FitsBits(val.i, sizeof(T) * 8);
      v = static_cast<T>(val.i);
    }
    v = EndianScalar(v);
    parser_.builder_.PushBytes(reinterpret_cast<const uint8_t *>(&v), sizeof(T));
  };
  ECHECK(ParseJsonElements(
      [&]() QUARVEL_JSON_INLINE_LAMBDA {
        JsonValue val;
        ECHECK(ParseScalar(type, nullptr, &val));
        push(val);
        return CheckedError(false);
      },
      [&]() QUARVEL_JSON_INLINE_LAMBDA {
        // A number converted on the way, directly followed by ',' or ']':
        // ParseScalar's value, and the separator needs no token of its
        // own (nothing looks at it but the progress report, which the
        // usual steps make).
        const char *c = tok_.cursor_;
        bool converted =
            std::is_floating_point<T>::value
                ? double_ok_
                : Is(kTokenIntegerConstant) && int_ok_ &&
                      (int_ >= 0 || *text_ == '-');
        if (!converted || (*c != ',' && *c != ']') ||
            reinterpret_cast<uintptr_t>(c + 1) >= next_progress_) {
          return 0;
        }
        JsonValue val;
        if (std::is_floating_point<T>::value) {
          val.d = double_;
        } else {
          val.i = int_;
        }
        push(val);
        tok_.cursor_ = c + 1;
        return static_cast<int>(*c);
      },
      &count));
  if (!fits) return CheckBitsFit(unfit, sizeof(T) * 8);
  ECHECK(CheckBuilder());
  PlaceScalarElements(start, count, sizeof(T));
  parser_.builder_.StartVector(0, sizeof(T));  // aligned already: adds no padding
  if (count) parser_.builder_.Align(sizeof(T));  // the buffer's alignment, as a push
  out->off = parser_.builder_.EndVector(count);
  return CheckBuilder();
}

// The count elements of elem_size bytes pushed since the builder's size was
// start, last first: moved below the padding StartVector would have put
// before them, then reversed into their order.
void JsonReader::PlaceScalarElements(uoffset_t start, size_t count,
                                 size_t elem_size) {
  const size_t bytes = count * elem_size;
  const size_t pad4 = PaddingBytes(start + bytes, sizeof(uoffset_t));
  const size_t pad = pad4 + PaddingBytes(start + pad4 + bytes, elem_size);
  if (pad) {
    parser_.builder_.Pad(pad);
    uint8_t *p = parser_.builder_.GetCurrentBufferPointer();
    memmove(p, p + pad, bytes);
    memset(p + bytes, 0, pad);
  }
  uint8_t *lo = parser_.builder_.GetCurrentBufferPointer();
  if (elem_size == 1) {
    std::reverse(lo, lo + bytes);
    return;
  }
  uint8_t *hi = lo + bytes;
  uint8_t t[8];
  while (hi - lo > static_cast<ptrdiff_t>(elem_size)) {
    hi -= elem_size;
    memcpy(t, lo, elem_size);
    memcpy(lo, hi, elem_size);
    memcpy(hi, t, elem_size);
    lo += elem_size;
  }
}

void JsonReader::ReportJsonProgress() {
  next_progress_ = reinterpret_cast<uintptr_t>(tok_.cursor_) + kProgressStep;
  if (reader_.progress_)
    reader_.progress_(reader_.progress_context_, tok_.cursor_);
}

void JsonReader::PushJsonOffsetByte(uint8_t byte) {
  const size_t chunk = offset_count_ / kOffsetChunk;
  if (chunk == offsets_.size()) {
    offsets_.emplace_back(new uint8_t[kOffsetChunk]);
  }
  offsets_[chunk][offset_count_++ % kOffsetChunk] = byte;
}

uint8_t JsonReader::JsonOffsetByte(size_t i) const {
  return offsets_[i / kOffsetChunk][i % kOffsetChunk];
}

// Seven bits a byte, low ones first; the high bit marks a byte that is not
// the last, so the stack can be read back from its top as well.
void JsonReader::PushJsonOffset(uoffset_t delta) {
  while (delta >= 0x80) {
    PushJsonOffsetByte(static_cast<uint8_t>(delta | 0x80));
    delta >>= 7;
  }
  PushJsonOffsetByte(static_cast<uint8_t>(delta));
}

// The value whose last byte is just before *end; *end moves to its first.
uoffset_t JsonReader::PopJsonOffset(size_t *end) const {
  size_t start = *end - 1;
  while (start > 0 && (JsonOffsetByte(start - 1) & 0x80)) start--;
  uoffset_t value = 0;
  for (size_t i = *end; i-- > start;) {
    value = (value << 7) | (JsonOffsetByte(i) & 0x7F);
  }
  *end = start;
  return value;
}

// Strings and tables are written as they are read; their offsets wait in
// offsets_ until the vector is written, the last first.
CheckedError JsonReader::ParseOffsetVector(const Type &type, JsonValue *out) {
  const size_t base = offset_count_;
  size_t count = 0;
  uoffset_t last = 0;
  ECHECK(ParseJsonElements(
      [&]() {
        JsonValue val;
        if (type.base_type == BASE_TYPE_STRING) {
          ECHECK(ParseStringValue(&val));
        } else {
          ECHECK(ParseObject(*type.struct_def, &val));
        }
        PushJsonOffset(val.off - last);  // modulo 2^32, undone the same way
        last = val.off;
        return CheckedError(false);
      },
      &count));
  parser_.builder_.StartVector(count, sizeof(uoffset_t));
  for (size_t end = offset_count_; end > base;) {
    parser_.builder_.PushElement(Offset<void>(last));
    last -= PopJsonOffset(&end);
  }
  offset_count_ = base;
  out->off = parser_.builder_.EndVector(count);
  return CheckBuilder();
}

// Structs wait on stack_ with their bytes in bytes_.
CheckedError JsonReader::ParseStructVector(const Type &type, JsonValue *out) {
  size_t base = stack_.size();
  size_t bytes_base = bytes_.size();
  size_t count = 0;
  ECHECK(ParseJsonElements(
      [&]() {
        JsonValue val;
        val.field = nullptr;
        ECHECK(ParseAnyValue(type, nullptr, 0, nullptr, &val));
        stack_.push_back(val);
        return CheckedError(false);
      },
      &count));
  ECHECK(WriteVector(type, base, count, out));
  stack_.resize(base);
  if (bytes_.size() != bytes_base) bytes_.resize(bytes_base);
  return CheckedError(false);
}

CheckedError JsonReader::WriteVector(const Type &type, size_t base, size_t count,
                                 JsonValue *out) {
  parser_.builder_.StartVector(InlineElementCount(type, count),
                       InlineAlignment(type));
  ECHECK(PushJsonElements(type, base));
  parser_.builder_.ClearOffsets();
  out->off = parser_.builder_.EndVector(count);
  return CheckBuilder();
}

// The elements above base, the last first, with one dispatch on their
// type for the whole vector.
CheckedError JsonReader::PushJsonElements(const Type &type, size_t base) {
  size_t i = stack_.size();
  if (IsStruct(type)) {
    while (i > base) {
      SerializeStruct(*type.struct_def, stack_[--i], nullptr);
    }
    return CheckedError(false);
  }
  BaseType bt = type.base_type;
  if (bt == BASE_TYPE_STRING || bt == BASE_TYPE_STRUCT) {
    while (i > base) parser_.builder_.PushElement(Offset<void>(stack_[--i].off));
    return CheckedError(false);
  }
  return ForScalarType(bt, [&](auto zero) {
    while (i > base) {
      decltype(zero) v = zero;
      ECHECK(JsonScalar(stack_[--i], &v));
      parser_.builder_.PushElement(v);
    }
    return CheckedError(false);
  });
}

// val as the wire type T: its double for a floating type, else its
// integer, which must fit T.
template <typename T>
QUARVEL_JSON_INLINE CheckedError JsonReader::JsonScalar(const JsonValue &val,
                                                    T *out) {
  if (std::is_floating_point<T>::value) {
    *out = static_cast<T>(val.d);
    return CheckedError(false);
  }
  const size_t bits = sizeof(T) * 8;
  if (!FitsBits(val.i, bits)) return CheckBitsFit(val.i, bits);
  *out = static_cast<T>(val.i);
  return CheckedError(false);
}

// A scalar field of a struct.
CheckedError JsonReader::PushJsonElement(BaseType bt, const JsonValue &val) {
  return ForScalarType(bt, [&](auto zero) {
    decltype(zero) v = zero;
    ECHECK(JsonScalar(val, &v));
    parser_.builder_.PushElement(v);
    return CheckedError(false);
  });
}

// ---- Writing tables and structs ----

// Inline, at the builder's current position: alignment, the bytes, and the
// field record a table needs (a vector's elements pass no field).
void JsonReader::SerializeStruct(const StructDef &struct_def, const JsonValue &val,
                             const FieldDef *field) {
  parser_.builder_.Align(struct_def.minalign);
  parser_.builder_.PushBytes(
      reinterpret_cast<const uint8_t *>(bytes_.data() + val.bytes),
      struct_def.bytesize);
  if (field) parser_.builder_.AddStructOffset(field->value.offset, parser_.builder_.GetSize());
}

// The segment's stack positions into order_ by value size, largest
// first, each size from the highest slot down: a counting sort, which
// spares a hard-to-predict branch per value and pass.
void JsonReader::OrderJsonTable(size_t base) {
  size_t next[4] = {0, 0, 0, 0};
  size_t end = stack_.size();
  for (size_t i = base; i < end; i++) {
    next[kPassOfSize[SizeOf(stack_[i].field->value.type.base_type)]]++;
  }
  for (size_t pass = 0, at = 0; pass < 4; pass++) {
    size_t count = next[pass];
    next[pass] = at;
    at += count;
  }
  order_.resize(end - base);
  for (size_t i = end; i > base;) {
    i--;
    size_t pass = kPassOfSize[SizeOf(stack_[i].field->value.type.base_type)];
    order_[next[pass]++] = i;
  }
}

// The segment's values by size (largest first) when the table is sorted by
// size, else in one pass from the highest slot down.
CheckedError JsonReader::WriteTable(const StructDef &struct_def, size_t base,
                                JsonValue *out) {
  const StructCache &cache = CacheOf(struct_def);
  uoffset_t start = parser_.builder_.StartTable();
  if (cache.slots) {
    const FieldCache *const *ranked = cache.ranked.data();
    const JsonValue *slots = stack_.data() + base;
    for (size_t i = 0, n = stack_.size() - base; i < n; i++) {
      if (slots[i].field) ECHECK(WriteTableField(*ranked[i], slots[i]));
    }
  } else if (struct_def.sort_by_size) {
    OrderJsonTable(base);
    for (size_t pos : order_) {
      ECHECK(WriteTableField(FieldCacheOf(struct_def, *stack_[pos].field),
                             stack_[pos]));
    }
  } else {
    for (size_t i = stack_.size(); i > base;) {
      const JsonValue &val = stack_[--i];
      ECHECK(WriteTableField(FieldCacheOf(struct_def, *val.field), val));
    }
  }
  out->off = parser_.builder_.EndTable(
      start, static_cast<voffset_t>(struct_def.fields.vec.size()));
  return CheckBuilder();
}

QUARVEL_JSON_INLINE CheckedError JsonReader::WriteTableField(
    const FieldCache &fc, const JsonValue &val) {
  const FieldDef &field = *val.field;
  if (field.padding) parser_.builder_.Pad(field.padding);
  switch (fc.write_as) {
    case BASE_TYPE_STRUCT:
      SerializeStruct(*field.value.type.struct_def, val, &field);
      return CheckedError(false);
    case BASE_TYPE_STRING:
      parser_.builder_.AddOffset(field.value.offset, Offset<void>(val.off));
      return CheckedError(false);
    default:
      return ForScalarType(fc.write_as, [&](auto zero)
                                            QUARVEL_JSON_INLINE_LAMBDA {
        return AddJsonScalar<decltype(zero)>(fc, field, val);
      });
  }
}

// A table scalar, left out when it equals the field's default; a key is
// always written, as the generated builders write it, so that a lookup
// finds the value it is ordered by.
template <typename T>
QUARVEL_JSON_INLINE CheckedError JsonReader::AddJsonScalar(
    const FieldCache &fc, const FieldDef &field, const JsonValue &val) {
  if (fc.key) {
    T v = T();
    ECHECK(JsonScalar(val, &v));
    parser_.builder_.TrackField(field.value.offset,
                                parser_.builder_.PushElement(v));
    return CheckedError(false);
  }
  JsonValue def;
  if (std::is_floating_point<T>::value) {
    def.d = fc.default_d;
  } else {
    def.i = fc.default_i;
  }
  if (!fc.default_ok) ECHECK(ConvertDefault(field, &def));
  T v = T(), d = T();
  ECHECK(JsonScalar(val, &v));
  ECHECK(JsonScalar(def, &d));
  parser_.builder_.AddElement(field.value.offset, v, d);
  return CheckedError(false);
}

// The struct's bytes go to bytes_ (out->bytes), each field at its offset
// and the padding zero, as the builder would lay them out; only the
// alignment padding before the struct goes to the builder, as StartStruct
// puts it there. Fields are converted the last first, as the builder
// pushes them, so that the first error is the same.
CheckedError JsonReader::WriteStruct(const StructDef &struct_def, size_t base,
                                     size_t fieldn, JsonValue *out) {
  if (fieldn != struct_def.fields.vec.size()) {
    return Error("struct: wrong number of initializers: " + struct_def.name);
  }
  // Near the size limit the builder itself says where it stops.
  if (parser_.builder_.GetSize() >= QUARVEL_MAX_BUFFER_SIZE / 2) {
    return WriteStructInBuilder(struct_def, base, out);
  }
  parser_.builder_.Align(struct_def.minalign);
  const size_t at = bytes_.size();
  bytes_.resize(at + struct_def.bytesize);
  for (size_t i = stack_.size(); i > base;) {
    const JsonValue &val = stack_[--i];
    const Type &type = val.field->value.type;
    char *dst = &bytes_[at + val.field->value.offset];
    if (IsStruct(type)) {
      memcpy(dst, bytes_.data() + val.bytes, type.struct_def->bytesize);
      continue;
    }
    ECHECK(ForScalarType(type.base_type, [&](auto zero) {
      decltype(zero) v = zero;
      ECHECK(JsonScalar(val, &v));
      v = EndianScalar(v);
      memcpy(dst, &v, sizeof(v));
      return CheckedError(false);
    }));
  }
  out->bytes = at;
  return CheckedError(false);
}

// WriteStruct through the builder: every field, the last first, each
// after its trailing padding; the bytes are then moved from the builder to
// bytes_. The alignment padding before the struct stays in the builder.
CheckedError JsonReader::WriteStructInBuilder(const StructDef &struct_def,
                                              size_t base, JsonValue *out) {
  parser_.builder_.StartStruct(struct_def.minalign);
  for (size_t i = stack_.size(); i > base;) {
    const JsonValue &val = stack_[--i];
    parser_.builder_.Pad(val.field->padding);
    if (IsStruct(val.field->value.type)) {
      SerializeStruct(*val.field->value.type.struct_def, val, val.field);
    } else {
      ECHECK(PushJsonElement(val.field->value.type.base_type, val));
    }
  }
  parser_.builder_.ClearOffsets();
  parser_.builder_.EndStruct();
  ECHECK(CheckBuilder());
  out->bytes = bytes_.size();
  bytes_.append(reinterpret_cast<const char *>(
                    parser_.builder_.GetCurrentBufferPointer()),
                struct_def.bytesize);
  parser_.builder_.PopBytes(struct_def.bytesize);
  return CheckedError(false);
}

// ---- Skipping unknown fields (--unknown-json) ----

CheckedError JsonReader::SkipAnyJsonValue() {
  switch (tok_.token_) {
    case '{': return SkipJsonObject();
    case kTokenStringConstant: return SkipJsonString();
    case '[': return SkipJsonArray();
    case kTokenIntegerConstant:
    case kTokenFloatConstant:
      // Only a text no field of the number's kind would take is refused;
      // its magnitude is not checked.
      if (!int_ok_ && !double_ok_) ECHECK(CheckWholeNumber());
      return JsonNextToken();
    default:
      // nan and inf as -t prints them; enum names are not skipped.
      if (Is(kTokenIdentifier) && IsNonFiniteText(text_, text_len_)) {
        return JsonNextToken();
      }
      return Error(std::string("Unexpected token:") +
                   TokenToString(tok_.token_));
  }
}

// The current number token's text, which ConvertScalar refuses when a
// conversion would not read it whole.
CheckedError JsonReader::CheckWholeNumber() {
  double d;
  if (Is(kTokenFloatConstant) ? WholeTextToDouble(text_, text_len_, &d)
                              : WholeInteger(text_, text_len_)) {
    return CheckedError(false);
  }
  return Error((Is(kTokenFloatConstant) ? "invalid float: "
                                        : "invalid integer: ") +
               std::string(text_, text_len_));
}

CheckedError JsonReader::SkipJsonObject() {
  ECHECK(EnterJson());
  ECHECK(JsonExpect('{'));
  size_t fieldn = 0;
  for (;;) {
    if (Is('}') && (!parser_.opts.strict_json || !fieldn)) break;
    if (Is(kTokenStringConstant)) {
      ECHECK(JsonNextToken());
    } else {
      ECHECK(JsonExpect(parser_.opts.strict_json ? kTokenStringConstant
                                         : kTokenIdentifier));
    }
    ECHECK(JsonExpect(':'));
    ECHECK(SkipAnyJsonValue());
    fieldn++;
    if (Is('}')) break;
    ECHECK(JsonExpect(','));
  }
  depth_--;
  return JsonNextToken();
}

CheckedError JsonReader::SkipJsonArray() {
  ECHECK(EnterJson());
  ECHECK(JsonExpect('['));
  while (!Is(']')) {
    ECHECK(SkipAnyJsonValue());
    if (Is(']')) break;
    ECHECK(JsonExpect(','));
  }
  depth_--;
  return JsonNextToken();
}

CheckedError JsonReader::SkipJsonString() {
  return JsonExpect(kTokenStringConstant);
}

}  // namespace quarvel
