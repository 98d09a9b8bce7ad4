// The tokenizer's table of reserved words, for the tokenizer (tokenizer.cpp)
// and the JSON reader's fast path (json_data.cpp), which must classify words
// exactly as the tokenizer does. Internal to the parser.

#ifndef QUARVEL_IDL_PARSER_TOKENIZER_H_
#define QUARVEL_IDL_PARSER_TOKENIZER_H_

#include <cstring>

#include "quarvel/idl.h"

namespace quarvel {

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
