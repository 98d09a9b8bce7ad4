// The schema formatter (format.h). It works on the tokens of
// Parser::Tokenize; comments and blank lines are read from the gaps between
// them. Only spacing and line breaks change, plus the optional comma after
// an enum's last value, so the schema means what it meant.

#include "format.h"

#include <vector>

#include "quarvel/idl.h"

namespace quarvel_tool {

namespace {

using quarvel::SourceToken;

struct Comment {
  std::string text;  // verbatim
  bool own_line;     // a line break precedes it
  bool blank_before;
  bool line;  // runs to the end of its line ("//"), as opposed to "/* */"
};

struct Token {
  const SourceToken *t;
  std::string text;  // as written
  std::vector<Comment> comments;  // in the gap before it
  bool own_line;      // a line break lies between it and what precedes it
  bool blank_before;  // a blank line does
  bool adjacent;      // nothing at all between it and the previous token
};

// Splits the gap text [begin, end) into comments.
void ReadGap(const std::string &text, size_t begin, size_t end,
             bool file_start, Token *tok) {
  int newlines = file_start ? 1 : 0;  // the file start counts as one
  size_t i = begin;
  while (i < end) {
    char c = text[i];
    if (c == '\n') {
      newlines++;
      i++;
      continue;
    }
    if (c != '/') {
      i++;
      continue;
    }
    Comment cm;
    // A documentation comment needs a line break since the last token; on
    // a line of its own it always has one.
    cm.own_line = newlines > 0 || text.compare(i, 3, "///") == 0;
    cm.blank_before = newlines > 1;
    size_t stop;
    if (text[i + 1] == '/') {
      // As the tokenizer reads it: up to a line feed or carriage return.
      cm.line = true;
      stop = text.find_first_of("\n\r", i);
      if (stop == std::string::npos || stop > end) stop = end;
      cm.text = text.substr(i, stop - i);
    } else {
      cm.line = false;
      stop = text.find("*/", i + 2);
      stop = stop == std::string::npos ? end : stop + 2;
      cm.text = text.substr(i, stop - i);
    }
    tok->comments.push_back(cm);
    newlines = 0;
    i = stop;
  }
  tok->own_line = newlines > 0;
  tok->blank_before = newlines > 1;
  tok->adjacent = begin == end;
}

enum Body { kTop, kFields, kValues, kCalls };

class Printer {
 public:
  explicit Printer(std::vector<Token> *tokens, const std::string &text)
      : toks_(*tokens), text_(text) {}

  std::string Run() {
    for (i_ = 0; i_ < toks_.size(); i_++) {
      const Token &tok = toks_[i_];
      Comments(tok);
      if (tok.t->kind == quarvel::kTokenEof) break;
      Place(tok);
    }
    EndLine();
    while (out_.size() >= 2 && out_[out_.size() - 1] == '\n' &&
           out_[out_.size() - 2] == '\n') {
      out_.pop_back();
    }
    return out_;
  }

 private:
  int Kind(size_t i) const { return toks_[i].t->kind; }
  bool LineEmpty() const { return line_.empty(); }

  void EndLine() {
    if (line_.empty()) return;
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    out_ += line_ + "\n";
    line_.clear();
  }

  // A blank line, where one may stand: not at the file start, not just
  // after an opening brace and not twice.
  void Blank() {
    EndLine();
    pending_ = false;
    if (out_.empty() || just_opened_) return;
    if (out_.size() >= 2 && out_[out_.size() - 2] == '\n') return;
    out_ += "\n";
  }

  void StartLine() {
    if (!LineEmpty()) return;
    line_.assign(static_cast<size_t>(2 * depth_ + (in_member_ && !first_ ? 4 : 0)), ' ');
  }

  // A member (statement, field, enum value, call) is under way.
  bool Midway() const { return in_member_; }

  // A comment on a line of its own starts one (a block comment may have the
  // next token after it); one after a token stays on that token's line.
  void Comments(const Token &tok) {
    for (const Comment &c : tok.comments) {
      if (c.own_line) {
        if (c.blank_before && !Midway()) Blank();
        EndLine();
        pending_ = false;
        StartLine();
        line_ += c.text;
        if (c.line) EndLine();
        just_opened_ = false;
      } else {
        if (LineEmpty()) StartLine(); else line_ += " ";
        line_ += c.text;
        if (c.line) {
          EndLine();
          pending_ = false;
        }
      }
    }
  }

  void Write(const std::string &space, const std::string &text) {
    if (pending_) {
      EndLine();
      pending_ = false;
    }
    if (LineEmpty()) {
      StartLine();
    } else {
      line_ += space;
    }
    line_ += text;
    just_opened_ = false;
  }

  // The top-level JSON object of a schema file, kept as written.
  void Verbatim() {
    size_t begin = toks_[i_].t->begin;
    int depth = 0;
    for (; i_ < toks_.size() && Kind(i_) != quarvel::kTokenEof; i_++) {
      depth += Kind(i_) == '{' ? 1 : Kind(i_) == '}' ? -1 : 0;
      if (!depth) break;
    }
    size_t end = i_ < toks_.size() ? toks_[i_].t->end : text_.size();
    Write("", text_.substr(begin, end - begin));
    pending_ = true;
  }

