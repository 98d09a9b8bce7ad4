// The JSON text generator behind -t: prints a finished buffer as JSON text
// under the schema's root type, in the form the JSON data parser reads back.
// Exports GenerateText, GenerateTextFile and TextOutputName. Tested by
// tests/text_gen_test.cpp.
//
// This runs over buffers of hundreds of megabytes, so the schema is first
// turned into flat per-table plans (slot, kind, the field's name as printed),
// the text is written straight into one cache-sized buffer with one room
// check per value, and numbers are formatted without a stream or a
// temporary string.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {

namespace {

// The printer's output: text gathers in a buffer that stays in the cache
// and leaves in large pieces, appended to a string (which holds everything
// once the TextOut is gone) or written to a file. The printer writes into
// the buffer directly after asking for room (Reserve, then Advance).
class TextOut {
 public:
  // The most that one Reserve may ask for.
  static constexpr size_t kMostReserved = 1 << 12;

  explicit TextOut(std::string *dest)
      : dest_(dest), file_(nullptr), failed_(false), p_(buf_) {}
  explicit TextOut(FileWriter *file)
      : dest_(nullptr), file_(file), failed_(false), p_(buf_) {}
  ~TextOut() { Flush(); }
  TextOut(const TextOut &) = delete;
  TextOut &operator=(const TextOut &) = delete;

  // Room for n bytes (at most kMostReserved) at the address returned; the
  // bytes written there count once Advance is given their end.
  char *Reserve(size_t n) {
    if (n > Room()) Flush();
    return p_;
  }
  void Advance(char *end) { p_ = end; }

