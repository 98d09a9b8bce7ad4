// One rule for names that generated code cannot use as they are: a name
// that is a keyword or reserved word of the target language, or a name the
// generated code itself relies on (runtime classes it imports, builtins it
// calls), gets the suffix "_". Every generator passes the name it is about
// to emit (after its own casing) through EscapeName; names that do not
// collide come back unchanged. JSON field names, binary schemas and text
// output keep the schema's names and never go through here.
//
// Tested by tests/name_escape_test.cpp and, for every generator, by the
// random-schema compile test.

#ifndef QUARVEL_SRC_NAME_ESCAPE_H_
#define QUARVEL_SRC_NAME_ESCAPE_H_

#include <string>
#include <vector>

namespace quarvel {

enum class NameLanguage {
  kCpp,
  kJava,
  kCSharp,
  kGo,
  kPython,
  kJs,
  kPhp,
  kTypeScript,
  kRust,
};

// True when `name`, emitted as it is, collides in `lang`. PHP compares
// without regard to case, as PHP resolves class and keyword names.
bool IsReservedName(const std::string &name, NameLanguage lang);

// `name` with "_" appended when it collides in `lang`; otherwise `name`.
std::string EscapeName(const std::string &name, NameLanguage lang);

// The name of a definition as `lang` emits it. In the empty namespace,
// JavaScript definitions are global bindings of page scripts and PHP
// classes live beside the built-in ones, so there a definition named like
// a standard global object (JavaScript) or a built-in class or interface
// (PHP) is escaped too; in a named namespace those names are free.
std::string EscapeDefinitionName(const std::string &name, bool global,
                                 NameLanguage lang);

// The words that collide in `lang`, for tests and schema generators.
const std::vector<std::string> &ReservedNames(NameLanguage lang);
// The words that collide only for definitions in the empty namespace.
const std::vector<std::string> &GlobalNames(NameLanguage lang);

}  // namespace quarvel

#endif  // QUARVEL_SRC_NAME_ESCAPE_H_
