// The abstract source model that the Corvo service generators are written
// against: a file of services, each a list of methods, and the template
// printer they write through. The generators never see the schema model;
// src/idl_gen_corvo.cpp adapts it to these interfaces.

#ifndef QUARVEL_CORVO_CORVO_MODEL_H_
#define QUARVEL_CORVO_CORVO_MODEL_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvo_generator {

// One method of a service; the four streaming predicates are exclusive.
struct Method {
  virtual ~Method() {}

  virtual std::string name() const = 0;

  virtual std::string input_type_name() const = 0;
  virtual std::string output_type_name() const = 0;
  virtual std::string input_name() const = 0;
  virtual std::string output_name() const = 0;

  virtual bool NoStreaming() const = 0;
  virtual bool ClientOnlyStreaming() const = 0;
  virtual bool ServerOnlyStreaming() const = 0;
  virtual bool BidiStreaming() const = 0;
};

struct Service {
  virtual ~Service() {}

  virtual std::string name() const = 0;

  virtual int method_count() const = 0;
  // A new method that the caller owns.
  virtual std::unique_ptr<const Method> method(int i) const = 0;
};

// Appends text to a string owned by the caller. Print(vars, template)
// replaces "$name$" placeholders from vars; every printed line starts with
// the current indentation, empty lines included.
struct Printer {
  virtual ~Printer() {}

  virtual void Print(const std::map<std::string, std::string> &vars,
                     const char *template_string) = 0;
  virtual void Print(const char *string) = 0;
  virtual void Indent() = 0;
  virtual void Outdent() = 0;
};

struct File {
  virtual ~File() {}

  virtual std::string filename() const = 0;
  virtual std::string filename_without_ext() const = 0;
  virtual std::string message_header_ext() const = 0;
  virtual std::string service_header_ext() const = 0;
  virtual std::string package() const = 0;
  virtual std::vector<std::string> package_parts() const = 0;
  virtual std::string additional_headers() const = 0;
  virtual std::string additional_imports() const = 0;

  virtual int service_count() const = 0;
  // A new service that the caller owns.
  virtual std::unique_ptr<const Service> service(int i) const = 0;
  // A new printer, owned by the caller, appending to *str.
  virtual std::unique_ptr<Printer> CreatePrinter(std::string *str) const = 0;
};

}  // namespace corvo_generator

#endif  // QUARVEL_CORVO_CORVO_MODEL_H_
