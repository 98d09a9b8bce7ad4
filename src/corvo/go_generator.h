// Corvo client and server code in Go for one service: the client
// interface and implementation, the server interface, the stream helper
// types and the service descriptor, written through the abstract source
// model of corvo_model.h.

#ifndef QUARVEL_CORVO_GO_GENERATOR_H_
#define QUARVEL_CORVO_GO_GENERATOR_H_

#include <map>
#include <string>

#include "corvo/corvo_model.h"

namespace corvo_go_generator {

struct Parameters {
  // The Go package of the generated file.
  std::string package_name;
  // When set, the Go type of the client's request and the server's
  // response in place of the table types.
  std::string custom_method_io;
};

using Vars = std::map<std::string, std::string>;

std::string GenerateServiceSource(const corvo_generator::File *file,
                                  const corvo_generator::Service *service,
                                  const Parameters *parameters);

void GenerateImports(const corvo_generator::File *file,
                     corvo_generator::Printer *printer, Vars vars);
void GenerateService(const corvo_generator::Service *service,
                     corvo_generator::Printer *printer, Vars vars);
void GenerateClientMethodSignature(const corvo_generator::Method *method,
                                   corvo_generator::Printer *printer,
                                   Vars vars);
void GenerateClientMethod(const corvo_generator::Method *method,
                          corvo_generator::Printer *printer, Vars vars);
void GenerateServerMethodSignature(const corvo_generator::Method *method,
                                   corvo_generator::Printer *printer,
                                   Vars vars);
void GenerateServerMethod(const corvo_generator::Method *method,
                          corvo_generator::Printer *printer, Vars vars);

}  // namespace corvo_go_generator

#endif  // QUARVEL_CORVO_GO_GENERATOR_H_
