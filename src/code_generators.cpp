// The shared generator framework: BaseGenerator, CodeWriter, GenComment and
// MakeCamel.

#include "quarvel/code_generators.h"

#include <cctype>

namespace quarvel {

// An unknown name gives an empty string without recording a fault, unlike Substitute(). The empty
// string is static, so the returned reference stays valid.
const std::string &CodeWriter::GetValue(const std::string &name) const {
  static const std::string empty;
  auto it = values_.find(name);
  return it == values_.end() ? empty : it->second;
}

void CodeWriter::Fault(const std::string &what) {
  // Keeps the first message only, as later ones are often consequences of it.
  if (error_.empty()) error_ = "internal error: " + what;
}

// Goes through the template once; inserted values are not searched for variables again. With NAME
// set to "Foo", "class {{NAME}};" becomes "class Foo;".
std::string CodeWriter::Substitute(const std::string &tmpl) {
  std::string out;
  out.reserve(tmpl.size());
  size_t pos = 0;
  for (;;) {
    size_t open = tmpl.find("{{", pos);
    if (open == std::string::npos) break;
    size_t close = tmpl.find("}}", open + 2);
    if (close == std::string::npos) {
      Fault("template \"" + tmpl + "\" has a \"{{\" without \"}}\"");
      break;
    }
    const std::string name = tmpl.substr(open + 2, close - open - 2);
    auto it = values_.find(name);
    if (it == values_.end()) {
      Fault("template variable \"" + name + "\" has no value");
      // Keeps the text with its braces and goes on, so one unknown name does not cut off the rest
      // of the output.
      out.append(tmpl, pos, close + 2 - pos);
    } else {
      out.append(tmpl, pos, open - pos);
      out += it->second;
    }
    pos = close + 2;
  }
  out.append(tmpl, pos, std::string::npos);
  return out;
}

void CodeWriter::Append(const std::string &text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // Indentation is added only once a line gets text, so blank lines carry no trailing spaces.
    // at_line_start_ outlives the call: a line written in several pieces is indented once.
    if (at_line_start_ && end > pos) {
      for (int i = 0; i < level_; i++) code_ += indent_unit_;
    }
    code_.append(text, pos, end - pos);
    if (nl == std::string::npos) {
      at_line_start_ = false;
      return;
    }
    code_ += '\n';
    at_line_start_ = true;
    pos = nl + 1;
  }
}

void CodeWriter::Write(const std::string &tmpl, bool newline) {
  // Substitution comes first, so the lines of a multi-line value are indented as well.
  Append(Substitute(tmpl));
  if (newline) Append("\n");
}

void CodeWriter::Outdent() {
  if (level_ > 0) {
    // The level never drops below zero; an unmatched call is recorded as a fault instead.
    level_--;
  } else {
    Fault("Outdent without Indent");
  }
}

bool BaseGenerator::GenerateFiles(GeneratedFiles *out, std::string *error) {
  const bool generated = generate();
  // An error recorded during generation counts as failure even if generate() returned true. On
  // failure nothing is added to out; on success the files are appended to what it already holds.
  if (!generated || !error_.empty()) {
    *error = error_.empty() ? "generation failed" : error_;
    return false;
  }
  out->insert(out->end(), files_.begin(), files_.end());
  return true;
}

bool BaseGenerator::IsEverythingGenerated() const {
  for (auto it = parser_.enums_.vec.begin(); it != parser_.enums_.vec.end();
       ++it) {
    if (!(*it)->generated) return false;
  }
  for (auto it = parser_.structs_.vec.begin(); it != parser_.structs_.vec.end();
       ++it) {
    if (!(*it)->generated) return false;
  }
  return true;
}

std::string BaseGenerator::NamespaceDir(const Parser &parser,
                                        const Namespace &ns) {
  std::string namespace_dir;
  // One-file output uses no directories. Otherwise components a and b give "a/b/", with the
  // trailing slash, so a file name can follow directly.
  if (parser.opts.gen_onefile) return namespace_dir;
  for (auto it = ns.components.begin(); it != ns.components.end(); ++it) {
    namespace_dir += *it + '/';
  }
  return namespace_dir;
}

std::string BaseGenerator::FullNamespace(const char *separator,
                                         const Namespace &ns) {
  std::string namespace_name;
  for (auto it = ns.components.begin(); it != ns.components.end(); ++it) {
    if (it != ns.components.begin()) namespace_name += separator;
    namespace_name += *it;
  }
  return namespace_name;
}

std::string BaseGenerator::LastNamespacePart(const Namespace &ns) {
  return ns.components.empty() ? std::string() : ns.components.back();
}

std::string BaseGenerator::WrapInNameSpace(const Namespace *ns,
                                           const std::string &name) const {
  // Compares pointers, not component names. A null ns that is not the current one yields just
  // qualifying_start_ and the name.
  if (CurrentNameSpace() == ns) return name;
  std::string qualified_name = qualifying_start_;
  if (ns) {
    for (auto it = ns->components.begin(); it != ns->components.end(); ++it) {
      qualified_name += EscapedName(*it) + qualifying_separator_;
    }
  }
  return qualified_name + name;
}

void GenComment(const std::vector<std::string> &dc, std::string *code_ptr,
                const CommentConfig *config, const char *prefix) {
  if (dc.empty()) return;
  std::string &code = *code_ptr;
  if (config && config->first_line) {
    code += std::string(prefix) + config->first_line + "\n";
  }
  // No space is put between prefix and text, so any space must come from the comment line itself:
  // prefix "  " and line " Hit points." give "  /// Hit points." when no config is passed.
  std::string line_prefix =
      std::string(prefix) +
      ((config && config->content_line_prefix) ? config->content_line_prefix
                                               : "///");
  for (auto it = dc.begin(); it != dc.end(); ++it) {
    code += line_prefix + *it + "\n";
  }
  if (config && config->last_line) {
    code += std::string(prefix) + config->last_line + "\n";
  }
}

std::string MakeCamel(const std::string &in, bool first) {
  std::string s;
  for (size_t i = 0; i < in.length(); i++) {
    if (!i && first) {
      s += static_cast<char>(toupper(static_cast<unsigned char>(in[0])));
    } else if (in[i] == '_' && i + 1 < in.length()) {
      s += static_cast<char>(toupper(static_cast<unsigned char>(in[++i])));
    } else {
      s += in[i];
    }
  }
  return s;
}

}  // namespace quarvel
