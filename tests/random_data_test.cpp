// Random data through every language. For a few random schemas (the
// generator of random_schema_gen.h, same seeds as the compile test) and
// for the regression cases of tests/random_data/ (NAME.qvs with its data
// NAME.json), random JSON data for the root table goes through
// `quarvelc -b`; then each language (C++, Python, Java, JavaScript, Go, C#,
// PHP, TypeScript, Rust; one program per language for the whole batch,
// built with one compile) reads the buffer
// through its generated accessors and prints one canonical form, which must
// equal the canonical form of `quarvelc -t`'s view of the same buffer; and
// rebuilds the data with its generated builders, in the order the JSON
// reader writes, which must give -b's bytes.
//
// The canonical form: one line per value, fields in declaration order,
// each line "<field> <value>" ("." for a vector element). Integers, bools
// (0/1) and enums (their number) in decimal; floats as "x" and the hex of
// their IEEE bits (8 digits for float, 16 for double); strings as "s" and
// the hex of their UTF-8 bytes; an absent string, table, struct, vector or
// union value as "-"; a table as "{", its fields, "}"; a struct as "(",
// its fields, ")"; a vector as "[", its elements, "]". Absent scalars read
// as their default. A nested root field holds a buffer that the JSON reader
// wrote from a random table of its type; C++, Java, C#, TypeScript and
// Rust, whose generated code reads nested roots, also print that table
// after the bytes, as "<field> @ {", its fields, "}". The regression cases
// give a nested root as its table. Since `-t` prints six decimals, float values are drawn
// from those that six decimals print exactly, and inf, -inf and nan. Java and C# cannot tell an
// absent vector from an empty one: for them both count as absent.
//
// The JSON reader's order: the values of a table's members as they come
// (strings, vectors and tables written then, depth first; the builder
// aligned for each struct read), then the table's fields by size, largest
// first (offsets and structs with the 4-byte values), each size from the
// last field up. A scalar equal to its default is left out, but for a key.
//
// QUARVEL_RANDOM_SCHEMAS=N (as for the compile test) runs N/30 schemas
// (at least the default count) and QUARVEL_RANDOM_SEED=S another seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "random_schema_gen.h"
#include "test_util.h"

namespace quarvel_test {
namespace {

using quarvel::BaseType;
using quarvel::EnumDef;
using quarvel::FieldDef;
using quarvel::NameLanguage;
using quarvel::StructDef;
using quarvel::Type;

// ---- A JSON value: what the data generator writes and -t prints ----

struct Json {
  // Selects which member carries the value: text for kBool, kNumber and kString, items for kArray,
  // members for kObject. Numbers stay as text, so 18446744073709551615 passes through without
  // being rounded to a double, and inf or nan can stand there as bare words.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // a number's text, a string's UTF-8, "true"/"false"
  // Elements of a kArray in order. For a nested root field that Batch::Nest has converted, these
  // are the byte values of the inner buffer, one kNumber per byte, with the table they came from
  // kept in nested.
  std::vector<Json> items;
  // A list of pairs and not a map, because the order carries meaning: BuildEmitter::Table creates
  // a table's children in this order, and the rebuilt bytes match only if it is the order in which
  // the JSON reader met them.
  std::vector<std::pair<std::string, Json>> members;
  // The table that the bytes of a nested root field hold (a kArray).
  std::shared_ptr<const Json> nested;

  // A linear search that returns the first member of that name, or null when there is none.
  // Callers tell null (field absent) apart from a member whose kind is kNull. The pointer goes
  // into members and dies when that vector grows.
  const Json *Get(const std::string &name) const {
    for (const auto &m : members) {
      if (m.first == name) return &m.second;
    }
    return nullptr;
  }
  // Takes the text as it stands, without checking that it is a number; "inf" and "nan" go through
  // here too and come out of WriteJson unquoted.
  static Json Number(const std::string &t) { Json j; j.kind = kNumber; j.text = t; return j; }
  static Json String(const std::string &t) { Json j; j.kind = kString; j.text = t; return j; }
  // A bool also carries its word in text, so that WriteJson can print it like a number and
  // ScalarBits can compare it with "true".
  static Json Bool(bool b) { Json j; j.kind = kBool; j.text = b ? "true" : "false"; return j; }
};

// Encodes one whole code point; surrogate pairs must be joined first, as JsonParser::Str does. For
// U+00E9 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(uint32_t c, std::string *out) {
  // The limits are the largest values that 7, 11 and 16 payload bits can hold, so each code point
  // gets its shortest encoding. That matters because the strings are compared byte for byte as
  // hex.
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Control characters, quotes and backslashes escaped; of the other
// characters beyond ASCII, those with an odd code point as \u escapes
// (pairs above the BMP), the rest as they are: both forms get read.
void WriteJsonString(const std::string &s, std::string *out) {
  *out += '"';
  // No increment here: each branch moves i by what it consumed, one byte for ASCII and a whole
  // sequence for the rest.
  for (size_t i = 0; i < s.size();) {
    // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would then
    // compare as less than 0x20 and be taken for control characters.
    unsigned char c = static_cast<unsigned char>(s[i]);
    char buf[16];
    // These two have to be escaped, or the string would end early or start an escape of its own.
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
      i++;
    } else if (c == '\n') {
      *out += "\\n";
      i++;
    } else if (c == '\t') {
      *out += "\\t";
      i++;
    } else if (c < 0x20) {
      snprintf(buf, sizeof(buf), "\\u%04x", c);
      *out += buf;
      i++;
    } else if (c < 0x80) {
      *out += static_cast<char>(c);
      i++;
    } else {
      // The length comes from the lead byte alone and the continuation bytes are taken on trust,
      // so s must be well-formed UTF-8: 0xC3 gives 2, 0xE6 gives 3, 0xF0 gives 4.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // Masks off the length bits of the lead byte: 0x1F is left for two bytes, 0x0F for three and
      // 0x07 for four. For C3 A9 this starts with 3, and the loop then makes (3 << 6) | 0x29 =
      // 0xE9.
      uint32_t cp = c & (0x3F >> (len - 1));
      for (size_t k = 1; k < len; k++) cp = (cp << 6) | (s[i + k] & 0x3F);
      if (cp % 2 == 0) {
        *out += s.substr(i, len);
      } else if (cp < 0x10000) {
        // Upper-case hex digits here, while the other two escapes use lower case, so the reader
        // under test meets both.
        snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(cp));
        *out += buf;
      } else {
        uint32_t v = cp - 0x10000;
        snprintf(buf, sizeof(buf), "\\u%04x\\u%04x",
                 static_cast<unsigned>(0xD800 + (v >> 10)),
                 static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        *out += buf;
      }
      i += len;
    }
  }
  *out += '"';
}

// Recursive writer for the data files and for the text that Nest hands to the parser. It writes
// members in stored order, since that order decides the layout of the buffer made from the text.
void WriteJson(const Json &j, int indent, std::string *out) {
  // Two spaces for each level and two more, so the members of the outermost object (indent 0) are
  // indented by two and those of an object inside it by four.
  const std::string pad(static_cast<size_t>(indent) * 2 + 2, ' ');
  switch (j.kind) {
    case Json::kNull: *out += "null"; break;
    case Json::kBool:
    // Numbers and bools go out as their text, unquoted. This is how inf, -inf and nan reach
    // quarvelc as bare words, which strict JSON would not allow.
    case Json::kNumber: *out += j.text; break;
    case Json::kString: WriteJsonString(j.text, out); break;
    case Json::kArray:
      *out += "[";
      // The separator goes before each element but the first, so an empty array comes out as []
      // and there is no trailing comma.
      for (size_t i = 0; i < j.items.size(); i++) {
        *out += i ? ", " : "";
        WriteJson(j.items[i], indent + 1, out);
      }
      *out += "]";
      break;
    case Json::kObject:
      *out += "{";
      // Puts each member on a line of its own, which keeps a data file readable when Describe
      // prints it in a failure message. An object without members becomes {}.
      for (size_t i = 0; i < j.members.size(); i++) {
        *out += (i ? ",\n" : "\n") + pad;
        WriteJsonString(j.members[i].first, out);
        *out += ": ";
        WriteJson(j.members[i].second, indent + 1, out);
      }
      *out += "}";
      break;
  }
}

// Reads the strict JSON that `-t --strict-json` prints.
class JsonParser {
 public:
  // Copies the text, so the parser may outlive the string it was made from; AddCase relies on that
  // when it passes the temporary that dir.Read returns.
  explicit JsonParser(const std::string &text) : s_(text) {}
  // Succeeds only if one value fills the whole text. Trailing white space is skipped, and whatever
  // else is left over makes the result false. *out may be partly filled on failure.
  bool Parse(Json *out) {
    bool ok = Value(out);
    Space();
    return ok && p_ == s_.size();
  }

 private:
  void Space() {
    while (p_ < s_.size() && isspace(static_cast<unsigned char>(s_[p_]))) p_++;
  }
  // Skips white space, then consumes c if it is next and otherwise leaves the position after the
  // white space. The grammar below is built from it, for instance `while (Eat(','))` for the
  // separators.
  bool Eat(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      p_++;
      return true;
    }
    return false;
  }
  uint32_t Hex4() {
    uint32_t v = static_cast<uint32_t>(strtoul(s_.substr(p_, 4).c_str(), nullptr, 16));
    p_ += 4;
    return v;
  }
  // Appends to *out, which callers pass in empty. Bytes outside escapes are copied one at a time,
  // so UTF-8 sequences survive untouched without being decoded.
  bool Str(std::string *out) {
    if (!Eat('"')) return false;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c != '\\') {
        *out += c;
        continue;
      }
      char e = s_[p_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(p_, 2, "\\u") == 0) {
            p_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(cp, out);
          break;
        }
        // Covers the quote, the backslash and the slash, which stand for themselves after a
        // backslash.
        default: *out += e;
      }
    }
    // The loop stops at the closing quote or at the end of the text; an unterminated string
    // therefore fails here.
    return Eat('"');
  }
  // Recursive descent over one value. The first character decides the kind, and what is neither
  // object, array nor string is read as a bare word. Returning false at any level makes the outer
  // calls return false as well.
  bool Value(Json *out) {
    Space();
    if (p_ >= s_.size()) return false;
    char c = s_[p_];
    if (c == '{') {
      p_++;
      out->kind = Json::kObject;
      // Handled before the loop, since the loop demands a member first; without this an empty
      // object would be refused.
      if (Eat('}')) return true;
      do {
        std::string name;
        Json v;
        // The order of the three calls is the grammar of a member. Each short-circuits the next,
        // so nothing is read past the first mismatch.
        if (!Str(&name) || !Eat(':') || !Value(&v)) return false;
        out->members.emplace_back(name, v);
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      p_++;
      out->kind = Json::kArray;
      if (Eat(']')) return true;
      do {
        // The slot is made first and parsed in place, which spares a copy of a possibly large
        // subtree.
        out->items.emplace_back();
        if (!Value(&out->items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      out->kind = Json::kString;
      return Str(&out->text);
    }
    size_t start = p_;
    // Letters are accepted along with digits and signs, so inf, nan and 1e22 come through as one
    // word. Nothing checks the shape of a number here; ScalarBits converts the text later.
    while (p_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[p_])) ||
                              strchr("+-.", s_[p_]))) {
      p_++;
    }
    out->text = s_.substr(start, p_ - start);
    // Whatever is not true, false or null counts as a number, inf and nan included.
    if (out->text == "true" || out->text == "false") out->kind = Json::kBool;
    else if (out->text == "null") out->kind = Json::kNull;
    else out->kind = Json::kNumber;
    // A character that cannot start a word leaves the position where it was, and this turns that
    // into a failure.
    return p_ > start;
  }
  const std::string s_;
  // Index of the next unread byte of s_, shared by the member functions; it moves forward as they
  // consume input.
  size_t p_ = 0;
};

// ---- Schema facts ----

bool IsScalarType(BaseType t) {
  // A range test, so it leans on the scalar types standing next to each other in the enum, from
  // the union type tag up to double. The lookup tables of the language sections rest on the same
  // order.
  return t >= quarvel::BASE_TYPE_UTYPE && t <= quarvel::BASE_TYPE_DOUBLE;
}
// These two are compared and passed on as IEEE bits, since decimal text could lose -0 or a NaN on
// the way.
bool IsFloatType(BaseType t) {
  return t == quarvel::BASE_TYPE_FLOAT || t == quarvel::BASE_TYPE_DOUBLE;
}
// Decides between zero and sign extension in ScalarBits and between %u and %d style printing. Bool
// and the union type tag belong here because they are non-negative byte values.
bool IsUnsignedType(BaseType t) {
  return t == quarvel::BASE_TYPE_UTYPE || t == quarvel::BASE_TYPE_BOOL ||
         t == quarvel::BASE_TYPE_UBYTE || t == quarvel::BASE_TYPE_USHORT ||
         t == quarvel::BASE_TYPE_UINT || t == quarvel::BASE_TYPE_ULONG;
}
// Tables and structs share one base type and differ in struct_def->is_struct. The difference
// matters throughout: a table is written before its parent and referred to by offset, a struct is
// stored inline.
bool IsTableType(const Type &t) {
  return t.base_type == quarvel::BASE_TYPE_STRUCT && !t.struct_def->is_struct;
}
// The fields with accessors: all but deprecated ones.
std::vector<const FieldDef *> LiveFields(const StructDef &sd) {
  // Keeps declaration order, which the canonical form and the generated Create functions both
  // need. Deprecated fields must be dropped in the writers as well as in the readers, since there
  // are no accessors to call for them.
  std::vector<const FieldDef *> out;
  for (const auto *f : sd.fields.vec) {
    if (!f->deprecated) out.push_back(f);
  }
  return out;
}

// A scalar's wire value as 64 bits (integers sign- or zero-extended by
// type, floats as their bits), from its JSON form or (null) its default.
uint64_t ScalarBits(const Type &type, const Json *v, const std::string &dflt) {
  // The common currency between the JSON side and the language emitters: both the expected text
  // and the literals of the rebuilding code come from these 64 bits. Passing a null v selects
  // dflt, the constant from the schema.
  const BaseType bt = type.base_type;
  std::string text = v ? v->text : dflt;
  if (IsFloatType(bt)) {
    if (bt == quarvel::BASE_TYPE_FLOAT) {
      float f = strtof(text.c_str(), nullptr);
      // Copies the bytes to get at the bit pattern; the upper 32 bits of the result stay zero,
      // which lets ScalarCanon print it with eight digits.
      uint32_t b;
      memcpy(&b, &f, 4);
      return b;
    }
    double d = strtod(text.c_str(), nullptr);
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
  }
  uint64_t raw = 0;
  if (v && v->kind == Json::kBool) {
    // Bools in the data are words, but a default may be a number, so the words true and false are
    // handled for JSON values here and for default texts further down.
    raw = v->text == "true";
  } else if (v && v->kind == Json::kString) {
    // Enum names, or-ed for bit flags.
    size_t p = 0;
    // Splits at blanks: "A C" looks up A and then C and joins their values. A plain enum is the
    // case with one word.
    while (p < text.size()) {
      size_t e = text.find(' ', p);
      if (e == std::string::npos) e = text.size();
      const std::string word = text.substr(p, e - p);
      auto *ev = type.enum_def ? type.enum_def->values.Lookup(word) : nullptr;
      // A name the enum does not have adds no bits, so a list of such names reads as 0.
      if (ev) raw |= static_cast<uint64_t>(ev->value);
      p = e + 1;
    }
  } else if (text == "true" || text == "false") {
    raw = text == "true";
  } else {
    // The sign picks the conversion because neither covers both ends: strtoll would clamp
    // 18446744073709551615 to the largest signed value, while negative numbers are read as signed
    // and then reinterpreted.
    raw = text[0] == '-' ? static_cast<uint64_t>(strtoll(text.c_str(), nullptr, 10))
                         : strtoull(text.c_str(), nullptr, 10);
  }
  // Cuts the value to the width of the type and extends it again, so that one value has one
  // representation. An int8 of -5 is masked to 0xFB, has bit 7 set and becomes 0xFFFFFFFFFFFFFFFB;
  // a ubyte of 0xFB stays 251.
  const size_t bits = quarvel::SizeOf(bt) * 8;
  // 64-bit types skip this block: shifting a 64-bit value by 64 is undefined in C++.
  if (bits < 64) {
    raw &= (uint64_t(1) << bits) - 1;
    if (!IsUnsignedType(bt) && (raw >> (bits - 1))) raw |= ~uint64_t(0) << bits;
  }
  return raw;
}