  void push_back(char c) {
    if (p_ == buf_ + kSize) Flush();
    *p_++ = c;
  }
  void append(const char *s, size_t n) {
    if (n > Room()) {
      Flush();
      if (n > kSize) {
        Emit(s, n);
        return;
      }
    }
    memcpy(p_, s, n);
    p_ += n;
  }
  // False once a write has failed: the printer then stops, rather than
  // formatting the rest of the document for nothing.
  bool ok() const { return !failed_; }
  void append(const char *s) { append(s, strlen(s)); }
  void append(const std::string &s) { append(s.data(), s.size()); }
  void append(size_t n, char c) {
    while (n > Room()) {
      size_t part = Room();
      memset(p_, c, part);
      p_ += part;
      n -= part;
      Flush();
    }
    memset(p_, c, n);
    p_ += n;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  size_t Room() const { return static_cast<size_t>(buf_ + kSize - p_); }
  void Flush() {
    Emit(buf_, static_cast<size_t>(p_ - buf_));
    p_ = buf_;
  }
  void Emit(const char *s, size_t n) {
    if (file_) {
      file_->Write(s, n);
      failed_ = !file_->ok();
    } else {
      dest_->append(s, n);
    }
  }

  std::string *dest_;
  FileWriter *file_;
  bool failed_;
  char *p_;
  char buf_[kSize];
};

// Copies n bytes in 16-byte pieces: the last piece may write up to 15
// bytes past dest + n (Reserve counts them) and read as far past src + n,
// so src must have that much behind it too.
inline char *CopyPadded(char *dest, const char *src, size_t n) {
  for (size_t i = 0; i < n; i += 16) memcpy(dest + i, src + i, 16);
  return dest + n;
}

const char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// n spaces, in 16-byte pieces as CopyPadded.
inline char *Spaces(char *p, size_t n) {
  for (size_t i = 0; i < n; i += 16) memcpy(p + i, kSpaces, 16);
  return p + n;
}

// Room enough for a number in the fast forms below (at most 22 bytes: a
// 64-bit integer, or a double under 2^64 millionths with its sign, 14
// digits, point and 6 decimals, and up to 7 bytes written past them) and
// for "false".
const size_t kMostNumber = 48;

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "74757677787980818283848586878889909192939495969798990";

inline void WritePair(char *p, uint32_t two_digits) {
  memcpy(p, kDigitPairs + 2 * two_digits, 2);
}

// The 8 decimal digits of n (below 10^8), leading zeros included, as the
// ASCII bytes of a little-endian word (the first digit lowest, so that
// they are in order in memory): both halves of four digits, then the four
// pairs, then the eight digits are split at once, each lane of the word
// divided by a multiply and shift that is exact for its range.
inline uint64_t Digits8(uint32_t n) {
  uint64_t v = (n / 10000) | (static_cast<uint64_t>(n % 10000) << 32);
  uint64_t q = ((v * 10486) >> 20) & ((0x7FULL << 32) | 0x7F);  // / 100
  v = q | ((v - q * 100) << 16);
  q = ((v * 103) >> 10) & 0x000F000F000F000FULL;  // / 10
  v = q | ((v - q * 10) << 8);
  return v | 0x3030303030303030ULL;
}

// 1 to 8 digits of c (below 10^8), without leading zeros (but for 0
// itself), and without a branch on their count. Writes 8 bytes.
inline char *WriteUpTo8(char *p, uint32_t c) {
  uint64_t digits = Digits8(c);
  uint64_t nonzero = (digits ^ 0x3030303030303030ULL) | (uint64_t(1) << 56);
  int zeros = __builtin_ctzll(nonzero) >> 3;
  digits >>= 8 * zeros;
  memcpy(p, &digits, 8);
  return p + 8 - zeros;
}

// Exactly 8 digits of c (below 10^8).
inline void Write8(char *p, uint32_t c) {
  uint64_t digits = Digits8(c);
  memcpy(p, &digits, 8);
}

// Same digits as std::to_chars, in pieces of eight that are formatted
// independently of each other rather than two digits at a time from the
// end: 64-bit ids and timestamps have 19 or 20 digits. Writes up to 7
// bytes past the end it returns.
char *WriteUnsigned(char *p, uint64_t value) {
  const uint64_t k8 = 100000000;
  if (value < k8) return WriteUpTo8(p, static_cast<uint32_t>(value));
  if (value < k8 * k8) {
    p = WriteUpTo8(p, static_cast<uint32_t>(value / k8));
    Write8(p, static_cast<uint32_t>(value % k8));
    return p + 8;
  }
  uint64_t rest = value % (k8 * k8);
  p = WriteUpTo8(p, static_cast<uint32_t>(value / (k8 * k8)));
  Write8(p, static_cast<uint32_t>(rest / k8));
  Write8(p + 8, static_cast<uint32_t>(rest % k8));
  return p + 16;
}

// The sign without a branch, as for doubles below; negated as unsigned,
// so that the lowest value has its magnitude.
template <typename T> char *WriteInteger(char *p, T value) {
  auto magnitude = static_cast<uint64_t>(value);
  if (std::is_signed<T>::value) {
    bool negative = value < 0;
    *p = '-';
    p += negative;
    magnitude = negative ? 0 - magnitude : magnitude;
  }
  return WriteUnsigned(p, magnitude);
}

// Rounds |value| * 10^6 half to even into *scaled, exactly as "%.6f"
// does: value is m * 2^e, so value * 10^6 is m * 5^6 * 2^(e + 6) exactly.
// False for inf, nan and values whose scaled form needs more than 64 bits.
bool ScaleSixDecimals(double value, uint64_t *scaled) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  if (exp == 0x7FF) return false;
  if (exp) m |= uint64_t(1) << 52;
  int shift = (exp ? exp : 1) - 1075 + 6;
  __extension__ typedef unsigned __int128 u128;
  u128 p = static_cast<u128>(m) * 15625;
  if (shift >= 0) {
    if (shift >= 64) return false;  // m is not 0 here: zero's shift is < 0
    p <<= shift;
  } else if (shift <= -68) {
    p = 0;  // p < 2^67: below half of the last unit
  } else {
    // Half to even without a branch on the dropped bits, which would be
    // mispredicted half of the time: add just under half a unit, and a
    // little more when the kept part is odd.
    int s = -shift;
    u128 under_half = (static_cast<u128>(1) << (s - 1)) - 1;
    p = (p + under_half + ((p >> s) & 1)) >> s;
  }
  if (p >> 64) return false;
  *scaled = static_cast<uint64_t>(p);
  return true;
}

// The general form: to_chars with a precision rounds like "%.6f".
size_t FormatDoubleSlow(double value, char *buf, size_t size) {
  auto res = std::to_chars(buf, buf + size, value,
                           std::chars_format::fixed, 6);
  const char *end = res.ptr;
  if (std::memchr(buf, '.', static_cast<size_t>(end - buf))) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return static_cast<size_t>(end - buf);
}


// Same text as NumToString<double>: fixed notation, six decimals, trailing
// zeros and a trailing point removed, for values of the exact integer form
// above (nearly all); false for the others, which FormatDoubleSlow takes.
bool WriteDoubleFast(double value, char **out) {
  uint64_t scaled;
  if (!ScaleSixDecimals(value, &scaled)) return false;
  char *p = *out;
  *p = '-';  // kept only for a negative value: signs are often random
  p += std::signbit(value);
  p = WriteInteger(p, scaled / 1000000);
  auto frac = static_cast<uint32_t>(scaled % 1000000);
  if (frac) {
    *p++ = '.';
    // Three pairs of digits, then the trailing zeros go.
    WritePair(p, frac / 10000);
    WritePair(p + 2, frac / 100 % 100);
    WritePair(p + 4, frac % 100);
    p += 6;
    while (p[-1] == '0') --p;
  }
  *out = p;
  return true;
}

void AppendHex(uint32_t value, int digits, TextOut *text) {
  static const char kHex[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value || n < digits);
  while (n) text->push_back(buf[--n]);
}

// Decodes one UTF-8 sequence at *in, never reading at or past end; returns
// -1 for an invalid one. Same rules as the tokenizer's FromUTF8.
int DecodeUTF8(const char **in, const char *end) {
  auto lead = static_cast<unsigned char>(**in);
  int len = 0;
  for (int mask = 0x80; mask >= 0x04 && (lead & mask); mask >>= 1) len++;
  if ((lead << len) & 0x80) return -1;
  (*in)++;
  if (!len) return lead;
  if (len < 2 || len > 4) return -1;
  int ucc = lead & ((1 << (7 - len)) - 1);
  for (int i = 1; i < len; i++) {
    if (*in == end) return -1;
    auto c = static_cast<unsigned char>(**in);
    if ((c & 0xC0) != 0x80) return -1;
    ucc = (ucc << 6) | (c & 0x3F);
    (*in)++;
  }
  if (ucc >= 0xD800 && ucc <= 0xDFFF) return -1;
  static const int kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  static const int kMax[] = {0, 0, 0x7FF, 0xFFFF, 0x10FFFF};
  if (ucc < kMin[len] || ucc > kMax[len]) return -1;
  return ucc;
}

void AppendCodePoint(int ucc, TextOut *text) {
  if (ucc <= 0xFFFF) {
    text->append("\\u");
    AppendHex(static_cast<uint32_t>(ucc), 4, text);
    return;
  }
  auto base = static_cast<uint32_t>(ucc - 0x10000);
  text->append("\\u");
  AppendHex((base >> 10) + 0xD800, 4, text);
  text->append("\\u");
  AppendHex((base & 0x3FF) + 0xDC00, 4, text);
}

// The escape of a byte with a short form, or 0.
char ShortEscape(char c) {
  switch (c) {
    case '\n': return 'n';
    case '\t': return 't';
    case '\r': return 'r';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\"': return '\"';
    case '\\': return '\\';
    default: return 0;
  }
}

// Escapes the byte (or UTF-8 sequence) at *s and moves past it. Returns
// false for invalid UTF-8 unless allow_non_utf8 is set.
bool EscapeOne(const char **s, const char *end, bool allow_non_utf8,
               TextOut *text) {
  if (char e = ShortEscape(**s)) {
    text->push_back('\\');
    text->push_back(e);
    (*s)++;
    return true;
  }
  const char *start = *s;
  int ucc = DecodeUTF8(s, end);
  if (ucc >= 0) {
    AppendCodePoint(ucc, text);
    return true;
  }
  if (!allow_non_utf8) return false;
  text->append("\\x");
  AppendHex(static_cast<unsigned char>(*start), 2, text);
  *s = start + 1;
  return true;
}

// Bytes that print as themselves: printable ASCII but for '"' and '\'.
inline bool IsPlain(unsigned char c) {
  return c >= 32 && c <= 126 && c != '\"' && c != '\\';
}

// True when none of the 8 bytes in w needs an escape: each is at least 32
// and below 127 (so neither a control nor a non-ASCII byte) and is neither
// '"' nor '\'. The usual has-zero-byte tests, exact for each byte.
inline bool PlainWord(uint64_t w) {
  const uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  uint64_t below32 = (w - ones * 32) & ~w;
  uint64_t from127 = (w + ones * 1) | w;  // high bit set: >= 127 (or >= 128)
  uint64_t q = w ^ (ones * '\"'), b = w ^ (ones * '\\');
  uint64_t quote = (q - ones) & ~q, slash = (b - ones) & ~b;
  return !((below32 | from127 | quote | slash) & highs);
}

// The text of an enum's values by value: a table for a dense range, else
// the enum's own lookup. Names are written as identifiers are (quoted in
// strict JSON).
struct EnumNames {
  const EnumDef *def = nullptr;
  bool quoted = false;
  uint64_t min = 0;                 // the table's first value, as uint64
  std::vector<std::string> names;   // by value - min; empty: no name
  bool dense = false;
  // A stored value of a signed type reads negative where the member's value
  // uses the top bit (byte bit flags 1 << 7); adding this gives the member's.
  int64_t wrap = 0;

