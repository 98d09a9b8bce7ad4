// Corvo client stubs and server base classes in C++: the pieces of the
// service header (.corvo.qv.h) and source (.corvo.qv.cc) of one schema,
// written through the abstract source model of corvo_model.h.

#ifndef QUARVEL_CORVO_CPP_GENERATOR_H_
#define QUARVEL_CORVO_CPP_GENERATOR_H_

#include <map>
#include <string>
#include <vector>

#include "corvo/corvo_model.h"

namespace corvo_cpp_generator {

struct Parameters {
  // When non-empty, the services are wrapped in this namespace and every
  // name in the source file is prefixed with it.
  std::string services_namespace;
  // Angle brackets rather than quotes around the Corvo library headers.
  bool use_system_headers = true;
  // A directory put in front of the Corvo library headers.
  std::string search_path;
};

using Vars = std::map<std::string, std::string>;

std::string GetHeaderPrologue(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetHeaderIncludes(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetHeaderServices(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetHeaderEpilogue(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetSourcePrologue(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetSourceIncludes(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetSourceServices(const corvo_generator::File *file,
                              const Parameters &params);
std::string GetSourceEpilogue(const corvo_generator::File *file,
                              const Parameters &params);

// A name made into an identifier: alphanumerics stay, every other byte
// becomes "_" and two lower-case hex digits ("." gives "_2e").
std::string FilenameIdentifier(const std::string &filename);

void PrintIncludes(corvo_generator::Printer *printer,
                   const std::vector<std::string> &headers,
                   const Parameters &params);

void PrintHeaderService(corvo_generator::Printer *printer,
                        const corvo_generator::Service *service, Vars *vars);
void PrintHeaderClientMethodInterfaces(corvo_generator::Printer *printer,
                                       const corvo_generator::Method *method,
                                       Vars *vars, bool is_public);
void PrintHeaderClientMethod(corvo_generator::Printer *printer,
                             const corvo_generator::Method *method, Vars *vars,
                             bool is_public);
void PrintHeaderClientMethodData(corvo_generator::Printer *printer,
                                 const corvo_generator::Method *method,
                                 Vars *vars);
void PrintHeaderServerMethodSync(corvo_generator::Printer *printer,
                                 const corvo_generator::Method *method,
                                 Vars *vars);
void PrintHeaderServerMethodAsync(corvo_generator::Printer *printer,
                                  const corvo_generator::Method *method,
                                  Vars *vars);
void PrintHeaderServerMethodGeneric(corvo_generator::Printer *printer,
                                    const corvo_generator::Method *method,
                                    Vars *vars);

void PrintSourceService(corvo_generator::Printer *printer,
                        const corvo_generator::Service *service, Vars *vars);
void PrintSourceClientMethod(corvo_generator::Printer *printer,
                             const corvo_generator::Method *method, Vars *vars);
void PrintSourceServerMethod(corvo_generator::Printer *printer,
                             const corvo_generator::Method *method, Vars *vars);

}  // namespace corvo_cpp_generator

#endif  // QUARVEL_CORVO_CPP_GENERATOR_H_
