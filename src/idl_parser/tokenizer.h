// The tokenizer shared by schemas, JSON data and Orvid schemas, its error
// convention (CheckedError) and its table of reserved words, which the JSON
// reader's fast path (json_data.cpp) uses to classify words exactly as the
// tokenizer does. Internal to the parser; defined in tokenizer.cpp and
// tested by tokenizer_test.cpp.

#ifndef QUARVEL_IDL_PARSER_TOKENIZER_H_
#define QUARVEL_IDL_PARSER_TOKENIZER_H_

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "quarvel/idl.h"

namespace quarvel {

// The result of every parse step. It must be inspected (Check) before it is
// dropped; in a debug build the destructor asserts that, so a forgotten
// error cannot pass. Without the assertion (NDEBUG) it is a plain bool,
// trivially copied, so that it comes back from a call in a register: the
// JSON reader makes a few calls per token.
#ifndef NDEBUG
class CheckedError {
 public:
  explicit CheckedError(bool error)
      : is_error_(error), has_been_checked_(false) {}

  CheckedError &operator=(const CheckedError &other) {
    is_error_ = other.is_error_;
    has_been_checked_ = false;
    other.has_been_checked_ = true;
    return *this;
  }

  CheckedError(const CheckedError &other) {
    *this = other;  // Use assignment operator.
  }

  ~CheckedError() { assert(has_been_checked_); }

  bool Check() {
    has_been_checked_ = true;
    return is_error_;
  }

 private:
  bool is_error_;
  mutable bool has_been_checked_;
};
#else
class CheckedError {
 public:
  explicit CheckedError(bool error) : is_error_(error) {}
  bool Check() const { return is_error_; }

 private:
  bool is_error_;
};
#endif

// Pass an error upward unchanged, as every parse step does.
#define ECHECK(call)           \
  {                            \
    auto ce = (call);          \
    if (ce.Check()) return ce; \
  }
#define NEXT() ECHECK(Next())
#define EXPECT(tok) ECHECK(Expect(tok))

// The display name of a token kind: "end of file", "string constant", ...,
// or the character itself for a single-character token.
std::string TokenToString(int t);

// Deepest nesting of value functions, vector types and similar recursive
// constructs the parser follows before it gives up with an error, so that
// hostile input cannot exhaust the stack.
static const int kMaxParseDepth = 64;

// Splits zero-terminated text into tokens, in place. Its errors go to the
// error text it was made with, as "<absolute path>:<line>:0: error: msg";
// the readers (schema, JSON data, Orvid) move it along with Next and Expect
// and read the current token from its state.
class Tokenizer {
 public:
  Tokenizer(const IDLOptions &opts, std::string *error)
      : opts_(&opts), error_(error) {}

  // Makes text the one being read, from its first line, as the file
  // file_name (empty for text of no file).
  void Start(const char *text, const std::string &file_name);

  // Sets the error text to "<absolute path>:<line>:0: error: " + msg;
  // returns an error result.
  CheckedError Error(const std::string &msg);
  CheckedError NoError() { return CheckedError(false); }
  // Reads the next token into token_ and attribute_, collecting the
  // documentation comments before it into doc_comment_.
  CheckedError Next();
  bool Is(int t) const { return token_ == t; }
  // Reads on when the current token is t; fails otherwise.
  CheckedError Expect(int t);
  // TokenToString(t), plus ": " + attribute_ for an identifier.
  std::string TokenToStringId(int t) const;
  CheckedError SkipByteOrderMark();
  // Reads exactly `nibbles` hex digits at the cursor into *val.
  CheckedError ParseHexNum(int nibbles, int64_t *val);
  // Fails unless val fits a field of `bits` bits, signed or unsigned.
  CheckedError CheckBitsFit(int64_t val, size_t bits);
  // Extends *id with ".ident" parts while the token is '.'; stores the last
  // part in *last when given.
  CheckedError ParseNamespacing(std::string *id, std::string *last);
  // Every token of text with its span, the last kTokenEof (see
  // Parser::Tokenize). False on an error.
  bool Tokenize(const char *text, std::vector<SourceToken> *tokens);

  // The column Parser::ErrorColumn reports for the last Error.
  int error_column() const { return error_column_; }
  const std::string &file_name() const { return file_name_; }
  const char *source() const { return source_; }
  void set_file_name(const std::string &name) { file_name_ = name; }

