// Corvo RPC client and server code for the schema's rpc_service
// declarations: the adaptors that present the schema model to the service
// generators of src/corvo/ as their abstract source model, the template
// printer, and the two entry functions, GenerateCppCORVO (a header and a
// source per schema) and GenerateGoCORVO (a Go file per service). Tested by
// tests/corvo_test.cpp.

#include <cassert>
#include <string>

#include "corvo/cpp_generator.h"
#include "corvo/go_generator.h"
#include "corvo/quarvel_corvo.h"
#include "quarvel/code_generators.h"
#include "quarvel/idl.h"
#include "quarvel/util.h"
#include "generators.h"

namespace quarvel {

// ---- Printer ----

// A value that holds its own placeholder would be substituted forever;
// no real template comes anywhere near this many substitutions.
static const int kMaxSubstitutions = 1000;

void QuarvelPrinter::Print(const std::map<std::string, std::string> &vars,
                           const char *template_string) {
  std::string s = template_string;
  for (int n = 0; n < kMaxSubstitutions; ++n) {
    auto begin = s.find(escape_char_);
    if (begin == std::string::npos) break;
    auto end = s.find(escape_char_, begin + 1);
    if (end == std::string::npos) break;
    auto it = vars.find(s.substr(begin + 1, end - begin - 1));
    if (it == vars.end()) break;
    s.replace(begin, end - begin + 1, it->second);
  }
  Print(s.c_str());
}

void QuarvelPrinter::Print(const char *string) {
  std::string s = string;
  if (go_layout_) return PrintGoLayout(s);
  for (;;) {
    str_->append(static_cast<size_t>(indent_) * 2, ' ');
    auto lf = s.find('\n');
    if (lf == std::string::npos) {
      *str_ += s;
      break;
    }
    str_->append(s, 0, lf + 1);
    s.erase(0, lf + 1);
    if (s.empty()) break;
  }
}

void QuarvelPrinter::PrintGoLayout(const std::string &text) {
  for (char c : text) {
    const bool line_start = str_->empty() || str_->back() == '\n';
    if (line_start && c != '\n') {
      str_->append(static_cast<size_t>(indent_), '\t');
    }
    *str_ += c;
  }
}

void QuarvelPrinter::Outdent() {
  indent_--;
  assert(indent_ >= 0);
}

// ---- Source model adaptors ----

static QuarvelMethod::Streaming StreamingOf(const RPCCall &call) {
  auto value = call.attributes.Lookup("streaming");
  if (!value) return QuarvelMethod::kNone;
  if (value->constant == "client") return QuarvelMethod::kClient;
  if (value->constant == "server") return QuarvelMethod::kServer;
  if (value->constant == "bidi") return QuarvelMethod::kBiDi;
  return QuarvelMethod::kNone;
}

QuarvelMethod::QuarvelMethod(const RPCCall *method)
    : method_(method), streaming_(StreamingOf(*method)) {}

std::unique_ptr<const corvo_generator::Method> QuarvelService::method(
    int i) const {
  return std::unique_ptr<const corvo_generator::Method>(
      new QuarvelMethod(service_->calls.vec[static_cast<size_t>(i)]));
}

// The base name comes without directory and extension already; stripping
// again would cut a name such as "my.api" short and name headers that were
// never written.
std::string QuarvelFile::filename_without_ext() const { return file_name_; }

std::vector<std::string> QuarvelFile::package_parts() const {
  if (parser_.namespaces_.empty()) return {};
  return parser_.namespaces_.back()->components;
}

std::string QuarvelFile::package() const {
  std::string package;
  for (const auto &part : package_parts()) {
    if (!package.empty()) package += ".";
    package += part;
  }
  return package;
}

// The module path of the Go runtime in go/ (as in src/idl_gen_go.cpp).
std::string QuarvelFile::additional_imports() const {
  return "import quarvel \"quarvel.dev/go\"";
}

std::unique_ptr<const corvo_generator::Service> QuarvelFile::service(
    int i) const {
  return std::unique_ptr<const corvo_generator::Service>(
      new QuarvelService(parser_.services_.vec[static_cast<size_t>(i)]));
}

std::unique_ptr<corvo_generator::Printer> QuarvelFile::CreatePrinter(
    std::string *str) const {
  return std::unique_ptr<corvo_generator::Printer>(
      new QuarvelPrinter(str, go_layout_));
}

// ---- Entry functions ----

// The file name lands in templates as a value, where a "$" would be read
// as the start of a placeholder and garble the text.
static bool UsableFileName(const std::string &file_name) {
  return file_name.find('$') == std::string::npos;
}

static bool AllServicesGenerated(const Parser &parser) {
  for (const auto *service : parser.services_.vec) {
    if (!service->generated) return false;
  }
  return true;
}

// The file name lands in templates as a value: a "$" in it is refused.
static bool CheckFileName(const std::string &file_name, std::string *error) {
  if (UsableFileName(file_name)) return true;
  *error = "file name \"" + file_name + "\" holds a \"$\"";
  return false;
}

bool GenerateCppCORVO(const Parser &parser, const std::string &file_name,
                      GeneratedFiles *out, std::string *error) {
  if (AllServicesGenerated(parser)) return true;
  if (!CheckFileName(file_name, error)) return false;
  corvo_cpp_generator::Parameters params;
  params.use_system_headers = true;
  QuarvelFile file(parser, file_name);
  namespace gen = corvo_cpp_generator;
  std::string header = gen::GetHeaderPrologue(&file, params) +
                       gen::GetHeaderIncludes(&file, params) +
                       gen::GetHeaderServices(&file, params) +
                       gen::GetHeaderEpilogue(&file, params);
  std::string source = gen::GetSourcePrologue(&file, params) +
                       gen::GetSourceIncludes(&file, params) +
                       gen::GetSourceServices(&file, params) +
                       gen::GetSourceEpilogue(&file, params);
  out->push_back(GeneratedFile{file_name + ".corvo.qv.h", header});
  out->push_back(GeneratedFile{file_name + ".corvo.qv.cc", source});
  return true;
}

// One Go file per service, in the directory of the service's namespace.
class GoCORVOGenerator : public BaseGenerator {
 public:
  GoCORVOGenerator(const Parser &parser, const std::string &file_name)
      : BaseGenerator(parser, file_name, "", "") {}

  bool generate() override {
    QuarvelFile file(parser_, file_name_);
    file.set_go_layout();
    corvo_go_generator::Parameters params;
    params.custom_method_io = "quarvel.Builder";
    for (int i = 0; i < file.service_count(); ++i) {
      const ServiceDef &def = *parser_.services_.vec[static_cast<size_t>(i)];
      params.package_name = LastNamespacePart(*def.defined_namespace);
      auto service = file.service(i);
      AddFile(NamespaceDir(*def.defined_namespace) + def.name + "_corvo.go",
              corvo_go_generator::GenerateServiceSource(&file, service.get(),
                                                        &params));
    }
    return true;
  }
};

bool GenerateGoCORVO(const Parser &parser, const std::string &file_name,
                     GeneratedFiles *out, std::string *error) {
  if (AllServicesGenerated(parser)) return true;
  if (!CheckFileName(file_name, error)) return false;
  GoCORVOGenerator generator(parser, file_name);
  return generator.GenerateFiles(out, error);
}

}  // namespace quarvel