// Two lower-case digits per byte, the high half first. The small hex helpers of the generated
// programs use lower case too, because the texts are compared character by character.
std::string Hex(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Turns a scalar into the text that the language programs must print. The same bits feed the
// builders, so a reader and a builder cannot disagree with each other about what the data meant.
std::string ScalarCanon(const Type &type, const Json *v, const std::string &dflt) {
  uint64_t bits = ScalarBits(type, v, dflt);
  // Large enough for the longest result, a sign with 19 digits or 20 digits without a sign, and
  // the terminator.
  char buf[32];
  if (type.base_type == quarvel::BASE_TYPE_FLOAT) {
    // Zero-padded to the width of the type: the float 1.5 is x3fc00000. The programs print floats
    // the same way, so -0 and 0 count as different.
    snprintf(buf, sizeof(buf), "x%08" PRIx64, bits);
  } else if (type.base_type == quarvel::BASE_TYPE_DOUBLE) {
    snprintf(buf, sizeof(buf), "x%016" PRIx64, bits);
  } else if (IsUnsignedType(type.base_type)) {
    snprintf(buf, sizeof(buf), "%" PRIu64, bits);
  } else {
    snprintf(buf, sizeof(buf), "%" PRId64, static_cast<int64_t>(bits));
  }
  return buf;
}

// The table a nested_quarvel field of owner holds, resolved from owner's
// namespace outward as the parser resolves it; null for other fields.
const StructDef *NestedRoot(const quarvel::Parser &p, const StructDef &owner,
                            const FieldDef &f) {
  // The attribute's constant is the type name as the schema spells it, which may be partly
  // qualified or not qualified at all.
  const quarvel::Value *attr = f.attributes.Lookup("nested_quarvel");
  if (!attr) return nullptr;
  const quarvel::Namespace *ns = owner.defined_namespace;
  // Tries the full namespace first and then one component less each time. For a field in A.B that
  // names T, the candidates are A.B.T, A.T and T, and the nearest one wins.
  for (size_t k = ns ? ns->components.size() : 0;; --k) {
    const StructDef *d =
        p.structs_.Lookup(ns ? ns->GetFullyQualifiedName(attr->constant, k) : attr->constant);
    // Leaves after the try with k equal to 0, found or not, before --k could wrap the unsigned
    // counter around. The result can be null when no such table exists.
    if (d || k == 0) return d;
  }
}

// ---- The canonical form of a JSON view ----

void CanonStruct(const StructDef &sd, const Json &obj, std::string *out);
// With p, the table of a nested root field follows its bytes, as
// "<field> @ {", its fields, "}" (for the languages whose generated code
// reads a nested root); p is the case's parser.
void CanonTable(const StructDef &sd, const Json &obj, std::string *out,
                const quarvel::Parser *p = nullptr);

// One vector element, printed like a field but with "." for its name, since elements have none. p
// is passed down so that nested roots inside tables of the vector are printed too.
void CanonElement(const Type &et, const Json &v, std::string *out,
                  const quarvel::Parser *p) {
  if (IsScalarType(et.base_type)) *out += ". " + ScalarCanon(et, &v, "0") + "\n";
  else if (et.base_type == quarvel::BASE_TYPE_STRING) *out += ". s" + Hex(v.text) + "\n";
  else if (et.struct_def->is_struct) {
    *out += ". (\n";
    CanonStruct(*et.struct_def, v, out);
    *out += ")\n";
  } else {
    *out += ". {\n";
    CanonTable(*et.struct_def, v, out, p);
    *out += "}\n";
  }
}

// Struct fields are stored without presence bits or defaults, so there is no "-" for them: a
// scalar that the JSON leaves out reads as 0. Deprecated fields are not filtered here, in line
// with the readers, which take the whole field list for structs.
void CanonStruct(const StructDef &sd, const Json &obj, std::string *out) {
  for (const auto *f : sd.fields.vec) {
    const Json *v = obj.Get(f->name);
    if (IsStruct(f->value.type)) {
      *out += f->name + " (\n";
      if (v) CanonStruct(*f->value.type.struct_def, *v, out);
      *out += ")\n";
    } else {
      *out += f->name + " " + ScalarCanon(f->value.type, v, "0") + "\n";
    }
  }
}

void CanonTable(const StructDef &sd, const Json &obj, std::string *out,
                const quarvel::Parser *p) {
  // Walks the schema and not the JSON, so the result does not depend on the order of the members
  // and fields missing from the data still get their line.
  for (const auto *f : LiveFields(sd)) {
    const Type &t = f->value.type;
    const Json *v = obj.Get(f->name);
    // Scalars come first because an absent one prints its default instead of "-". The tag of a
    // union is such a scalar: its type name in the JSON is looked up in the union's enum and
    // printed as a number.
    if (IsScalarType(t.base_type)) {
      *out += f->name + " " + ScalarCanon(t, v, f->value.constant) + "\n";
    } else if (!v || v->kind == Json::kNull) {
      *out += f->name + " -\n";
    } else if (t.base_type == quarvel::BASE_TYPE_STRING) {
      *out += f->name + " s" + Hex(v->text) + "\n";
    } else if (t.base_type == quarvel::BASE_TYPE_VECTOR) {
      *out += f->name + " [\n";
      // A present but empty vector prints its two brackets with nothing between them, which
      // differs from the "-" of an absent one. EmptyAsAbsent removes that difference for languages
      // that cannot see it.
      for (const auto &e : v->items) CanonElement(t.VectorType(), e, out, p);
      *out += "]\n";
      // Printed after the bytes, where the generated readers put it. v->nested is set by
      // Batch::Nest alone, so a view parsed from quarvelc's text gives the bytes only, even with
      // p.
      const StructDef *nested = p ? NestedRoot(*p, sd, *f) : nullptr;
      if (nested && v->nested) {
        *out += f->name + " @ {\n";
        CanonTable(*nested, *v->nested, out, p);
        *out += "}\n";
      }
    } else if (t.base_type == quarvel::BASE_TYPE_UNION) {
      // The value alone does not tell its type; the tag stands in a sibling member named after the
      // field with _type added.
      const Json *tv = obj.Get(f->name + "_type");
      auto *ev = tv ? t.enum_def->values.Lookup(tv->text) : nullptr;
      // Covers a missing tag, an unknown name and the member that stands for no value. The readers
      // print "-" in their default branch for these.
      if (!ev || !ev->union_type) {
        *out += f->name + " -\n";
        continue;
      }
      *out += f->name + " {\n";
      CanonTable(*ev->union_type, *v, out, p);
      *out += "}\n";
    } else if (IsStruct(t)) {
      *out += f->name + " (\n";
      CanonStruct(*t.struct_def, *v, out);
      *out += ")\n";
    } else {
      *out += f->name + " {\n";
      CanonTable(*t.struct_def, *v, out, p);
      *out += "}\n";
    }
  }
}

// ---- Random data ----

class DataGen {
 public:
  // Holds the parser by reference for resolving nested roots, so the parser must outlive the
  // generator.
  DataGen(uint32_t seed, const quarvel::Parser &p) : rng_(seed), p_(p) {}
  Json Table(const StructDef &sd, int depth);

 private:
  // Gives 0 to n-1; n must be above zero. The modulus is taken unsigned, since a negative int
  // operand would yield negative remainders. Draws are consumed in order, so adding or removing a
  // call changes the data that a seed gives from there on.
  int Rand(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Rand(100) < percent; }
  Json Scalar(const Type &type);
  Json Struct(const StructDef &sd);
  Json String();
  Json Element(const Type &et, int depth);
  std::mt19937 rng_;
  const quarvel::Parser &p_;
};

// Draws a value as JSON text: a word for bools, a listed constant for floats, names for most enum
// draws and numbers for the rest. It is used for table fields, struct fields and vector elements
// alike.
Json DataGen::Scalar(const Type &type) {
  const BaseType bt = type.base_type;
  if (bt == quarvel::BASE_TYPE_BOOL) return Json::Bool(Chance(50));
  if (bt == quarvel::BASE_TYPE_FLOAT) {
    // Values that survive being printed with six decimals: 0.015625 is 1/64 and needs all six.
    // Beside them stand -0, the largest float written out in full, and the three values that are
    // not finite. The count passed to Rand must match this list.
    static const char *const kFloats[] = {
        "0", "-0", "1.5", "-2.25", "0.015625", "16777216", "-8388607.5",
        "340282346638528859811704183484516925440", "-1099511627776", "100",
        "inf", "-inf", "nan"};
    return Json::Number(kFloats[Rand(13)]);
  }
  if (bt == quarvel::BASE_TYPE_DOUBLE) {
    // The same idea for doubles, with values that a float could not hold, such as
    // 4503599627370495.5, so that a detour through single precision would show up in the bits.
    static const char *const kDoubles[] = {
        "0", "-0", "0.5", "-2.25", "4503599627370495.5", "123456.015625",
        "1.7976931348623157e308", "-9007199254740992", "1e22", "7", "inf", "-inf", "nan"};
    return Json::Number(kDoubles[Rand(13)]);
  }
  const EnumDef *ed = type.enum_def;
  // The remaining 30 of 100 draws fall through to the integer code below, so enum fields also get
  // numbers that have no name.
  if (ed && !ed->is_union && Chance(70)) {
    // By name, or for bit flags some names or-ed.
    const auto &vals = ed->values.vec;
    if (!ed->attributes.Lookup("bit_flags")) {
      // A value is picked by position, so the enum has to have at least one.
      return Json::String(vals[static_cast<size_t>(Rand(static_cast<int>(vals.size())))]->name);
    }
    std::string names;
    for (const auto *ev : vals) {
      // Takes each flag with an even chance and joins the names with blanks, the form that
      // ScalarBits splits again. If no flag is drawn, names stays empty and the integer code
      // supplies a number.
      if (Chance(50)) names += (names.empty() ? "" : " ") + ev->name;
    }
    if (!names.empty()) return Json::String(names);
  }
  // Extremes of the type, small values, and anything in range.
  const size_t bits = quarvel::SizeOf(bt) * 8;
  const bool is_unsigned = IsUnsignedType(bt);
  const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  uint64_t raw;
  // Four of the six draws give edge values or small ones, which hit the defaults and the ends of
  // the range far more often than an even spread would; two take anything.
  switch (Rand(6)) {
    case 0: raw = is_unsigned ? mask : mask >> 1; break;          // max
    case 1: raw = is_unsigned ? 0 : (mask >> 1) + 1; break;       // min
    case 2: raw = static_cast<uint64_t>(Rand(3)); break;
    case 3: raw = is_unsigned ? 1 : mask; break;                   // -1
    default: raw = ((uint64_t(rng_()) << 32) | rng_()) & mask;
  }
  char buf[32];
  if (is_unsigned) {
    snprintf(buf, sizeof(buf), "%" PRIu64, raw);
  } else {
    // Sign extension by moving the value to the top of the word and back with a signed shift. For
    // an int8, 0x80 is moved up by 56 bits and returns as -128. Without it the text would be 128,
    // out of range for the type.
    int64_t v = static_cast<int64_t>(raw << (64 - bits)) >> (64 - bits);
    snprintf(buf, sizeof(buf), "%" PRId64, v);
  }
  return Json::Number(buf);
}

// Joins up to three pieces, each chosen to trouble some reader or writer: characters that need
// escapes, sequences of two, three and four bytes, a byte order mark, and a text long enough to
// pass short-string storage. Zero pieces give an empty string, which is not the same as an absent
// one.
Json DataGen::String() {
  static const char *const kPieces[] = {
      "plain", "", "quote\"", "back\\slash", "tab\tnew\nline", "\x01\x1f",
      "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "\xc3\xbf",
      "/", "\xef\xbb\xbf", "text past the length of short strings", "nul"};
  std::string s;
  for (int n = Rand(4); n > 0; n--) {
    // The last index stands for a single zero byte. It cannot come from the table, because
    // appending a C string stops at its terminator; "nul" there only keeps the count at 14.
    // Strings with a zero inside check that lengths are used and not terminators.
    int k = Rand(14);
    if (k == 13) s += std::string(1, '\0');
    else s += kPieces[k];
  }
  return Json::String(s);
}

// Gives each field a value, since a struct has no way to leave one out; the literal emitters
// dereference the members without a check and depend on that. Nested structs recurse, which ends
// because a struct cannot contain itself.
Json DataGen::Struct(const StructDef &sd) {
  Json j;
  j.kind = Json::kObject;
  for (const auto *f : sd.fields.vec) {
    j.members.emplace_back(f->name, IsStruct(f->value.type)
                                        ? Struct(*f->value.type.struct_def)
                                        : Scalar(f->value.type));
  }
  return j;
}

// A table element counts as one level deeper than the table holding the vector, so that vectors of
// recursive tables run into the depth limit too.
Json DataGen::Element(const Type &et, int depth) {
  if (IsScalarType(et.base_type)) return Scalar(et);
  if (et.base_type == quarvel::BASE_TYPE_STRING) return String();
  if (et.struct_def->is_struct) return Struct(*et.struct_def);
  return Table(*et.struct_def, depth + 1);
}

// Fields in declaration order (a union's type before its value), each
// present at random; below some depth only scalars, strings and structs.
Json DataGen::Table(const StructDef &sd, int depth) {
  // The members are appended in declaration order and stay so, which makes this also the order in
  // which the rebuilding code creates the children.
  Json j;
  j.kind = Json::kObject;
  for (const auto *f : LiveFields(sd)) {
    const Type &t = f->value.type;
    // The root is depth 0, so tables are created down to depth 3, and a table at that depth gets
    // no further tables, unions or nested roots. Vectors of scalars, strings and structs are still
    // allowed there. Without a limit a recursive schema might not end.
    const bool deep = depth >= 3;
    // Required fields skip the draw, since the reader refuses a table without them; others are
    // present in about 70 of 100 cases.
    if (!f->required && !Chance(70)) continue;
    // The tag is written together with its union value below. Drawn on its own it could name a
    // type that does not match the value.
    if (t.base_type == quarvel::BASE_TYPE_UTYPE) continue;  // with the value
    if (t.base_type == quarvel::BASE_TYPE_UNION) {
      if (deep) continue;
      const auto &vals = t.enum_def->values.vec;
      // Index 0 is the member for no value, so the draw covers 1 to size - 1. The chosen member's
      // union_type is dereferenced, so the others must each name a table.
      const auto *ev = vals[1 + static_cast<size_t>(Rand(static_cast<int>(vals.size()) - 1))];
      // The tag goes in before the value, because the JSON reader has to know the type before it
      // can read the table.
      j.members.emplace_back(f->name + "_type", Json::String(ev->name));
      j.members.emplace_back(f->name, Table(*ev->union_type, depth + 1));
    } else if (IsScalarType(t.base_type)) {
      Json v = Scalar(t);
      // -0 equals a default of 0, and so is left out like it: it reads
      // back as 0.
      if (v.text == "-0" && strtod(f->value.constant.c_str(), nullptr) == 0) v.text = "0";
      j.members.emplace_back(f->name, v);
    } else if (t.base_type == quarvel::BASE_TYPE_STRING) {
      j.members.emplace_back(f->name, String());
    } else if (IsStruct(t)) {
      j.members.emplace_back(f->name, Struct(*t.struct_def));
    } else if (t.base_type == quarvel::BASE_TYPE_VECTOR) {
      const Type et = t.VectorType();
      // Leaves the field out altogether at the limit, instead of writing an empty vector.
      if (deep && IsTableType(et)) continue;
      // A nested root as its table: Batch::Nest makes the bytes.
      if (const StructDef *nested = NestedRoot(p_, sd, *f)) {
        if (!deep) j.members.emplace_back(f->name, Table(*nested, depth + 1));
        continue;
      }
      Json v;
      v.kind = Json::kArray;
      // Up to three elements. Zero is as likely as the other counts, so empty vectors occur often
      // and keep the absent-or-empty distinction under test.
      for (int n = Rand(4); n > 0; n--) v.items.push_back(Element(et, depth));
      j.members.emplace_back(f->name, v);
    } else if (!deep) {
      j.members.emplace_back(f->name, Table(*t.struct_def, depth + 1));
    }
  }
  return j;
}

// ---- The order the JSON reader writes a table's fields in ----

// Largest values first (8, then 4 (offsets and structs too), 2, 1 bytes),
// each size from the highest field down.
std::vector<const FieldDef *> WriteOrder(const StructDef &sd, const Json &obj) {
  // Takes the fields from the JSON object, so it holds exactly the members given. Each must exist
  // in the schema, as the sort below dereferences the lookup results.
  std::vector<const FieldDef *> present;
  for (const auto &m : obj.members) present.push_back(sd.fields.Lookup(m.first));
  // Numbers the size classes so that a smaller number is written earlier: 0 for 8 bytes, 1 for 4,
  // 2 for 2 and 3 for 1. A union's tag lands in the last class while its value, an offset, is in
  // the second.
  auto pass = [](const FieldDef *f) {
    size_t s = quarvel::SizeOf(f->value.type.base_type);
    return s == 8 ? 0 : s == 4 ? 1 : s == 2 ? 2 : 3;
  };
  std::stable_sort(present.begin(), present.end(),
                   [&](const FieldDef *a, const FieldDef *b) {
                     // Within a class the higher vtable slot goes first. For an int in slot 4, a
                     // long in slot 6 and a string in slot 8 the order is long, string, int.
                     // Another order could place the fields elsewhere in the table and change the
                     // bytes.
                     if (pass(a) != pass(b)) return pass(a) < pass(b);
                     return a->value.offset > b->value.offset;
                   });
  return present;
}

// ---- One case: a schema, its data, and what quarvelc made of them ----

struct Case {
  // The name also becomes part of identifiers in the generated programs (a C++ namespace, a Java
  // class, a Python module), so it must consist of letters, digits and underscores, and it must be
  // unique in the batch, since the cases share their directories.
  std::string name;        // base name of the schema and data files
  std::string schema_dir;  // where its .qvs files are (relative to the batch)
  // An included file must stand before the file that includes it: AddCase parses the last one as
  // the main schema, and the JavaScript program loads the generated scripts in this order.
  std::vector<std::string> schema_files;  // to generate code for, in order
  // Owns the definitions. The StructDef and FieldDef pointers that the readers, builders and maps
  // pass around point into it, so it has to live as long as they do.
  std::unique_ptr<quarvel::Parser> parser;
  // After AddCase the nested roots in it are byte arrays with the source table attached, so the
  // same object serves for writing the JSON, for the expected text and for the rebuilding code.
  Json data;
  std::string canon;  // of -t's view
  std::string data_canon;  // of the data given to -b
  std::string nested_canon;  // of that data with its nested roots' tables
  // The buffer that quarvelc -b wrote, which is the reference for the bytes of each language's
  // builder.
  std::string binary;
  // Dereferenced by the callers without a test, so a schema in the batch has to declare its root
  // type.
  const StructDef *Root() const { return parser->root_struct_def_; }
};

int DefIndex(const quarvel::Parser &p, const StructDef *sd) {
  // The position gives a definition its short name in the generated programs, P0, P1 and so on.
  // That avoids clashes between equal names in different namespaces and the escaping of reserved
  // words. -1 means that sd belongs to another parser.
  for (size_t i = 0; i < p.structs_.vec.size(); i++) {
    if (p.structs_.vec[i] == sd) return static_cast<int>(i);
  }
  return -1;
}



// What a field or element holds, as the emitters see it.
enum class Kind { kScalar, kString, kStruct, kTable, kUnion, kVector };

Kind KindOf(const Type &t) {
  // Scalars are taken out first, so the switch sees just the types that refer to something; the
  // default then has to tell structs from tables, which share a base type.
  if (IsScalarType(t.base_type)) return Kind::kScalar;
  switch (t.base_type) {
    case quarvel::BASE_TYPE_STRING: return Kind::kString;
    case quarvel::BASE_TYPE_VECTOR: return Kind::kVector;
    case quarvel::BASE_TYPE_UNION: return Kind::kUnion;
    default: return IsStruct(t) ? Kind::kStruct : Kind::kTable;
  }
}

// The tables a union's values may be, with their type numbers.
std::vector<std::pair<int64_t, const StructDef *>> UnionMembers(const EnumDef &ed) {
  std::vector<std::pair<int64_t, const StructDef *>> out;
  for (const auto *ev : ed.values.vec) {
    // The member for no value has no table and is left out, so the switches that are generated
    // from this list send it to their default branch together with unknown tags.
    if (ev->union_type) out.emplace_back(ev->value, ev->union_type);
  }
  return out;
}

// Used for bit patterns and counts in the generated source, where they must appear as plain
// unsigned decimals.
std::string U64(uint64_t v) { return std::to_string(v); }

// ---- Emitting the rebuilding code: the same for every language, but for
// the statements each language writes ----

class BuildEmitter {
 public:
  // Subclasses supply the statements of one language, while Table below fixes their order. That
  // order is what the byte comparison tests, so it is kept in one place and a subclass must not
  // emit calls out of turn.
  virtual ~BuildEmitter() {}
  // Each returns the name of a variable it declared, holding the offset.
  virtual std::string String(const std::string &bytes) = 0;
  // Receives the offsets of string or table elements in elements, in element order; for scalars
  // and structs that list is empty and the values come from v.
  virtual std::string Vector(const StructDef &sd, const FieldDef &f,
                             const Json &v,
                             const std::vector<std::string> &elements) = 0;
  virtual void StartTable(const StructDef &sd) = 0;
  // bits is the value as ScalarBits gives it: already cut to the type's width and extended to 64
  // bits.
  virtual void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) = 0;
  virtual void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) = 0;
  virtual void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) = 0;
  // Closes the table opened by the latest StartTable and returns the variable that holds its
  // offset.
  virtual std::string EndTable(const StructDef &sd) = 0;
  // The JSON reader aligns the builder for each struct it reads (and keeps
  // that padding when it moves the struct's bytes aside until its table
  // is written): the rebuild aligns at the same points, through the
  // runtime.
  virtual void AlignStruct(size_t align) = 0;

  // Statements accumulate here in the order they are to run. It is complete once the outermost
  // Table has returned, which is why the callers take the root variable first and read code
  // afterwards.
  std::string code;
  // One counter for the whole emitter, so the names stay unique within the single build function
  // that holds the code of a case.
  std::string Fresh() { return "v" + std::to_string(next_++); }

  // Children first, in the order of the data; then the table's fields in
  // the JSON reader's order.
  std::string Table(const StructDef &sd, const Json &obj) {
    // Offsets of the children by field name. They are collected in data order and used in write
    // order, and those two orders differ in general.
    std::map<std::string, std::string> offsets;
    // Finishes the children before StartTable, because a builder can have just one table or vector
    // open at a time and an offset must refer to something already written.
    for (const auto &m : obj.members) {
      const FieldDef &f = *sd.fields.Lookup(m.first);
      const Type &t = f.value.type;
      switch (KindOf(t)) {
        case Kind::kString: offsets[f.name] = String(m.second.text); break;
        case Kind::kTable: offsets[f.name] = Table(*t.struct_def, m.second); break;
        case Kind::kUnion: {
          const Json *tv = obj.Get(f.name + "_type");
          offsets[f.name] =
              Table(*t.enum_def->values.Lookup(tv->text)->union_type, m.second);
          break;
        }
        // Produces no offset, since the struct itself is stored inline when the table is written.
        // Only the padding has to appear at this point of the sequence.
        case Kind::kStruct: AlignStruct(t.struct_def->minalign); break;
        case Kind::kVector: {
          std::vector<std::string> elements;
          const Type et = t.VectorType();
          // One call serves the whole vector: the loop below emits nothing for struct elements, so
          // the builder is still aligned for the next one. An empty vector reads no struct, so
          // aligning for it would add padding that the reference bytes do not have.
          if (IsStruct(et) && !m.second.items.empty()) AlignStruct(et.struct_def->minalign);
          // The elements' own content is written in forward order, as it is read, before the
          // vector that refers to it is started.
          for (const auto &e : m.second.items) {
            if (et.base_type == quarvel::BASE_TYPE_STRING) elements.push_back(String(e.text));
            else if (IsTableType(et)) elements.push_back(Table(*et.struct_def, e));
          }
          offsets[f.name] = Vector(sd, f, m.second, elements);
          break;
        }
        default: break;
      }
    }
    StartTable(sd);
    // Walks the fields in the order in which they are stored, not as the data lists them; obj.Get
    // cannot fail here, as WriteOrder took the fields from obj.
    for (const FieldDef *f : WriteOrder(sd, obj)) {
      const Json &v = *obj.Get(f->name);
      switch (KindOf(f->value.type)) {
        case Kind::kScalar:
          // The JSON reader leaves out a value equal to the default, but for
          // a key, which every writer writes; so do the add functions.
          AddScalar(sd, *f, ScalarBits(f->value.type, &v, ""));
          break;
        case Kind::kStruct: AddStruct(sd, *f, v); break;
        // Strings, vectors, tables and unions, whose entries in offsets were made by the loop
        // above.
        default: AddOffset(sd, *f, offsets[f->name]);
      }
    }
    return EndTable(sd);
  }

 private:
  int next_ = 0;
};

// ---- C++ ----

namespace cpp {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kCpp); }

// Starts with "::", since the name is used inside a namespace made for the case, and a lookup from
// there might otherwise find something nearer. For T in A.B the result is ::A::B::T.
std::string Qualified(const quarvel::Definition &d) {
  std::string out = "::";
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + "::";
  }
  return out + Esc(d.name);
}

const char *CType(BaseType bt) {
  // Indexed by the numeric base type, so the entries have to follow the order of the enum, with
  // the slot before the union tag as the first. A new scalar type would need an entry here and in
  // the similar tables of the other languages.
  static const char *const kTypes[] = {"uint8_t", "uint8_t", "bool", "int8_t",
                                       "uint8_t", "int16_t", "uint16_t", "int32_t",
                                       "uint32_t", "int64_t", "uint64_t", "float",
                                       "double"};
  return kTypes[bt];
}

// Writes the 64-bit pattern and lets a cast narrow it: an int8 of -5 becomes
// static_cast<int8_t>(18446744073709551611ull), which is -5 again. as_enum selects the enum class,
// which the add functions and struct constructors take; raw vectors use the integer type.
std::string Literal(const Type &t, uint64_t bits, bool as_enum) {
  const BaseType bt = t.base_type;
  // Fb and Db are helpers in the generated program that copy the bits into a float or double. A
  // decimal literal could not express nan and might not give back the same bits.
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + "u)";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Db(" + U64(bits) + "ull)";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  const std::string type = as_enum && t.enum_def ? Qualified(*t.enum_def) : CType(bt);
  return "static_cast<" + type + ">(" + U64(bits) + "ull)";
}

// A constructor call with the fields in declaration order, nested structs as nested calls. The
// values are dereferenced without a check, so the data must give all fields of a struct.
std::string StructLiteral(const StructDef &sd, const Json &v) {
  std::string args;
  for (const auto *f : sd.fields.vec) {
    const Json *fv = v.Get(f->name);
    args += args.empty() ? "" : ", ";
    args += IsStruct(f->value.type)
                ? StructLiteral(*f->value.type.struct_def, *fv)
                : Literal(f->value.type, ScalarBits(f->value.type, fv, "0"), true);
  }
  return Qualified(sd) + "(" + args + ")";
}

