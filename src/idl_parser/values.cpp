// Scalar values: literals, quoted numbers, enum names, value functions and
// hashed names (ParseSingleValue, ParseEnumFromString, ParseHash), the FNV
// hash tables and the range-checked conversion atot used when a constant is
// written. Tested by parser_test.cpp.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace quarvel {

const NamedHashFunction32 kHashFunctions32[2] = {
    {"fnv1_32", HashFnv1<uint32_t>},
    {"fnv1a_32", HashFnv1a<uint32_t>},
};
const NamedHashFunction64 kHashFunctions64[2] = {
    {"fnv1_64", HashFnv1<uint64_t>},
    {"fnv1a_64", HashFnv1a<uint64_t>},
};

HashFunction32 FindHashFunction32(const char *name) {
  for (const auto &h : kHashFunctions32) {
    if (!strcmp(name, h.name)) return h.function;
  }
  return nullptr;
}

HashFunction64 FindHashFunction64(const char *name) {
  for (const auto &h : kHashFunctions64) {
    if (!strcmp(name, h.name)) return h.function;
  }
  return nullptr;
}

namespace {

// Decimal text to 64 bits. Negative texts convert as signed (saturating);
// others as unsigned, so ulong values and 64-bit hashes above 2^63 - 1 keep
// their bits. Plain digits take a fast path; anything else goes to strtoll.
int64_t DecimalToInt64(const char *s) {
  const char *p = s + (*s == '-');
  uint64_t v = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 18; p++, digits++) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (digits && !*p) {
    return *s == '-' ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  }
  if (*s == '-') return StringToInt(s);
  return static_cast<int64_t>(StringToUInt(s));
}

const double kPi = 3.141592653589793;

}  // namespace

bool DecimalToBits(const char *s, BaseType type, int64_t *out) {
  char *end = nullptr;
  errno = 0;
  if (type == BASE_TYPE_ULONG && *s != '-') {
    *out = static_cast<int64_t>(StringToUInt(s, &end));
  } else {
    *out = StringToInt(s, &end);
  }
  return end != s && !*end && errno != ERANGE;
}

namespace {

// Beyond 64 bits the conversion saturates to all ones (or to INT64_MIN),
// which the bit test would take for -1 in every narrower field.
bool DecimalOverflows(const char *s) {
  errno = 0;
  if (*s == '-') {
    StringToInt(s);
  } else {
    StringToUInt(s);
  }
  return errno == ERANGE;
}

}  // namespace

namespace {

// The integer conversions of atot.
template <typename T>
CheckedError IntegerToT(const char *s, Tokenizer &tokenizer, T *val) {
  const int64_t i = DecimalToInt64(s);
  if (strlen(s) > 18 && DecimalOverflows(s)) {
    return tokenizer.Error("constant does not fit in a " +
                           std::to_string(sizeof(T) * 8) + "-bit field");
  }
  ECHECK(tokenizer.CheckBitsFit(i, sizeof(T) * 8));
  *val = static_cast<T>(i);
  return tokenizer.NoError();
}

}  // namespace