  // The printed name of value, or null.
  const std::string *Find(int64_t value, std::string *scratch) const {
    if (dense) {
      uint64_t i = static_cast<uint64_t>(value) - min;
      if (i >= names.size() || names[i].empty()) return nullptr;
      return &names[i];
    }
    auto ev = def->ReverseLookup(value);
    if (!ev && value < 0) ev = def->ReverseLookup(value + wrap);
    if (!ev) return nullptr;
    *scratch = quoted ? "\"" + ev->name + "\"" : ev->name;
    return scratch;
  }
};

// What a value is, by the way it prints.
enum class Kind : uint8_t {
  kU8, kI8, kBool, kI16, kU16, kI32, kU32, kI64, kU64, kFloat, kDouble,
  kString, kStruct, kTable, kUnion, kVector,
  kUnprintable,  // vectors of vectors or of unions
};

struct ObjectPlan;

// A value of one type: the field's, or a vector's element type.
struct ValuePlan {
  Kind kind = Kind::kUnprintable;
  const EnumNames *names = nullptr;        // integers with value names
  const ObjectPlan *object = nullptr;      // kStruct, kTable
  const ObjectPlan *const *union_members = nullptr;  // kUnion, by type value
};

struct FieldPlan {
  ValuePlan value;
  ValuePlan element;  // kVector
  voffset_t slot = 0;  // the vtable slot, or the offset inside a struct
  bool prints_default = false;  // absent, it prints its default
  const std::string *constant = nullptr;
  // The name as printed with ": " after it, and 15 bytes of room for
  // CopyPadded behind.
  std::string label;
  size_t label_size = 0;
  size_t struct_size = 0;  // vectors of structs: bytes per element
};

struct ObjectPlan {
  bool fixed = false;  // a struct (inline), not a table
  std::vector<FieldPlan> fields;
};

bool IsIntegral(Kind k) { return k <= Kind::kU64; }
bool IsScalarKind(Kind k) { return k <= Kind::kDouble; }

size_t ScalarSize(Kind k) {
  switch (k) {
    case Kind::kU8: case Kind::kI8: case Kind::kBool: return 1;
    case Kind::kI16: case Kind::kU16: return 2;
    case Kind::kI32: case Kind::kU32: case Kind::kFloat: return 4;
    default: return 8;
  }
}

Kind ScalarKind(BaseType t) {
  switch (t) {
    case BASE_TYPE_BOOL: return Kind::kBool;
    case BASE_TYPE_BYTE: return Kind::kI8;
    case BASE_TYPE_SHORT: return Kind::kI16;
    case BASE_TYPE_USHORT: return Kind::kU16;
    case BASE_TYPE_INT: return Kind::kI32;
    case BASE_TYPE_UINT: return Kind::kU32;
    case BASE_TYPE_LONG: return Kind::kI64;
    case BASE_TYPE_ULONG: return Kind::kU64;
    case BASE_TYPE_FLOAT: return Kind::kFloat;
    case BASE_TYPE_DOUBLE: return Kind::kDouble;
    default: return Kind::kU8;  // NONE, UTYPE, UBYTE
  }
}

// Builds and owns the plans of every object reachable from a root; they
// refer to each other by pointer, and the maps keep them in place.
class Planner {
 public:
  explicit Planner(const IDLOptions &opts) : opts_(opts) {}