std::string Bytes(const std::string &s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    // Three octal digits for each byte. An octal escape ends after three digits, so a digit that
    // follows cannot be drawn into it, as would happen with \x.
    snprintf(buf, sizeof(buf), "\\%03o", c);
    out += buf;
  }
  return out + "\"";
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // Passes the length along, because the literal may contain zero bytes, at which a version
    // without a length would stop.
    code += "  auto " + v + " = b.CreateString(" + Bytes(bytes) + ", " +
            U64(bytes.size()) + ");\n";
    return v;
  }
  std::string Vector(const StructDef &, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh(), items;
    std::string type;
    if (IsScalarType(et.base_type)) {
      // bool becomes uint8_t, since std::vector<bool> packs its elements into bits and has no
      // array of bytes that CreateVector could copy.
      type = et.base_type == quarvel::BASE_TYPE_BOOL ? "uint8_t" : CType(et.base_type);
      for (const auto &e : v.items) {
        items += (items.empty() ? "" : ", ") +
                 Literal(et, ScalarBits(et, &e, "0"), false);
      }
    } else if (et.base_type == quarvel::BASE_TYPE_STRING || IsTableType(et)) {
      type = "quarvel::Offset<" +
             (IsTableType(et) ? Qualified(*et.struct_def) : std::string("quarvel::String")) + ">";
      // The elements are offset variables made earlier; only their order in the initializer list
      // matters, as the vector copies them in one go.
      for (const auto &e : elements) items += (items.empty() ? "" : ", ") + e;
    } else {
      type = Qualified(*et.struct_def);
      for (const auto &e : v.items) {
        items += (items.empty() ? "" : ", ") + StructLiteral(*et.struct_def, e);
      }
    }
    // Two variables come from one fresh name: the std::vector with the suffix _e and the resulting
    // offset without it. The element type is written out because an empty list gives the compiler
    // nothing to deduce it from.
    code += "  std::vector<" + type + "> " + var + "_e{" + items + "};\n";
    code += "  auto " + var + " = b." +
            (IsStruct(et) ? "CreateVectorOfStructs" : "CreateVector") + "(" + var + "_e);\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    // A stack, though the order in BuildEmitter::Table keeps it to one entry: children are
    // finished before their parent starts. back() is the builder that the add calls belong to.
    table_.push_back(Fresh());
    code += "  " + Qualified(sd) + "Builder " + table_.back() + "(b);\n";
  }
  void AddScalar(const StructDef &, const FieldDef &f, uint64_t bits) override {
    code += "  " + table_.back() + ".add_" + Esc(f.name) + "(" +
            Literal(f.value.type, bits, true) + ");\n";
  }
  void AddOffset(const StructDef &, const FieldDef &f, const std::string &var) override {
    // A union field takes an offset without a type, and Union() gives it from the typed offset
    // that the table's Finish returned.
    code += "  " + table_.back() + ".add_" + Esc(f.name) + "(" + var +
            (f.value.type.base_type == quarvel::BASE_TYPE_UNION ? ".Union()" : "") + ");\n";
  }
  void AddStruct(const StructDef &, const FieldDef &f, const Json &v) override {
    // The add function takes a pointer, so the struct needs a variable to have an address.
    std::string var = Fresh();
    code += "  auto " + var + " = " + StructLiteral(*f.value.type.struct_def, v) + ";\n";
    code += "  " + table_.back() + ".add_" + Esc(f.name) + "(&" + var + ");\n";
  }
  void AlignStruct(size_t align) override { code += "  b.Align(" + U64(align) + ");\n"; }
  // Finish must run before another table starts; popping the name keeps later add calls from
  // reaching a builder that is already closed.
  std::string EndTable(const StructDef &) override {
    std::string var = Fresh();
    code += "  auto " + var + " = " + table_.back() + ".Finish();\n";
    table_.pop_back();
    return var;
  }

 private:
  std::vector<std::string> table_;
};

// The same tables through the generated Create functions (every field an
// argument, an absent one at its default), whose table writer must give
// the bytes of the builder's calls.
class CreateBuilder : public Builder {
 public:
  // Emits nothing: the arguments are gathered first, and the single Create call is written in
  // EndTable. Strings, vectors and alignment come from the base class unchanged, so the children
  // are laid out as they are with the builder calls.
  void StartTable(const StructDef &) override { args_.emplace_back(); }
  void AddScalar(const StructDef &, const FieldDef &f, uint64_t bits) override {
    // Keyed by field, as values arrive in write order but have to be passed in declaration order.
    args_.back()[&f] = Literal(f.value.type, bits, true);
  }
  void AddOffset(const StructDef &, const FieldDef &f, const std::string &var) override {
    args_.back()[&f] = var + (f.value.type.base_type == quarvel::BASE_TYPE_UNION ? ".Union()" : "");
  }
  void AddStruct(const StructDef &, const FieldDef &f, const Json &v) override {
    std::string var = Fresh();
    // Has to precede the Create call, which takes the struct's address; code written here lands
    // before it because EndTable appends later.
    code += "  auto " + var + " = " + StructLiteral(*f.value.type.struct_def, v) + ";\n";
    args_.back()[&f] = "&" + var;
  }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh(), q = Qualified(sd);
    // Puts Create in front of the last component: ::A::B::T without its final T becomes ::A::B::,
    // and the call is ::A::B::CreateT(b, and so on. The length cut off is that of the escaped
    // name, since Qualified escaped it too.
    code += "  auto " + var + " = " + q.substr(0, q.size() - Esc(sd.name).size()) + "Create" +
            Esc(sd.name) + "(b";
    // The call is positional, so each live field needs an argument, present in the data or not;
    // leaving one out would shift the rest.
    for (const auto *f : sd.fields.vec) {
      if (f->deprecated) continue;
      auto it = args_.back().find(f);
      if (it != args_.back().end()) {
        code += ", " + it->second;
      } else if (KindOf(f->value.type) == Kind::kScalar) {
        // An absent scalar gets the default from the schema. As the writer leaves out values equal
        // to the default, the result should be the same as if add had not been called.
        code += ", " + Literal(f->value.type, ScalarBits(f->value.type, nullptr, f->value.constant),
                               true);
      } else {
        // Zero serves as a null offset and, for a struct, as a null pointer; both mean absent.
        code += ", 0";
      }
    }
    code += ");\n";
    args_.pop_back();
    return var;
  }

 private:
  std::vector<std::map<const FieldDef *, std::string>> args_;
};

// Wraps an accessor call so that its value prints in canonical form. It returns an empty string
// for kinds that are not a single value, which Reader handles itself.
std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "  L(\"" + label + "\", ";
  switch (KindOf(t)) {
    case Kind::kScalar:
      // Bits is overloaded for float and double, so the type that the accessor really returns
      // picks eight or sixteen digits. An accessor of the wrong width would show up as a
      // difference.
      if (IsFloatType(t.base_type)) return out + "Bits(" + expr + "));\n";
      if (t.base_type == quarvel::BASE_TYPE_BOOL) return out + "(" + expr + ") ? \"1\" : \"0\");\n";
      // The cast widens 8-bit values before printing, and enum classes need it as they do not
      // convert by themselves.
      return out + "std::to_string(static_cast<" +
             (IsUnsignedType(t.base_type) ? "unsigned long long" : "long long") + ">(" +
             expr + ")));\n";
    case Kind::kString: return out + "Str(" + expr + "));\n";
    default: break;
  }
  return "";
}

// Emits the function that prints one table or struct. Functions for the types it contains are
// called by their index, so the program must declare the whole set beforehand; recursion in the
// schema becomes recursion in the printed code.
std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  const std::string fn = "P" + std::to_string(DefIndex(p, &sd));
  std::string code = "void " + fn + "(const " + Qualified(sd) + " *o) {\n";
  // Structs use the full field list and tables the live one. The other languages' readers make the
  // same choice, and it matches CanonStruct and CanonTable.
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string get = "o->" + Esc(f->name) + "()";
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ReadValue(t, get, f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const std::string sub = "P" + std::to_string(DefIndex(p, t.struct_def));
        // Inside a struct the accessor returns a reference, in a table a pointer that may be null;
        // taking the address makes both fit the same code.
        const std::string ptr = sd.is_struct ? "&" + get : get;
        const char *open = IsStruct(t) ? " (" : " {", *close = IsStruct(t) ? ")" : "}";
        code += "  if (!" + ptr + ") L(\"" + f->name + "\", \"-\"); else { L(\"" + f->name +
                "\", \"" + (open + 1) + "\"); " + sub + "(" + ptr + "); L(\"" + close + "\"); }\n";
        break;
      }
      case Kind::kUnion: {
        // The tag decides the cast, as the value accessor has no type of its own. Tags without a
        // table print "-", like an absent union.
        code += "  switch (static_cast<int>(o->" + Esc(f->name + "_type") + "())) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "    case " + std::to_string(m.first) + ": L(\"" + f->name + "\", \"{\"); P" +
                  std::to_string(DefIndex(p, m.second)) + "(static_cast<const " +
                  Qualified(*m.second) + " *>(" + get + ")); L(\"}\"); break;\n";
        }
        code += "    default: L(\"" + f->name + "\", \"-\");\n  }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // A null pointer is an absent vector; an empty one passes the test and prints both
        // brackets.
        code += "  if (!" + get + ") L(\"" + f->name + "\", \"-\"); else {\n    L(\"" +
                f->name + "\", \"[\");\n    for (quarvel::uoffset_t i = 0; i < " + get +
                "->size(); i++) {\n  ";
        const std::string e = get + "->Get(i)";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, e, ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("    L(\".\", \"") + (s ? "(" : "{") + "\"); P" +
                  std::to_string(DefIndex(p, et.struct_def)) + "(" + e + "); L(\"" +
                  (s ? ")" : "}") + "\");\n";
        }
        code += "    }\n    L(\"]\");\n  }\n";
        // Goes behind the closing bracket, where CanonTable puts the nested table when it is given
        // a parser.
        if (const StructDef *nested = NestedRoot(p, sd, *f)) {
          code += "  if (const auto *x = o->" + Esc(f->name) + "_nested_root()) { L(\"" +
                  f->name + " @\", \"{\"); P" + std::to_string(DefIndex(p, nested)) +
                  "(x); L(\"}\"); }\n";
        }
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace cpp


// ---- The batch: every case, generated, built and printed by quarvelc ----

uint32_t Seed() {
  // Read anew on each call, so the seed printed in a failure message is the one the batch was made
  // with. A text that is no number counts as 0.
  const char *s = getenv("QUARVEL_RANDOM_SEED");
  return s ? static_cast<uint32_t>(strtoul(s, nullptr, 10)) : 20261225u;
}

int CaseCount() {
  const char *s = getenv("QUARVEL_RANDOM_SCHEMAS");
  // Never below six: a setting of 100 gives 3 and is raised to 6, while 300 gives 10. A text that
  // is no number also ends up at six.
  return s ? std::max(6, atoi(s) / 30) : 6;
}

std::string RegressionDir() { return SourceDir() + "/tests/random_data"; }

class Batch {
 public:
  // Holds s/ for schemas, d/ for data, bin/ for buffers, txt/ for the printed views and
  // out/<lang>/ for generated code and programs. The programs reach bin/ by relative paths, so
  // this layout is part of their source.
  TempDir dir;
  // Filled by Setup and read-only afterwards; the language functions get a const Batch. AddCase
  // appends a case after all its steps have succeeded.
  std::vector<std::unique_ptr<Case>> cases;
  std::string problem;  // set when quarvelc failed on a case

  bool Setup();
  std::string Describe(const Case &c) const {
    std::string all;
    for (const auto &f : c.schema_files) all += "==== " + f + "\n" + dir.Read(f);
    return all + "==== data\n" + dir.Read("d/" + c.name + ".json");
  }
  std::string Describe() const {
    std::string all;
    for (const auto &c : cases) all += Describe(*c);
    return all;
  }
  // Runs quarvelc with flags over every case's schemas into out/<lang>/.
  bool Generate(const std::string &lang, const std::string &flags, std::string *output) const {
    // One quarvelc run per case, since each case is a schema set of its own, but with one output
    // directory for all of them, so that the language's program can be compiled in one go. Stops
    // at the first failure and puts the command in front of its output.
    for (const auto &c : cases) {
      std::string files;
      for (const auto &f : c->schema_files) files += " " + f;
      const std::string args = flags + " -I s -o out/" + lang + "/" + files;
      if (RunQuarvelc(dir.path(), args, output) != 0) {
        *output = "quarvelc " + args + "\n" + *output;
        return false;
      }
    }
    return true;
  }
  // Compares what a language printed (per case, after a line "==== name")
  // and built (out/<lang>/<name>.built) with -t's view and -b's bytes.
  // With empty_is_absent, for a language whose generated code cannot tell
  // an absent vector from an empty one, both count as absent.
  // With nested_roots, for a language whose generated code reads nested
  // roots, the tables of nested roots are compared too.
  void Check(const std::string &lang, const std::string &printed,
             bool empty_is_absent = false, bool nested_roots = false) const;

 private:
  bool AddCase(const std::string &name, const std::vector<std::string> &files,
               const std::string *json, uint32_t seed);
  bool Nest(const Case &c, const StructDef &sd, Json *obj);
};

// Replaces the table given for each nested root field (depth first) with
// the bytes of its buffer, which the JSON reader writes from the schema
// with that table as the root; the table is kept beside the bytes.
bool Batch::Nest(const Case &c, const StructDef &sd, Json *obj) {
  // Follows the data and not the schema, which ends the recursion for recursive types. It changes
  // obj in place, so it has to run before the JSON is written or a canonical form is made.
  for (auto &m : obj->members) {
    const FieldDef *f = sd.fields.Lookup(m.first);
    if (!f || m.second.kind == Json::kNull) continue;
    const Type &t = f->value.type;
    if (t.base_type == quarvel::BASE_TYPE_UNION) {
      // The union's tag stands next to the value in the same object, as it does for CanonTable.
      const Json *tv = obj->Get(m.first + "_type");
      const auto *ev = tv ? t.enum_def->values.Lookup(tv->text) : nullptr;
      if (ev && ev->union_type && !Nest(c, *ev->union_type, &m.second)) return false;
    } else if (IsTableType(t)) {
      if (!Nest(c, *t.struct_def, &m.second)) return false;
    } else if (t.base_type == quarvel::BASE_TYPE_VECTOR && IsTableType(t.VectorType())) {
      for (auto &e : m.second.items) {
        if (!Nest(c, *t.VectorType().struct_def, &e)) return false;
      }
    } else if (const StructDef *nested = NestedRoot(*c.parser, sd, *f)) {
      // A case that lists the bytes itself is refused with a message, because there would be no
      // table to compare the nested readers with.
      if (m.second.kind != Json::kObject) {
        problem = c.name + ": give nested root " + m.first + " as its table";
        return false;
      }
      // Inner nested roots come first: the table is about to be written as JSON text, and by then
      // they must already be byte arrays, the form the JSON reader takes.
      if (!Nest(c, *nested, &m.second)) return false;
      // A parser of its own, because its root type is switched to the nested table and parsing the
      // data fills its builder. The case's parser has to keep the original root.
      quarvel::Parser np;
      const std::string inc = dir.File("s") + "/";
      const char *paths[] = {inc.c_str(), nullptr};
      const std::string main = dir.File(c.schema_files.back());
      std::string text;
      WriteJson(m.second, 0, &text);
      // SetRootType is given the full name, since the table may live in another namespace than the
      // one the schema ends in.
      const std::string root = nested->defined_namespace
                                   ? nested->defined_namespace->GetFullyQualifiedName(nested->name)
                                   : nested->name;
      // The order is fixed: the schema defines the types, the root type is chosen among them, and
      // then the data is read against it. The || chain stops at the first failure, whose text is
      // in np.error_.
      if (!np.Parse(dir.Read(c.schema_files.back()).c_str(), paths, main.c_str()) ||
          !np.SetRootType(root.c_str()) || !np.Parse(text.c_str(), paths, "nested.json")) {
        problem = c.name + ": nested root " + m.first + ": " + np.error_;
        return false;
      }
      // Copied before m.second is overwritten. The copy keeps the nested pointers of its own
      // fields, so that CanonTable can descend through several levels of nested roots.
      auto table = std::make_shared<Json>(m.second);
      m.second = Json();
      m.second.kind = Json::kArray;
      const auto *bytes = np.builder_.GetBufferPointer();
      for (size_t i = 0; i < np.builder_.GetSize(); i++) {
        // As decimal numbers, one per byte, which is how a vector of ubyte appears in JSON.
        m.second.items.push_back(Json::Number(std::to_string(bytes[i])));
      }
      m.second.nested = table;
    }
  }
  return true;
}

// Takes one schema through the whole pipeline: parse, get data, convert nested roots, write the
// JSON, run quarvelc both ways and compute the expected texts. A false result leaves the reason in
// problem. With json null the data is generated from seed; otherwise seed is unused.
bool Batch::AddCase(const std::string &name, const std::vector<std::string> &files,
                    const std::string *json, uint32_t seed) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->schema_files = files;
  c->parser = std::make_unique<quarvel::Parser>();
  // The include path is a null-terminated array of C strings pointing into inc, which therefore
  // has to stay alive during the parse.
  const std::string inc = dir.File("s") + "/";
  const char *paths[] = {inc.c_str(), nullptr};
  const std::string main = dir.File(files.back());
  // The schema is parsed in this process as well as by quarvelc, because the emitters need its
  // definitions.
  if (!c->parser->Parse(dir.Read(files.back()).c_str(), paths, main.c_str())) {
    problem = name + ": " + c->parser->error_;
    return false;
  }
  if (json) {
    JsonParser jp(*json);
    if (!jp.Parse(&c->data)) {
      problem = name + ": its data is no JSON this test reads";
      return false;
    }
  } else {
    c->data = DataGen(seed, *c->parser).Table(*c->Root(), 0);
  }
  // Before the JSON is written, so that the file quarvelc reads holds bytes for the nested roots.
  if (!Nest(*c, *c->Root(), &c->data)) return false;
  std::string text;
  WriteJson(c->data, 0, &text);
  dir.Write("d/" + name + ".json", text + "\n");
  std::string out;
  // The || keeps the second run from starting when the first has failed and there is no buffer to
  // read. The "--" separates the schema from the binary file to be printed with it.
  if (RunQuarvelc(dir.path(), "-b -I s -o bin/ " + files.back() + " d/" + name + ".json", &out) ||
      RunQuarvelc(dir.path(), "-t --strict-json --raw-binary -I s -o txt/ " + files.back() +
                                  " -- bin/" + name + ".bin", &out)) {
    problem = name + ": " + out;
    return false;
  }
  c->binary = dir.Read("bin/" + name + ".bin");
  Json view;
  JsonParser tp(dir.Read("txt/" + name + ".json"));
  if (!tp.Parse(&view)) {
    problem = name + ": -t printed no JSON this test reads";
    return false;
  }
  // Three texts for three comparisons: what -t saw, what the data said, and the data with the
  // nested tables spelled out. The first two must be equal, which a separate test checks; the
  // third is what the languages that read nested roots have to print.
  CanonTable(*c->Root(), view, &c->canon);
  CanonTable(*c->Root(), c->data, &c->data_canon);
  CanonTable(*c->Root(), c->data, &c->nested_canon, c->parser.get());
  // c is moved away here, so the pointer must not be used after this. The case itself stays at its
  // address, and pointers into its parser remain valid when the vector grows.
  cases.push_back(std::move(c));
  return true;
}

bool Batch::Setup() {
  const uint32_t seed = Seed();
  for (int i = 0; i < CaseCount(); i++) {
    // Each case has its own seed, so running more cases keeps the earlier ones as they were.
    SchemaGen g(seed + static_cast<uint32_t>(i), i, i == 0);
    g.Generate();
    dir.Write("s/" + g.include_name + ".qvs", g.include_text);
    dir.Write("s/" + g.main_name + ".qvs", g.main_text);
    // The included file is listed first and the main one last, as Case::schema_files demands. The
    // data seed differs from the schema seed, so the two streams of random numbers are not the
    // same.
    if (!AddCase(g.main_name, {"s/" + g.include_name + ".qvs", "s/" + g.main_name + ".qvs"},
                 nullptr, seed * 7 + static_cast<uint32_t>(i))) {
      return false;
    }
  }
  std::string list;
  // Prints names without their directory, one per line. If there are none, the list is empty and
  // the loop adds no case; the error text of ls is dropped so that it is not taken for a file
  // name.
  RunCommand("cd " + ShellQuote(RegressionDir()) + " && ls *.json 2>/dev/null", &list);
  std::istringstream names(list);
  for (std::string f; std::getline(names, f);) {
    // Cuts off the five characters of ".json", so bug.json leaves bug, whose schema is then
    // expected as bug.qvs in the same directory.
    const std::string name = f.substr(0, f.size() - 5);
    dir.Write("s/" + name + ".qvs", ReadFile(RegressionDir() + "/" + name + ".qvs"));
    const std::string json = ReadFile(RegressionDir() + "/" + f);
    if (!AddCase(name, {"s/" + name + ".qvs"}, &json, 0)) return false;
  }
  return true;
}

// Every empty vector of a field as an absent one.
std::string EmptyAsAbsent(const std::string &canon) {
  std::string out;
  std::istringstream in(canon);
  std::string prev;
  // While held is true, prev contains an opening line not yet written, because its output depends
  // on the line after it.
  bool held = false;
  for (std::string line; std::getline(in, line);) {
    // The vector closed at once. "v [" followed by "]" becomes "v -": the bracket is cut from the
    // held line and the closing line dropped.
    if (held && line == "]") {
      out += prev.substr(0, prev.size() - 1) + "-\n";
      held = false;
      continue;
    }
    if (held) out += prev + "\n";
    // Recognizes the opening line of a field's vector by its ending. Strings are printed as hex
    // and so cannot end this way, and lines of vector elements, which start with a dot, are left
    // alone.
    held = line.size() > 2 && line.compare(line.size() - 2, 2, " [") == 0 &&
           line.compare(0, 2, ". ") != 0;
    if (held) prev = line;
    else out += line + "\n";
  }
  if (held) out += prev + "\n";
  return out;
}

