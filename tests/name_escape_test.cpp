// The shared escaping rule: reserved words get "_", other names stay.

#include "name_escape.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// Rows come in pairs where the case of a word decides: for C++ "default" becomes "default_" while
// "Default" comes back unchanged. The same word can also differ by language, as "type" does
// between Go and Java.
TEST(NameEscapeTest, ReservedWordsGetSuffixOthersStay) {
  struct Case {
    NameLanguage lang;
    const char *name;
    const char *want;
  } cases[] = {
      {NameLanguage::kCpp, "default", "default_"},
      {NameLanguage::kCpp, "uint8_t", "uint8_t_"},
      {NameLanguage::kCpp, "Default", "Default"},
      {NameLanguage::kCpp, "type", "type"},
      {NameLanguage::kJava, "default", "default_"},
      {NameLanguage::kJava, "Table", "Table_"},
      {NameLanguage::kJava, "type", "type"},
      {NameLanguage::kCSharp, "string", "string_"},
      {NameLanguage::kCSharp, "String", "String_"},
      {NameLanguage::kCSharp, "Type", "Type"},
      {NameLanguage::kGo, "type", "type_"},
      {NameLanguage::kGo, "len", "len_"},
      {NameLanguage::kGo, "Type", "Type"},
      {NameLanguage::kPython, "None", "None_"},
      {NameLanguage::kPython, "match", "match"},
      {NameLanguage::kJs, "var", "var_"},
      {NameLanguage::kJs, "type", "type"},
      // PHP resolves class names and keywords without regard to case.
      {NameLanguage::kPhp, "Null", "Null_"},
      {NameLanguage::kPhp, "LIST", "LIST_"},
      {NameLanguage::kPhp, "Map", "Map"},
      {NameLanguage::kTypeScript, "string", "string_"},
      {NameLanguage::kTypeScript, "String", "String"},
      {NameLanguage::kRust, "Self", "Self_"},
      {NameLanguage::kRust, "match", "match_"},
      {NameLanguage::kRust, "value", "value"},
  };
  for (const auto &c : cases) {
    // A failed EXPECT does not end the loop, so one run reports each wrong row; the streamed name
    // and language number tell which row it was.
    EXPECT_EQ(c.want, EscapeName(c.name, c.lang))
        << c.name << " in language " << static_cast<int>(c.lang);
  }
}

// Global objects and built-in classes clash only for definitions in the
// empty namespace; reserved words clash everywhere.
TEST(NameEscapeTest, DefinitionNamesInTheEmptyNamespace) {
  struct Case {
    NameLanguage lang;
    const char *name;
    // True stands for a definition in the empty namespace. It goes to EscapeDefinitionName as the
    // second argument.
    bool global;
    const char *want;
  } cases[] = {
      {NameLanguage::kJs, "Math", true, "Math_"},
      {NameLanguage::kJs, "Math", false, "Math"},
      {NameLanguage::kJs, "var", false, "var_"},
      {NameLanguage::kJs, "Closure", true, "Closure"},
      {NameLanguage::kPhp, "TypeError", true, "TypeError_"},
      {NameLanguage::kPhp, "closure", true, "closure_"},
      {NameLanguage::kPhp, "TypeError", false, "TypeError"},
      {NameLanguage::kPhp, "Math", true, "Math"},
      {NameLanguage::kPhp, "List", false, "List_"},
      {NameLanguage::kCSharp, "Math", false, "Math_"},
      {NameLanguage::kPython, "TypeError", true, "TypeError"},
  };
  for (const auto &c : cases) {
    // The flag alone changes the result for JS "Math": true gives "Math_", false gives "Math". For
    // "var" the result is "var_" even with false.
    EXPECT_EQ(c.want, EscapeDefinitionName(c.name, c.global, c.lang))
        << c.name << " in language " << static_cast<int>(c.lang);
  }
}

// Walks the languages by number from 0 to kRust, so it relies on the enumerators having no gaps. A
// language numbered above kRust would not be visited until the bound is changed.
TEST(NameEscapeTest, EveryListedWordIsReserved) {
  for (int l = 0; l <= static_cast<int>(NameLanguage::kRust); l++) {
    const auto lang = static_cast<NameLanguage>(l);
    // An empty list would let the inner loop pass without checking a single word, hence the ASSERT
    // before it.
    ASSERT_FALSE(ReservedNames(lang).empty());
    for (const auto &w : ReservedNames(lang)) {
      // A listed word that the lookup misses would come back without its suffix and fail here.
      EXPECT_EQ(w + "_", EscapeName(w, lang)) << w;
    }
  }
}

}  // namespace
}  // namespace quarvel