  const ObjectPlan &ForObject(const StructDef &sd) {
    auto it = objects_.find(&sd);
    if (it != objects_.end()) return it->second;
    // Inserted before its fields are planned, so recursive types end here.
    ObjectPlan &plan = objects_[&sd];
    plan.fixed = sd.is_struct;
    for (auto fd : sd.fields.vec) plan.fields.push_back(ForField(*fd));
    return plan;
  }

 private:
  FieldPlan ForField(const FieldDef &fd) {
    FieldPlan f;
    f.slot = fd.value.offset;
    const Type &type = fd.value.type;
    f.prints_default = opts_.defaults_json && IsScalar(type.base_type) &&
                       !fd.deprecated;
    f.constant = &fd.value.constant;
    f.label = opts_.strict_json ? "\"" + fd.name + "\"" : fd.name;
    f.label += ": ";
    f.label_size = f.label.size();
    f.label.append(15, ' ');
    f.value = ForValue(type);
    if (type.base_type == BASE_TYPE_UNION) {
      f.value.union_members = ForUnion(*type.enum_def);
    }
    if (type.base_type == BASE_TYPE_VECTOR) {
      Type elem = type.VectorType();
      f.element = ForValue(elem);
      if (elem.base_type == BASE_TYPE_VECTOR ||
          elem.base_type == BASE_TYPE_UNION) {
        f.element.kind = Kind::kUnprintable;
      }
      if (elem.base_type == BASE_TYPE_STRUCT) {
        f.struct_size = elem.struct_def->bytesize;
      }
    }
    return f;
  }