  void Place(const Token &tok) {
    const int k = tok.t->kind;
    const Body body = bodies_.empty() ? kTop : bodies_.back();
    if (k == '}' && !bodies_.empty() && parens_ == 0) {
      if (in_member_) EndMember();
      return Close();
    }
    if (!in_member_) {
      if (body == kTop && k == '{') return Verbatim();
      if (tok.blank_before) {
        Blank();
      } else if (tok.own_line || pending_) {
        EndLine();
        pending_ = false;
      }
      StartMember(k);
    }
    if (header_ && k == '{') return Open();
    // An enum's last value loses its optional comma.
    if (body == kValues && k == ',' && parens_ == 0 && Kind(i_ + 1) == '}' &&
        toks_[i_ + 1].comments.empty() && Kind(i_ - 1) != ',' &&
        Kind(i_ - 1) != '{') {
      return EndMember();
    }
    // After a block comment on the same line, the member follows it.
    std::string space = first_ ? " " : Space(tok);
    if (space.empty() && !Joinable(toks_[i_ - 1].text, tok.text)) space = " ";
    Write(space, tok.text);
    prev_ = k;
    if (k == '(' || k == '[') parens_++;
    if ((k == ')' || k == ']') && parens_ > 0) parens_--;
    if (k == '=') value_ = true;
    first_ = false;
    if (parens_) return;
    if (k == ';' || (body == kValues && k == ',')) EndMember();
  }

  void StartMember(int k) {
    in_member_ = true;
    first_ = true;
    value_ = false;
    parens_ = 0;
    prev_ = 0;
    header_ = bodies_.empty() &&
              (k == quarvel::kTokenTable || k == quarvel::kTokenStruct ||
               k == quarvel::kTokenEnum || k == quarvel::kTokenUnion ||
               k == quarvel::kTokenService);
    header_kind_ = k;
  }

  void EndMember() {
    in_member_ = false;
    header_ = false;
    pending_ = true;
  }

  void Open() {
    Write(" ", "{");
    Body b = kFields;
    if (header_kind_ == quarvel::kTokenEnum || header_kind_ == quarvel::kTokenUnion) {
      b = kValues;
    } else if (header_kind_ == quarvel::kTokenService) {
      b = kCalls;
    }
    bodies_.push_back(b);
    depth_++;
    in_member_ = false;
    header_ = false;
    // An empty body closes on the same line.
    if (Kind(i_ + 1) == '}' && toks_[i_ + 1].comments.empty()) {
      line_ += "}";
      i_++;
      bodies_.pop_back();
      depth_--;
      pending_ = true;
      return;
    }
    pending_ = true;
    just_opened_ = true;
  }

  void Close() {
    EndLine();
    pending_ = false;
    bodies_.pop_back();
    depth_--;
    in_member_ = false;
    Write("", "}");
    pending_ = true;
  }

  // The space before a token, by what comes before it.
  std::string Space(const Token &tok) const {
    const int k = tok.t->kind;
    if (first_) return "";
    if (k == ';' || k == ',' || k == ')' || k == ']') return "";
    if (prev_ == '(' || prev_ == '[' || prev_ == '.' || k == '.') return "";
    const bool enum_header =
        header_ && (header_kind_ == quarvel::kTokenEnum);
    if (k == ':') return enum_header ? " " : "";
    if (prev_ == ':') return parens_ || enum_header ? " " : "";
    if (k == '(') {
      // name(argument) is a value function only when written without a
      // space, so in a value the space stays as it was.
      if (prev_ == quarvel::kTokenIdentifier && (value_ || parens_)) {
        return tok.adjacent ? "" : " ";
      }
      const Body body = bodies_.empty() ? kTop : bodies_.back();
      if (body == kCalls && prev_ == quarvel::kTokenIdentifier &&
          PreviousIsFirst()) {
        return "";
      }
      return " ";
    }
    return " ";
  }

  // Whether two tokens written without a space read back as the same two.
  static bool Joinable(const std::string &a, const std::string &b) {
    if (a.empty() || b.empty()) return true;
    auto word = [](char c) {
      return quarvel::IsIdentifierStart(c) || (c >= '0' && c <= '9');
    };
    const char x = a.back(), y = b[0];
    if (word(x) && word(y)) return false;
    if ((x == '.' || x == '-') && y >= '0' && y <= '9') return false;
    // A lone '-' reads on into a fraction or an exponent.
    if (x == '-' && (y == '.' || y == 'e' || y == 'E')) return false;
    if (x >= '0' && x <= '9' && y == '.') return false;
    return !(x == '/' && (y == '/' || y == '*'));
  }

  // The previous token is the first of its member (an RPC call's name).
  bool PreviousIsFirst() const {
    if (i_ < 2) return true;
    int before = Kind(i_ - 2);
    return before == ';' || before == '{';
  }

  std::vector<Token> &toks_;
  const std::string &text_;
  size_t i_ = 0;
  std::string out_;
  std::string line_;
  std::vector<Body> bodies_;
  int depth_ = 0;
  bool in_member_ = false;
  bool first_ = true;
  bool value_ = false;
  bool header_ = false;
  int header_kind_ = 0;
  int parens_ = 0;
  int prev_ = 0;
  bool just_opened_ = false;
  bool pending_ = false;  // the current line is complete
};

}  // namespace

bool FormatSchemaText(const std::string &text, std::string *out,
                      std::string *error) {
  quarvel::Parser parser;
  std::vector<SourceToken> tokens;
  if (!parser.Tokenize(text.c_str(), &tokens)) {
    *error = parser.error_;
    return false;
  }
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::vector<Token> toks;
  size_t at = bom ? 3 : 0;
  for (const SourceToken &t : tokens) {
    Token tok;
    tok.t = &t;
    tok.text = text.substr(t.begin, t.end - t.begin);
    const bool file_start = toks.empty();
    ReadGap(text, at, t.begin, file_start, &tok);
    if (file_start) tok.adjacent = false;
    toks.push_back(tok);
    at = t.end;
  }
  *out = (bom ? "\xEF\xBB\xBF" : "") + Printer(&toks, text).Run();
  return true;
}

}  // namespace quarvel_tool
