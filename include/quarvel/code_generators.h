// What every code generator shares: the files a generator produces, the
// BaseGenerator class, qualified names, namespace output
// directories, the generated-file banner, camel-casing, documentation
// comments, and CodeWriter, the template printer that generators emit code
// through.
// Installed with the reflection library; the generators' entry functions
// are the compiler's own (src/generators.h).

#ifndef QUARVEL_CODE_GENERATORS_H_
#define QUARVEL_CODE_GENERATORS_H_

#include <map>
#include <string>
#include <vector>

#include "quarvel/idl.h"

namespace quarvel {

// One output file of a generator: its path relative to the output directory
// ('/' separators) and its whole contents.
struct GeneratedFile {
  std::string path;
  std::string contents;
};
typedef std::vector<GeneratedFile> GeneratedFiles;

// Appends templates to a string. "{{NAME}}" in a template is replaced by the
// value set for NAME. Each line starts with the current indentation, except
// empty lines, which stay empty so that generated files carry no trailing
// blanks.
//
// A template naming a variable without a value, a "{{" without its "}}" and
// an Outdent without an Indent are faults of the generator: the first one
// is kept (error()), the text goes on being written, and whoever takes the
// text checks ok() first. Text that is not a template (comments, user
// names, anything with braces of its own) goes in with WriteVerbatim.
class CodeWriter {
 public:
  explicit CodeWriter(std::string indent_unit = "  ")
      : indent_unit_(std::move(indent_unit)) {}

  void SetValue(const std::string &name, const std::string &value) {
    values_[name] = value;
  }
  const std::string &GetValue(const std::string &name) const;

  // Appends the template, substituted, followed by a newline.
  void operator+=(const std::string &tmpl) { Write(tmpl, true); }
  // Appends the template, substituted, with no newline added.
  void Write(const std::string &tmpl, bool newline = false);
  // Appends text as it is (only indented), with no newline added.
  void WriteVerbatim(const std::string &text) { Append(text); }

  void Indent() { level_++; }
  void Outdent();

  const std::string &ToString() const { return code_; }
  void Clear() {
    code_.clear();
    at_line_start_ = true;
  }

  bool ok() const { return error_.empty(); }
  // The first fault, or "".
  const std::string &error() const { return error_; }

 private:
  std::string Substitute(const std::string &tmpl);
  void Append(const std::string &text);
  void Fault(const std::string &what);

  std::string indent_unit_;
  std::map<std::string, std::string> values_;
  std::string code_;
  int level_ = 0;
  bool at_line_start_ = true;
  std::string error_;
};

// Pairs Indent() with Outdent() in one scope.
class IndentScope {
 public:
  explicit IndentScope(CodeWriter &w) : w_(w) { w_.Indent(); }
  ~IndentScope() { w_.Outdent(); }
  IndentScope(const IndentScope &) = delete;
  IndentScope &operator=(const IndentScope &) = delete;

 private:
  CodeWriter &w_;
};

// Base of the per-language code generators. A generator lives for one call
// of its entry function, which calls GenerateFiles.
class BaseGenerator {
 public:
  virtual bool generate() = 0;

  // Runs generate(). On success appends the files it added to *out; on
  // failure leaves *out alone and gives the reason.
  bool GenerateFiles(GeneratedFiles *out, std::string *error);

  // The directory of ns's files relative to the output directory: "" or a
  // path ending in '/'; always "" with --gen-onefile.
  static std::string NamespaceDir(const Parser &parser, const Namespace &ns);
  static std::string FullNamespace(const char *separator, const Namespace &ns);
  static std::string LastNamespacePart(const Namespace &ns);

 protected:
  BaseGenerator(const Parser &parser, const std::string &file_name,
                const std::string qualifying_start,
                const std::string qualifying_separator)
      : parser_(parser),
        file_name_(file_name),
        qualifying_start_(qualifying_start),
        qualifying_separator_(qualifying_separator) {}
  virtual ~BaseGenerator() {}

  // No definition is new: all come from included files, or there are none.
  bool IsEverythingGenerated() const;

  std::string NamespaceDir(const Namespace &ns) const {
    return BaseGenerator::NamespaceDir(parser_, ns);
  }

  // Adds an output file (path relative to the output directory).
  void AddFile(const std::string &path, const std::string &contents) {
    files_.push_back(GeneratedFile{path, contents});
  }
  // The text of a writer; a fault in its templates fails the run.
  const std::string &TextOf(const CodeWriter &code) {
    if (!code.ok() && error_.empty()) error_ = code.error();
    return code.ToString();
  }
  // Fails the run with the reason; returns false for generate() to return.
  bool Fail(const std::string &reason) {
    if (error_.empty()) error_ = reason;
    return false;
  }

  static const char *QuarvelGeneratedWarning() {
    return "automatically generated by the Quarvel compiler, do not modify\n\n";
  }

  // The namespace the output is in right now; names in it need no prefix.
  virtual const Namespace *CurrentNameSpace() const { return nullptr; }

  // A schema name (definition or namespace component) as the target
  // language can use it; generators escape reserved words here.
  virtual std::string EscapedName(const std::string &name) const {
    return name;
  }
  // A definition's own name; where it may clash depends on its namespace.
  virtual std::string EscapedDefinitionName(const Definition &def) const {
    return EscapedName(def.name);
  }

  // Components of ns are escaped; `name` is written as given.
  std::string WrapInNameSpace(const Namespace *ns,
                              const std::string &name) const;
  std::string WrapInNameSpace(const Definition &def) const {
    return WrapInNameSpace(def.defined_namespace, EscapedDefinitionName(def));
  }

  const Parser &parser_;
  const std::string &file_name_;
  const std::string qualifying_start_;
  const std::string qualifying_separator_;

 private:
  GeneratedFiles files_;
  std::string error_;
};

// A documentation-comment style; null fields mean "none", and a null
// content_line_prefix means "///".
struct CommentConfig {
  const char *first_line;
  const char *content_line_prefix;
  const char *last_line;
};

// Appends the comment lines dc to *code, each line starting with prefix.
void GenComment(const std::vector<std::string> &dc, std::string *code_ptr,
                const CommentConfig *config, const char *prefix = "");

// foo_bar -> FooBar (first) or fooBar.
std::string MakeCamel(const std::string &in, bool first = true);

}  // namespace quarvel

#endif  // QUARVEL_CODE_GENERATORS_H_