  ValuePlan ForValue(const Type &type) {
    ValuePlan v;
    switch (type.base_type) {
      case BASE_TYPE_STRING: v.kind = Kind::kString; break;
      case BASE_TYPE_VECTOR: v.kind = Kind::kVector; break;
      case BASE_TYPE_UNION: v.kind = Kind::kUnion; break;
      case BASE_TYPE_STRUCT:
        v.kind = type.struct_def->is_struct ? Kind::kStruct : Kind::kTable;
        v.object = &ForObject(*type.struct_def);
        break;
      default:
        v.kind = ScalarKind(type.base_type);
        if (IsIntegral(v.kind) && type.enum_def && opts_.enum_names_in_json) {
          v.names = &ForEnum(*type.enum_def);
        }
        break;
    }
    return v;
  }

  const EnumNames &ForEnum(const EnumDef &ed) {
    auto it = enums_.find(&ed);
    if (it != enums_.end()) return it->second;
    EnumNames &names = enums_[&ed];
    names.def = &ed;
    names.quoted = opts_.strict_json;
    if (ed.values.vec.empty()) return names;
    int64_t lo = ed.values.vec[0]->value, hi = lo;
    for (auto ev : ed.values.vec) {
      const int64_t stored = EnumValueInType(ed, ev->value);
      if (stored != ev->value) names.wrap = ev->value - stored;
      lo = std::min(lo, std::min(stored, ev->value));
      hi = std::max(hi, ev->value);
    }
    uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    if (span >= 4096) return names;
    names.dense = true;
    names.min = static_cast<uint64_t>(lo);
    names.names.resize(span + 1);
    for (auto ev : ed.values.vec) {
      // The name ReverseLookup gives, which is the first of equal values.
      auto found = ed.ReverseLookup(ev->value);
      if (!found) continue;
      std::string &name =
          names.names[static_cast<uint64_t>(ev->value) - names.min];
      name = names.quoted ? "\"" + found->name + "\"" : found->name;
      const int64_t stored = EnumValueInType(ed, ev->value);
      if (stored != ev->value) {
        names.names[static_cast<uint64_t>(stored) - names.min] = name;
      }
    }
    return names;
  }

  // The member plan by type value; null for NONE and values of no member.
  const ObjectPlan *const *ForUnion(const EnumDef &ed) {
    auto it = unions_.find(&ed);
    if (it != unions_.end()) return it->second.data();
    std::vector<const ObjectPlan *> &members = unions_[&ed];
    members.assign(256, nullptr);
    for (int i = 1; i < 256; i++) {
      auto ev = ed.ReverseLookup(i);
      if (ev && ev->union_type) members[i] = &ForObject(*ev->union_type);
    }
    return members.data();
  }