void Batch::Check(const std::string &lang, const std::string &printed,
                  bool empty_is_absent, bool nested_roots) const {
  // Collects the printed lines under the name in each "==== " header. Lines before the first
  // header, for example compiler messages, are dropped. cur may point into the map, as entries of
  // a std::map do not move when others are added.
  std::map<std::string, std::string> by_case;
  std::string *cur = nullptr;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 5, "==== ") == 0) cur = &by_case[line.substr(5)];
    else if (cur) *cur += line + "\n";
  }
  for (const auto &c : cases) {
    // Attaches the schemas and the data of the case to each failure below, since the temporary
    // directory may be gone by the time someone reads the report.
    SCOPED_TRACE(lang + ", case " + c->name + ":\n" + Describe(*c));
    auto it = by_case.find(c->name);
    if (it == by_case.end()) {
      ADD_FAILURE() << "nothing printed; the whole output:\n" << printed;
      // With nothing printed there is no view to compare, and the program probably did not get as
      // far as writing the built file either.
      continue;
    }
    // -t shows nested roots as bytes; their tables are the data's (the
    // rest of which -t shows as it was given, see TextViewShowsTheDataGiven).
    const std::string &expected = nested_roots ? c->nested_canon : c->canon;
    if (empty_is_absent) {
      // Applied to both sides: the expected text loses its empty vectors, and the printed text,
      // which has "-" there already, passes through unchanged.
      EXPECT_EQ(EmptyAsAbsent(expected), EmptyAsAbsent(it->second))
          << "the reader's view differs from -t's";
    } else {
      EXPECT_EQ(expected, it->second) << "the reader's view differs from -t's";
    }
    bool ok = false;
    // A missing file is reported through ok, which keeps it apart from a file that exists and is
    // empty.
    const std::string built = ReadFile(dir.File("out/" + lang + "/" + c->name + ".built"), &ok);
    EXPECT_TRUE(ok && built == c->binary)
        << "the rebuilt bytes differ from -b's:\n-b:    " << Hex(c->binary)
        << "\nbuilt: " << Hex(built);
  }
}

// ---- Every language's program over the batch ----

void RunCpp(const Batch &b) {
  if (!HaveTool("g++")) GTEST_SKIP() << "g++ is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("cpp", "-c --scoped-enums", &out)) << out;
  std::string prog =
      "#include <cstdio>\n#include <cstring>\n#include <fstream>\n#include <sstream>\n"
      "#include <string>\n#include <vector>\n";
  for (const auto &c : b.cases) {
    prog += "#include \"" + c->name + "_generated.h\"\n";
  }
  prog +=
      "static std::string Out;\n"
      "static void L(const char *a, const std::string &v) { Out += a; Out += ' '; Out += v; Out += '\\n'; }\n"
      "static void L(const char *a) { Out += a; Out += '\\n'; }\n"
      "static float Fb(uint32_t b) { float f; memcpy(&f, &b, 4); return f; }\n"
      "static double Db(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }\n"
      "static std::string Bits(float f) { uint32_t b; memcpy(&b, &f, 4); char s[16]; "
      "snprintf(s, sizeof(s), \"x%08x\", b); return s; }\n"
      "static std::string Bits(double d) { unsigned long long b; memcpy(&b, &d, 8); char s[24]; "
      "snprintf(s, sizeof(s), \"x%016llx\", b); return s; }\n"
      "static std::string Str(const quarvel::String *s) {\n"
      "  if (!s) return \"-\";\n  std::string o = \"s\"; char h[4];\n"
      "  for (quarvel::uoffset_t i = 0; i < s->size(); i++) { snprintf(h, sizeof(h), \"%02x\", "
      "static_cast<unsigned char>(s->c_str()[i])); o += h; }\n  return o;\n}\n"
      "static std::string Read(const std::string &p) { std::ifstream i(p, std::ios::binary); "
      "std::stringstream s; s << i.rdbuf(); return s.str(); }\n";
  std::string main = "int main() {\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    // A namespace for each case, since the numbering of P0, P1 and the build functions starts anew
    // with every parser.
    prog += "namespace c_" + c->name + " {\n";
    // Declares the functions before defining them, because tables may refer to each other in a
    // circle and the order in the parser need not put callees first.
    for (const auto *sd : p.structs_.vec) {
      prog += "void P" + std::to_string(DefIndex(p, sd)) + "(const " + cpp::Qualified(*sd) + " *o);\n";
    }
    for (const auto *sd : p.structs_.vec) prog += cpp::Reader(p, *sd);
    // Two emitters run over the same data: one calls the builder classes, the other the Create
    // functions. Both results are compared with the same reference.
    cpp::Builder builder;
    cpp::CreateBuilder creates;
    const std::string root = builder.Table(*c->Root(), c->data);
    const std::string created = creates.Table(*c->Root(), c->data);
    // The file identifier is part of the buffer, so Finish has to get it when the schema declares
    // one; otherwise the bytes would differ although the tables are right.
    const std::string id =
        p.file_identifier_.empty() ? "" : ", \"" + p.file_identifier_ + "\"";
    prog += "void Build(quarvel::QuarvelBuilder &b) {\n" + builder.code + "  b.Finish(" + root +
            id + ");\n}\n";
    prog += "void BuildCreate(quarvel::QuarvelBuilder &b) {\n" + creates.code + "  b.Finish(" +
            created + id + ");\n}\n}\n";
    // Paths are relative to out/cpp, where the program runs, so ../../bin is the batch's own bin
    // directory. Out is emptied before each case because one process prints them all.
    main += "  {\n    std::string buf = Read(\"../../bin/" + c->name + ".bin\");\n    Out.clear();\n"
            "    c_" + c->name + "::P" + std::to_string(DefIndex(p, c->Root())) +
            "(quarvel::GetRoot<" + cpp::Qualified(*c->Root()) + ">(buf.data()));\n"
            "    printf(\"==== " + c->name + "\\n%s\", Out.c_str());\n"
            "    quarvel::QuarvelBuilder b;\n    c_" + c->name + "::Build(b);\n"
            "    std::ofstream(\"" + c->name + ".built\", std::ios::binary).write("
            "reinterpret_cast<const char *>(b.GetBufferPointer()), b.GetSize());\n"
            "    quarvel::QuarvelBuilder bc;\n    c_" + c->name + "::BuildCreate(bc);\n"
            "    std::ofstream(\"" + c->name + ".created\", std::ios::binary).write("
            "reinterpret_cast<const char *>(bc.GetBufferPointer()), bc.GetSize());\n  }\n";
  }
  b.dir.Write("out/cpp/roundtrip.cpp", prog + main + "  return 0;\n}\n");
  // Compiles and runs in one shell line; the && makes a compile error fail the assertion, with the
  // compiler's messages in out.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/cpp")) + " && g++ -std=c++17 -I " +
                              ShellQuote(SourceDir() + "/include") +
                              " -o roundtrip roundtrip.cpp && ./roundtrip", &out))
      << out;
  // C++ sees the difference between absent and empty vectors, so the comparison is strict, and it
  // prints the nested tables.
  b.Check("cpp", out, false, true);
  for (const auto &c : b.cases) {
    bool ok = false;
    // Check covers the .built files only; the buffers from the Create functions are compared here.
    const std::string created = ReadFile(b.dir.File("out/cpp/" + c->name + ".created"), &ok);
    EXPECT_TRUE(ok && created == c->binary)
        << "case " << c->name << ": the bytes of the Create functions differ from -b's:\n-b:      "
        << Hex(c->binary) << "\ncreated: " << Hex(created);
  }
}

// Struct fields flattened, in declaration order: the arguments of the
// struct creators of Java, C#, Go, Python, JavaScript and PHP.
void FlatStructArgs(const StructDef &sd, const Json &v,
                    std::vector<std::pair<const FieldDef *, uint64_t>> *out) {
  // Depth first, so a struct with the fields x, a struct of y and z, and w gives x, y, z, w. The
  // creators take this flat list, and a nested struct has no argument of its own. Each value keeps
  // its field, since the literal depends on the type.
  for (const auto *f : sd.fields.vec) {
    const Json *fv = v.Get(f->name);
    if (IsStruct(f->value.type)) FlatStructArgs(*f->value.type.struct_def, *fv, out);
    else out->emplace_back(f, ScalarBits(f->value.type, fv, "0"));
  }
}

std::string Camel(const std::string &n, bool first) { return quarvel::MakeCamel(n, first); }

// ---- Python ----

namespace py {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kPython); }

std::string Module(const quarvel::Definition &d) {
  // Module path of the generated class: each table or struct has a module named like itself, so T
  // in A.B is imported as A.B.T and the class is the attribute T inside it.
  std::string out;
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + ".";
  }
  return out + Esc(d.name);
}

// The module of a definition, as the reader program names it.
std::string M(const quarvel::Parser &p, const StructDef &sd) {
  // Shortens the module path to an alias by index, assigned at the top of each case module. Equal
  // names in different namespaces thus stay apart.
  return "M" + std::to_string(DefIndex(p, &sd));
}

const char *Flag(BaseType bt) {
  // The suffix of the runtime's Prepend method for a scalar type, again indexed by base type. The
  // union tag and ubyte share Uint8, as they have the same wire form.
  static const char *const kNames[] = {"Uint8", "Uint8", "Bool", "Int8", "Uint8", "Int16",
                                       "Uint16", "Int32", "Uint32", "Int64", "Uint64",
                                       "Float32", "Float64"};
  return kNames[bt];
}

std::string Literal(const Type &t, uint64_t bits) {
  // Floats are passed as bits through struct.pack and unpack, because Python has no literal for
  // nan or inf. Integers need no suffix or cast, as Python's have no fixed width.
  if (t.base_type == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + ")";
  if (t.base_type == quarvel::BASE_TYPE_DOUBLE) return "Db(" + U64(bits) + ")";
  if (t.base_type == quarvel::BASE_TYPE_BOOL) return bits ? "True" : "False";
  if (IsUnsignedType(t.base_type)) return U64(bits);
  return std::to_string(static_cast<int64_t>(bits));
}

class Builder : public BuildEmitter {
 public:
  explicit Builder(const quarvel::Parser &p) : p_(p) {}
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // Hands over bytes and not a str, so the content arrives without passing through an encoder,
    // zero bytes included.
    code += "    " + v + " = b.CreateString(bytes.fromhex('" + Hex(bytes) + "'))\n";
    return v;
  }
  // The call writes the struct into the buffer on the spot, so it must stand where the struct
  // belongs: between the start and end of a vector, or as the argument of an Add call.
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = M(p_, sd) + ".Create" + Esc(sd.name) + "(b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "    " + M(p_, sd) + "." + Esc(sd.name) + "Start" + Camel(f.name, true) +
            "Vector(b, " + U64(n) + ")\n";
    // Backwards, because the buffer grows from its end to its start: the element prepended last
    // comes first in memory. `i-- > 0` tests before decrementing, so an unsigned i works and n = 0
    // runs no round.
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        code += "    b.Prepend" + std::string(Flag(et.base_type)) + "(" +
                Literal(et, ScalarBits(et, &v.items[i], "0")) + ")\n";
      } else if (IsStruct(et)) {
        code += "    " + StructCall(*et.struct_def, v.items[i]) + "\n";
      } else {
        code += "    b.PrependUOffsetTRelative(" + elements[i] + ")\n";
      }
    }
    // The count is given again at the end, since it is stored in front of the elements, which in a
    // buffer written backwards means after them.
    code += "    " + var + " = b.EndVector(" + U64(n) + ")\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "    " + M(p_, sd) + "." + Esc(sd.name) + "Start(b)\n";
  }
  // Shared by the three Add variants, which differ in how the value is written. The generated
  // method leaves out a scalar that equals the default, so no test is needed here.
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "    " + M(p_, sd) + "." + Esc(sd.name) + "Add" + Camel(f.name, true) + "(b, " +
            value + ")\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    Add(sd, f, var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  // The second argument is the number of further bytes to make room for; with 0, Prep does nothing
  // but pad to the alignment.
  void AlignStruct(size_t align) override { code += "    b.Prep(" + U64(align) + ", 0)\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "    " + var + " = " + M(p_, sd) + "." + Esc(sd.name) + "End(b)\n";
    return var;
  }

 private:
  const quarvel::Parser &p_;
};

// Emits one line with an indentation of four blanks. Callers inside a deeper block put the missing
// blanks in front, since Python takes its structure from them.
std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "    L('" + label + "', ";
  if (IsFloatType(t.base_type)) {
    return out + (t.base_type == quarvel::BASE_TYPE_FLOAT ? "F(" : "D(") + expr + "))\n";
  }
  if (t.base_type == quarvel::BASE_TYPE_STRING) return out + "S(" + expr + "))\n";
  // int() turns a bool into 0 or 1, so bools need no case of their own.
  return out + "str(int(" + expr + ")))\n";
}

std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  // The leading pass keeps the function valid when a type has no live fields and the loop adds
  // nothing.
  std::string code = "def P" + std::to_string(DefIndex(p, &sd)) + "(o):\n    pass\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Esc(Camel(f->name, true));
    // Strings read as bytes, b"" when absent: the slot tells absence.
    const std::string present = "o._tab.Offset(" + std::to_string(f->value.offset) + ")";
    switch (KindOf(t)) {
      case Kind::kScalar: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kString:
        // ReadValue's own four blanks and the four at the end of this piece put the call eight
        // deep, inside the else.
        code += "    if not " + present + ": L('" + f->name + "', '-')\n    else:\n    " +
                ReadValue(t, acc + "()", f->name);
        break;
      case Kind::kStruct:
      case Kind::kTable: {
        const std::string sub = "P" + std::to_string(DefIndex(p, t.struct_def));
        const bool s = IsStruct(t);
        // Within a struct the accessor fills an object given by the caller, so a new instance of
        // the nested class is passed; a table's accessor creates the object itself or returns
        // None.
        const std::string get = sd.is_struct ? acc + "(" + M(p, *t.struct_def) + "." +
                                                   Esc(t.struct_def->name) + "())"
                                             : acc + "()";
        code += "    x = " + get + "\n    if x is None: L('" + f->name + "', '-')\n" +
                "    else: L('" + f->name + "', '" + (s ? "(" : "{") + "'); " + sub + "(x); L('" +
                (s ? ")" : "}") + "')\n";
        break;
      }
      case Kind::kUnion: {
        // The accessor returns a table without a type. Its buffer and position are moved into an
        // object of the class that the tag names.
        code += "    t = o." + Esc(Camel(f->name + "_type", true)) + "()\n    x = " + acc + "()\n";
        // The first branch starts with if and later ones with elif. A union without members leaves
        // kw at "if", and the closing branch then becomes `if True`, since an else alone would be
        // a syntax error.
        std::string kw = "if";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "    " + kw + " t == " + std::to_string(m.first) + ":\n        y = " +
                  M(p, *m.second) + "." + Esc(m.second->name) + "()\n        y.Init(x.Bytes, x.Pos)\n" +
                  "        L('" + f->name + "', '{'); P" + std::to_string(DefIndex(p, m.second)) +
                  "(y); L('}')\n";
          kw = "elif";
        }
        code += (kw == "if" ? "    if True" : "    else") + std::string(": L('") + f->name + "', '-')\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // Length() is 0 for an absent vector too, so the vtable slot is asked first. The text ends
        // with four blanks, to which the loop body adds eight more.
        code += "    if not " + present + ": L('" + f->name + "', '-')\n    else:\n" +
                "        L('" + f->name + "', '[')\n        for i in range(" + acc +
                "Length()):\n    ";
        const std::string e = acc + "(i)";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += "    " + ReadValue(et, e, ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("        L('.', '") + (s ? "(" : "{") + "'); P" +
                  std::to_string(DefIndex(p, et.struct_def)) + "(" + e + "); L('" +
                  (s ? ")" : "}") + "')\n";
        }
        code += "        L(']')\n";
        break;
      }
    }
  }
  return code;
}

}  // namespace py

void RunPython(const Batch &b) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("py", "-p", &out)) << out;
  std::string prog =
      "import importlib, struct, sys\n"
      "out = []\n"
      "def L(a, v=None): out.append(a if v is None else a + ' ' + v)\n"
      "def F(v): return 'x%08x' % struct.unpack('<I', struct.pack('<f', v))[0]\n"
      "def D(v): return 'x%016x' % struct.unpack('<Q', struct.pack('<d', v))[0]\n"
      "def S(v): return 's' + bytes(v).hex()\n"
      "def Fb(b): return struct.unpack('<f', struct.pack('<I', b))[0]\n"
      "def Db(b): return struct.unpack('<d', struct.pack('<Q', b))[0]\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    std::string mods;
    for (const auto *sd : p.structs_.vec) {
      // Imports are bound to the aliases at run time by path, which also works for names that
      // cannot stand in an import statement.
      mods += "M" + std::to_string(DefIndex(p, sd)) + " = importlib.import_module('" +
              py::Module(*sd) + "')\n";
    }
    std::string defs;
    for (const auto *sd : p.structs_.vec) defs += py::Reader(p, *sd);
    py::Builder builder(p);
    const std::string root = builder.Table(*c->Root(), c->data);
    // Each case is a module of its own, so the P functions and M aliases of different cases do not
    // collide.
    b.dir.Write("out/py/case_" + c->name + ".py",
                "from roundtrip import L, F, D, S, Fb, Db\nimport importlib\n" + mods + defs +
                "def Build(b):\n" + builder.code + "    b.Finish(" + root +
                (p.file_identifier_.empty() ? "" : ", '" + p.file_identifier_ + "'") + ")\n");
  }
  // The program exists twice: as __main__, and as the module roundtrip that the cases import L
  // from. The guard keeps the second load from running the cases again, and the main part goes
  // through roundtrip.out because that is the list L appends to.
  prog += "if __name__ == '__main__':\n    import roundtrip, quarvel\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    const std::string m = "M" + std::to_string(DefIndex(p, c->Root()));
    // The root's position is the little-endian 32-bit number at the start of the buffer, read here
    // by hand to initialise the object. The output list is emptied in place, as replacing it would
    // leave L with the old one.
    prog += "    c = importlib.import_module('case_" + c->name + "')\n"
            "    buf = bytearray(open('../../bin/" + c->name + ".bin', 'rb').read())\n"
            "    r = c." + m + "." + py::Esc(c->Root()->name) + "()\n"
            "    r.Init(buf, struct.unpack_from('<I', buf, 0)[0])\n"
            "    del roundtrip.out[:]\n    c.P" + std::to_string(DefIndex(p, c->Root())) + "(r)\n"
            "    print('==== " + c->name + "')\n    sys.stdout.write(''.join(l + '\\n' for l in roundtrip.out))\n"
            "    b = quarvel.Builder(0)\n    c.Build(b)\n"
            "    open('" + c->name + ".built', 'wb').write(bytes(b.Output()))\n";
  }
  b.dir.Write("out/py/roundtrip.py", prog);
  // The runtime comes from the source tree and the generated packages from the current directory.
  // Writing byte code is turned off, so the run leaves no cache files in the source tree.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/py")) +
                              " && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=" +
                              ShellQuote(SourceDir() + "/python") + ":. python3 roundtrip.py",
                          &out))
      << out;
  b.Check("py", out);
}

// ---- Java ----

namespace java {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kJava); }

// A Java name without a leading marker: com.x.T for T in com.x. Equal rules for components and
// class name, as both can collide with keywords.
std::string Qualified(const quarvel::Definition &d) {
  std::string out;
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + ".";
  }
  return out + Esc(d.name);
}

// Accessor names are camel case starting in lower case. One that comes out equal to its class name
// gets an underscore, so the emitted call must do the same to find it.
std::string Member(const StructDef &sd, const std::string &field) {
  std::string n = Esc(Camel(field, false));
  return n == Esc(sd.name) ? n + "_" : n;
}

// The type the generated code takes a scalar as.
const char *ParamType(BaseType bt) {
  // Java has no unsigned types, so the generated methods take a wider one: ubyte and ushort as
  // int, uint as long. ulong has nothing wider and stays long.
  static const char *const kTypes[] = {"byte", "byte", "boolean", "byte", "int", "short",
                                       "int", "int", "long", "long", "long", "float",
                                       "double"};
  return kTypes[bt];
}
// The runtime's add method of a wire type, and the type it takes.
const char *WireMethod(BaseType bt) {
  // In vectors the runtime's methods take the wire width itself, so ubyte is Byte here although it
  // is int as a parameter.
  static const char *const kNames[] = {"Byte", "Byte", "Boolean", "Byte", "Byte", "Short",
                                       "Short", "Int", "Int", "Long", "Long", "Float",
                                       "Double"};
  return kNames[bt];
}

