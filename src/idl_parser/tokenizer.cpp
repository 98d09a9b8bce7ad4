// The tokenizer (tokenizer.h) shared by schemas, JSON data and Orvid
// schemas: Next, Expect, Error, the UTF-8 helpers and the range check of
// stored constants. It reads the caller's zero-terminated text in place.
// Tested by tokenizer_test.cpp.

#include <cstring>

#include "idl_parser/tokenizer.h"
#include "quarvel/idl.h"

namespace quarvel {

namespace {

// Display names of the named token kinds, from kTokenEof on.
const char *const kTokenNames[] = {
    "end of file",    "string constant", "integer constant", "float constant",
    "identifier",     "table",           "struct",           "enum",
    "union",          "namespace",       "root_type",        "file_identifier",
    "file_extension", "include",         "attribute",        "null",
    "rpc_service"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || IsIdentifierStart(c); }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Reads hex digits (possibly none) at *p; values beyond 64 bits saturate,
// as an unsigned conversion does.
uint64_t ScanHex(const char **p) {
  const char *start = *p;
  while (*start == '0') start++;
  uint64_t v = 0;
  for (; IsHexDigit(**p); (*p)++) v = (v << 4) | HexValue(**p);
  return *p - start > 16 ? ~0ULL : v;
}

// The token kind of an identifier-like word: a base type, true/false (as
// integer constants), a keyword, or a plain identifier.
int ClassifyWord(const std::string &word, std::string *attribute) {
  int token = KeywordToken(word.data(), word.size());
  if (token == kTokenIntegerConstant) *attribute = word == "true" ? "1" : "0";
  return token;
}

// The 1-based column of token in its line, when it lies in the text being
// read ([source, cursor]); 0 when it does not (JSON data reads on its own).
int CurrentColumn(const char *source, const char *cursor, const char *token) {
  auto at = reinterpret_cast<uintptr_t>(token);
  if (!source || !token || at < reinterpret_cast<uintptr_t>(source) ||
      at > reinterpret_cast<uintptr_t>(cursor)) {
    return 0;
  }
  const char *line = token;
  while (line > source && line[-1] != '\n') line--;
  return static_cast<int>(token - line) + 1;
}

}  // namespace

std::string TokenToString(int t) {
  if (t >= kTokenEof && t < kTokenNONE) return kTokenNames[t - kTokenEof];
  if (t >= kTokenNONE && t <= kTokenUNION) return kTypeNames[t - kTokenNONE];
  return std::string(1, static_cast<char>(t));
}

std::string Tokenizer::TokenToStringId(int t) const {
  return t == kTokenIdentifier ? TokenToString(t) + ": " + attribute_
                               : TokenToString(t);
}

void Tokenizer::Start(const char *text, const std::string &file_name) {
  file_name_ = file_name;
  cursor_ = source_ = text;
  line_ = 1;
}

CheckedError Tokenizer::Error(const std::string &msg) {
  *error_ = file_name_.empty() ? "" : AbsolutePath(file_name_);
  *error_ += ":" + std::to_string(line_) + ":0: error: " + msg;
  error_column_ = CurrentColumn(source_, cursor_, token_start_);
  return CheckedError(true);
}

CheckedError Tokenizer::CheckBitsFit(int64_t val, size_t bits) {
  if (bits >= 64) return NoError();
  const int64_t mask = static_cast<int64_t>((1ULL << bits) - 1);
  if ((val & ~mask) != 0 && (val | mask) != -1) {
    return Error("constant does not fit in a " + std::to_string(bits) +
                 "-bit field");
  }
  return NoError();
}

CheckedError Tokenizer::ParseHexNum(int nibbles, int64_t *val) {
  for (int i = 0; i < nibbles; i++) {
    if (!IsHexDigit(cursor_[i])) {
      return Error("escape code must be followed by " +
                   std::to_string(nibbles) + " hex digits");
    }
  }
  uint64_t v = 0;
  for (int i = 0; i < nibbles; i++) v = (v << 4) | HexValue(cursor_[i]);
  cursor_ += nibbles;
  *val = static_cast<int64_t>(v);
  return NoError();
}

CheckedError Tokenizer::SkipByteOrderMark() {
  if (static_cast<unsigned char>(*cursor_) != 0xEF) return NoError();
  if (static_cast<unsigned char>(cursor_[1]) != 0xBB ||
      static_cast<unsigned char>(cursor_[2]) != 0xBF) {
    return Error("invalid utf-8 byte order mark");
  }
  cursor_ += 3;
  return NoError();
}

CheckedError Tokenizer::Expect(int t) {
  if (t != token_) {
    return Error("expecting: " + TokenToString(t) +
                 " instead got: " + TokenToStringId(token_));
  }
  return Next();
}

CheckedError Tokenizer::ParseNamespacing(std::string *id, std::string *last) {
  while (Is('.')) {
    NEXT();
    *id += ".";
    *id += attribute_;
    if (last) *last = attribute_;
    EXPECT(kTokenIdentifier);
  }
  return NoError();
}

CheckedError Tokenizer::Next() {
  doc_comment_.clear();
  attribute_.clear();
  bool seen_newline = false;
  for (;;) {
    // NextToken returns with token_ set, or with token_ 0 to read on.
    token_start_ = cursor_;
    ECHECK(NextToken(&seen_newline));
    if (token_ != 0) return NoError();
  }
}

// Reads one character's worth of input. Leaves token_ 0 after white space
// and comments so that Next reads on.
CheckedError Tokenizer::NextToken(bool *seen_newline) {
  const char c = *cursor_++;
  token_ = static_cast<unsigned char>(c);
  switch (c) {
    case '\0':
      cursor_--;
      token_ = kTokenEof;
      return NoError();
    case '(':
    case ')':
    case ',':
    case ':':
    case ';':
    case '=':
    case '[':
    case ']':
    case '{':
    case '}':
      return NoError();
    case ' ':
    case '\t':
    case '\r':
      token_ = 0;
      return NoError();
    case '\n':
      line_++;
      *seen_newline = true;
      token_ = 0;
      return NoError();
    case '"':
    case '\'':
      return ParseStringConstant(c);
    case '.':
      if (IsDigit(*cursor_)) {
        return Error("floating point constant can't start with \".\"");
      }
      return NoError();
    case '/':
      if (*cursor_ == '/' || *cursor_ == '*') {
        token_ = 0;
        return ParseComment(*seen_newline);
      }
      break;
    default:
      if (IsIdentifierStart(c)) {
        ParseIdentifierToken();
        return NoError();
      }
      if (IsDigit(c) || c == '-') {
        ParseNumberToken();
        return NoError();
      }
      break;
  }
  const bool printable = c >= ' ' && c != 127;
  return Error("illegal character: " +
               (printable ? std::string(1, c)
                          : "code: " + std::to_string(static_cast<int>(c))));
}

// The cursor is on the second character of "//" or "/*".
CheckedError Tokenizer::ParseComment(bool seen_newline) {
  const char *start = cursor_ - 1;
  if (*cursor_ == '*') {
    const char *end = strstr(cursor_ + 1, "*/");
    const char *stop = end ? end : cursor_ + strlen(cursor_);
    for (const char *p = cursor_; p < stop; p++) line_ += *p == '\n';
    if (!end) {
      cursor_ = stop;
      return Error("end of file in comment");
    }
    cursor_ = end + 2;
    return NoError();
  }
  cursor_++;
  const bool doc = *cursor_ == '/';
  const char *text = cursor_ + (doc ? 1 : 0);
  while (*cursor_ && *cursor_ != '\n' && *cursor_ != '\r') cursor_++;
  if (!doc) return NoError();
  // A byte order mark before the first line does not count as text.
  const bool at_start =
      start == source_ ||
      (start == source_ + 3 && static_cast<unsigned char>(*source_) == 0xEF);
  if (!seen_newline && !at_start) {
    return Error("a documentation comment should be on a line on its own");
  }
  doc_comment_.emplace_back(text, cursor_);
  // Documentation is copied into generated source, which must be UTF-8.
  if (!opts_->allow_non_utf8 && !ValidateUTF8(doc_comment_.back())) {
    return Error("illegal UTF-8 sequence in a documentation comment");
  }
  return NoError();
}

void Tokenizer::ParseIdentifierToken() {
  const char *start = cursor_ - 1;
  while (IsAlnum(*cursor_)) cursor_++;
  attribute_.assign(start, cursor_);
  token_ = ClassifyWord(attribute_, &attribute_);
}

// The cursor is after the first character, a digit or '-'.
void Tokenizer::ParseNumberToken() {
  const char *start = cursor_ - 1;
  const char *p = *start == '-' ? cursor_ : start;
  token_ = kTokenIntegerConstant;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    cursor_ = p + 2;
    if (!IsHexDigit(*cursor_)) {
      // No digits: kept as written, which no conversion accepts whole.
      attribute_.assign(start, cursor_);
      return;
    }
    uint64_t v = ScanHex(&cursor_);
    if (*start == '-') v = 0 - v;
    attribute_ = std::to_string(static_cast<int64_t>(v));
    return;
  }
  if (*start == '-' && !IsDigit(*cursor_)) {
    const size_t n = NonFiniteWordLength(cursor_);
    if (n) {  // -inf, -nan, as the text printer writes them
      cursor_ += n;
      token_ = kTokenFloatConstant;
      attribute_.assign(start, cursor_);
      return;
    }
  }
  while (IsDigit(*cursor_)) cursor_++;
  if (*cursor_ == '.') {
    token_ = kTokenFloatConstant;
    for (cursor_++; IsDigit(*cursor_);) cursor_++;
  }
  if (*cursor_ == 'e' || *cursor_ == 'E') {
    token_ = kTokenFloatConstant;
    cursor_++;
    if (*cursor_ == '+' || *cursor_ == '-') cursor_++;
    while (IsDigit(*cursor_)) cursor_++;
  }
  attribute_.assign(start, cursor_);
}