  const IDLOptions &opts_;
  std::unordered_map<const StructDef *, ObjectPlan> objects_;
  std::unordered_map<const EnumDef *, EnumNames> enums_;
  std::unordered_map<const EnumDef *, std::vector<const ObjectPlan *>>
      unions_;
};

class Printer {
 public:
  Printer(const IDLOptions &opts, TextOut *text)
      : text_(text),
        newline_(opts.indent_step >= 0),
        step_(opts.indent_step >= 0 ? static_cast<size_t>(opts.indent_step)
                                    : 0),
        allow_non_utf8_(opts.allow_non_utf8) {}

  bool Root(const ObjectPlan &plan, const uint8_t *table) {
    if (!Object(plan, table, 0)) return false;
    if (newline_) text_->push_back('\n');
    return true;
  }

 private:
  // A table or struct at p, its closing brace at indent.
  bool Object(const ObjectPlan &plan, const uint8_t *p, size_t indent) {
    text_->push_back('{');
    const uint8_t *vtable =
        plan.fixed ? nullptr : p - ReadScalar<soffset_t>(p);
    bool ok = Fields(plan, p, vtable, indent);
    if (!ok) return false;
    Close('}', indent);
    return true;
  }

  // The fields of a table (vtable set) or struct (vtable null) at p.
  bool Fields(const ObjectPlan &plan, const uint8_t *p, const uint8_t *vtable,
              size_t indent) {
    voffset_t vsize = vtable ? ReadScalar<voffset_t>(vtable) : 0;
    size_t inner = indent + step_;
    bool first = true;
    for (const FieldPlan &f : plan.fields) {
      const uint8_t *at;
      if (!vtable) {
        at = p + f.slot;
      } else {
        voffset_t off = f.slot < vsize ? ReadScalar<voffset_t>(vtable + f.slot)
                                       : 0;
        if (!off) {
          if (!f.prints_default) continue;
          text_->Advance(Label(f, first, inner, 0));
          first = false;
          text_->append(*f.constant);
          if (!text_->ok()) return false;
          continue;
        }
        at = p + off;
      }
      if (!Field(f, p, vtable, at, first, inner) || !text_->ok()) {
        return false;
      }
      first = false;
    }
    return true;
  }

  // The separator, line break, indentation and name before a field's
  // value; returns their end, with `more` bytes of room behind (for a
  // number: one reservation for both), which the caller Advances past.
  char *Label(const FieldPlan &f, bool first, size_t spaces, size_t more) {
    size_t need = 2 + spaces + f.label_size + 16 + more;
    if (need > TextOut::kMostReserved) {
      if (!first) text_->push_back(',');
      if (newline_) text_->push_back('\n');
      text_->append(spaces, ' ');
      text_->append(f.label.data(), f.label_size);
      return text_->Reserve(more);
    }
    char *p = text_->Reserve(need);
    if (!first) *p++ = ',';
    if (newline_) *p++ = '\n';
    p = Spaces(p, spaces);
    return CopyPadded(p, f.label.data(), f.label_size);
  }

  // Field f of the object at base, present at `at`; its value is indented
  // by `inner` past the line start.
  bool Field(const FieldPlan &f, const uint8_t *base, const uint8_t *vtable,
             const uint8_t *at, bool first, size_t inner) {
    if (IsScalarKind(f.value.kind)) {
      Scalar(f.value, at, Label(f, first, inner, kMostNumber));
      return true;
    }
    text_->Advance(Label(f, first, inner, 0));
    switch (f.value.kind) {
      case Kind::kStruct: return Object(*f.value.object, at, inner);
      case Kind::kString: return String(Follow(at));
      case Kind::kTable: return Object(*f.value.object, Follow(at), inner);
      case Kind::kVector: return Vector(f, Follow(at), inner);
      case Kind::kUnion: {
        // The type field's slot directly precedes the union's.
        auto type_slot = static_cast<voffset_t>(f.slot - sizeof(voffset_t));
        voffset_t vsize = ReadScalar<voffset_t>(vtable);
        voffset_t off = type_slot < vsize
                            ? ReadScalar<voffset_t>(vtable + type_slot)
                            : 0;
        uint8_t index = off ? ReadScalar<uint8_t>(base + off) : 0;
        const ObjectPlan *member = f.value.union_members[index];
        // A union value without a member cannot be printed.
        if (!member) return false;
        return Object(*member, Follow(at), inner);
      }
      default: return false;  // kUnprintable
    }
  }