std::string Literal(const Type &t, uint64_t bits, bool wire) {
  const BaseType bt = t.base_type;
  // Java's int and long literals are signed, so the bits are printed as the signed number of the
  // same pattern: the float -0 has the bits 0x80000000 and is written as -2147483648.
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Float.intBitsToFloat(" + std::to_string(static_cast<int32_t>(bits)) + ")";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Double.longBitsToDouble(" + std::to_string(static_cast<int64_t>(bits)) + "L)";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  // wire chooses between the vector methods and the generated ones. A ubyte of 200 becomes
  // (int)(200L) for an add function and (byte)(200L) for a vector; the latter is -56 in Java but
  // the same byte in the buffer.
  std::string type = wire ? WireMethod(bt) : ParamType(bt);
  if (wire) type[0] = static_cast<char>(tolower(type[0]));
  return "(" + type + ")(" + std::to_string(static_cast<int64_t>(bits)) + "L)";
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // The bytes pass through H as a hex string, which avoids the escapes of Java source and keeps
    // zero bytes.
    code += "    int " + v + " = b.createString(H(\"" + Hex(bytes) + "\"));\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = Qualified(sd) + ".create" + sd.name + "(b";
    // The creator's parameters have the widened types, hence wire is false.
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second, false);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "    " + Qualified(sd) + ".start" + Camel(f.name, true) + "Vector(b, " + U64(n) + ");\n";
    // Last element first, for the same reason as in Python: the Java builder also fills its buffer
    // from the back.
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        code += "    b.add" + std::string(WireMethod(et.base_type)) + "(" +
                Literal(et, ScalarBits(et, &v.items[i], "0"), true) + ");\n";
      } else if (IsStruct(et)) {
        code += "    " + StructCall(*et.struct_def, v.items[i]) + ";\n";
      } else {
        code += "    b.addOffset(" + elements[i] + ");\n";
      }
    }
    // Unlike in Python, endVector takes no count; the builder remembers it from the start call.
    code += "    int " + var + " = b.endVector();\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "    " + Qualified(sd) + ".start" + Esc(sd.name) + "(b);\n";
  }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "    " + Qualified(sd) + ".add" + Camel(f.name, true) + "(b, " + value + ");\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits, false));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    Add(sd, f, var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "    b.prep(" + U64(align) + ", 0);\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "    int " + var + " = " + Qualified(sd) + ".end" + sd.name + "(b);\n";
    return var;
  }
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  // Integer widths up to 32 bits need no special case, because the accessors already return a type
  // that holds the unsigned value. The union tag is the exception: it comes as a signed byte, so
  // 200 would print as -56 without the mask.
  const std::string out = "    L(\"" + label + "\", ";
  switch (t.base_type) {
    case quarvel::BASE_TYPE_FLOAT: return out + "F(" + expr + "));\n";
    case quarvel::BASE_TYPE_DOUBLE: return out + "D(" + expr + "));\n";
    case quarvel::BASE_TYPE_STRING: return out + "S(" + expr + "));\n";
    case quarvel::BASE_TYPE_BOOL: return out + "(" + expr + ") ? \"1\" : \"0\");\n";
    case quarvel::BASE_TYPE_UTYPE: return out + "Long.toString((" + expr + ") & 0xFF));\n";
    // Values from 2^63 up are negative as a Java long; the unsigned conversion restores the
    // decimal that ScalarCanon prints.
    case quarvel::BASE_TYPE_ULONG: return out + "Long.toUnsignedString(" + expr + "));\n";
    default: return out + "Long.toString(" + expr + "));\n";
  }
}

std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  std::string code = "  static void P" + std::to_string(DefIndex(p, &sd)) + "(" +
                     Qualified(sd) + " o) {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Member(sd, f->name);
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        // The braces give each field's x a scope of its own, so the fields of one function can
        // reuse the name.
        code += "    { " + Qualified(*t.struct_def) + " x = " + acc + "(); if (x == null) L(\"" +
                f->name + "\", \"-\"); else { L(\"" + f->name + "\", \"" + (s ? "(" : "{") +
                "\"); P" + std::to_string(DefIndex(p, t.struct_def)) + "(x); L(\"" +
                (s ? ")" : "}") + "\"); } }\n";
        break;
      }
      case Kind::kUnion: {
        // Masked for the same reason as in ReadValue: case labels are the positive tag numbers.
        code += "    switch (o." + Member(sd, f->name + "_type") + "() & 0xFF) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          // The accessor fills the object passed to it and returns it as a general table type, or
          // null when the value is missing, hence the cast and the test.
          code += "      case " + std::to_string(m.first) + ": { " + Qualified(*m.second) +
                  " x = (" + Qualified(*m.second) + ")" + acc + "(new " + Qualified(*m.second) +
                  "()); if (x == null) L(\"" + f->name + "\", \"-\"); else { L(\"" + f->name +
                  "\", \"{\"); P" + std::to_string(DefIndex(p, m.second)) + "(x); L(\"}\"); } break; }\n";
        }
        code += "      default: L(\"" + f->name + "\", \"-\");\n    }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // Absent and empty vectors both have length 0.
        code += "    if (" + acc + "Length() == 0) L(\"" + f->name +
                "\", \"-\"); else {\n    L(\"" + f->name + "\", \"[\");\n    for (int i = 0; i < " +
                acc + "Length(); i++) {\n  ";
        const std::string e = acc + "(i)";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, e, ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("    L(\".\", \"") + (s ? "(" : "{") + "\"); P" +
                  std::to_string(DefIndex(p, et.struct_def)) + "(" + e + "); L(\"" +
                  (s ? ")" : "}") + "\");\n";
        }
        code += "    }\n    L(\"]\");\n    }\n";
        // Tested for null separately, as an absent field prints no "@" block at all.
        if (const StructDef *nested = NestedRoot(p, sd, *f)) {
          code += "    { " + Qualified(*nested) + " x = o." + Camel(f->name, false) + "As" +
                  Esc(nested->name) + "(); if (x != null) { L(\"" + f->name +
                  " @\", \"{\"); P" + std::to_string(DefIndex(p, nested)) +
                  "(x); L(\"}\"); } }\n";
        }
        break;
      }
    }
  }
  return code + "  }\n";
}

}  // namespace java

void RunJava(const Batch &b) {
  if (!HaveTool("javac")) GTEST_SKIP() << "javac is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("java", "-j", &out)) << out;
  std::string prog =
      "import java.nio.ByteBuffer;\nimport java.nio.charset.StandardCharsets;\n"
      "import java.nio.file.*;\n"
      "public class RoundTrip {\n"
      "  static StringBuilder out = new StringBuilder();\n"
      "  static void L(String a, String v) { out.append(a).append(' ').append(v).append('\\n'); }\n"
      "  static void L(String a) { out.append(a).append('\\n'); }\n"
      "  static String F(float f) { return String.format(\"x%08x\", Float.floatToRawIntBits(f)); }\n"
      "  static String D(double d) { return String.format(\"x%016x\", Double.doubleToRawLongBits(d)); }\n"
      "  static String S(String s) {\n    if (s == null) return \"-\";\n"
      "    StringBuilder h = new StringBuilder(\"s\");\n"
      "    for (byte c : s.getBytes(StandardCharsets.UTF_8)) h.append(String.format(\"%02x\", c & 0xFF));\n"
      "    return h.toString();\n  }\n"
      "  static byte[] H(String h) {\n    byte[] o = new byte[h.length() / 2];\n"
      "    for (int i = 0; i < o.length; i++) o[i] = (byte)Integer.parseInt(h.substring(2 * i, 2 * i + 2), 16);\n"
      "    return o;\n  }\n";
  std::string main = "  public static void main(String[] args) throws Exception {\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    // Extends the main class, which makes the static helpers L, F, D, S and H visible without a
    // prefix.
    std::string cls = "class Case_" + c->name + " extends RoundTrip {\n";
    for (const auto *sd : p.structs_.vec) cls += java::Reader(p, *sd);
    java::Builder builder;
    const std::string root = builder.Table(*c->Root(), c->data);
    // The initial size of 1 makes the builder grow again and again, so the copying of its content
    // on growth is exercised too.
    cls += "  static byte[] Build() {\n    io.quarvel.QuarvelBuilder b = new io.quarvel.QuarvelBuilder(1);\n" +
           builder.code + "    b.finish(" + root +
           (p.file_identifier_.empty() ? "" : ", \"" + p.file_identifier_ + "\"") +
           ");\n    return b.sizedByteArray();\n  }\n}\n";
    b.dir.Write("out/java/Case_" + c->name + ".java", cls);
    main += "    {\n      ByteBuffer bb = ByteBuffer.wrap(Files.readAllBytes(Paths.get(\"../../bin/" +
            c->name + ".bin\")));\n      out.setLength(0);\n      Case_" + c->name + ".P" +
            std::to_string(DefIndex(p, c->Root())) + "(" + java::Qualified(*c->Root()) +
            ".getRootAs" + c->Root()->name + "(bb));\n"
            "      System.out.print(\"==== " + c->name + "\\n\" + out);\n"
            "      Files.write(Paths.get(\"" + c->name + ".built\"), Case_" + c->name + ".Build());\n    }\n";
  }
  b.dir.Write("out/java/RoundTrip.java", prog + main + "  }\n}\n");
  // Compiles the runtime's sources together with everything below the directory, whose generated
  // packages lie at depths that vary with the namespaces.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/java")) + " && javac -nowarn -d classes " +
                              ShellQuote(SourceDir()) + "/java/io/quarvel/*.java "
                              "$(find . -name '*.java') && java -cp classes RoundTrip", &out))
      << out;
  // Java cannot tell an absent vector from an empty one, but it has accessors for nested roots,
  // hence both options.
  b.Check("java", out, true, true);
}

// ---- JavaScript ----

namespace js {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kJs); }
std::string Def(const quarvel::Definition &d) {
  // The escaping depends on whether the definition has a namespace: a global one shares its scope
  // with the language's built-in names.
  return quarvel::EscapeDefinitionName(
      d.name, !d.defined_namespace || d.defined_namespace->components.empty(), NameLanguage::kJs);
}

std::string Qualified(const quarvel::Definition &d) {
  std::string out;
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + ".";
  }
  return out + Def(d);
}

const char *WireMethod(BaseType bt) {
  // There are just signed methods for integers, which is enough: the unsigned value wraps to the
  // same bytes. Bool and the union tag are written as Int8.
  static const char *const kNames[] = {"Int8", "Int8", "Int8", "Int8", "Int8", "Int16",
                                       "Int16", "Int32", "Int32", "Int64", "Int64",
                                       "Float32", "Float64"};
  return kNames[bt];
}

std::string Literal(const Type &t, uint64_t bits) {
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + ")";
  // The n suffix makes a BigInt, which setBigUint64 requires and which holds all 64 bits; a Number
  // is exact up to 2^53 only.
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Db(" + U64(bits) + "n)";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  const std::string v = IsUnsignedType(bt) ? U64(bits) : std::to_string(static_cast<int64_t>(bits));
  // 64-bit fields take BigInt values, the others Numbers, and JavaScript refuses to mix the two.
  return quarvel::SizeOf(bt) == 8 ? v + "n" : v;
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    code += "  var " + v + " = b.createString(H('" + Hex(bytes) + "'));\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = Qualified(sd) + ".create" + Def(sd) + "(b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "  " + Qualified(sd) + ".start" + Camel(f.name, true) + "Vector(b, " + U64(n) + ");\n";
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        std::string value = Literal(et, ScalarBits(et, &v.items[i], "0"));
        // The unary plus turns true into 1, as a bool vector is written through the number method
        // addInt8.
        if (et.base_type == quarvel::BASE_TYPE_BOOL) value = "+" + value;
        code += "  b.add" + std::string(WireMethod(et.base_type)) + "(" + value + ");\n";
      } else if (IsStruct(et)) {
        code += "  " + StructCall(*et.struct_def, v.items[i]) + ";\n";
      } else {
        code += "  b.addOffset(" + elements[i] + ");\n";
      }
    }
    code += "  var " + var + " = b.endVector();\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "  " + Qualified(sd) + ".start" + Def(sd) + "(b);\n";
  }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "  " + Qualified(sd) + ".add" + Camel(f.name, true) + "(b, " + value + ");\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    Add(sd, f, var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "  b.prep(" + U64(align) + ", 0);\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "  var " + var + " = " + Qualified(sd) + ".end" + Def(sd) + "(b);\n";
    return var;
  }
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "  L('" + label + "', ";
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return out + "F(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return out + "D(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_STRING) return out + "S(" + expr + "));\n";
  // The flag tells I64 how to read the 64 bits if the accessor returns an object with halves and
  // not a BigInt.
  if (quarvel::SizeOf(bt) == 8) {
    return out + "I64(" + expr + ", " + (IsUnsignedType(bt) ? "true" : "false") + "));\n";
  }
  // The plus turns a bool into 0 or 1 and leaves numbers as they are. It is not applied to 64-bit
  // values, since it throws on a BigInt.
  return out + "String(+(" + expr + ")));\n";
}

std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  std::string code = "function P" + std::to_string(DefIndex(p, &sd)) + "(o) {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Esc(Camel(f->name, false));
    switch (KindOf(t)) {
      case Kind::kScalar: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kString:
        // Asks for the raw bytes, so the comparison sees what is in the buffer and not the result
        // of decoding and encoding it again.
        code += ReadValue(t, acc + "(quarvel.Encoding.UTF8_BYTES)", f->name);
        break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        // x is declared with var and so shared by the whole function, which does no harm: it is
        // assigned right before each use.
        code += "  { var x = " + acc + "(); if (x === null) L('" + f->name + "', '-'); else { L('" +
                f->name + "', '" + (s ? "(" : "{") + "'); P" +
                std::to_string(DefIndex(p, t.struct_def)) + "(x); L('" + (s ? ")" : "}") + "'); } }\n";
        break;
      }
      case Kind::kUnion: {
        code += "  switch (o." + Esc(Camel(f->name + "_type", false)) + "()) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "    case " + std::to_string(m.first) + ": L('" + f->name + "', '{'); P" +
                  std::to_string(DefIndex(p, m.second)) + "(" + acc + "(new " +
                  Qualified(*m.second) + "())); L('}'); break;\n";
        }
        code += "    default: L('" + f->name + "', '-');\n  }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // An offset of 0 from the vtable means that the field is absent; the Length accessor alone
        // gives 0 in both cases.
        code += "  if (!o.bb.__offset(o.bb_pos, " + std::to_string(f->value.offset) + ")) L('" +
                f->name + "', '-'); else {\n  L('" + f->name + "', '[');\n  for (var i = 0; i < " +
                acc + "Length(); i++) {\n  ";
        if (KindOf(et) == Kind::kScalar) {
          code += ReadValue(et, acc + "(i)", ".");
        } else if (KindOf(et) == Kind::kString) {
          code += ReadValue(et, acc + "(i, quarvel.Encoding.UTF8_BYTES)", ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("  L('.', '") + (s ? "(" : "{") + "'); P" +
                  std::to_string(DefIndex(p, et.struct_def)) + "(" + acc + "(i)); L('" +
                  (s ? ")" : "}") + "');\n";
        }
        code += "  }\n  L(']');\n  }\n";
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace js

// The generated files are scripts sharing their namespaces' objects, as
// in a page: they run in one global context, includes first.
void RunJs(const Batch &b) {
  if (!HaveTool("node")) GTEST_SKIP() << "node is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("js", "-s", &out)) << out;
  std::string prog =
      "var fs = require('fs'), vm = require('vm');\n"
      "global.quarvel = require(process.argv[2]).quarvel;\n"
      "var out = [];\n"
      "function L(a, v) { out.push(v === undefined ? a : a + ' ' + v); }\n"
      "var dv = new DataView(new ArrayBuffer(8));\n"
      "function F(v) { dv.setFloat32(0, v, true); return 'x' + dv.getUint32(0, true).toString(16).padStart(8, '0'); }\n"
      "function D(v) { dv.setFloat64(0, v, true); return 'x' + dv.getBigUint64(0, true).toString(16).padStart(16, '0'); }\n"
      "function Fb(b) { dv.setUint32(0, b, true); return dv.getFloat32(0, true); }\n"
      "function Db(b) { dv.setBigUint64(0, b, true); return dv.getFloat64(0, true); }\n"
      "function I64(v, u) { return String(typeof v === 'bigint' ? v : v.toBigInt(u)); }\n"
      "function S(v) { return v === null ? '-' : 's' + Buffer.from(v).toString('hex'); }\n"
      "function H(h) { return new Uint8Array(Buffer.from(h, 'hex')); }\n";
  for (const auto &c : b.cases) {
    for (const auto &f : c->schema_files) {
      // Removes the "s/" in front and the ".qvs" behind, six characters in all: s/main.qvs has
      // ten, so four are taken from position 2, which gives main.
      const std::string base = f.substr(2, f.size() - 6);
      // Runs the script in the global scope, so the namespaces it declares with var become global
      // and later scripts can add to them. Loading with require would hide them inside a module.
      prog += "vm.runInThisContext(fs.readFileSync('" + base + "_generated.js', 'utf8'));\n";
    }
  }
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    // A function around each case keeps its P functions and its variables apart from those of the
    // other cases, while out stays shared with L.
    prog += "(function() {\n";
    for (const auto *sd : p.structs_.vec) prog += js::Reader(p, *sd);
    js::Builder builder;
    const std::string root = builder.Table(*c->Root(), c->data);
    // The root object is set up by hand: the position is the first 32-bit number plus the place it
    // was read from.
    prog += "var bb = new quarvel.ByteBuffer(new Uint8Array(fs.readFileSync('../../bin/" + c->name +
            ".bin')));\nout = [];\nP" + std::to_string(DefIndex(p, c->Root())) + "(new " +
            js::Qualified(*c->Root()) + "().__init(bb.readInt32(bb.position()) + bb.position(), bb));\n"
            "process.stdout.write('==== " + c->name + "\\n' + out.map(function(l) { return l + '\\n'; }).join(''));\n"
            "var b = new quarvel.Builder(1);\n" + builder.code + "b.finish(" + root +
            (p.file_identifier_.empty() ? "" : ", '" + p.file_identifier_ + "'") + ");\n"
            "fs.writeFileSync('" + c->name + ".built', b.asUint8Array());\n})();\n";
  }
  b.dir.Write("out/js/roundtrip.js", prog);
  // The path of the runtime is given as an argument and read from process.argv[2].
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/js")) + " && node roundtrip.js " +
                              ShellQuote(SourceDir() + "/js/quarvel.js"), &out))
      << out;
  b.Check("js", out);
}

// The tables and structs a reader of sd meets.
void Reachable(const quarvel::Parser &p, const StructDef &sd,
               std::vector<const StructDef *> *out) {
  // The list doubles as the set of visited types, which ends the recursion for tables that contain
  // themselves.
  if (std::find(out->begin(), out->end(), &sd) != out->end()) return;
  out->push_back(&sd);
  for (const auto *f : sd.fields.vec) {
    const Type &t = f->value.type;
    if (t.struct_def) Reachable(p, *t.struct_def, out);
    // Union members are not part of the field's struct_def, so they are followed one by one.
    if (t.base_type == quarvel::BASE_TYPE_UNION) {
      for (const auto &m : UnionMembers(*t.enum_def)) Reachable(p, *m.second, out);
    }
    // A nested root is a byte vector by type; without this its reader would be called but not
    // emitted by the programs that use the list.
    if (const StructDef *nested = NestedRoot(p, sd, *f)) Reachable(p, *nested, out);
  }
}

// ---- Go ----

namespace go {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kGo); }

// Exported, also for a name starting with "_".
std::string Accessor(const std::string &n) {
  // Go exports names by an upper-case first letter, which an underscore is not. _id therefore
  // becomes XId, from the X put in front and the camel case of the rest. n must not be empty.
  return n[0] == '_' ? Esc("X" + Camel(n.substr(1), true)) : Esc(Camel(n, true));
}

// Each namespace imported once, as n<k>.
class Namer {
 public:
  explicit Namer(const std::string &prefix) : prefix_(prefix) {}
  std::string Pkg(const quarvel::Definition &d) {
    std::string path;
    for (const auto &c : d.defined_namespace->components) {
      // Directories with these names have a special meaning to the go command, so the generated
      // path carries an underscore, and the import has to follow it: A.internal is found at
      // A/internal_.
      const bool special = c == "internal" || c == "vendor" || c == "testdata";
      path += (path.empty() ? "" : "/") + c + (special ? "_" : "");
    }
    auto it = aliases_.find(path);
    if (it != aliases_.end()) return it->second;
    // Numbered in the order of first use; since the map grows with each new path, its size is the
    // next free number. Go refuses an import that is not used, so a package may be registered only
    // when its name goes into the program.
    std::string alias = prefix_ + "n" + std::to_string(aliases_.size());
    aliases_[path] = alias;
    return alias;
  }
  std::string Q(const quarvel::Definition &d) { return Pkg(d) + "." + Esc(d.name); }
  // Must be called after the whole body has been emitted, as packages are registered while the
  // code is being written.
  std::string Imports() const {
    std::string out;
    for (const auto &a : aliases_) out += "\t" + a.second + " \"" + a.first + "\"\n";
    return out;
  }

 private:
  std::string prefix_;
  std::map<std::string, std::string> aliases_;
};

const char *WireMethod(BaseType bt) {
  // The runtime's Prepend methods cover the unsigned types as well, so values need no wrapping.
  static const char *const kNames[] = {"Uint8", "Uint8", "Bool", "Int8", "Uint8", "Int16",
                                       "Uint16", "Int32", "Uint32", "Int64", "Uint64",
                                       "Float32", "Float64"};
  return kNames[bt];
}

std::string Literal(const Type &t, uint64_t bits, bool wire) {
  const BaseType bt = t.base_type;
  // Written as bits, because a Go constant can be neither nan nor infinite, and -0.0 in Go source
  // is plain zero.
  if (bt == quarvel::BASE_TYPE_FLOAT) return "math.Float32frombits(" + U64(bits) + ")";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "math.Float64frombits(" + U64(bits) + ")";
  // A bool takes two forms: PrependBool, used for vectors, gets true or false, while the generated
  // functions get a byte, for which the last line prints 1 or 0.
  if (bt == quarvel::BASE_TYPE_BOOL && wire) return bits ? "true" : "false";
  return IsUnsignedType(bt) ? U64(bits) : std::to_string(static_cast<int64_t>(bits));
}

