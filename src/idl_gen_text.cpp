// The JSON text generator behind -t: prints a finished buffer as JSON text
// under the schema's root type, in the form the JSON data parser reads back.
// Exports GenerateText, GenerateTextFile and TextOutputName. Tested by
// tests/text_gen_test.cpp.
//
// Text gathers in one cache-sized buffer, and numbers are formatted with
// std::to_chars: this runs over buffers of hundreds of megabytes, so no
// stream or temporary string is made per value.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {

namespace {

// The printer's output: small pieces gather in a buffer that stays in the
// cache and leave in large pieces, appended to a string (which holds
// everything once the TextOut is gone) or written to a file.
class TextOut {
 public:
  explicit TextOut(std::string *dest)
      : dest_(dest), file_(nullptr), failed_(false), p_(buf_) {}
  explicit TextOut(FileWriter *file)
      : dest_(nullptr), file_(file), failed_(false), p_(buf_) {}
  ~TextOut() { Flush(); }
  TextOut(const TextOut &) = delete;
  TextOut &operator=(const TextOut &) = delete;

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
    // Names and numbers are short: a byte loop beats a call to memcpy.
    if (n <= 16) {
      for (size_t i = 0; i < n; i++) p_[i] = s[i];
    } else {
      memcpy(p_, s, n);
    }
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
  static const size_t kSize = 1 << 16;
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

}  // namespace

static bool GenStruct(const StructDef &struct_def, const Table *table,
                      int indent, const IDLOptions &opts, TextOut *text);

static void NewLine(const IDLOptions &opts, TextOut *text) {
  if (opts.indent_step >= 0) text->push_back('\n');
}

static int Indent(const IDLOptions &opts) {
  return opts.indent_step >= 0 ? opts.indent_step : 0;
}

static void OutputIdentifier(const std::string &name, const IDLOptions &opts,
                             TextOut *text) {
  if (opts.strict_json) text->push_back('\"');
  text->append(name);
  if (opts.strict_json) text->push_back('\"');
}

// Same text as NumToString of an integer (8-bit values as numbers).
template <typename T> static void AppendInteger(T value, TextOut *text) {
  char buf[24] = {};  // initialized to keep -Wmaybe-uninitialized quiet
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  text->append(buf, static_cast<size_t>(res.ptr - buf));
}

// Rounds |value| * 10^6 half to even into *scaled, exactly as "%.6f"
// does: value is m * 2^e, so value * 10^6 is m * 5^6 * 2^(e + 6) exactly.
// False for inf, nan and values whose scaled form needs more than 64 bits.
static bool ScaleSixDecimals(double value, uint64_t *scaled) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  if (exp == 0x7FF) return false;
  if (exp) m |= uint64_t(1) << 52;
  int shift = (exp ? exp : 1) - 1075 + 6;
  __extension__ typedef unsigned __int128 u128;
  u128 p = static_cast<u128>(m) * 15625;
  if (shift >= 64) return false;  // m is not 0 here: zero's shift is < 0
  if (shift >= 0) {
    p <<= shift;
  } else if (shift <= -68) {
    p = 0;  // p < 2^67: below half of the last unit
  } else {
    u128 half = static_cast<u128>(1) << (-shift - 1);
    u128 rest = p & ((half << 1) - 1);
    p >>= -shift;
    if (rest > half || (rest == half && (p & 1))) p++;
  }
  if (p >> 64) return false;
  *scaled = static_cast<uint64_t>(p);
  return true;
}