  static const uint8_t *Follow(const uint8_t *p) {
    return p + ReadScalar<uoffset_t>(p);
  }

  void Close(char bracket, size_t indent) {
    if (newline_) text_->push_back('\n');
    text_->append(indent, ' ');
    text_->push_back(bracket);
  }

  // A scalar of v's kind stored at `at`, written to out (kMostNumber bytes
  // of room, not yet Advanced past): its name when it has one, else the
  // number.
  void Scalar(const ValuePlan &v, const uint8_t *at, char *out) {
    switch (v.kind) {
      case Kind::kU8: Integer(v, ReadScalar<uint8_t>(at), out); break;
      case Kind::kI8: Integer(v, ReadScalar<int8_t>(at), out); break;
      case Kind::kBool: Bool(v, ReadScalar<uint8_t>(at), out); break;
      case Kind::kI16: Integer(v, ReadScalar<int16_t>(at), out); break;
      case Kind::kU16: Integer(v, ReadScalar<uint16_t>(at), out); break;
      case Kind::kI32: Integer(v, ReadScalar<int32_t>(at), out); break;
      case Kind::kU32: Integer(v, ReadScalar<uint32_t>(at), out); break;
      case Kind::kI64: Integer(v, ReadScalar<int64_t>(at), out); break;
      case Kind::kU64: Integer(v, ReadScalar<uint64_t>(at), out); break;
      case Kind::kFloat: Double(ReadScalar<float>(at), out); break;
      default: Double(ReadScalar<double>(at), out); break;
    }
  }

  template <typename T> bool Name(const ValuePlan &v, T value, char *out) {
    if (!v.names) return false;
    const std::string *name =
        v.names->Find(static_cast<int64_t>(value), &scratch_);
    if (!name) return false;
    text_->Advance(out);
    text_->append(*name);
    return true;
  }

  template <typename T> void Integer(const ValuePlan &v, T value, char *out) {
    if (!Name(v, value, out)) text_->Advance(WriteInteger(out, value));
  }

  void Bool(const ValuePlan &v, uint8_t value, char *out) {
    if (Name(v, value, out)) return;
    memcpy(out, value ? "true" : "false", 5);
    text_->Advance(out + (value ? 4 : 5));
  }

  void Double(double value, char *out) {
    if (WriteDoubleFast(value, &out)) {
      text_->Advance(out);
      return;
    }
    text_->Advance(out);
    char buf[400];  // the largest double has 309 integer digits
    text_->append(buf, FormatDoubleSlow(value, buf, sizeof(buf)));
  }

  bool String(const uint8_t *s) {
    uoffset_t size = ReadScalar<uoffset_t>(s);
    const char *p = reinterpret_cast<const char *>(s + sizeof(uoffset_t));
    const char *end = p + size;
    text_->push_back('\"');
    while (p != end) {
      p = PlainRun(p, end);
      if (p != end && !EscapeOne(&p, end, allow_non_utf8_, text_)) {
        return false;
      }
    }
    text_->push_back('\"');
    return true;
  }

  // Copies the bytes from p that need no escape, in pieces of at most a
  // reservation; returns the first that does (or end).
  const char *PlainRun(const char *p, const char *end) {
    for (;;) {
      size_t left = static_cast<size_t>(end - p);
      size_t n = std::min(left, TextOut::kMostReserved);
      char *out = text_->Reserve(n);
      size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        if (!PlainWord(w)) break;
        memcpy(out + i, &w, 8);
      }
      while (i < n && IsPlain(static_cast<unsigned char>(p[i]))) {
        out[i] = p[i];
        i++;
      }
      text_->Advance(out + i);
      p += i;
      if (i < n || p == end) return p;
    }
  }

  // The start of element i: separator, line break, indentation; returns
  // its end with `more` bytes of room behind, as Label.
  char *ElementStart(size_t i, size_t spaces, size_t more) {
    size_t need = 2 + spaces + 16 + more;
    if (need > TextOut::kMostReserved) {
      if (i) text_->push_back(',');
      if (newline_) text_->push_back('\n');
      text_->append(spaces, ' ');
      return text_->Reserve(more);
    }
    char *p = text_->Reserve(need);
    if (i) *p++ = ',';
    if (newline_) *p++ = '\n';
    return Spaces(p, spaces);
  }