class Builder : public BuildEmitter {
 public:
  explicit Builder(Namer *n) : n_(n) {}
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // Passes a byte slice, so the content needs no conversion to a Go string first.
    code += "\t" + v + " := b.CreateByteString(H(\"" + Hex(bytes) + "\"))\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    // Create is a function of the package and carries the type name, as Go has no static methods.
    std::string call = n_->Pkg(sd) + ".Create" + Esc(sd.name) + "(b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second, false);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "\t" + n_->Q(sd) + "Start" + Camel(f.name, true) + "Vector(b, " + U64(n) + ")\n";
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        code += "\tb.Prepend" + std::string(WireMethod(et.base_type)) + "(" +
                Literal(et, ScalarBits(et, &v.items[i], "0"), true) + ")\n";
      } else if (IsStruct(et)) {
        // Called for its effect on the buffer; the offset it returns is not needed inside a
        // vector.
        code += "\t" + StructCall(*et.struct_def, v.items[i]) + "\n";
      } else {
        code += "\tb.PrependUOffsetT(" + elements[i] + ")\n";
      }
    }
    code += "\t" + var + " := b.EndVector(" + U64(n) + ")\n";
    return var;
  }
  void StartTable(const StructDef &sd) override { code += "\t" + n_->Q(sd) + "Start(b)\n"; }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "\t" + n_->Q(sd) + "Add" + Camel(f.name, true) + "(b, " + value + ")\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits, false));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    Add(sd, f, var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "\tb.Prep(" + U64(align) + ", 0)\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "\t" + var + " := " + n_->Q(sd) + "End(b)\n";
    return var;
  }

 private:
  Namer *n_;
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "\tL(\"" + label + "\", ";
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return out + "F(" + expr + "))\n";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return out + "D(" + expr + "))\n";
  if (bt == quarvel::BASE_TYPE_STRING) return out + "S(" + expr + "))\n";
  // The conversion to 64 bits accepts enum types as well as plain integers, since Go does not
  // convert between named types by itself.
  if (IsUnsignedType(bt)) return out + "strconv.FormatUint(uint64(" + expr + "), 10))\n";
  return out + "strconv.FormatInt(int64(" + expr + "), 10))\n";
}

std::string Reader(const std::string &c, const quarvel::Parser &p, const StructDef &sd, Namer *n) {
  std::string code = "func " + c + "P" + std::to_string(DefIndex(p, &sd)) + "(o *" + n->Q(sd) +
                     ") {\n";
  auto fn = [&](const StructDef *d) { return c + "P" + std::to_string(DefIndex(p, d)); };
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Accessor(f->name);
    // Asks the vtable through the Has helper of the program. Strings and vectors need it, because
    // their accessors give the same empty result for absent and for empty.
    const std::string absent = "!Has(o.Table(), " + std::to_string(f->value.offset) + ")";
    switch (KindOf(t)) {
      case Kind::kScalar: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kString:
        code += "\tif " + absent + " {\n\tL(\"" + f->name + "\", \"-\")\n\t} else {\n" +
                ReadValue(t, acc + "()", f->name) + "\t}\n";
        break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        // Passing nil lets the accessor allocate the object; a nil result means absent. x is
        // limited to the if statement, so the next field can declare it again.
        code += "\tif x := " + acc + "(nil); x == nil {\n\tL(\"" + f->name + "\", \"-\")\n\t} else {\n\tL(\"" +
                f->name + "\", \"" + (s ? "(" : "{") + "\")\n\t" + fn(t.struct_def) + "(x)\n\tL(\"" +
                (s ? ")" : "}") + "\")\n\t}\n";
        break;
      }
      case Kind::kUnion: {
        // The accessor fills a plain Table and reports whether there is a value. Each case then
        // gives the Table's bytes and position to an object of its own type.
        code += "\t{\n\tvar t quarvel.Table\n\tok := " + acc + "(&t)\n\tswitch o." +
                Accessor(f->name + "_type") + "() {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "\tcase " + std::to_string(m.first) + ":\n\t\tif !ok {\n\t\tL(\"" + f->name +
                  "\", \"-\")\n\t\t} else {\n\t\tx := new(" + n->Q(*m.second) +
                  ")\n\t\tx.Init(t.Bytes, t.Pos)\n\t\tL(\"" + f->name + "\", \"{\")\n\t\t" +
                  fn(m.second) + "(x)\n\t\tL(\"}\")\n\t\t}\n";
        }
        code += "\tdefault:\n\t\tL(\"" + f->name + "\", \"-\")\n\t}\n\t}\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        code += "\tif " + absent + " {\n\tL(\"" + f->name + "\", \"-\")\n\t} else {\n\tL(\"" +
                f->name + "\", \"[\")\n\tfor i := 0; i < " + acc + "Length(); i++ {\n";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, acc + "(i)", ".");
        } else {
          const bool s = IsStruct(et);
          // Vector accessors fill an object that the caller provides, so each round of the loop
          // makes a new one.
          code += "\tx := new(" + n->Q(*et.struct_def) + ")\n\t" + acc + "(x, i)\n\tL(\".\", \"" +
                  (s ? "(" : "{") + "\")\n\t" + fn(et.struct_def) + "(x)\n\tL(\"" + (s ? ")" : "}") +
                  "\")\n";
        }
        code += "\t}\n\tL(\"]\")\n\t}\n";
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace go

std::string GoEnv() {
  std::string bin = QUARVEL_BINARY_DIR;
  // The caches lie in the build tree and are reused between runs. The proxy and toolchain settings
  // keep the go command from fetching anything over the network, and an empty GOFLAGS cancels
  // flags set in the caller's environment.
  return "GOCACHE=" + ShellQuote(bin + "/go-cache") + " GOPATH=" + ShellQuote(bin + "/go-path") +
         " GOFLAGS= GOPROXY=off GOTOOLCHAIN=local GO111MODULE=on ";
}

// Namespace A.B lives in A/B and is imported as "A/B": each top directory
// is a module of the workspace, next to the runtime's; the program is a
// module of its own.
void RunGo(const Batch &b) {
  if (!HaveTool("go")) GTEST_SKIP() << "go is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("go", "-g", &out)) << out;
  std::string body, main = "func main() {\n";
  // One Namer for the whole program: a package used by several cases must be imported under a
  // single alias, and all cases share the one main.go.
  go::Namer namer("");
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    // Go has no nested scopes for functions within a package, so the case's name goes into each
    // function name instead.
    const std::string prefix = "c_" + c->name + "_";
    std::vector<const StructDef *> defs;
    // Emits just the types that the root can reach, so that the Namer registers no package that is
    // merely defined in the schema.
    Reachable(p, *c->Root(), &defs);
    for (const auto *sd : defs) body += go::Reader(prefix, p, *sd, &namer);
    go::Builder builder(&namer);
    const std::string root = builder.Table(*c->Root(), c->data);
    body += "func " + prefix + "Build(b *quarvel.Builder) {\n" + builder.code +
            (p.file_identifier_.empty() ? "\tb.Finish(" + root + ")\n"
                                        : "\tb.FinishWithFileIdentifier(" + root + ", \"" +
                                              p.file_identifier_ + "\")\n") + "}\n";
    // The program runs in out/go/roundtrip, one level deeper than those of the other languages:
    // three steps up lead to the batch directory, and the built file goes one step up, where Check
    // looks for it.
    main += "\t{\n\tbuf, err := os.ReadFile(\"../../../bin/" + c->name + ".bin\")\n"
            "\tif err != nil {\n\t\tpanic(err)\n\t}\n\tout.Reset()\n\t" + prefix + "P" +
            std::to_string(DefIndex(p, c->Root())) + "(" + namer.Pkg(*c->Root()) + ".GetRootAs" +
            go::Esc(c->Root()->name) + "(buf, 0))\n"
            "\tfmt.Print(\"==== " + c->name + "\\n\" + out.String())\n"
            "\tb := quarvel.NewBuilder(0)\n\t" + prefix + "Build(b)\n"
            "\tif err := os.WriteFile(\"../" + c->name + ".built\", b.FinishedBytes(), 0o644); err != nil {\n"
            "\t\tpanic(err)\n\t}\n\t}\n";
  }
  // Put together last, when the Namer knows the imports.
  const std::string prog =
      "package main\n\nimport (\n\t\"encoding/hex\"\n\t\"fmt\"\n\t\"math\"\n\t\"os\"\n\t\"strconv\"\n"
      "\t\"strings\"\n\n\tquarvel \"quarvel.dev/go\"\n" + namer.Imports() + ")\n\n"
      "var out strings.Builder\n\n"
      "func L(a string, v ...string) {\n\tout.WriteString(a)\n\tfor _, s := range v {\n"
      "\t\tout.WriteString(\" \" + s)\n\t}\n\tout.WriteString(\"\\n\")\n}\n"
      "func F(v float32) string { return fmt.Sprintf(\"x%08x\", math.Float32bits(v)) }\n"
      "func D(v float64) string { return fmt.Sprintf(\"x%016x\", math.Float64bits(v)) }\n"
      "func S(v []byte) string { return \"s\" + hex.EncodeToString(v) }\n"
      "func H(h string) []byte {\n\tb, _ := hex.DecodeString(h)\n\treturn b\n}\n"
      "func Has(t quarvel.Table, slot quarvel.VOffsetT) bool { return t.Offset(slot) != 0 }\n\n" +
      body + main + "}\n";
  b.dir.Write("out/go/roundtrip/main.go", prog);
  // Writes a go.mod for each top directory but the program's own, one for the program, and then a
  // go.work listing the runtime and all of them. Workspaces exist from Go 1.18 on, hence that
  // version in the files.
  RunCommand("cd " + ShellQuote(b.dir.File("out/go")) +
             " && for d in */; do d=${d%/}; [ \"$d\" = roundtrip ] && continue; "
             "printf 'module %s\\n\\ngo 1.18\\n' \"$d\" > \"$d/go.mod\"; done; "
             "printf 'module roundtrip\\n\\ngo 1.18\\n' > roundtrip/go.mod; "
             "{ echo 'go 1.18'; echo 'use ('; echo ' " + SourceDir() +
             "/go'; for d in */; do echo \" ./${d%/}\"; done; echo ')'; } > go.work");
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/go/roundtrip")) + " && " + GoEnv() +
                              "go run .", &out))
      << out;
  b.Check("go", out);
}

// ---- C# ----

namespace cs {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kCSharp); }

std::string Qualified(const quarvel::Definition &d) {
  // global:: starts the lookup at the outermost namespace, so a namespace or member with the same
  // name nearby cannot hide the type.
  std::string out = "global::";
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + ".";
  }
  return out + Esc(d.name);
}

std::string Member(const StructDef &sd, const std::string &field) {
  // C# forbids a member with the name of its enclosing type, so such a field is called with an
  // underscore behind it.
  std::string n = Esc(Camel(field, true));
  return n == Esc(sd.name) ? n + "_" : n;
}

const char *CsType(BaseType bt) {
  static const char *const kTypes[] = {"byte", "byte", "bool", "sbyte", "byte", "short",
                                       "ushort", "int", "uint", "long", "ulong", "float",
                                       "double"};
  return kTypes[bt];
}

std::string Literal(const Type &t, uint64_t bits, bool as_enum) {
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + "U)";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Db(" + U64(bits) + "UL)";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  const std::string type = as_enum && t.enum_def ? Qualified(*t.enum_def) : CsType(bt);
  // A constant that does not fit its target type is a compile error in C# unless the conversion is
  // unchecked. An sbyte of -5 is written as unchecked((sbyte)18446744073709551611UL).
  return "unchecked((" + type + ")" + U64(bits) + "UL)";
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // The bytes are decoded into a string first and encoded again by the builder, so this round
    // trip has to preserve them; the data is therefore limited to valid UTF-8.
    code += "    var " + v + " = b.CreateString(Encoding.UTF8.GetString(H(\"" + Hex(bytes) +
            "\")));\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = Qualified(sd) + ".Create" + sd.name + "(b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second, true);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "    " + Qualified(sd) + ".Start" + Camel(f.name, true) + "Vector(b, " + U64(n) + ");\n";
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        // The runtime's method is Add with the C# type name capitalised: sbyte leads to AddSbyte,
        // ulong to AddUlong.
        std::string m = CsType(et.base_type);
        m[0] = static_cast<char>(toupper(m[0]));
        code += "    b.Add" + m + "(" + Literal(et, ScalarBits(et, &v.items[i], "0"), false) + ");\n";
      } else if (IsStruct(et)) {
        code += "    " + StructCall(*et.struct_def, v.items[i]) + ";\n";
      } else {
        // Offsets are wrapped in small types, and AddOffset takes the number inside.
        code += "    b.AddOffset(" + elements[i] + ".Value);\n";
      }
    }
    code += "    var " + var + " = b.EndVector();\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "    " + Qualified(sd) + ".Start" + Esc(sd.name) + "(b);\n";
  }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "    " + Qualified(sd) + ".Add" + Camel(f.name, true) + "(b, " + value + ");\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits, true));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    // The generated add functions take the typed offset, but a union has several possible types,
    // so its field takes the bare number.
    Add(sd, f, var + (f.value.type.base_type == quarvel::BASE_TYPE_UNION ? ".Value" : ""));
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "    b.Prep(" + U64(align) + ", 0);\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "    var " + var + " = " + Qualified(sd) + ".End" + sd.name + "(b);\n";
    return var;
  }
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "    L(\"" + label + "\", ";
  switch (t.base_type) {
    case quarvel::BASE_TYPE_FLOAT: return out + "F(" + expr + "));\n";
    case quarvel::BASE_TYPE_DOUBLE: return out + "D(" + expr + "));\n";
    case quarvel::BASE_TYPE_STRING: return out + "S(" + expr + "));\n";
    case quarvel::BASE_TYPE_BOOL: return out + "(" + expr + ") ? \"1\" : \"0\");\n";
    default:
      // One cast for all integers and enums: enums do not convert implicitly, and printed directly
      // they would give their names.
      return out + "((" + (IsUnsignedType(t.base_type) ? "ulong" : "long") + ")(" + expr +
             ")).ToString());\n";
  }
}

std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  std::string code = "  public static void P" + std::to_string(DefIndex(p, &sd)) + "(" +
                     Qualified(sd) + " o) {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Member(sd, f->name);
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ReadValue(t, acc, f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        const std::string sub = "P" + std::to_string(DefIndex(p, t.struct_def));
        // Inside a struct a nested struct is always there and is returned as a plain value, so
        // there is no HasValue to ask. A table's fields are nullable.
        if (sd.is_struct) {
          code += "    L(\"" + f->name + "\", \"(\"); " + sub + "(" + acc + "); L(\")\");\n";
          break;
        }
        // Accessors without arguments are properties in C#, so the name stands without
        // parentheses.
        code += "    { var x = " + acc + "; if (!x.HasValue) L(\"" + f->name + "\", \"-\"); else { L(\"" +
                f->name + "\", \"" + (s ? "(" : "{") + "\"); " + sub + "(x.Value); L(\"" +
                (s ? ")" : "}") + "\"); } }\n";
        break;
      }
      case Kind::kUnion: {
        code += "    switch ((int)o." + Member(sd, f->name + "_type") + ") {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          // The type argument names the table to read the value as; the tag in the case label must
          // agree with it.
          code += "      case " + std::to_string(m.first) + ": { var x = " + acc + "<" +
                  Qualified(*m.second) + ">(); if (!x.HasValue) L(\"" + f->name +
                  "\", \"-\"); else { L(\"" + f->name + "\", \"{\"); P" +
                  std::to_string(DefIndex(p, m.second)) + "(x.Value); L(\"}\"); } break; }\n";
        }
        code += "      default: L(\"" + f->name + "\", \"-\"); break;\n    }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // Decides by the length, as Java does, so an empty vector prints "-"; Check is told to
        // count both as absent.
        code += "    if (" + acc + "Length == 0) L(\"" + f->name + "\", \"-\"); else {\n    L(\"" +
                f->name + "\", \"[\");\n    for (int i = 0; i < " + acc + "Length; i++) {\n  ";
        const std::string e = acc + "(i)";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, e, ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("    L(\".\", \"") + (s ? "(" : "{") + "\"); P" +
                  std::to_string(DefIndex(p, et.struct_def)) + "(" + e + ".Value); L(\"" +
                  (s ? ")" : "}") + "\");\n";
        }
        code += "    }\n    L(\"]\");\n    }\n";
        if (const StructDef *nested = NestedRoot(p, sd, *f)) {
          // Get and As around the field and table name; a missing nested buffer gives a value
          // without content and no output line.
          code += "    { var x = o.Get" + Camel(f->name, true) + "As" + Esc(nested->name) +
                  "(); if (x.HasValue) { L(\"" + f->name + " @\", \"{\"); P" +
                  std::to_string(DefIndex(p, nested)) + "(x.Value); L(\"}\"); } }\n";
        }
        break;
      }
    }
  }
  return code + "  }\n";
}

}  // namespace cs

void RunCSharp(const Batch &b) {
  if (!HaveTool("mcs") || !HaveTool("mono")) GTEST_SKIP() << "mcs or mono is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("cs", "-n", &out)) << out;
  std::string prog =
      "using System;\nusing System.IO;\nusing System.Text;\nusing Quarvel;\n"
      "public class RoundTripBase {\n"
      "  public static StringBuilder Out = new StringBuilder();\n"
      "  public static void L(string a, string v) { Out.Append(a).Append(' ').Append(v).Append('\\n'); }\n"
      "  public static void L(string a) { Out.Append(a).Append('\\n'); }\n"
      "  public static string F(float f) { return \"x\" + BitConverter.ToUInt32(BitConverter.GetBytes(f), 0).ToString(\"x8\"); }\n"
      "  public static string D(double d) { return \"x\" + BitConverter.DoubleToInt64Bits(d).ToString(\"x16\"); }\n"
      "  public static float Fb(uint b) { return BitConverter.ToSingle(BitConverter.GetBytes(b), 0); }\n"
      "  public static double Db(ulong b) { return BitConverter.Int64BitsToDouble(unchecked((long)b)); }\n"
      "  public static string S(string s) {\n    if (s == null) return \"-\";\n"
      "    var h = new StringBuilder(\"s\");\n"
      "    foreach (byte c in Encoding.UTF8.GetBytes(s)) h.Append(c.ToString(\"x2\"));\n"
      "    return h.ToString();\n  }\n"
      "  public static byte[] H(string h) {\n    var o = new byte[h.Length / 2];\n"
      "    for (int i = 0; i < o.Length; i++) o[i] = Convert.ToByte(h.Substring(2 * i, 2), 16);\n"
      "    return o;\n  }\n}\n";
  std::string main = "public class RoundTrip : RoundTripBase {\n  public static void Main() {\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    prog += "public class Case_" + c->name + " : RoundTripBase {\n";
    for (const auto *sd : p.structs_.vec) prog += cs::Reader(p, *sd);
    cs::Builder builder;
    const std::string root = builder.Table(*c->Root(), c->data);
    prog += "  public static byte[] Build() {\n    var b = new QuarvelBuilder(1);\n" + builder.code +
            "    b.Finish(" + root + ".Value" +
            (p.file_identifier_.empty() ? "" : ", \"" + p.file_identifier_ + "\"") +
            ");\n    return b.SizedByteArray();\n  }\n}\n";
    // Out is cleared by setting its length to 0, which keeps the same StringBuilder that L writes
    // to.
    main += "    {\n      var bb = new ByteBuffer(File.ReadAllBytes(\"../../bin/" + c->name +
            ".bin\"));\n      Out.Length = 0;\n      Case_" + c->name + ".P" +
            std::to_string(DefIndex(p, c->Root())) + "(" + cs::Qualified(*c->Root()) +
            ".GetRootAs" + c->Root()->name + "(bb));\n"
            "      Console.Write(\"==== " + c->name + "\\n\" + Out);\n"
            "      File.WriteAllBytes(\"" + c->name + ".built\", Case_" + c->name + ".Build());\n    }\n";
  }
  b.dir.Write("out/cs/RoundTrip.cs", prog + main + "  }\n}\n");
  // Compiles the runtime and the generated files into one executable, so that no library has to be
  // built or found at run time.
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/cs")) +
                              " && mcs -nowarn:1635,0618 -out:roundtrip.exe " + ShellQuote(SourceDir()) +
                              "/csharp/*.cs $(find . -name '*.cs') >/dev/null && mono roundtrip.exe", &out))
      << out;
  b.Check("cs", out, true, true);
}

// ---- PHP ----

namespace php {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kPhp); }
std::string Def(const quarvel::Definition &d) {
  return quarvel::EscapeDefinitionName(
      d.name, !d.defined_namespace || d.defined_namespace->components.empty(), NameLanguage::kPhp);
}

std::string Qualified(const quarvel::Definition &d) {
  // The leading backslash makes the name absolute, and the backslashes between components are
  // PHP's namespace separators.
  std::string out = "\\";
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(c) + "\\";
  }
  return out + Def(d);
}

std::string Literal(const Type &t, uint64_t bits) {
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + ")";
  // PHP has signed 64-bit integers only, so the pattern is written as the signed number with the
  // same bits; pack('P') writes those bits whatever the sign.
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Db(" + std::to_string(static_cast<int64_t>(bits)) + ")";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  // The smallest integer cannot be written as a literal: PHP reads the digits first, finds
  // 9223372036854775808 too large for an int and makes a float, to which the minus is then
  // applied.
  if (bits == uint64_t(1) << 63 && quarvel::SizeOf(bt) == 8) return "PHP_INT_MIN";
  // A ulong above the int range as the int of the same bits.
  return std::to_string(static_cast<int64_t>(bits));
}