// The cursor is after the opening quote `close`.
CheckedError Tokenizer::ParseStringConstant(char close) {
  int64_t high_surrogate = -1;  // none pending
  const char *unpaired = "illegal Unicode sequence (unpaired high surrogate)";
  for (;;) {
    const char c = *cursor_;
    if (c == close) break;
    if (static_cast<unsigned char>(c) < ' ') {
      return Error("illegal character in string constant");
    }
    if (c == '\\') {
      cursor_++;
      if (high_surrogate >= 0 && *cursor_ != 'u') return Error(unpaired);
      ECHECK(ParseStringEscape(&high_surrogate));
      continue;
    }
    if (high_surrogate >= 0) return Error(unpaired);
    // Copy the run of ordinary bytes at once.
    const char *start = cursor_;
    while (*cursor_ != close && *cursor_ != '\\' &&
           static_cast<unsigned char>(*cursor_) >= ' ') {
      cursor_++;
    }
    attribute_.append(start, cursor_);
  }
  cursor_++;
  if (high_surrogate >= 0) return Error(unpaired);
  if (!opts_->allow_non_utf8 && !ValidateUTF8(attribute_)) {
    return Error("illegal UTF-8 sequence");
  }
  token_ = kTokenStringConstant;
  return NoError();
}

// The cursor is after the backslash.
CheckedError Tokenizer::ParseStringEscape(int64_t *high_surrogate) {
  const char c = *cursor_++;
  switch (c) {
    case '"':
    case '\'':
    case '/':
    case '\\':
      attribute_ += c;
      return NoError();
    case 'b':
      attribute_ += '\b';
      return NoError();
    case 'f':
      attribute_ += '\f';
      return NoError();
    case 'n':
      attribute_ += '\n';
      return NoError();
    case 'r':
      attribute_ += '\r';
      return NoError();
    case 't':
      attribute_ += '\t';
      return NoError();
    case 'x': {
      int64_t val;
      ECHECK(ParseHexNum(2, &val));
      attribute_ += static_cast<char>(val);
      return NoError();
    }
    case 'u': {
      int64_t val;
      ECHECK(ParseHexNum(4, &val));
      return AppendUnicode(val, high_surrogate);
    }
    default:
      // Stay on a terminating zero byte rather than read past it.
      if (c == '\0') cursor_--;
      return Error("unknown escape code in string constant");
  }
}