  bool Vector(const FieldPlan &f, const uint8_t *v, size_t indent) {
    const ValuePlan &e = f.element;
    if (e.kind == Kind::kUnprintable) return false;
    uoffset_t count = ReadScalar<uoffset_t>(v);
    const uint8_t *data = v + sizeof(uoffset_t);
    text_->push_back('[');
    size_t inner = indent + step_;
    bool ok = true;
    switch (e.kind) {
      case Kind::kTable: ok = Tables(e, data, count, inner); break;
      case Kind::kStruct: ok = Structs(e, f.struct_size, data, count, inner);
        break;
      case Kind::kString: ok = Strings(data, count, inner); break;
      default: ok = Scalars(e, data, count, ScalarSize(e.kind), inner); break;
    }
    if (!ok) return false;
    if (!count && newline_) text_->push_back('\n');
    Close(']', indent);
    return true;
  }

  bool Scalars(const ValuePlan &e, const uint8_t *data, uoffset_t count,
               size_t size, size_t inner) {
    for (uoffset_t i = 0; i < count; i++) {
      Scalar(e, data + i * size, ElementStart(i, inner, kMostNumber));
      if (!text_->ok()) return false;
    }
    return true;
  }

  bool Strings(const uint8_t *data, uoffset_t count, size_t inner) {
    for (uoffset_t i = 0; i < count; i++) {
      text_->Advance(ElementStart(i, inner, 0));
      if (!String(Follow(data + i * sizeof(uoffset_t))) || !text_->ok()) {
        return false;
      }
    }
    return true;
  }

  bool Structs(const ValuePlan &e, size_t size, const uint8_t *data,
               uoffset_t count, size_t inner) {
    for (uoffset_t i = 0; i < count; i++) {
      text_->Advance(ElementStart(i, inner, 0));
      if (!Object(*e.object, data + i * size, inner) || !text_->ok()) {
        return false;
      }
    }
    return true;
  }

  bool Tables(const ValuePlan &e, const uint8_t *data, uoffset_t count,
              size_t inner) {
    for (uoffset_t i = 0; i < count; i++) {
      text_->Advance(ElementStart(i, inner, 0));
      if (!Object(*e.object, Follow(data + i * sizeof(uoffset_t)), inner) ||
          !text_->ok()) {
        return false;
      }
    }
    return true;
  }

  TextOut *text_;
  bool newline_;
  size_t step_;
  bool allow_non_utf8_;
  std::string scratch_;
};

}  // namespace

static bool GenRoot(const Parser &parser, const void *quarvel,
                    TextOut *text) {
  assert(parser.root_struct_def_);
  Planner planner(parser.opts);
  const ObjectPlan &root = planner.ForObject(*parser.root_struct_def_);
  Printer printer(parser.opts, text);
  auto buf = static_cast<const uint8_t *>(quarvel);
  return printer.Root(root, buf + ReadScalar<uoffset_t>(buf));
}

bool GenerateText(const Parser &parser, const void *quarvel,
                  std::string *_text) {
  _text->reserve(1024);
  TextOut text(_text);
  return GenRoot(parser, quarvel, &text);
}

std::string TextOutputName(const Parser &parser,
                           const std::string &file_name) {
  if (!parser.builder_.GetSize() || !parser.root_struct_def_) return "";
  return file_name + ".json";
}

bool GenerateTextFile(const Parser &parser, const std::string &path,
                      const std::string &file_name, std::string *error) {
  if (!parser.builder_.GetSize() || !parser.root_struct_def_) return true;
  // Text is several times the size of its buffer: it goes to the file as
  // it is printed instead of being gathered in memory first.
  const std::string name = path + TextOutputName(parser, file_name);
  FileWriter file(name.c_str());
  if (!file.ok()) {
    *error = "cannot write " + name + ": " + strerror(errno);
    return false;
  }
  file.WriteInBackground();
  bool printed;
  {
    TextOut text(&file);
    printed = GenRoot(parser, parser.builder_.GetBufferPointer(), &text);
  }
  // Printing stops at the first failed write, which Commit then reports.
  if (!printed && file.ok()) return false;
  if (file.Commit()) return true;
  *error = "cannot write " + name + ": " + strerror(errno);
  return false;
}

}  // namespace quarvel
