// The adaptors that present the schema model to the Corvo service
// generators as the abstract source model of corvo_model.h, and the
// template printer they write through. Defined in src/idl_gen_corvo.cpp.

#ifndef QUARVEL_CORVO_QUARVEL_CORVO_H_
#define QUARVEL_CORVO_QUARVEL_CORVO_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvo/corvo_model.h"
#include "quarvel/idl.h"

namespace quarvel {

// "$name$" placeholders. Two spaces per indentation level at the start of
// every Print and every line in it; in the Go layout, a tab per level at the
// start of every line that is not empty, as gofmt lays out Go.
class QuarvelPrinter : public corvo_generator::Printer {
 public:
  explicit QuarvelPrinter(std::string *str, bool go_layout = false)
      : str_(str), escape_char_('$'), indent_(0), go_layout_(go_layout) {}

  // Substitution restarts at the start of the text after every
  // replacement, so a value may itself hold placeholders. An unknown or
  // unclosed placeholder ends substitution; the rest is printed as it is.
  void Print(const std::map<std::string, std::string> &vars,
             const char *template_string) override;
  void Print(const char *string) override;
  void Indent() override { indent_++; }
  void Outdent() override;

 private:
  void PrintGoLayout(const std::string &text);

  std::string *str_;
  char escape_char_;
  int indent_;
  bool go_layout_;
};

class QuarvelMethod : public corvo_generator::Method {
 public:
  enum Streaming { kNone, kClient, kServer, kBiDi };

  // The kind comes from the call's "streaming" attribute: "client",
  // "server" or "bidi"; anything else, or none, is a unary call.
  explicit QuarvelMethod(const RPCCall *method);

  std::string name() const override { return method_->name; }
  std::string input_type_name() const override {
    return CORVOType(*method_->request);
  }
  std::string output_type_name() const override {
    return CORVOType(*method_->response);
  }
  std::string input_name() const override { return method_->request->name; }
  std::string output_name() const override { return method_->response->name; }

  bool NoStreaming() const override { return streaming_ == kNone; }
  bool ClientOnlyStreaming() const override { return streaming_ == kClient; }
  bool ServerOnlyStreaming() const override { return streaming_ == kServer; }
  bool BidiStreaming() const override { return streaming_ == kBiDi; }

 private:
  static std::string CORVOType(const StructDef &sd) {
    return "quarvel::BufferRef<" + sd.name + ">";
  }

  const RPCCall *method_;
  Streaming streaming_;
};

class QuarvelService : public corvo_generator::Service {
 public:
  explicit QuarvelService(const ServiceDef *service) : service_(service) {}

  std::string name() const override { return service_->name; }
  int method_count() const override {
    return static_cast<int>(service_->calls.vec.size());
  }
  std::unique_ptr<const corvo_generator::Method> method(int i) const override;

 private:
  const ServiceDef *service_;
};

// Every service of the parser, those of included schemas too.
class QuarvelFile : public corvo_generator::File {
 public:
  QuarvelFile(const Parser &parser, const std::string &file_name)
      : parser_(parser), file_name_(file_name) {}

  std::string filename() const override { return file_name_; }
  std::string filename_without_ext() const override;
  std::string message_header_ext() const override { return "_generated.h"; }
  std::string service_header_ext() const override { return ".corvo.qv.h"; }
  std::string package() const override;
  std::vector<std::string> package_parts() const override;
  std::string additional_headers() const override {
    return "#include \"quarvel/corvo.h\"\n";
  }
  std::string additional_imports() const override;

  int service_count() const override {
    return static_cast<int>(parser_.services_.vec.size());
  }
  std::unique_ptr<const corvo_generator::Service> service(
      int i) const override;
  std::unique_ptr<corvo_generator::Printer> CreatePrinter(
      std::string *str) const override;

  // Printers of Go files lay the text out as gofmt does.
  void set_go_layout() { go_layout_ = true; }

 private:
  const Parser &parser_;
  const std::string &file_name_;
  bool go_layout_ = false;
};

}  // namespace quarvel

#endif  // QUARVEL_CORVO_QUARVEL_CORVO_H_