// Appends one UTF-16 code unit, pairing surrogates.
CheckedError Tokenizer::AppendUnicode(int64_t unit, int64_t *high_surrogate) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (*high_surrogate >= 0) {
      return Error("illegal Unicode sequence (multiple high surrogates)");
    }
    *high_surrogate = unit;
    return NoError();
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (*high_surrogate < 0) {
      return Error("illegal Unicode sequence (unpaired low surrogate)");
    }
    const auto ucc =
        0x10000 + ((*high_surrogate & 0x3FF) << 10) + (unit & 0x3FF);
    ToUTF8(static_cast<uint32_t>(ucc), &attribute_);
    *high_surrogate = -1;
    return NoError();
  }
  ToUTF8(static_cast<uint32_t>(unit), &attribute_);
  return NoError();
}

int ToUTF8(uint32_t ucc, std::string *out) {
  assert(!(ucc & 0x80000000));  // Top bit can't be valid.
  static const unsigned char kPrefix[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (int n = 0; n < 6; n++) {
    const uint32_t max_bits = n == 0 ? 7 : 6 * n + 6 - n;
    if (ucc < (1u << max_bits)) {
      out->push_back(static_cast<char>((ucc >> (6 * n)) | kPrefix[n]));
      for (int i = n - 1; i >= 0; i--) {
        out->push_back(static_cast<char>(((ucc >> (6 * i)) & 0x3F) | 0x80));
      }
      return n + 1;
    }
  }
  return 0;  // not reached for ucc below 2^31
}

int FromUTF8(const char **in) {
  int len = 0;
  for (int mask = 0x80; mask >= 0x04; mask >>= 1) {
    if (**in & mask) {
      len++;
    } else {
      break;
    }
  }
  if ((static_cast<unsigned char>(**in) << len) & 0x80) return -1;
  if (!len) return *(*in)++;
  if (len < 2 || len > 4) return -1;
  int ucc = (**in & ((1 << (7 - len)) - 1));
  (*in)++;
  for (int i = 0; i < len - 1; i++) {
    if ((**in & 0xC0) != 0x80) return -1;
    ucc = (ucc << 6) | (*(*in)++ & 0x3F);
  }
  if (ucc >= 0xD800 && ucc <= 0xDFFF) return -1;
  static const int kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  static const int kMax[] = {0, 0, 0x7FF, 0xFFFF, 0x10FFFF};
  if (ucc < kMin[len] || ucc > kMax[len]) return -1;
  return ucc;
}

bool ValidateUTF8(const std::string &s) {
  const char *p = s.c_str();
  const char *end = p + s.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      p++;  // ASCII needs no decoding
      continue;
    }
    if (FromUTF8(&p) < 0) return false;
  }
  return true;
}

bool Tokenizer::Tokenize(const char *text, std::vector<SourceToken> *tokens) {
  source_ = cursor_ = text;
  line_ = 1;
  error_->clear();
  if (SkipByteOrderMark().Check()) return false;
  for (;;) {
    if (Next().Check()) return false;
    tokens->push_back({token_, attribute_,
                       static_cast<size_t>(token_start_ - text),
                       static_cast<size_t>(cursor_ - text), line_});
    if (token_ == kTokenEof) return true;
  }
}

}  // namespace quarvel