const char *WireMethod(BaseType bt) {
  // Names of the runtime's add methods by base type; they keep signed and unsigned apart, unlike
  // the JavaScript ones.
  static const char *const kNames[] = {"Byte", "Byte", "Bool", "Sbyte", "Byte", "Short",
                                       "Ushort", "Int", "Uint", "Long", "Ulong",
                                       "Float", "Double"};
  return kNames[bt];
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // Fresh gives the name without a dollar sign, so it is put in front wherever the variable is
    // written, here as well as in Vector and AddOffset.
    code += "    $" + v + " = $b->createString(hex2bin('" + Hex(bytes) + "'));\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = Qualified(sd) + "::create" + Def(sd) + "($b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "    " + Qualified(sd) + "::start" + Camel(f.name, true) + "Vector($b, " + U64(n) + ");\n";
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        code += "    $b->add" + std::string(WireMethod(et.base_type)) + "(" +
                Literal(et, ScalarBits(et, &v.items[i], "0")) + ");\n";
      } else if (IsStruct(et)) {
        code += "    " + StructCall(*et.struct_def, v.items[i]) + ";\n";
      } else {
        code += "    $b->addOffset($" + elements[i] + ");\n";
      }
    }
    code += "    $" + var + " = $b->endVector();\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "    " + Qualified(sd) + "::start" + Def(sd) + "($b);\n";
  }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "    " + Qualified(sd) + "::add" + Camel(f.name, true) + "($b, " + value + ");\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    // Adds the dollar sign that the stored name lacks.
    Add(sd, f, "$" + var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "    $b->prep(" + U64(align) + ", 0);\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "    $" + var + " = " + Qualified(sd) + "::end" + Def(sd) + "($b);\n";
    return var;
  }
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "    L('" + label + "', ";
  switch (t.base_type) {
    case quarvel::BASE_TYPE_FLOAT: return out + "F(" + expr + "));\n";
    case quarvel::BASE_TYPE_DOUBLE: return out + "D(" + expr + "));\n";
    case quarvel::BASE_TYPE_STRING: return out + "S(" + expr + "));\n";
    case quarvel::BASE_TYPE_BOOL: return out + "(" + expr + ") ? '1' : '0');\n";
    // A ulong from 2^63 up is a negative int in PHP; %u prints the unsigned value of the same
    // bits.
    case quarvel::BASE_TYPE_ULONG: return out + "sprintf('%u', " + expr + "));\n";
    default: return out + "(string)(" + expr + "));\n";
  }
}

std::string Reader(const std::string &c, const quarvel::Parser &p, const StructDef &sd) {
  // Functions are global in the one script that holds all cases, so the prefix with the case's
  // name keeps them apart.
  auto fn = [&](const StructDef *d) { return c + "P" + std::to_string(DefIndex(p, d)); };
  std::string code = "function " + fn(&sd) + "($o) {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "$o->get" + Camel(f->name, true);
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        // An absent struct or table reads as 0.
        code += "    $x = " + acc + "();\n    if (!$x) L('" + f->name + "', '-'); else { L('" +
                f->name + "', '" + (s ? "(" : "{") + "'); " + fn(t.struct_def) + "($x); L('" +
                (s ? ")" : "}") + "'); }\n";
        break;
      }
      case Kind::kUnion: {
        code += "    switch ($o->get" + Camel(f->name + "_type", true) + "()) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          // The tag selects the class to fill; a union that has a tag but no value prints "-", as
          // in the other languages.
          code += "    case " + std::to_string(m.first) + ": $x = " + acc + "(new " +
                  Qualified(*m.second) + "()); if (!$x) L('" + f->name + "', '-'); else { L('" +
                  f->name + "', '{'); " + fn(m.second) + "($x); L('}'); } break;\n";
        }
        code += "    default: L('" + f->name + "', '-');\n    }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        code += "    if (!$o->__offset(" + std::to_string(f->value.offset) + ")) L('" + f->name +
                "', '-'); else {\n    L('" + f->name + "', '[');\n    for ($i = 0; $i < " + acc +
                "Length(); $i++) {\n  ";
        const std::string e = acc + "($i)";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, e, ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("    L('.', '") + (s ? "(" : "{") + "'); " + fn(et.struct_def) + "(" +
                  e + "); L('" + (s ? ")" : "}") + "');\n";
        }
        code += "    }\n    L(']');\n    }\n";
        break;
      }
    }
  }
  return code + "}\n";
}

// The same canonical form from toArray()'s arrays: function A<index>($a)
// per struct and table, which also checks the keys (every field, in
// declaration order) and the PHP type of each value.
std::string ArrayValue(const Type &t, const std::string &expr, const std::string &label) {
  // The helpers called here test the PHP type before printing. A float that arrives as an int
  // prints "type integer" and so fails the comparison, although a plain conversion would have
  // hidden it.
  const std::string out = "    L('" + label + "', ";
  switch (t.base_type) {
    case quarvel::BASE_TYPE_FLOAT: return out + "AF(" + expr + "));\n";
    case quarvel::BASE_TYPE_DOUBLE: return out + "AD(" + expr + "));\n";
    case quarvel::BASE_TYPE_STRING: return out + "AT(" + expr + "));\n";
    case quarvel::BASE_TYPE_BOOL: return out + "AB(" + expr + "));\n";
    default: return out + "AI(" + expr + ", " + (t.base_type == quarvel::BASE_TYPE_ULONG ? "true" : "false") + "));\n";
  }
}

std::string ArrayReader(const std::string &c, const quarvel::Parser &p, const StructDef &sd) {
  auto fn = [&](const StructDef *d) { return c + "A" + std::to_string(DefIndex(p, d)); };
  const std::vector<const FieldDef *> fields =
      sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                   : LiveFields(sd);
  std::string keys;
  for (const auto *f : fields) keys += std::string(keys.empty() ? "" : ", ") + "'" + f->name + "'";
  // K prints a line only when the keys are not exactly these in this order. As the expected text
  // has no such line, a wrong key set makes the case fail.
  std::string code = "function " + fn(&sd) + "($o) {\n    K($o, [" + keys + "]);\n";
  for (const auto *f : fields) {
    const Type &t = f->value.type;
    const std::string v = "$o['" + f->name + "']";
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ArrayValue(t, v, f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        code += "    $x = " + v + ";\n    if ($x === null) L('" + f->name + "', '-'); else { L('" +
                f->name + "', '" + (s ? "(" : "{") + "'); " + fn(t.struct_def) + "($x); L('" +
                (s ? ")" : "}") + "'); }\n";
        break;
      }
      case Kind::kUnion: {
        // An unknown tag gives null, as an absent value.
        code += "    $x = " + v + ";\n    if ($x === null) L('" + f->name + "', '-'); else {\n" +
                "    L('" + f->name + "', '{');\n    switch ($o['" + f->name + "_type']) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "    case " + std::to_string(m.first) + ": " + fn(m.second) + "($x); break;\n";
        }
        code += "    default: L('bad union tag');\n    }\n    L('}');\n    }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // null stands for an absent vector and an empty array for an empty one, so the strict
        // comparison is possible here as well. Keys that do not run from 0 upwards add a line and
        // thereby a failure.
        code += "    if (" + v + " === null) L('" + f->name + "', '-'); else {\n    L('" + f->name +
                "', '[');\n    if (!array_is_list(" + v + ")) L('not a list');\n    foreach (" + v +
                " as $e) {\n  ";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ArrayValue(et, "$e", ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("    L('.', '") + (s ? "(" : "{") + "'); " + fn(et.struct_def) +
                  "($e); L('" + (s ? ")" : "}") + "');\n";
        }
        code += "    }\n    L(']');\n    }\n";
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace php

void RunPhp(const Batch &b) {
  if (!HaveTool("php")) GTEST_SKIP() << "php is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("php", "--php", &out)) << out;
  // Loads each generated file that is found, sorted to make the order repeatable and with
  // require_once, since the files may refer to each other. The program itself is left out, as it
  // lies in the same directory.
  std::string prog =
      "<?php\nrequire '" + SourceDir() + "/php/autoload.php';\n"
      "$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator('.'));\n"
      "$files = [];\n"
      "foreach ($it as $f) { if (substr($f, -4) === '.php' && basename($f) !== 'roundtrip.php') $files[] = (string)$f; }\n"
      "sort($files);\n"
      "foreach ($files as $f) { require_once $f; }\n"
      "$out = '';\n"
      "function L($a, $v = null) { global $out; $out .= ($v === null ? $a : $a . ' ' . $v) . \"\\n\"; }\n"
      "function F($v) { return sprintf('x%08x', unpack('V', pack('g', $v))[1]); }\n"
      "function D($v) { return sprintf('x%016x', unpack('P', pack('e', $v))[1]); }\n"
      "function S($v) { return $v === null ? '-' : 's' . bin2hex($v); }\n"
      "function Fb($b) { return unpack('g', pack('V', $b))[1]; }\n"
      "function Db($b) { return unpack('e', pack('P', $b))[1]; }\n"
      // The checks of toArray()'s values: each prints what its accessor
      // twin does, or the type it got.
      "function T($v) { return 'type ' . gettype($v); }\n"
      "function AI($v, $u) { return !is_int($v) ? T($v) : ($u ? sprintf('%u', $v) : (string)$v); }\n"
      "function AF($v) { return is_float($v) ? F($v) : T($v); }\n"
      "function AD($v) { return is_float($v) ? D($v) : T($v); }\n"
      "function AB($v) { return is_bool($v) ? ($v ? '1' : '0') : T($v); }\n"
      "function AT($v) { return $v === null || is_string($v) ? S($v) : T($v); }\n"
      "function K($o, $keys) { if (!is_array($o) || array_keys($o) !== $keys) L('keys', json_encode(is_array($o) ? array_keys($o) : $o)); }\n";
  // The second half of the program is collected separately, because it prints the same cases under
  // the same headers and its output must come after the first half.
  std::string arrays;
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    const std::string prefix = "c_" + c->name + "_";
    for (const auto *sd : p.structs_.vec) prog += php::Reader(prefix, p, *sd);
    for (const auto *sd : p.structs_.vec) prog += php::ArrayReader(prefix, p, *sd);
    arrays += "$bb = \\Ondrel\\Quarvel\\ByteBuffer::wrap(file_get_contents('../../bin/" + c->name +
              ".bin'));\n$out = '';\n" + prefix + "A" + std::to_string(DefIndex(p, c->Root())) + "(" +
              php::Qualified(*c->Root()) + "::getRootAs" + php::Def(*c->Root()) +
              "($bb)->toArray());\n";
    // get<Field>Arrays() of the root's vectors of tables, against toArray().
    for (const auto *f : LiveFields(*c->Root())) {
      const Type &t = f->value.type;
      if (t.base_type != quarvel::BASE_TYPE_VECTOR || !IsTableType(t.VectorType())) continue;
      arrays += "$r = " + php::Qualified(*c->Root()) + "::getRootAs" + php::Def(*c->Root()) +
                "($bb);\nif (iterator_to_array($r->get" + Camel(f->name, true) +
                "Arrays()) !== ($r->toArray()['" + f->name + "'] ?? [])) L('" + f->name +
                "Arrays differ');\n";
    }
    arrays += "echo \"==== " + c->name + "\\n\" . $out;\n";
    php::Builder builder;
    const std::string root = builder.Table(*c->Root(), c->data);
    prog += "function " + prefix + "Build($b) {\n" + builder.code + "    $b->finish($" + root +
            (p.file_identifier_.empty() ? "" : ", '" + p.file_identifier_ + "'") + ");\n}\n";
    prog += "$bb = \\Ondrel\\Quarvel\\ByteBuffer::wrap(file_get_contents('../../bin/" + c->name +
            ".bin'));\n$out = '';\n" + prefix + "P" + std::to_string(DefIndex(p, c->Root())) + "(" +
            php::Qualified(*c->Root()) + "::getRootAs" + php::Def(*c->Root()) + "($bb));\n"
            "echo \"==== " + c->name + "\\n\" . $out;\n"
            "$b = new \\Ondrel\\Quarvel\\QuarvelBuilder(1);\n" + prefix + "Build($b);\n"
            "file_put_contents('" + c->name + ".built', $b->sizedByteArray());\n";
  }
  // The marker line divides the two outputs. Check ignores it, since it stands before the first
  // case header of the second part.
  prog += "echo \"#### arrays\\n\";\n" + arrays;
  b.dir.Write("out/php/roundtrip.php", prog);
  ASSERT_EQ(0, RunCommand("cd " + ShellQuote(b.dir.File("out/php")) + " && php roundtrip.php", &out))
      << out;
  const size_t split = out.find("#### arrays\n");
  ASSERT_NE(std::string::npos, split) << out;
  // Two passes over the same expectations, one for the accessors and one for the arrays; the trace
  // in between tells in a report which of the two failed.
  b.Check("php", out.substr(0, split));
  SCOPED_TRACE("toArray()");
  b.Check("php", out.substr(split));
}

// ---- TypeScript ----

namespace ts {

// Names the generated classes hold themselves or refer to, beside the
// language's words (as the generator has them).
std::string Esc(const std::string &n) {
  // A field with one of these names would hide a member that the generated class needs or a global
  // it refers to. bb, for example, is read as bb_. The list has to agree with the generator's.
  static const std::set<std::string> internal = {
      "bb", "bb_pos", "__init", "constructor", "prototype", "ArrayLike",
      "Int8Array", "Uint8Array", "Int16Array", "Uint16Array", "Int32Array",
      "Uint32Array", "BigInt64Array", "BigUint64Array", "Float32Array",
      "Float64Array", "NaN", "Infinity"};
  if (internal.count(n)) return n + "_";
  return quarvel::EscapeName(n, NameLanguage::kTypeScript);
}

std::string Member(const std::string &field) { return Esc(Camel(field, false)); }

// Each schema file is a module, imported once as F<k>, when used.
class Namer {
 public:
  std::string Module(const quarvel::Definition &d) {
    // The generated module is named after the schema file without directory and extension, so
    // definitions from an included file come from another module than those of the main one.
    const std::string base = quarvel::StripPath(quarvel::StripExtension(d.file));
    auto it = aliases_.find(base);
    if (it != aliases_.end()) return it->second;
    // The name is settled on first use and reused afterwards. As unused locals are errors in this
    // build, a module must be registered only when the text using it is really emitted.
    const std::string alias = "F" + std::to_string(aliases_.size());
    aliases_[base] = alias;
    return alias;
  }
  std::string Q(const quarvel::Definition &d) { return Module(d) + "." + Esc(d.name); }
  std::string Imports() const {
    std::string out;
    for (const auto &a : aliases_) {
      out += "import * as " + a.second + " from './" + a.first + "_generated.js';\n";
    }
    return out;
  }

 private:
  std::map<std::string, std::string> aliases_;
};

const char *WireMethod(BaseType bt) {
  static const char *const kNames[] = {"Uint8", "Uint8", "Bool", "Int8", "Uint8", "Int16",
                                       "Uint16", "Int32", "Uint32", "Int64", "Uint64",
                                       "Float32", "Float64"};
  return kNames[bt];
}

std::string Literal(const Type &t, uint64_t bits) {
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return "Fb(" + U64(bits) + ")";
  // Db takes a bigint, so the literal needs the n; a plain number could not hold all 64 bits.
  if (bt == quarvel::BASE_TYPE_DOUBLE) return "Db(" + U64(bits) + "n)";
  if (bt == quarvel::BASE_TYPE_BOOL) return bits ? "true" : "false";
  const std::string v = IsUnsignedType(bt) ? U64(bits) : std::to_string(static_cast<int64_t>(bits));
  // The suffix follows the width of the type, since the compiler does not accept a number where a
  // bigint is declared.
  return quarvel::SizeOf(bt) == 8 ? v + "n" : v;
}

class Builder : public BuildEmitter {
 public:
  explicit Builder(Namer *n) : n_(n) {}
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    code += "  const " + v + " = b.createString(H('" + Hex(bytes) + "'));\n";
    return v;
  }
  std::string StructCall(const StructDef &sd, const Json &v) {
    std::vector<std::pair<const FieldDef *, uint64_t>> args;
    FlatStructArgs(sd, v, &args);
    std::string call = n_->Q(sd) + ".create" + sd.name + "(b";
    for (const auto &a : args) call += ", " + Literal(a.first->value.type, a.second);
    return call + ")";
  }
  std::string Vector(const StructDef &sd, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh();
    const size_t n = v.items.size();
    code += "  " + n_->Q(sd) + ".start" + Camel(f.name, true) + "Vector(b, " + U64(n) + ");\n";
    for (size_t i = n; i-- > 0;) {
      if (IsScalarType(et.base_type)) {
        code += "  b.add" + std::string(WireMethod(et.base_type)) + "(" +
                Literal(et, ScalarBits(et, &v.items[i], "0")) + ");\n";
      } else if (IsStruct(et)) {
        code += "  " + StructCall(*et.struct_def, v.items[i]) + ";\n";
      } else {
        code += "  b.addOffset(" + elements[i] + ");\n";
      }
    }
    code += "  const " + var + " = b.endVector();\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    code += "  " + n_->Q(sd) + ".start" + sd.name + "(b);\n";
  }
  void Add(const StructDef &sd, const FieldDef &f, const std::string &value) {
    code += "  " + n_->Q(sd) + ".add" + Camel(f.name, true) + "(b, " + value + ");\n";
  }
  void AddScalar(const StructDef &sd, const FieldDef &f, uint64_t bits) override {
    Add(sd, f, Literal(f.value.type, bits));
  }
  void AddOffset(const StructDef &sd, const FieldDef &f, const std::string &var) override {
    Add(sd, f, var);
  }
  void AddStruct(const StructDef &sd, const FieldDef &f, const Json &v) override {
    Add(sd, f, StructCall(*f.value.type.struct_def, v));
  }
  void AlignStruct(size_t align) override { code += "  b.prep(" + U64(align) + ", 0);\n"; }
  std::string EndTable(const StructDef &sd) override {
    std::string var = Fresh();
    code += "  const " + var + " = " + n_->Q(sd) + ".end" + sd.name + "(b);\n";
    return var;
  }

 private:
  Namer *n_;
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  const std::string out = "  L('" + label + "', ";
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return out + "F(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return out + "D(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_STRING) return out + "S(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_BOOL) return out + "(" + expr + ") ? '1' : '0');\n";
  // No conversion to a number as in JavaScript is needed: bools have been dealt with, and String
  // prints numbers and bigints alike in decimal.
  return out + "String(" + expr + "));\n";
}

std::string Reader(const std::string &c, const quarvel::Parser &p, const StructDef &sd,
                   Namer *n) {
  auto fn = [&](const StructDef *d) { return c + "P" + std::to_string(DefIndex(p, d)); };
  // Exported, so that the check for unused locals does not complain about a function that no case
  // happens to call.
  std::string code = "export function " + fn(&sd) + "(o: " + n->Q(sd) + "): void {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    const std::string acc = "o." + Member(f->name);
    switch (KindOf(t)) {
      case Kind::kScalar:
      case Kind::kString: code += ReadValue(t, acc + "()", f->name); break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool s = IsStruct(t);
        const std::string open = std::string("L('") + f->name + "', '" + (s ? "(" : "{") +
                                 "'); " + fn(t.struct_def);
        const std::string close = std::string("L('") + (s ? ")" : "}") + "');";
        // A nested struct's accessor has a type without null, so it is passed on directly; for a
        // table's field the strict mode demands the test before x may be used.
        if (sd.is_struct) {
          code += "  " + open + "(" + acc + "()); " + close + "\n";
        } else {
          code += "  { const x = " + acc + "(); if (x === null) L('" + f->name +
                  "', '-'); else { " + open + "(x); " + close + " } }\n";
        }
        break;
      }
      case Kind::kUnion: {
        code += "  switch (o." + Member(f->name + "_type") + "()) {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          code += "    case " + std::to_string(m.first) + ": { const x = " + acc +
                  "(); if (x === null) L('" + f->name + "', '-'); else { L('" + f->name +
                  "', '{'); " + fn(m.second) + "(x as " + n->Q(*m.second) +
                  "); L('}'); } break; }\n";
        }
        code += "    default: L('" + f->name + "', '-');\n  }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // Compares with 0 explicitly; the slot lookup is the same as in JavaScript and serves the
        // same purpose.
        code += "  if (o.bb.__offset(o.bb_pos, " + std::to_string(f->value.offset) +
                ") === 0) L('" + f->name + "', '-'); else {\n  L('" + f->name +
                "', '[');\n  for (let i = 0; i < " + acc + "Length(); i++) {\n  ";
        if (KindOf(et) == Kind::kScalar || KindOf(et) == Kind::kString) {
          code += ReadValue(et, acc + "(i)", ".");
        } else {
          const bool s = IsStruct(et);
          code += std::string("  L('.', '") + (s ? "(" : "{") + "'); " + fn(et.struct_def) +
                  "(" + acc + "(i)); L('" + (s ? ")" : "}") + "');\n";
        }
        code += "  }\n  L(']');\n  }\n";
        // The accessor returns null for a missing field, and then no "@" block is printed, as in
        // CanonTable.
        if (const StructDef *nested = NestedRoot(p, sd, *f)) {
          code += "  { const x = " + acc + "NestedRoot(); if (x !== null) { L('" + f->name +
                  " @', '{'); " + fn(nested) + "(x); L('}'); } }\n";
        }
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace ts

// One ES module program compiled with the generated modules and the
// runtime's sources in one tsc run (strict, unused locals refused), then
// run by node; the runtime is resolved as the package users import.
void RunTs(const Batch &b) {
  if (!HaveTool("tsc") || !HaveTool("node")) GTEST_SKIP() << "tsc or node is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("ts", "--ts", &out)) << out;
  ts::Namer namer;
  std::string body, main;
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    const std::string prefix = "c_" + c->name + "_";
    std::vector<const StructDef *> defs;
    Reachable(p, *c->Root(), &defs);
    // Runs before namer.Imports() is called further down, because emitting the readers and
    // builders is what registers the modules.
    for (const auto *sd : defs) body += ts::Reader(prefix, p, *sd, &namer);
    ts::Builder builder(&namer);
    const std::string root = builder.Table(*c->Root(), c->data);
    body += "export function " + prefix + "Build(b: quarvel.Builder): void {\n" + builder.code +
            "  b.finish(" + root +
            (p.file_identifier_.empty() ? "" : ", '" + p.file_identifier_ + "'") + ");\n}\n";
    main += "{\n  const bb = new quarvel.ByteBuffer(new Uint8Array(readFileSync('../../bin/" +
            c->name + ".bin')));\n  out.length = 0;\n  " + prefix + "P" +
            std::to_string(DefIndex(p, c->Root())) + "(" + namer.Q(*c->Root()) + ".getRootAs" +
            c->Root()->name + "(bb));\n"
            "  process.stdout.write('==== " + c->name + "\\n' + out.map((l) => l + '\\n').join(''));\n"
            "  const b = new quarvel.Builder(1);\n  " + prefix + "Build(b);\n"
            "  writeFileSync('" + c->name + ".built', b.asUint8Array());\n}\n";
  }
  const std::string prog =
      "import * as quarvel from 'quarvel-ts';\nimport { readFileSync, writeFileSync } from 'fs';\n" +
      namer.Imports() +
      "const out: string[] = [];\n"
      "export function L(a: string, v?: string): void { out.push(v === undefined ? a : a + ' ' + v); }\n"
      "const dv = new DataView(new ArrayBuffer(8));\n"
      "export function F(v: number): string { dv.setFloat32(0, v, true); return 'x' + dv.getUint32(0, true).toString(16).padStart(8, '0'); }\n"
      "export function D(v: number): string { dv.setFloat64(0, v, true); return 'x' + dv.getBigUint64(0, true).toString(16).padStart(16, '0'); }\n"
      "export function Fb(b: number): number { dv.setUint32(0, b, true); return dv.getFloat32(0, true); }\n"
      "export function Db(b: bigint): number { dv.setBigUint64(0, b, true); return dv.getFloat64(0, true); }\n"
      "export function Hex(bytes: Uint8Array): string { let s = ''; bytes.forEach((c) => { s += c.toString(16).padStart(2, '0'); }); return s; }\n"
      "export function S(v: string | null): string { return v === null ? '-' : 's' + Hex(quarvel.encodeUtf8(v)); }\n"
      "export function H(h: string): Uint8Array { const o = new Uint8Array(h.length / 2); for (let i = 0; i < o.length; i++) o[i] = parseInt(h.substr(2 * i, 2), 16); return o; }\n" +
      body + main;
  b.dir.Write("out/ts/roundtrip.ts", prog);
  // Declares the few parts of Node that the program uses, so the compile does not need Node's type
  // package to be installed.
  b.dir.Write("out/ts/node.d.ts",
              "declare const process: { stdout: { write(s: string): boolean } };\n"
              "declare module 'fs' {\n  export function readFileSync(path: string): Uint8Array;\n"
              "  export function writeFileSync(path: string, data: Uint8Array): void;\n}\n");
  // Makes node treat the compiled .js files as ES modules, which their import statements require.
  b.dir.Write("out/ts/package.json", "{\"type\": \"module\"}\n");
  // The paths entry lets the compiler find the runtime's sources under the package name, and
  // rootDir keeps the directory layout below dist. An empty types list stops the compiler from
  // picking up type packages that happen to be installed.
  b.dir.Write("out/ts/tsconfig.json", R"({
  "compilerOptions": {
    "strict": true, "noUnusedLocals": true, "target": "ES2020", "lib": ["ES2020"],
    "module": "node16", "moduleResolution": "node16", "types": [],
    "baseUrl": ".", "paths": {"quarvel-ts": ["quarvel-ts/src/index.ts"]},
    "rootDir": ".", "outDir": "dist"
  },
  "include": ["*.ts", "quarvel-ts/src/*.ts"]
})");
  const std::string ts = ShellQuote(b.dir.File("out/ts"));
  // The compiler leaves import names as written, so node must find quarvel-ts by itself: the
  // compiled runtime gets a package.json and a link in node_modules. The link's target is relative
  // to node_modules, where the link lies, not to the current directory.
  ASSERT_EQ(0, RunCommand("cd " + ts + " && mkdir -p quarvel-ts node_modules && cp -R " +
                              ShellQuote(SourceDir() + "/ts/src") + " quarvel-ts/ && tsc -p . && "
                              "echo '{\"type\": \"module\", \"main\": \"./src/index.js\"}' > "
                              "dist/quarvel-ts/package.json && ln -s ../dist/quarvel-ts "
                              "node_modules/quarvel-ts && node dist/roundtrip.js",
                          &out))
      << out;
  b.Check("ts", out, false, true);
}

