// The declaration places of a schema (outline.h), from Parser::Tokenize.

#include "outline.h"

#include <vector>

#include "quarvel/idl.h"

namespace quarvel_tool {

namespace {

using quarvel::SourceToken;

// Walks the token list once, moving one cursor forward, and keeps the current namespace along the
// way. It holds references and a pointer to its inputs, so they must outlive it; Read runs it as a
// temporary while they do.
class OutlineReader {
 public:
  OutlineReader(const std::string &file, const std::string &text,
                const std::vector<SourceToken> &tokens,
                std::map<std::string, Place> *places)
      : file_(file), text_(text), t_(tokens), places_(places) {}

  void Run() {
    while (!At(quarvel::kTokenEof)) Top();
  }

 private:
  bool At(int kind) const { return t_[i_].kind == kind; }
  void Skip() {
    // The cursor stays on the end token, so At can index without a bounds check as long as the
    // list ends with kTokenEof.
    if (!At(quarvel::kTokenEof)) i_++;
  }

  Place PlaceOf(const SourceToken &t) const {
    Place p;
    p.file = file_;
    p.line = t.line;
    // The column is counted in bytes from the last newline, starting at 1: a token at offset 12 on
    // a line that starts at offset 8 gets column 5.
    size_t start = t.begin;
    while (start > 0 && text_[start - 1] != '\n') start--;
    p.column = static_cast<int>(t.begin - start) + 1;
    return p;
  }

  void Note(const std::string &key, const SourceToken &t) {
    // The first place noted for a key stays; a duplicate declaration does not move it.
    if (!places_->count(key)) (*places_)[key] = PlaceOf(t);
  }

  std::string Qualified(const std::string &name) const {
    return ns_.empty() ? name : ns_ + "." + name;
  }

  // A dotted name at the cursor.
  std::string Name() {
    std::string name;
    while (At(quarvel::kTokenIdentifier) || (At('.') && !name.empty())) {
      name += t_[i_].value;
      if (At('.')) name += ".";
      Skip();
    }
    return name;
  }

  void Top() {
    switch (t_[i_].kind) {
      case quarvel::kTokenNamespace:
        Skip();
        ns_ = Name();
        return;
      case quarvel::kTokenTable:
      case quarvel::kTokenStruct:
        Skip();
        Declaration(false);
        return;
      case quarvel::kTokenEnum:
      case quarvel::kTokenUnion:
        Skip();
        Declaration(true);
        return;
      case quarvel::kTokenRootType:
        Skip();
        Note("root_type", t_[i_]);
        return;
      case quarvel::kTokenFileIdentifier:
        Skip();
        Note("file_identifier", t_[i_]);
        return;
      // Braces not opened by a declaration are passed over whole, so that keywords inside them are
      // not read as declarations.
      case '{':
        SkipBalanced();
        return;
      default: Skip();
    }
  }

  // Must start on an opening bracket. One depth counts all three kinds without matching them, and
  // the cursor ends after the closing one or at the end token.
  void SkipBalanced() {
    int depth = 0;
    do {
      if (At('{') || At('(') || At('[')) depth++;
      if (At('}') || At(')') || At(']')) depth--;
      Skip();
    } while (depth > 0 && !At(quarvel::kTokenEof));
  }

  void Declaration(bool enumeration) {
    if (!At(quarvel::kTokenIdentifier)) return;
    const std::string type = Qualified(t_[i_].value);
    Note("type:" + type, t_[i_]);
    Skip();
    while (!At('{') && !At(';') && !At(quarvel::kTokenEof)) {
      if (At('(')) SkipBalanced(); else Skip();
    }
    if (!At('{')) return;
    Skip();
    // A member name starts the body and follows each ';' (fields) or ','
    // (enum values), outside attributes and values.
    bool expect = true;
    while (!At('}') && !At(quarvel::kTokenEof)) {
      if (At('(') || At('[') || At('{')) {
        SkipBalanced();
        continue;
      }
      if (expect && At(quarvel::kTokenIdentifier)) {
        const SourceToken &first = t_[i_];
        std::string name = Name();
        std::string key = enumeration ? "value:" : "field:";
        Note(key + type + "." + name, first);
        // A dotted member is also noted under its last part: A.B in union U is found as value:U.B
        // as well.
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
          Note(key + type + "." + name.substr(dot + 1), first);
        }
        expect = false;
        continue;
      }
      // In "hp:int = 5;" the name hp clears expect, and the tokens up to ';' keep it false, so int
      // is not taken for a field.
      expect = At(enumeration ? ',' : ';');
      Skip();
    }
    Skip();
  }

  const std::string &file_;
  const std::string &text_;
  const std::vector<SourceToken> &t_;
  std::map<std::string, Place> *places_;
  size_t i_ = 0;
  std::string ns_;
};

}  // namespace

std::string Place::ToString() const {
  if (file.empty()) return "-";
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

bool Outline::Read(const std::string &file, const std::string &text) {
  quarvel::Parser parser;
  std::vector<SourceToken> tokens;
  if (!parser.Tokenize(text.c_str(), &tokens)) return false;
  OutlineReader(file, text, tokens, &places_).Run();
  return true;
}

Place Outline::Find(const std::string &key) const {
  auto it = places_.find(key);
  return it == places_.end() ? Place() : it->second;
}

}  // namespace quarvel_tool