// The general form: to_chars with a precision rounds like "%.6f".
static size_t FormatDoubleSlow(double value, char *buf, size_t size) {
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
// zeros and a trailing point removed. Most values take the exact integer
// form above; printf's path is several times slower.
static void AppendDouble(double value, TextOut *text) {
  char buf[400];  // the largest double has 309 integer digits
  uint64_t scaled;
  if (!ScaleSixDecimals(value, &scaled)) {
    text->append(buf, FormatDoubleSlow(value, buf, sizeof(buf)));
    return;
  }
  char *p = buf;
  if (std::signbit(value)) *p++ = '-';
  p = std::to_chars(p, p + 24, scaled / 1000000).ptr;
  auto frac = static_cast<uint32_t>(scaled % 1000000);
  if (frac) {
    *p++ = '.';
    for (int i = 5; i >= 0; i--, frac /= 10) {
      p[i] = static_cast<char>('0' + frac % 10);
    }
    p += 6;
    while (p[-1] == '0') --p;
  }
  text->append(buf, static_cast<size_t>(p - buf));
}

template <typename T> static void AppendNumber(T value, TextOut *text) {
  if (std::is_floating_point<T>::value) {
    AppendDouble(static_cast<double>(value), text);
  } else {
    AppendInteger(value, text);
  }
}

static void AppendHex(uint32_t value, int digits, TextOut *text) {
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
static int DecodeUTF8(const char **in, const char *end) {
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

static void AppendCodePoint(int ucc, TextOut *text) {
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
static char ShortEscape(char c) {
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

static bool NeedsEscape(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || u > 126 || c == '\"' || c == '\\';
}

// Escapes the byte (or UTF-8 sequence) at *s and moves past it. Returns
// false for invalid UTF-8 unless allow_non_utf8 is set.
static bool EscapeOne(const char **s, const char *end, const IDLOptions &opts,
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
  if (!opts.allow_non_utf8) return false;
  text->append("\\x");
  AppendHex(static_cast<unsigned char>(*start), 2, text);
  *s = start + 1;
  return true;
}

static bool EscapeString(const String &s, TextOut *text,
                         const IDLOptions &opts) {
  const char *p = s.c_str();
  const char *end = p + s.size();
  text->push_back('\"');
  while (p != end) {
    const char *run = p;
    while (p != end && !NeedsEscape(*p)) p++;
    text->append(run, static_cast<size_t>(p - run));
    if (p != end && !EscapeOne(&p, end, opts, text)) return false;
  }
  text->push_back('\"');
  return true;
}

template <typename T>
static bool PrintEnumName(T val, const Type &type, const IDLOptions &opts,
                          TextOut *text) {
  if (!std::is_integral<T>::value || !type.enum_def ||
      !opts.enum_names_in_json) {
    return false;
  }
  auto ev = type.enum_def->ReverseLookup(static_cast<int64_t>(val));
  if (!ev) return false;
  OutputIdentifier(ev->name, opts, text);
  return true;
}

// Prints a scalar: its enum name when it has one, else the number.
template <typename T>
static bool Print(T val, const Type &type, int /*indent*/,
                  const StructDef * /*union_sd*/, const IDLOptions &opts,
                  TextOut *text) {
  if (PrintEnumName(val, type, opts, text)) return true;
  if (type.base_type == BASE_TYPE_BOOL) {
    text->append(val != 0 ? "true" : "false");
  } else {
    AppendNumber(val, text);
  }
  return true;
}

template <typename T>
static bool PrintVector(const Vector<T> &v, const Type &type, int indent,
                        const IDLOptions &opts, TextOut *text);

// Prints the object at an address: a table, struct, string or vector.
static bool PrintObject(const void *val, const Type &type, int indent,
                        const StructDef *union_sd, const IDLOptions &opts,
                        TextOut *text);

// Vectors of scalars and of offsets: element i through the view.
template <typename T>
static bool PrintElement(const Vector<T> &v, uoffset_t i, const Type &type,
                         int indent, const IDLOptions &opts,
                         TextOut *text) {
  return Print(v.Get(i), type, indent, nullptr, opts, text);
}

template <typename T>
static bool PrintElement(const Vector<Offset<T>> &v, uoffset_t i,
                         const Type &type, int indent, const IDLOptions &opts,
                         TextOut *text) {
  return PrintObject(v.Get(i), type, indent, nullptr, opts, text);
}

template <typename T>
static bool PrintVector(const Vector<T> &v, const Type &type, int indent,
                        const IDLOptions &opts, TextOut *text) {
  text->push_back('[');
  NewLine(opts, text);
  int inner = indent + Indent(opts);
  for (uoffset_t i = 0; i < v.size(); i++) {
    if (i) {
      text->push_back(',');
      NewLine(opts, text);
    }
    text->append(static_cast<size_t>(inner), ' ');
    if (!PrintElement(v, i, type, inner, opts, text) || !text->ok()) {
      return false;
    }
  }
  NewLine(opts, text);
  text->append(static_cast<size_t>(indent), ' ');
  text->push_back(']');
  return true;
}

// Structs are inline, one bytesize apart; the vector's element type is
// never a struct type here.
static bool PrintStructVector(const Vector<uint8_t> &v, const Type &type,
                              int indent, const IDLOptions &opts,
                              TextOut *text) {
  text->push_back('[');
  NewLine(opts, text);
  int inner = indent + Indent(opts);
  auto size = type.struct_def->bytesize;
  auto count = v.size();  // the vector's count is in structs
  for (uoffset_t i = 0; i < count; i++) {
    if (i) {
      text->push_back(',');
      NewLine(opts, text);
    }
    text->append(static_cast<size_t>(inner), ' ');
    auto st = v.GetStructFromOffset(i * size);
    if (!GenStruct(*type.struct_def, reinterpret_cast<const Table *>(st),
                   inner, opts, text) ||
        !text->ok()) {
      return false;
    }
  }
  NewLine(opts, text);
  text->append(static_cast<size_t>(indent), ' ');
  text->push_back(']');
  return true;
}

template <typename T>
static bool PrintTypedVector(const void *val, const Type &type, int indent,
                             const IDLOptions &opts, TextOut *text) {
  return PrintVector(*reinterpret_cast<const Vector<T> *>(val), type, indent,
                     opts, text);
}

static bool PrintAnyVector(const void *val, const Type &vector_type,
                           int indent, const IDLOptions &opts,
                           TextOut *text) {
  auto type = vector_type.VectorType();
  switch (type.base_type) {
    case BASE_TYPE_NONE:
    case BASE_TYPE_UTYPE:
    case BASE_TYPE_UBYTE: return PrintTypedVector<uint8_t>(val, type, indent, opts, text);
    case BASE_TYPE_BOOL:  return PrintTypedVector<uint8_t>(val, type, indent, opts, text);
    case BASE_TYPE_BYTE:  return PrintTypedVector<int8_t>(val, type, indent, opts, text);
    case BASE_TYPE_SHORT: return PrintTypedVector<int16_t>(val, type, indent, opts, text);
    case BASE_TYPE_USHORT: return PrintTypedVector<uint16_t>(val, type, indent, opts, text);
    case BASE_TYPE_INT:   return PrintTypedVector<int32_t>(val, type, indent, opts, text);
    case BASE_TYPE_UINT:  return PrintTypedVector<uint32_t>(val, type, indent, opts, text);
    case BASE_TYPE_LONG:  return PrintTypedVector<int64_t>(val, type, indent, opts, text);
    case BASE_TYPE_ULONG: return PrintTypedVector<uint64_t>(val, type, indent, opts, text);
    case BASE_TYPE_FLOAT: return PrintTypedVector<float>(val, type, indent, opts, text);
    case BASE_TYPE_DOUBLE: return PrintTypedVector<double>(val, type, indent, opts, text);
    case BASE_TYPE_STRING: return PrintTypedVector<Offset<String>>(val, type, indent, opts, text);
    case BASE_TYPE_STRUCT:
      if (type.struct_def->is_struct) {
        return PrintStructVector(*reinterpret_cast<const Vector<uint8_t> *>(val),
                                 type, indent, opts, text);
      }
      return PrintTypedVector<Offset<Table>>(val, type, indent, opts, text);
    default: return false;  // vectors of vectors or unions do not exist
  }
}

static bool PrintObject(const void *val, const Type &type, int indent,
                        const StructDef *union_sd, const IDLOptions &opts,
                        TextOut *text) {
  switch (type.base_type) {
    case BASE_TYPE_UNION:
      // A union value without a member (no type field) cannot be printed.
      if (!union_sd) return false;
      return GenStruct(*union_sd, reinterpret_cast<const Table *>(val),
                       indent, opts, text);
    case BASE_TYPE_STRUCT:
      return GenStruct(*type.struct_def, reinterpret_cast<const Table *>(val),
                       indent, opts, text);
    case BASE_TYPE_STRING:
      return EscapeString(*reinterpret_cast<const String *>(val), text, opts);
    case BASE_TYPE_VECTOR:
      return PrintAnyVector(val, type, indent, opts, text);
    default: assert(0); return false;
  }
}

template <typename T>
static bool GenField(const FieldDef &fd, const Table *table, bool fixed,
                     const IDLOptions &opts, int indent, TextOut *text) {
  T val = fixed ? reinterpret_cast<const Struct *>(table)->GetField<T>(
                      fd.value.offset)
                : table->GetField<T>(fd.value.offset, 0);
  return Print(val, fd.value.type, indent, nullptr, opts, text);
}

static bool GenFieldOffset(const FieldDef &fd, const Table *table, bool fixed,
                           int indent, const StructDef *union_sd,
                           const IDLOptions &opts, TextOut *text) {
  const void *val = nullptr;
  if (fixed) {
    assert(IsStruct(fd.value.type));
    val = reinterpret_cast<const Struct *>(table)->GetStruct<const void *>(
        fd.value.offset);
  } else if (IsStruct(fd.value.type)) {
    val = table->GetStruct<const void *>(fd.value.offset);
  } else {
    val = table->GetPointer<const void *>(fd.value.offset);
  }
  return PrintObject(val, fd.value.type, indent, union_sd, opts, text);
}

static bool GenAnyField(const FieldDef &fd, const Table *table, bool fixed,
                        int indent, const StructDef *union_sd,
                        const IDLOptions &opts, TextOut *text) {
  switch (fd.value.type.base_type) {
    case BASE_TYPE_NONE:
    case BASE_TYPE_UTYPE:
    case BASE_TYPE_UBYTE: return GenField<uint8_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_BOOL:  return GenField<uint8_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_BYTE:  return GenField<int8_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_SHORT: return GenField<int16_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_USHORT: return GenField<uint16_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_INT:   return GenField<int32_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_UINT:  return GenField<uint32_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_LONG:  return GenField<int64_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_ULONG: return GenField<uint64_t>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_FLOAT: return GenField<float>(fd, table, fixed, opts, indent, text);
    case BASE_TYPE_DOUBLE: return GenField<double>(fd, table, fixed, opts, indent, text);
    default:
      return GenFieldOffset(fd, table, fixed, indent, union_sd, opts, text);
  }
}

// The member table that a union field's type field selects, or null for
// NONE or a value that names no member. The type field's slot directly
// precedes the union's.
static const StructDef *UnionMember(const FieldDef &fd, const Table *table) {
  auto type_slot = static_cast<voffset_t>(fd.value.offset - sizeof(voffset_t));
  auto index = table->GetField<uint8_t>(type_slot, 0);
  if (!index) return nullptr;
  auto ev = fd.value.type.enum_def->ReverseLookup(index);
  return ev ? ev->union_type : nullptr;
}

// The separator, line break, indentation and name before a field's value,
// assembled first so that the text grows once per field.
static void GenFieldName(const FieldDef &fd, int fieldout, int indent,
                         const IDLOptions &opts, TextOut *text) {
  char buf[160];
  size_t spaces = static_cast<size_t>(indent + Indent(opts));
  size_t quotes = opts.strict_json ? 2 : 0;
  if (spaces + fd.name.size() + quotes + 4 > sizeof(buf)) {
    if (fieldout) text->push_back(',');
    NewLine(opts, text);
    text->append(spaces, ' ');
    OutputIdentifier(fd.name, opts, text);
    text->append(": ");
    return;
  }
  char *p = buf;
  if (fieldout) *p++ = ',';
  if (opts.indent_step >= 0) *p++ = '\n';
  memset(p, ' ', spaces);
  p += spaces;
  if (quotes) *p++ = '"';
  memcpy(p, fd.name.data(), fd.name.size());
  p += fd.name.size();
  if (quotes) *p++ = '"';
  *p++ = ':';
  *p++ = ' ';
  text->append(buf, static_cast<size_t>(p - buf));
}

// Prints one field of a table or struct if it is present (or, with
// defaults_json, a scalar default). Returns false on failure.
static bool GenStructField(const FieldDef &fd, const Table *table, bool fixed,
                           int indent, int *fieldout, const IDLOptions &opts,
                           TextOut *text) {
  bool present = fixed || table->CheckField(fd.value.offset);
  bool is_default = opts.defaults_json && IsScalar(fd.value.type.base_type) &&
                    !fd.deprecated;
  if (!present && !is_default) return true;
  GenFieldName(fd, (*fieldout)++, indent, opts, text);
  if (!present) {
    text->append(fd.value.constant);
    return true;
  }
  const StructDef *union_sd = nullptr;
  if (fd.value.type.base_type == BASE_TYPE_UNION) {
    union_sd = UnionMember(fd, table);
  }
  return GenAnyField(fd, table, fixed, indent + Indent(opts), union_sd, opts,
                     text);
}

static bool GenStruct(const StructDef &struct_def, const Table *table,
                      int indent, const IDLOptions &opts, TextOut *text) {
  text->push_back('{');
  int fieldout = 0;
  for (auto fd : struct_def.fields.vec) {
    if (!GenStructField(*fd, table, struct_def.is_struct, indent, &fieldout,
                        opts, text) ||
        !text->ok()) {
      return false;
    }
  }
  NewLine(opts, text);
  text->append(static_cast<size_t>(indent), ' ');
  text->push_back('}');
  return true;
}

static bool GenRoot(const Parser &parser, const void *quarvel,
                    TextOut *text) {
  assert(parser.root_struct_def_);
  if (!GenStruct(*parser.root_struct_def_, GetRoot<Table>(quarvel), 0,
                 parser.opts, text)) {
    return false;
  }
  NewLine(parser.opts, text);
  return true;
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