// ---- Rust ----

}  // namespace
}  // namespace quarvel_test

// The Rust generator's case rules (src/idl_gen_rust.cpp).
namespace quarvel {
namespace rust {
// Declared outside the unnamed namespace, which is closed for this and opened again below; inside
// it the declaration would name a different function, local to this file, and the link would fail.
std::string SnakeCase(const std::string &name);
std::string UpperSnakeCase(const std::string &name);
}  // namespace rust
}  // namespace quarvel

namespace quarvel_test {
namespace {

namespace rs {

std::string Esc(const std::string &n) { return quarvel::EscapeName(n, NameLanguage::kRust); }
std::string Snake(const std::string &n) { return quarvel::rust::SnakeCase(n); }
// Snake case first and the escape second, since the lower-cased name is the one that can be a Rust
// keyword: a field Type becomes type, which has to be escaped.
std::string Member(const std::string &field) { return Esc(Snake(field)); }

// The path of an item of d's module, from the crate's root, where every
// schema's module is.
std::string Path(const quarvel::Definition &d, const std::string &item) {
  std::string out =
      "crate::" + quarvel::StripPath(quarvel::StripExtension(d.file)) + "_generated::";
  // Namespaces are modules in snake case. T in A.B from foo.qvs is crate::foo_generated::a::b::T.
  if (d.defined_namespace) {
    for (const auto &c : d.defined_namespace->components) out += Esc(Snake(c)) + "::";
  }
  return out + item;
}
std::string Path(const quarvel::Definition &d) { return Path(d, Esc(d.name)); }

const char *RsType(BaseType bt) {
  static const char *const kTypes[] = {"u8", "u8", "bool", "i8", "u8", "i16", "u16",
                                       "i32", "u32", "i64", "u64", "f32", "f64"};
  return kTypes[bt];
}

// A value of the type the generated code takes (enums as their newtype).
std::string Literal(const Type &t, uint64_t bits, bool as_enum) {
  const BaseType bt = t.base_type;
  std::string v;
  // The type suffix fixes the width of each number, so the compiler has nothing to infer; floats
  // come from their bits, which Rust offers directly.
  if (bt == quarvel::BASE_TYPE_FLOAT) v = "f32::from_bits(" + U64(bits) + ")";
  else if (bt == quarvel::BASE_TYPE_DOUBLE) v = "f64::from_bits(" + U64(bits) + ")";
  else if (bt == quarvel::BASE_TYPE_BOOL) v = bits ? "true" : "false";
  else if (IsUnsignedType(bt)) v = U64(bits) + RsType(bt);
  else v = std::to_string(static_cast<int64_t>(bits)) + RsType(bt);
  // Enums are structs around an integer, so a value is made by calling the type, which also works
  // for numbers that have no name.
  if (as_enum && t.enum_def) return Path(*t.enum_def) + "(" + v + ")";
  return v;
}

std::string StructLiteral(const StructDef &sd, const Json &v) {
  std::string args;
  for (const auto *f : sd.fields.vec) {
    const Json *fv = v.Get(f->name);
    args += args.empty() ? "" : ", ";
    args += IsStruct(f->value.type)
                ? "&" + StructLiteral(*f->value.type.struct_def, *fv)
                : Literal(f->value.type, ScalarBits(f->value.type, fv, "0"), true);
  }
  return Path(sd) + "::new(" + args + ")";
}

class Builder : public BuildEmitter {
 public:
  std::string String(const std::string &bytes) override {
    std::string v = Fresh();
    // u decodes the hex digits and checks that they form UTF-8, because a Rust str must be valid.
    code += "    let " + v + " = b.create_string(&u(\"" + Hex(bytes) + "\"));\n";
    return v;
  }
  std::string Vector(const StructDef &, const FieldDef &f, const Json &v,
                     const std::vector<std::string> &elements) override {
    const Type et = f.value.type.VectorType();
    std::string var = Fresh(), items, type;
    if (IsScalarType(et.base_type)) {
      // Enum vectors hold the newtype, so the literals below are asked for as enums as well.
      type = et.enum_def ? Path(*et.enum_def) : RsType(et.base_type);
      for (const auto &e : v.items) {
        items += (items.empty() ? "" : ", ") + Literal(et, ScalarBits(et, &e, "0"), true);
      }
    } else if (et.base_type == quarvel::BASE_TYPE_STRING || IsTableType(et)) {
      type = "::quarvel::Offset<" +
             (IsTableType(et) ? Path(*et.struct_def) + "<'static>" : std::string("str")) + ">";
      for (const auto &e : elements) items += (items.empty() ? "" : ", ") + e;
    } else {
      type = Path(*et.struct_def);
      for (const auto &e : v.items) {
        items += (items.empty() ? "" : ", ") + StructLiteral(*et.struct_def, e);
      }
    }
    // Names the element type explicitly, since the compiler could not infer it from an empty list.
    code += "    let " + var + " = b.create_vector::<" + type + ">(&[" + items + "]);\n";
    return var;
  }
  void StartTable(const StructDef &sd) override {
    // The table builder gets the mutable reference to b, as add and finish take no builder
    // argument. Nothing else may write to b until finish, which holds because the children are
    // emitted before StartTable.
    table_.push_back(Fresh());
    code += "    let mut " + table_.back() + " = " + Path(sd, Esc(sd.name + "Builder")) +
            "::new(b);\n";
  }
  void AddScalar(const StructDef &, const FieldDef &f, uint64_t bits) override {
    // The field's name is not escaped here: with add_ in front it can no longer be a keyword.
    code += "    " + table_.back() + ".add_" + Snake(f.name) + "(" +
            Literal(f.value.type, bits, true) + ");\n";
  }
  void AddOffset(const StructDef &, const FieldDef &f, const std::string &var) override {
    // Gives the union field its offset without a table type, like Union() in C++.
    code += "    " + table_.back() + ".add_" + Snake(f.name) + "(" + var +
            (f.value.type.base_type == quarvel::BASE_TYPE_UNION ? ".as_union_value()" : "") +
            ");\n";
  }
  void AddStruct(const StructDef &, const FieldDef &f, const Json &v) override {
    code += "    " + table_.back() + ".add_" + Snake(f.name) + "(&" +
            StructLiteral(*f.value.type.struct_def, v) + ");\n";
  }
  void AlignStruct(size_t align) override { code += "    b.align(" + U64(align) + ");\n"; }
  std::string EndTable(const StructDef &) override {
    std::string var = Fresh();
    // finish consumes the table builder and gives the reference to b back, so the next statement
    // can use b again.
    code += "    let " + var + " = " + table_.back() + ".finish();\n";
    table_.pop_back();
    return var;
  }

 private:
  std::vector<std::string> table_;
};

std::string ReadValue(const Type &t, const std::string &expr, const std::string &label) {
  // Ends in an ampersand, since l takes a &str and the expressions below produce a String.
  const std::string out = "    l(out, \"" + label + "\", &";
  const BaseType bt = t.base_type;
  if (bt == quarvel::BASE_TYPE_FLOAT) return out + "format!(\"x{:08x}\", " + expr + ".to_bits()));\n";
  if (bt == quarvel::BASE_TYPE_DOUBLE) return out + "format!(\"x{:016x}\", " + expr + ".to_bits()));\n";
  if (bt == quarvel::BASE_TYPE_STRING) return out + "s(" + expr + "));\n";
  if (bt == quarvel::BASE_TYPE_BOOL) return out + "(" + expr + " as u8).to_string());\n";
  // The number is the first field of the enum's newtype.
  if (t.enum_def) return out + expr + ".0.to_string());\n";
  return out + expr + ".to_string());\n";
}

std::string Reader(const quarvel::Parser &p, const StructDef &sd) {
  auto fn = [&](const StructDef *d) { return "p" + std::to_string(DefIndex(p, d)); };
  // A struct is a plain value, while a table borrows from the buffer and needs a lifetime, left to
  // the compiler as '_.
  std::string code = "pub fn " + fn(&sd) + "(o: " + Path(sd) +
                     (sd.is_struct ? "" : "<'_>") + ", out: &mut String) {\n";
  for (const auto *f : sd.is_struct ? std::vector<const FieldDef *>(sd.fields.vec.begin(), sd.fields.vec.end())
                                    : LiveFields(sd)) {
    const Type &t = f->value.type;
    // A struct's field new is new_ beside its constructor.
    const std::string member = Member(f->name);
    const std::string acc =
        "o." + member + (sd.is_struct && member == "new" ? "_" : "") + "()";
    const std::string name = f->name;
    switch (KindOf(t)) {
      case Kind::kScalar: code += ReadValue(t, acc, name); break;
      case Kind::kString:
        code += "    l(out, \"" + name + "\", &s(" + acc + "));\n";
        break;
      case Kind::kStruct:
      case Kind::kTable: {
        const bool st = IsStruct(t);
        const std::string open = "l(out, \"" + name + "\", \"" + (st ? "(" : "{") + "\"); " +
                                 fn(t.struct_def);
        const std::string close = std::string("l1(out, \"") + (st ? ")" : "}") + "\");";
        if (sd.is_struct) {
          code += "    " + open + "(" + acc + ", out); " + close + "\n";
        } else {
          // A match on the Option covers both cases; the compiler would refuse to use the value
          // without handling None.
          code += "    match " + acc + " { None => l(out, \"" + name + "\", \"-\"), Some(x) => { " +
                  open + "(x, out); " + close + " } }\n";
        }
        break;
      }
      case Kind::kUnion: {
        code += "    match o." + Member(f->name + "_type") + "().0 {\n";
        for (const auto &m : UnionMembers(*t.enum_def)) {
          // The accessor for a member is named after the member and not its table, so the name is
          // looked up by tag. Two members may share one table type.
          const auto *ev = t.enum_def->ReverseLookup(m.first, false);
          code += "        " + std::to_string(m.first) + " => match o." + Snake(f->name) + "_as_" +
                  Snake(quarvel::MakeCamel(ev->name)) + "() { None => l(out, \"" + name +
                  "\", \"-\"), Some(x) => { l(out, \"" + name + "\", \"{\"); " + fn(m.second) +
                  "(x, out); l1(out, \"}\"); } },\n";
        }
        code += "        _ => l(out, \"" + name + "\", \"-\"),\n    }\n";
        break;
      }
      case Kind::kVector: {
        const Type et = t.VectorType();
        // None is an absent vector and Some with no elements an empty one, so no vtable lookup is
        // needed. The nested root is handled after the match, outside the borrow of v.
        code += "    match " + acc + " {\n        None => l(out, \"" + name +
                "\", \"-\"),\n        Some(v) => {\n            l(out, \"" + name +
                "\", \"[\");\n            for x in v.iter() {\n        ";
        if (KindOf(et) == Kind::kScalar) {
          code += ReadValue(et, "x", ".");
        } else if (KindOf(et) == Kind::kString) {
          // s expects an Option, as it also serves string fields, which may be absent; an element
          // is always there and is wrapped in Some.
          code += ReadValue(et, "Some(x)", ".");
        } else {
          const bool st = IsStruct(et);
          code += std::string("    l(out, \".\", \"") + (st ? "(" : "{") + "\"); " +
                  fn(et.struct_def) + "(x, out); l1(out, \"" + (st ? ")" : "}") + "\");\n";
        }
        code += "            }\n            l1(out, \"]\");\n        }\n    }\n";
        if (const StructDef *nested = NestedRoot(p, sd, *f)) {
          code += "    if let Some(x) = o." + Snake(f->name) + "_nested_root() { l(out, \"" + name +
                  " @\", \"{\"); " + fn(nested) + "(x, out); l1(out, \"}\"); }\n";
        }
        break;
      }
    }
  }
  return code + "}\n";
}

}  // namespace rs

// One program whose modules are the generated ones (at the crate's root,
// where they refer to each other) and one per case, compiled against the
// runtime crate by rustc: warnings are errors but for unused items.
void RunRust(const Batch &b) {
  if (!HaveTool("rustc")) GTEST_SKIP() << "rustc is not installed";
  std::string out;
  ASSERT_TRUE(b.Generate("rust", "--rust", &out)) << out;
  // Helpers at the crate's root. The case modules get them through `use super::*`, and so does the
  // trait import that writeln! needs.
  std::string prog =
      "use std::fmt::Write as _;\n"
      "pub fn l(out: &mut String, a: &str, v: &str) { let _ = writeln!(out, \"{} {}\", a, v); }\n"
      "pub fn l1(out: &mut String, a: &str) { let _ = writeln!(out, \"{}\", a); }\n"
      "pub fn s(v: Option<&str>) -> String {\n"
      "    match v {\n        None => \"-\".to_string(),\n"
      "        Some(t) => t.bytes().fold(\"s\".to_string(), |mut h, c| { let _ = write!(h, \"{:02x}\", c); h }),\n"
      "    }\n}\n"
      "pub fn u(h: &str) -> String {\n"
      "    let bytes: Vec<u8> = (0..h.len() / 2).map(|i| u8::from_str_radix(&h[2 * i..2 * i + 2], 16).unwrap()).collect();\n"
      "    String::from_utf8(bytes).unwrap()\n}\n";
  // A set, because a module may be declared just once in the crate root.
  std::set<std::string> modules;
  std::string main = "fn main() {\n";
  for (const auto &c : b.cases) {
    const auto &p = *c->parser;
    for (const auto &f : c->schema_files) modules.insert(f.substr(2, f.size() - 6) + "_generated");
    std::vector<const StructDef *> defs;
    Reachable(p, *c->Root(), &defs);
    prog += "#[allow(unused_mut, unused_variables, unused_imports)]\nmod c_" + c->name + " {\nuse super::*;\n";
    for (const auto *sd : defs) prog += rs::Reader(p, *sd);
    rs::Builder builder;
    const std::string root = builder.Table(*c->Root(), c->data);
    prog += "pub fn build(b: &mut ::quarvel::Builder) {\n" + builder.code + "    b.finish(" +
            root + ", " +
            (p.file_identifier_.empty() ? "None" : "Some(\"" + p.file_identifier_ + "\")") +
            ");\n}\n}\n";
    // The root function checks the buffer before it returns the table, and unwrap turns a refusal
    // into a panic, which makes the command and thereby the assertion fail.
    main += "    {\n        let buf = std::fs::read(\"../../bin/" + c->name +
            ".bin\").unwrap();\n        let root = " +
            rs::Path(*c->Root(), quarvel::EscapeName("root_as_" + rs::Snake(c->Root()->name),
                                                     NameLanguage::kRust)) +
            "(&buf).unwrap();\n        let mut out = String::new();\n        c_" + c->name + "::p" +
            std::to_string(DefIndex(p, c->Root())) + "(root, &mut out);\n"
            "        print!(\"==== " + c->name + "\\n{}\", out);\n"
            "        let mut b = ::quarvel::Builder::new();\n        c_" + c->name +
            "::build(&mut b);\n        std::fs::write(\"" + c->name +
            ".built\", b.finished_data()).unwrap();\n    }\n";
  }
  std::string mods;
  for (const auto &m : modules) mods += "mod " + m + ";\n";
  // The mod lines go first in the file, but are assembled last; rustc finds each module's file
  // beside the program.
  b.dir.Write("out/rust/roundtrip.rs", mods + prog + main + "}\n");
  const std::string rust = ShellQuote(b.dir.File("out/rust"));
  // The runtime is compiled as a library first and then linked by name. Warnings count as errors
  // for the second command alone, so it is the generated code and not the runtime that must
  // compile without them; unused items are exempt, as no case calls all that is generated.
  ASSERT_EQ(0, RunCommand("cd " + rust + " && rustc --edition 2021 --crate-type rlib "
                              "--crate-name quarvel -o libquarvel.rlib " +
                              ShellQuote(SourceDir() + "/rust/src/lib.rs") +
                              " && rustc --edition 2021 -D warnings -A dead_code --extern "
                              "quarvel=libquarvel.rlib -o roundtrip roundtrip.rs && ./roundtrip",
                          &out))
      << out;
  b.Check("rust", out, false, true);
}

struct Language {
  const char *name;
  // Takes the finished batch by const reference, so a language cannot alter the expectations. It
  // reports through gtest and returns nothing.
  void (*run)(const Batch &);
};

// The names become part of the test names, where gtest allows letters, digits and underscores;
// hence CSharp and Cpp.
const Language kLanguages[] = {
    {"Cpp", RunCpp},
    {"Python", RunPython},
    {"Java", RunJava},
    {"JavaScript", RunJs},
    {"Go", RunGo},
    {"CSharp", RunCSharp},
    {"Php", RunPhp},
    {"TypeScript", RunTs},
    {"Rust", RunRust},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Language.
// Without it the parameter would be shown as raw bytes.
void PrintTo(const Language &l, std::ostream *os) { *os << l.name; }

class RandomDataTest : public ::testing::TestWithParam<Language> {};

TEST_P(RandomDataTest, ReadsAndRebuildsWhatQuarvelcDoes) {
  // Each language builds its own batch. As the seeds are the same, all languages see the same
  // schemas and data, and one of them can be run alone.
  Batch b;
  ASSERT_TRUE(b.Setup()) << b.problem << "\n" << b.Describe();
  if (getenv("QUARVEL_KEEP_TEMP")) printf("kept %s\n", b.dir.path().c_str());
  // Names the seed in each failure, so the run can be repeated by putting it in
  // QUARVEL_RANDOM_SEED.
  SCOPED_TRACE("seed " + std::to_string(Seed()));
  GetParam().run(b);
}

// -t prints what -b was given.
TEST(RandomDataTest, TextViewShowsTheDataGiven) {
  Batch b;
  ASSERT_TRUE(b.Setup()) << b.problem << "\n" << b.Describe();
  for (const auto &c : b.cases) {
    // This equality carries weight for the language tests: those that print nested tables are
    // compared with a text made from the data, which equals the -t view only if this holds.
    EXPECT_EQ(c->data_canon, c->canon) << c->name << ":\n" << b.Describe(*c);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, RandomDataTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language> &info) {
                           // Gives the instances names in place of numbers, so that one language
                           // can be picked with a test filter.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quarvel_test