template <>
CheckedError atot<int8_t>(const char *s, Tokenizer &p, int8_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<uint8_t>(const char *s, Tokenizer &p, uint8_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<int16_t>(const char *s, Tokenizer &p, int16_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<uint16_t>(const char *s, Tokenizer &p, uint16_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<int32_t>(const char *s, Tokenizer &p, int32_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<uint32_t>(const char *s, Tokenizer &p, uint32_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<int64_t>(const char *s, Tokenizer &p, int64_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<uint64_t>(const char *s, Tokenizer &p, uint64_t *v) {
  return IntegerToT(s, p, v);
}
template <>
CheckedError atot<bool>(const char *s, Tokenizer &p, bool *v) {
  uint8_t byte = 0;
  ECHECK(IntegerToT(s, p, &byte));
  *v = byte != 0;
  return p.NoError();
}
template <>
CheckedError atot<float>(const char *s, Tokenizer &p, float *v) {
  // Out-of-range doubles become infinities rather than undefined casts.
  const double d = strtod(s, nullptr);
  *v = d > FLT_MAX    ? HUGE_VALF
       : d < -FLT_MAX ? -HUGE_VALF
                      : static_cast<float>(d);
  return p.NoError();
}
template <>
CheckedError atot<double>(const char *s, Tokenizer &p, double *v) {
  *v = strtod(s, nullptr);
  return p.NoError();
}
template <>
CheckedError atot<Offset<void>>(const char *s, Tokenizer &p, Offset<void> *v) {
  *v = Offset<void>(static_cast<uoffset_t>(DecimalToInt64(s)));
  return p.NoError();
}

CheckedError SchemaReader::EnterNesting() {
  if (++parse_depth_ > kMaxParseDepth) {
    return Error("nesting too deep: more than " +
                 std::to_string(kMaxParseDepth) + " levels");
  }
  return NoError();
}

CheckedError SchemaReader::ParseSingleValue(Value &e) {
  if (Is(kTokenIdentifier) && *tok_.cursor_ == '(')
    return ParseValueFunction(e);
  const BaseType bt = e.type.base_type;
  if (bt != BASE_TYPE_STRING && bt != BASE_TYPE_NONE &&
      (Is(kTokenIdentifier) || Is(kTokenStringConstant))) {
    if (IsIdentifierStart(tok_.attribute_[0])) {
      int64_t val;
      ECHECK(ParseEnumFromString(e.type, &val));
      // A ulong keeps its bits in val; spell it as the unsigned number, as
      // a ulong literal is stored.
      e.constant = bt == BASE_TYPE_ULONG
                       ? std::to_string(static_cast<uint64_t>(val))
                       : std::to_string(val);
      return Next();
    }
    return ParseQuotedValue(e);
  }
  // Only the first kind that matches takes the token: a second literal
  // after it is left for the caller to reject.
  bool match = false;
  ECHECK(TryTypedValue(kTokenIntegerConstant, IsScalar(bt), e, BASE_TYPE_INT,
                       &match));
  if (!match) {
    ECHECK(TryTypedValue(kTokenFloatConstant, IsFloat(bt), e, BASE_TYPE_FLOAT,
                         &match));
  }
  if (!match) {
    ECHECK(TryTypedValue(kTokenStringConstant, bt == BASE_TYPE_STRING, e,
                         BASE_TYPE_STRING, &match));
  }
  if (!match) {
    return Error("cannot parse value starting with: " +
                 TokenToStringId(tok_.token_));
  }
  return NoError();
}

// name(argument): the functions nest, up to kMaxParseDepth deep.
CheckedError SchemaReader::ParseValueFunction(Value &e) {
  const std::string name = tok_.attribute_;
  ECHECK(EnterNesting());
  NEXT();
  EXPECT('(');
  ECHECK(ParseSingleValue(e));
  EXPECT(')');
  parse_depth_--;
  const double x = strtod(e.constant.c_str(), nullptr);
  double y;
  if (name == "deg")
    y = x / kPi * 180.0;
  else if (name == "rad")
    y = x * kPi / 180.0;
  else if (name == "sin")
    y = sin(x);
  else if (name == "cos")
    y = cos(x);
  else if (name == "tan")
    y = tan(x);
  else if (name == "asin")
    y = asin(x);
  else if (name == "acos")
    y = acos(x);
  else if (name == "atan")
    y = atan(x);
  else
    return NoError();  // unknown functions leave the value alone
  e.constant = NumToString(y);
  return NoError();
}

// A number written in quotes, for an integer or floating-point value.
CheckedError SchemaReader::ParseQuotedValue(Value &e) {
  char *end = nullptr;
  const char *text = tok_.attribute_.c_str();
  const BaseType bt = e.type.base_type;
  if (IsInteger(bt)) {
    StringToInt(text, &end);
    if (*end) return Error("invalid integer: " + tok_.attribute_);
    // The same number as written without quotes: values above 2^63 - 1
    // keep their bits for atot, and nothing beyond 64 bits is saturated.
    const bool negative = *text == '-';
    int64_t i = 0;  // an empty text reads as 0
    if (*text &&
        !DecimalToBits(text, negative ? bt : BASE_TYPE_ULONG, &i)) {
      return Error("constant does not fit in a " +
                   std::to_string(8 * SizeOf(bt)) + "-bit field");
    }
    e.constant = negative ? std::to_string(i)
                          : std::to_string(static_cast<uint64_t>(i));
  } else if (IsFloat(bt)) {
    const double d = strtod(text, &end);
    // Beyond the field's range is refused as unquoted, not made infinite.
    const bool overflows =
        std::fabs(d) > FLT_MAX && !IsNonFiniteText(text, strlen(text)) &&
        std::isinf(bt == BASE_TYPE_FLOAT ? strtof(text, nullptr) : d);
    if (*end || overflows) return Error("invalid float: " + tok_.attribute_);
    e.constant = NumToString(d);
  } else {
    return Error("cannot parse value starting with: " +
                 TokenToStringId(tok_.token_));
  }
  return Next();
}

CheckedError SchemaReader::TryTypedValue(int dtoken, bool check, Value &e,
                                         BaseType req, bool *match) {
  if (!Is(dtoken)) return NoError();
  *match = true;
  e.constant = tok_.attribute_;
  if (!check) {
    if (e.type.base_type != BASE_TYPE_NONE) {
      return Error(std::string("type mismatch: expecting: ") +
                   kTypeNames[e.type.base_type] +
                   ", found: " + kTypeNames[req]);
    }
    e.type.base_type = req;
  }
  return Next();
}

CheckedError SchemaReader::ParseEnumFromString(const Type &type,
                                               int64_t *result) {
  *result = 0;
  size_t pos = 0;
  while (pos < tok_.attribute_.size()) {
    size_t end = tok_.attribute_.find(' ', pos);
    if (end == std::string::npos) end = tok_.attribute_.size();
    const std::string word = tok_.attribute_.substr(pos, end - pos);
    pos = tok_.attribute_.find_first_not_of(' ', end);
    if (pos == std::string::npos) pos = tok_.attribute_.size();
    if (type.enum_def) {
      auto ev = type.enum_def->values.Lookup(word);
      if (!ev) {
        return Error("unknown enum value: " + word +
                     ", for enum: " + type.enum_def->name);
      }
      *result |= ev->value;
      continue;
    }
    if (!IsInteger(type.base_type)) {
      return Error("not a valid value for this field: " + word);
    }
    ECHECK(ParseQualifiedEnumValue(word, result));
  }
  return NoError();
}

// Enum.Value (the enum possibly namespace-qualified) for a plain integer.
CheckedError SchemaReader::ParseQualifiedEnumValue(const std::string &word,
                                                   int64_t *result) {
  const auto dot = word.rfind('.');
  if (dot == std::string::npos) {
    return Error("enum values need to be qualified by an enum type");
  }
  const std::string enum_name = word.substr(0, dot);
  const std::string value_name = word.substr(dot + 1);
  auto enum_def = parser_.LookupEnum(enum_name);
  if (!enum_def) return Error("unknown enum: " + enum_name);
  auto ev = enum_def->values.Lookup(value_name);
  if (!ev) return Error("unknown enum value: " + value_name);
  *result |= ev->value;
  return NoError();
}

CheckedError SchemaReader::ParseHash(Value &e, FieldDef *field) {
  assert(field);
  Value *hash_name = field->attributes.Lookup("hash");
  const char *text = tok_.attribute_.c_str();
  switch (e.type.base_type) {
    case BASE_TYPE_INT:
    case BASE_TYPE_UINT: {
      auto hash = FindHashFunction32(hash_name->constant.c_str());
      e.constant = std::to_string(hash(text));
      break;
    }
    case BASE_TYPE_LONG:
    case BASE_TYPE_ULONG: {
      auto hash = FindHashFunction64(hash_name->constant.c_str());
      e.constant = std::to_string(hash(text));
      break;
    }
    default:
      assert(0);
  }
  return Next();
}

}  // namespace quarvel