  // A place in the text to come back to: an including file while its
  // include is read, the token after a union value while its type is
  // looked for.
  struct Mark {
    const char *cursor;
    int line;
    int token;
    std::string attribute;
    std::vector<std::string> doc_comment;
    const char *source;
    const char *token_start;
  };
  Mark Save() const {
    return Mark{cursor_,      line_,   token_,      attribute_,
                doc_comment_, source_, token_start_};
  }
  void Restore(const Mark &m) {
    cursor_ = m.cursor;
    line_ = m.line;
    token_ = m.token;
    attribute_ = m.attribute;
    doc_comment_ = m.doc_comment;
    source_ = m.source;
    token_start_ = m.token_start;
  }

  // The state the readers read, and the JSON fast path also moves: the
  // byte reading goes on from, its line, the current token and its value
  // (identifier, constant, string) and the documentation comments before
  // it.
  const char *cursor_ = nullptr;
  int line_ = 1;
  int token_ = -1;
  std::string attribute_;
  std::vector<std::string> doc_comment_;

 private:
  CheckedError NextToken(bool *seen_newline);
  CheckedError ParseComment(bool seen_newline);
  CheckedError ParseStringConstant(char close);
  CheckedError ParseStringEscape(int64_t *high_surrogate);
  CheckedError AppendUnicode(int64_t unit, int64_t *high_surrogate);
  void ParseIdentifierToken();
  void ParseNumberToken();

  const IDLOptions *opts_;
  std::string *error_;
  std::string file_name_;
  // The start of the text (for the column of an error and the rule on
  // documentation comments) and of the current token.
  const char *source_ = nullptr;
  const char *token_start_ = nullptr;
  int error_column_ = 0;
};

struct Keyword {
  const char *text;
  int token;
};

// Every word the tokenizer does not deliver as an identifier: the base
// types, true and false (the integers 1 and 0) and the keywords. Sorted,
// so that a lookup stops at the first word past its first letter.
inline constexpr Keyword kKeywords[] = {
    {"attribute", kTokenAttribute},
    {"bool", kTokenBOOL},
    {"byte", kTokenBYTE},
    {"double", kTokenDOUBLE},
    {"enum", kTokenEnum},
    {"false", kTokenIntegerConstant},
    {"file_extension", kTokenFileExtension},
    {"file_identifier", kTokenFileIdentifier},
    {"float", kTokenFLOAT},
    {"include", kTokenInclude},
    {"int", kTokenINT},
    {"long", kTokenLONG},
    {"namespace", kTokenNamespace},
    {"null", kTokenNull},
    {"root_type", kTokenRootType},
    {"rpc_service", kTokenService},
    {"short", kTokenSHORT},
    {"string", kTokenSTRING},
    {"struct", kTokenStruct},
    {"table", kTokenTable},
    {"true", kTokenIntegerConstant},
    {"ubyte", kTokenUBYTE},
    {"uint", kTokenUINT},
    {"ulong", kTokenULONG},
    {"union", kTokenUnion},
    {"ushort", kTokenUSHORT}};

// The token kind of the word of len bytes at word (an identifier's
// characters, not zero-terminated): kTokenIdentifier unless it is in
// kKeywords.
inline int KeywordToken(const char *word, size_t len) {
  // Every keyword starts with a lower-case letter; names rarely do.
  if (!len || word[0] < 'a' || word[0] > 'z') return kTokenIdentifier;
  for (const auto &k : kKeywords) {
    if (k.text[0] > word[0]) break;
    if (k.text[0] == word[0] && !strncmp(k.text, word, len) && !k.text[len]) {
      return k.token;
    }
  }
  return kTokenIdentifier;
}

// The length of the word nan, inf or infinity (in any letter case) at s
// when no identifier character follows it, else 0; s is zero-terminated
// somewhere after. The text printer writes NaNs and infinities as nan,
// -nan, inf and -inf: with the sign the tokenizer reads them as one float
// constant, and float values in JSON take them in every spelling.
inline size_t NonFiniteWordLength(const char *s) {
  static const char *const kWords[] = {"infinity", "inf", "nan"};
  for (const char *w : kWords) {
    size_t n = 0;
    while (w[n] && (s[n] | 0x20) == w[n]) n++;
    const char c = s[n];
    if (!w[n] && !IsIdentifierStart(c) && !(c >= '0' && c <= '9')) return n;
  }
  return 0;
}

// Whether the len bytes at s are such a word with an optional sign; the
// byte after them must not continue an identifier.
inline bool IsNonFiniteText(const char *s, size_t len) {
  if (len && (*s == '-' || *s == '+')) {
    s++;
    len--;
  }
  return len >= 3 && NonFiniteWordLength(s) == len;
}

}  // namespace quarvel

#endif  // QUARVEL_IDL_PARSER_TOKENIZER_H_
