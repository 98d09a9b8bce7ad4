// Corvo client stubs and server base classes in C++. Tested by
// tests/corvo_test.cpp (golden files and compiling against the in-process
// fake in tests/corvo/).
//
// Each method kind has one row in the tables below; the row order follows
// MethodKind.

#include "corvo/cpp_generator.h"

#include <cctype>
#include <cstdio>

namespace corvo_cpp_generator {
namespace {

using corvo_generator::File;
using corvo_generator::Method;
using corvo_generator::Printer;
using corvo_generator::Service;

// The values are direct indices into each table below that has a row per kind, from
// kInterfaceLines to kServerDefinitions. Reordering the enumerators, or adding one, means changing
// the rows of all those tables in the same way; otherwise a method gets the text of another kind.
enum MethodKind { kUnary, kClientStreaming, kServerStreaming, kBidi };

// Reduces the streaming predicates to one table index. NoStreaming() is not consulted: a method
// for which the other three are false counts as unary. Since the predicates are exclusive, the
// order of the tests does not affect the result.
MethodKind KindOf(const Method *method) {
  if (method->ClientOnlyStreaming()) return kClientStreaming;
  if (method->ServerOnlyStreaming()) return kServerStreaming;
  if (method->BidiStreaming()) return kBidi;
  return kUnary;
}

// Sets Method, Request and Response: every method function starts so.
void SetMethodVars(const Method *method, Vars *vars) {
  (*vars)["Method"] = method->name();
  (*vars)["Request"] = method->input_type_name();
  (*vars)["Response"] = method->output_type_name();
}

// Opening line, indent, return line, outdent, "}\n".
void PrintBody(Printer *printer, const Vars &vars, const char *open,
               const char *ret) {
  // Both open and ret must end in their own newline, because nothing is added between the pieces.
  // The closing brace is printed after the outdent, so it lines up with the opening line.
  printer->Print(vars, open);
  printer->Indent();
  printer->Print(vars, ret);
  printer->Outdent();
  printer->Print("}\n");
}

// The client lines of one method kind, for the abstract StubInterface or
// for the Stub. A null entry is a line the kind does not have.
// Variables: Method, Request, Response.
struct ClientLines {
  // The rows of kInterfaceLines and kStubLines fill these fields by position, and all of them have
  // the same type. Moving a field without moving the column in both tables still compiles but
  // prints the lines in the wrong places.
  const char *declaration;  // unary only
  // The two are set or null together: PrintClientLines tests only sync_open before it passes both
  // to PrintBody.
  const char *sync_open, *sync_return;  // streaming only
  // Present for each kind, so PrintClientLines prints them without a null test.
  const char *async_open, *async_return;
  // Declares the $Method$Raw function that sync_return calls. Unary methods have none because
  // their synchronous call returns a Status directly rather than a stream object.
  const char *private_sync;  // streaming only
  // Declares the Async$Method$Raw function that async_return calls. It is set in each row and
  // printed without a null test.
  const char *private_async;
};

// Lines for StubInterface. The public streaming and Async functions are non-virtual wrappers that
// put the raw pointer from a private pure virtual ...Raw function into a unique_ptr. An
// implementation therefore overrides the Raw functions, and for a unary method also the plain
// synchronous one. The parameters passed on in each return line have to match the Raw declaration
// in the same row.
const ClientLines kInterfaceLines[] = {
    {"virtual ::corvo::Status $Method$(::corvo::ClientContext* context, const $Request$& request, $Response$* response) = 0;\n",
     nullptr, nullptr,
     "std::unique_ptr< ::corvo::ClientAsyncResponseReaderInterface< $Response$>> Async$Method$(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncResponseReaderInterface< $Response$>>(Async$Method$Raw(context, request, cq));\n",
     nullptr,
     "virtual ::corvo::ClientAsyncResponseReaderInterface< $Response$>* Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq) = 0;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientWriterInterface< $Request$>> $Method$(::corvo::ClientContext* context, $Response$* response) {\n",
     "return std::unique_ptr< ::corvo::ClientWriterInterface< $Request$>>($Method$Raw(context, response));\n",
     "std::unique_ptr< ::corvo::ClientAsyncWriterInterface< $Request$>> Async$Method$(::corvo::ClientContext* context, $Response$* response, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncWriterInterface< $Request$>>(Async$Method$Raw(context, response, cq, tag));\n",
     "virtual ::corvo::ClientWriterInterface< $Request$>* $Method$Raw(::corvo::ClientContext* context, $Response$* response) = 0;\n",
     "virtual ::corvo::ClientAsyncWriterInterface< $Request$>* Async$Method$Raw(::corvo::ClientContext* context, $Response$* response, ::corvo::CompletionQueue* cq, void* tag) = 0;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientReaderInterface< $Response$>> $Method$(::corvo::ClientContext* context, const $Request$& request) {\n",
     "return std::unique_ptr< ::corvo::ClientReaderInterface< $Response$>>($Method$Raw(context, request));\n",
     "std::unique_ptr< ::corvo::ClientAsyncReaderInterface< $Response$>> Async$Method$(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncReaderInterface< $Response$>>(Async$Method$Raw(context, request, cq, tag));\n",
     "virtual ::corvo::ClientReaderInterface< $Response$>* $Method$Raw(::corvo::ClientContext* context, const $Request$& request) = 0;\n",
     "virtual ::corvo::ClientAsyncReaderInterface< $Response$>* Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq, void* tag) = 0;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientReaderWriterInterface< $Request$, $Response$>> $Method$(::corvo::ClientContext* context) {\n",
     "return std::unique_ptr< ::corvo::ClientReaderWriterInterface< $Request$, $Response$>>($Method$Raw(context));\n",
     "std::unique_ptr< ::corvo::ClientAsyncReaderWriterInterface< $Request$, $Response$>> Async$Method$(::corvo::ClientContext* context, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncReaderWriterInterface< $Request$, $Response$>>(Async$Method$Raw(context, cq, tag));\n",
     "virtual ::corvo::ClientReaderWriterInterface< $Request$, $Response$>* $Method$Raw(::corvo::ClientContext* context) = 0;\n",
     "virtual ::corvo::ClientAsyncReaderWriterInterface< $Request$, $Response$>* Async$Method$Raw(::corvo::ClientContext* context, ::corvo::CompletionQueue* cq, void* tag) = 0;\n"},
};

// Lines for Stub, row by row the counterparts of kInterfaceLines. The wrappers hide those of
// StubInterface and return the concrete class, such as ClientReader instead of
// ClientReaderInterface. The Raw functions are real overrides with a covariant return type, so
// their parameters must stay identical to the interface rows or the generated CORVO_OVERRIDE fails
// to compile. Their bodies come from kClientDefinitions.
const ClientLines kStubLines[] = {
    {"::corvo::Status $Method$(::corvo::ClientContext* context, const $Request$& request, $Response$* response) CORVO_OVERRIDE;\n",
     nullptr, nullptr,
     "std::unique_ptr< ::corvo::ClientAsyncResponseReader< $Response$>> Async$Method$(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncResponseReader< $Response$>>(Async$Method$Raw(context, request, cq));\n",
     nullptr,
     "::corvo::ClientAsyncResponseReader< $Response$>* Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq) CORVO_OVERRIDE;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientWriter< $Request$>> $Method$(::corvo::ClientContext* context, $Response$* response) {\n",
     "return std::unique_ptr< ::corvo::ClientWriter< $Request$>>($Method$Raw(context, response));\n",
     "std::unique_ptr< ::corvo::ClientAsyncWriter< $Request$>> Async$Method$(::corvo::ClientContext* context, $Response$* response, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncWriter< $Request$>>(Async$Method$Raw(context, response, cq, tag));\n",
     "::corvo::ClientWriter< $Request$>* $Method$Raw(::corvo::ClientContext* context, $Response$* response) CORVO_OVERRIDE;\n",
     "::corvo::ClientAsyncWriter< $Request$>* Async$Method$Raw(::corvo::ClientContext* context, $Response$* response, ::corvo::CompletionQueue* cq, void* tag) CORVO_OVERRIDE;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientReader< $Response$>> $Method$(::corvo::ClientContext* context, const $Request$& request) {\n",
     "return std::unique_ptr< ::corvo::ClientReader< $Response$>>($Method$Raw(context, request));\n",
     "std::unique_ptr< ::corvo::ClientAsyncReader< $Response$>> Async$Method$(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncReader< $Response$>>(Async$Method$Raw(context, request, cq, tag));\n",
     "::corvo::ClientReader< $Response$>* $Method$Raw(::corvo::ClientContext* context, const $Request$& request) CORVO_OVERRIDE;\n",
     "::corvo::ClientAsyncReader< $Response$>* Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq, void* tag) CORVO_OVERRIDE;\n"},
    {nullptr,
     "std::unique_ptr< ::corvo::ClientReaderWriter< $Request$, $Response$>> $Method$(::corvo::ClientContext* context) {\n",
     "return std::unique_ptr< ::corvo::ClientReaderWriter< $Request$, $Response$>>($Method$Raw(context));\n",
     "std::unique_ptr<  ::corvo::ClientAsyncReaderWriter< $Request$, $Response$>> Async$Method$(::corvo::ClientContext* context, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "return std::unique_ptr< ::corvo::ClientAsyncReaderWriter< $Request$, $Response$>>(Async$Method$Raw(context, cq, tag));\n",
     "::corvo::ClientReaderWriter< $Request$, $Response$>* $Method$Raw(::corvo::ClientContext* context) CORVO_OVERRIDE;\n",
     "::corvo::ClientAsyncReaderWriter< $Request$, $Response$>* Async$Method$Raw(::corvo::ClientContext* context, ::corvo::CompletionQueue* cq, void* tag) CORVO_OVERRIDE;\n"},
};

// Prints one method's share of one access section. The class printers call it twice per method,
// first for the public section and then for the private one, because all public lines of a class
// come before its private ones.
void PrintClientLines(Printer *printer, const ClientLines &lines,
                      const Vars &vars, bool is_public) {
  // The private section holds only Raw declarations. A unary method contributes one line here, a
  // streaming method two.
  if (!is_public) {
    if (lines.private_sync) printer->Print(vars, lines.private_sync);
    printer->Print(vars, lines.private_async);
    return;
  }
  // A row has either a declaration (unary) or a synchronous wrapper (streaming), so one of this
  // test and the next succeeds for each kind. The asynchronous wrapper follows in both cases.
  if (lines.declaration) printer->Print(vars, lines.declaration);
  if (lines.sync_open) {
    PrintBody(printer, vars, lines.sync_open, lines.sync_return);
  }
  PrintBody(printer, vars, lines.async_open, lines.async_return);
}

// The synchronous server signature of each kind, without "virtual " and
// the ending. Variables: Method, Request, Response.
const char *const kServerSignatures[] = {
    "::corvo::Status $Method$(::corvo::ServerContext* context, const $Request$* request, $Response$* response)",
    "::corvo::Status $Method$(::corvo::ServerContext* context, ::corvo::ServerReader< $Request$>* reader, $Response$* response)",
    "::corvo::Status $Method$(::corvo::ServerContext* context, const $Request$* request, ::corvo::ServerWriter< $Response$>* writer)",
    "::corvo::Status $Method$(::corvo::ServerContext* context, ::corvo::ServerReaderWriter< $Response$, $Request$>* stream)",
};

// The asynchronous request method of each kind: opening and second line.
// Variables: Method, Request, Response, Idx.
const char *const kRequestMethods[][2] = {
    {"void Request$Method$(::corvo::ServerContext* context, $Request$* request, ::corvo::ServerAsyncResponseWriter< $Response$>* response, ::corvo::CompletionQueue* new_call_cq, ::corvo::ServerCompletionQueue* notification_cq, void *tag) {\n",
     "  ::corvo::Service::RequestAsyncUnary($Idx$, context, request, response, new_call_cq, notification_cq, tag);\n"},
    {"void Request$Method$(::corvo::ServerContext* context, ::corvo::ServerAsyncReader< $Response$, $Request$>* reader, ::corvo::CompletionQueue* new_call_cq, ::corvo::ServerCompletionQueue* notification_cq, void *tag) {\n",
     "  ::corvo::Service::RequestAsyncClientStreaming($Idx$, context, reader, new_call_cq, notification_cq, tag);\n"},
    {"void Request$Method$(::corvo::ServerContext* context, $Request$* request, ::corvo::ServerAsyncWriter< $Response$>* writer, ::corvo::CompletionQueue* new_call_cq, ::corvo::ServerCompletionQueue* notification_cq, void *tag) {\n",
     "  ::corvo::Service::RequestAsyncServerStreaming($Idx$, context, request, writer, new_call_cq, notification_cq, tag);\n"},
    {"void Request$Method$(::corvo::ServerContext* context, ::corvo::ServerAsyncReaderWriter< $Response$, $Request$>* stream, ::corvo::CompletionQueue* new_call_cq, ::corvo::ServerCompletionQueue* notification_cq, void *tag) {\n",
     "  ::corvo::Service::RequestAsyncBidiStreaming($Idx$, context, stream, new_call_cq, notification_cq, tag);\n"},
};

// The synchronous method that an asynchronous or generic server class
// takes over. Variables: Method, Request, Response.
void PrintDisabledSyncMethod(Printer *printer, const Method *method,
                             const Vars &vars) {
  // Printed on its own, ahead of the method, since it has no placeholders.
  printer->Print("// disable synchronous version of this method\n");
  // Starting from the same signature that PrintHeaderServerMethodSync declares as virtual keeps
  // the override exact. The copy into a std::string is needed because the table holds C strings
  // and the ending is appended.
  std::string text = kServerSignatures[KindOf(method)];
  // The generated body aborts the process if the synchronous version is reached. CORVO_FINAL keeps
  // further wrappers for the same method from overriding it again, so a method can be marked
  // asynchronous or generic only once in a chain of these templates.
  text +=
      " CORVO_FINAL CORVO_OVERRIDE {\n"
      "  abort();\n"
      "  return ::corvo::Status(::corvo::StatusCode::UNIMPLEMENTED, \"\");\n"
      "}\n";
  printer->Print(vars, text.c_str());
}

// Opens the asynchronous or generic server class named prefix + Method.
// Variables: Method, Idx.
void PrintServerClassOpening(Printer *printer, Vars *vars,
                             const std::string &prefix,
                             const std::string &mark) {
  (*vars)["class_prefix"] = prefix;
  (*vars)["mark"] = mark;
  // The class is a template over its base so that wrappers can be stacked, each one changing a
  // single method and inheriting the rest. PrintAsyncServiceTypedef builds such a stack.
  printer->Print(*vars, "template <class BaseClass>\n");
  printer->Print(*vars, "class $class_prefix$$Method$ : public BaseClass {\n");
  // The parameter type turns a wrong BaseClass into a compile error: the generated destructor
  // passes this, which converts to const Service* only if BaseClass derives from the nested
  // Service class. The function does nothing at run time.
  printer->Print(
      " private:\n"
      "  void BaseClassMustBeDerivedFromService(const Service *service) {}\n");
  // The class stays open and one level indented when this function returns. The caller adds its
  // members, then has to call Outdent() and print the closing "};".
  printer->Print(" public:\n");
  printer->Indent();
  // With mark MarkMethodAsync and Idx 1 the constructor body reads
  // "::corvo::Service::MarkMethodAsync(1);". Base constructors run first in C++, so the AddMethod
  // calls of the nested Service constructor are done before the method is marked. Idx has to be
  // the method's position in the service, the same position used for those calls.
  printer->Print(*vars,
                 "$class_prefix$$Method$() {\n"
                 "  ::corvo::Service::$mark$($Idx$);\n"
                 "}\n");
  // The call exists for its compile-time check of BaseClass, described by the name of the function
  // it calls.
  printer->Print(*vars,
                 "~$class_prefix$$Method$() CORVO_OVERRIDE {\n"
                 "  BaseClassMustBeDerivedFromService(this);\n"
                 "}\n");
}

// Gives the package as a prefix for method paths. "a.b" becomes "a.b.", while an empty package
// stays empty, so that a path does not begin with a stray dot.
std::string ServicesPackage(const File *file) {
  std::string package = file->package();
  return package.empty() ? package : package + ".";
}

// Services in the header. Variables: Package, services_namespace.
void PrintHeaderServices(Printer *printer, const File *file,
                         const Parameters &params, Vars *vars) {
  (*vars)["Package"] = ServicesPackage(file);
  // The optional namespace goes inside the package namespaces, which GetHeaderIncludes has already
  // opened. With no services_namespace the classes sit directly in the package.
  if (!params.services_namespace.empty()) {
    (*vars)["services_namespace"] = params.services_namespace;
    printer->Print(*vars, "\nnamespace $services_namespace$ {\n\n");
  }
  // Each service object is owned by the local variable and dropped after its turn. That works
  // because vars keeps copies of the names as strings and no pointer to the service.
  for (int i = 0; i < file->service_count(); ++i) {
    auto service = file->service(i);
    PrintHeaderService(printer, service.get(), vars);
    printer->Print("\n");
  }
  // Has to repeat the condition of the opening above, or the braces of the generated header would
  // not balance.
  if (!params.services_namespace.empty()) {
    printer->Print(*vars, "}  // namespace $services_namespace$\n\n");
  }
}

// Variables: part.
void PrintNamespaceOpenings(Printer *printer, const File *file, Vars *vars) {
  // For the parts "a" and "b" this prints "namespace a {" and "namespace b {" on separate lines,
  // outermost first. The callers test for an empty package and add the blank line.
  for (const auto &part : file->package_parts()) {
    (*vars)["part"] = part;
    printer->Print(*vars, "namespace $part$ {\n");
  }
}

}  // namespace

// Turns a file name into text that can stand inside a macro name. Letters and digits are kept and
// each other byte becomes an underscore with two hex digits, so "my_file.x" gives "my_5ffile_2ex".
// Because the underscore itself is escaped too, different file names give different identifiers
// and their include guards do not collide.
std::string FilenameIdentifier(const std::string &filename) {
  std::string result;
  // The loop variable is unsigned because isalnum is undefined for negative values other than EOF,
  // and a plain char may be negative for non-ASCII bytes. It also keeps the "%02x" below at two
  // digits.
  for (unsigned char c : filename) {
    if (isalnum(c)) {
      result.push_back(static_cast<char>(c));
    } else {
      // Four bytes hold the underscore, two hex digits and the terminating null exactly.
      char buf[4];
      snprintf(buf, sizeof(buf), "_%02x", c);
      result += buf;
    }
  }
  return result;
}

// Variables: l, r, h.
void PrintIncludes(Printer *printer, const std::vector<std::string> &headers,
                   const Parameters &params) {
  Vars vars;
  // The opening delimiter and the search path are gathered in "l" once, so the template below
  // stays the same for every header. With system headers and the search path "ext" the line
  // becomes "#include <ext/corvo++/impl/codegen/status.h>".
  vars["l"] = params.use_system_headers ? '<' : '"';
  vars["r"] = params.use_system_headers ? '>' : '"';
  if (!params.search_path.empty()) {
    vars["l"] += params.search_path;
    // A slash is added only if the path lacks one, so "ext" and "ext/" give the same output.
    // Calling back() is valid here because the path was found to be non-empty.
    if (params.search_path.back() != '/') vars["l"] += '/';
  }
  for (const auto &header : headers) {
    vars["h"] = header;
    printer->Print(vars, "#include $l$$h$$r$\n");
  }
}

// ---- Header ----

// Variables: filename, filename_identifier, filename_base,
// message_header_ext.
std::string GetHeaderPrologue(const File *file, const Parameters &) {
  // Declared before the printer, which appends to it through a pointer, so that the string
  // outlives the printer. The other functions that create a printer keep the same order.
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  vars["filename"] = file->filename();
  vars["filename_identifier"] = FilenameIdentifier(file->filename());
  vars["filename_base"] = file->filename_without_ext();
  vars["message_header_ext"] = file->message_header_ext();
  printer->Print(vars, "// Generated by the Corvo orvid plugin.\n");
  printer->Print(vars, "// If you make any local change, they will be lost.\n");
  printer->Print(vars, "// source: $filename$\n");
  // The guard opened here is closed by GetHeaderEpilogue, which names it in its last line. Both
  // compute the name from filename(), so "a.x" gives CORVO_a_2ex__INCLUDED in both places.
  printer->Print(vars, "#ifndef CORVO_$filename_identifier$__INCLUDED\n");
  printer->Print(vars, "#define CORVO_$filename_identifier$__INCLUDED\n");
  printer->Print(vars, "\n");
  // The message header comes in ahead of the generated classes because their signatures use the
  // request and response types.
  printer->Print(vars, "#include \"$filename_base$$message_header_ext$\"\n");
  // Goes through the Print without vars, so the text is not a template here. The temporary string
  // lives until the call ends, which is long enough for c_str().
  printer->Print(file->additional_headers().c_str());
  printer->Print(vars, "\n");
  return output;
}

// Writes everything between the prologue and the classes, ending with the package namespaces open.
// GetHeaderEpilogue closes them, so the result is not balanced on its own.
std::string GetHeaderIncludes(const File *file, const Parameters &params) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  PrintIncludes(printer.get(),
                {"corvo++/impl/codegen/async_stream.h",
                 "corvo++/impl/codegen/async_unary_call.h",
                 "corvo++/impl/codegen/rpc_method.h",
                 "corvo++/impl/codegen/service_type.h",
                 "corvo++/impl/codegen/status.h",
                 "corvo++/impl/codegen/stub_options.h",
                 "corvo++/impl/codegen/sync_stream.h"},
                params);
  // These declarations have to come before the package namespaces open, or they would declare new
  // classes nested in the package instead of the ones in ::corvo. The generated classes mention
  // CompletionQueue, ServerCompletionQueue and ServerContext only as pointers, for which a forward
  // declaration is enough.
  printer->Print(
      "\n"
      "namespace corvo {\n"
      "class CompletionQueue;\n"
      "class Channel;\n"
      "class RpcService;\n"
      "class ServerCompletionQueue;\n"
      "class ServerContext;\n"
      "}  // namespace corvo\n\n");
  // An empty package opens nothing. GetHeaderEpilogue makes the same test before it closes
  // anything.
  if (!file->package().empty()) {
    PrintNamespaceOpenings(printer.get(), file, &vars);
    printer->Print("\n");
  }
  return output;
}

// The text relies on the namespaces that GetHeaderIncludes leaves open, so the header pieces
// belong in the order prologue, includes, services, epilogue.
std::string GetHeaderServices(const File *file, const Parameters &params) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  PrintHeaderServices(printer.get(), file, params, &vars);
  return output;
}

// Variables: part, filename_identifier.
std::string GetHeaderEpilogue(const File *file, const Parameters &) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  vars["filename_identifier"] = FilenameIdentifier(file->filename());
  if (!file->package().empty()) {
    auto parts = file->package_parts();
    // Walks the parts backwards so that the innermost namespace closes first: for "a" and "b" the
    // comments name b and then a. The vector is held in a local because rbegin() and rend() must
    // come from the same object.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      vars["part"] = *part;
      printer->Print(vars, "}  // namespace $part$\n");
    }
    printer->Print(vars, "\n");
  }
  printer->Print(vars, "\n");
  // Ends the #ifndef from GetHeaderPrologue, which makes this the last piece of the header.
  printer->Print(vars, "#endif  // CORVO_$filename_identifier$__INCLUDED\n");
  return output;
}

namespace {

// Goes through the methods twice, once for each access section. The abstract class exposes the
// wrappers and keeps the pure virtual Raw functions private, which still lets Stub override them.
void PrintStubInterface(Printer *printer, const Service *service,
                        Vars *vars) {
  printer->Print("class StubInterface {\n public:\n");
  printer->Indent();
  printer->Print("virtual ~StubInterface() {}\n");
  for (int i = 0; i < service->method_count(); ++i) {
    // service->method(i) returns a temporary unique_ptr that lives until the whole call is over,
    // so the raw pointer is valid inside the helper but must not be stored there.
    PrintHeaderClientMethodInterfaces(printer, service->method(i).get(), vars,
                                      true);
  }
  // The outdent and the indent around an access label bring it back to the level of the class
  // line, while the members stay one level deeper.
  printer->Outdent();
  printer->Print("private:\n");
  printer->Indent();
  for (int i = 0; i < service->method_count(); ++i) {
    PrintHeaderClientMethodInterfaces(printer, service->method(i).get(), vars,
                                      false);
  }
  printer->Outdent();
  printer->Print("};\n");
}

// Prints the concrete client class: the public wrappers first, then the channel, the Raw overrides
// and one RpcMethod constant per method. The definitions come from PrintStubConstructor and
// PrintSourceClientMethod.
void PrintStub(Printer *printer, const Service *service, Vars *vars) {
  printer->Print("class Stub CORVO_FINAL : public StubInterface {\n public:\n");
  printer->Indent();
  printer->Print(
      "Stub(const std::shared_ptr< ::corvo::ChannelInterface>& channel);\n");
  for (int i = 0; i < service->method_count(); ++i) {
    PrintHeaderClientMethod(printer, service->method(i).get(), vars, true);
  }
  printer->Outdent();
  printer->Print("\n private:\n");
  printer->Indent();
  // Declared before the rpcmethod_ members. C++ initializes members in declaration order, and the
  // initializer list from PrintStubConstructor follows the same order: channel_ first, then the
  // methods by position.
  printer->Print("std::shared_ptr< ::corvo::ChannelInterface> channel_;\n");
  for (int i = 0; i < service->method_count(); ++i) {
    PrintHeaderClientMethod(printer, service->method(i).get(), vars, false);
  }
  for (int i = 0; i < service->method_count(); ++i) {
    PrintHeaderClientMethodData(printer, service->method(i).get(), vars);
  }
  printer->Outdent();
  printer->Print("};\n");
}

// The nested class has the same short name as its base, so the base is written as
// ::corvo::Service. Its methods are virtual, with default bodies from PrintSourceServerMethod, so
// that users and the WithAsyncMethod_ and WithGenericMethod_ templates can override them.
void PrintServiceClass(Printer *printer, const Service *service, Vars *vars) {
  printer->Print("class Service : public ::corvo::Service {\n public:\n");
  printer->Indent();
  printer->Print("Service();\n");
  printer->Print("virtual ~Service();\n");
  for (int i = 0; i < service->method_count(); ++i) {
    PrintHeaderServerMethodSync(printer, service->method(i).get(), vars);
  }
  printer->Outdent();
  printer->Print("};\n");
}

// Every piece is its own Print, so each carries the indentation.
// Variables: method_name.
void PrintAsyncServiceTypedef(Printer *printer, const Service *service,
                              Vars *vars) {
  printer->Print("typedef ");
  // For the methods A and B the result is, apart from spacing, "typedef
  // WithAsyncMethod_A<WithAsyncMethod_B<Service > > AsyncService;". The first method becomes the
  // outermost wrapper and Service the innermost base.
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["method_name"] = service->method(i)->name();
    printer->Print(*vars, "WithAsyncMethod_$method_name$<");
  }
  printer->Print("Service");
  // One closing bracket per opened template keeps the nesting balanced. A service without methods
  // opens none, and AsyncService is then just another name for Service.
  for (int i = 0; i < service->method_count(); ++i) printer->Print(" >");
  printer->Print(" AsyncService;\n");
}

}  // namespace

// Variables: Service, Idx (and those of the helpers).
void PrintHeaderService(Printer *printer, const Service *service,
                        Vars *vars) {
  (*vars)["Service"] = service->name();
  printer->Print(*vars, "class $Service$ CORVO_FINAL {\n public:\n");
  printer->Indent();
  // The order of the nested classes matters to the generated C++: Stub derives from StubInterface,
  // so the interface has to be complete first.
  PrintStubInterface(printer, service, vars);
  PrintStub(printer, service, vars);
  printer->Print(
      "static std::unique_ptr<Stub> NewStub(const std::shared_ptr< "
      "::corvo::ChannelInterface>& channel, const ::corvo::StubOptions& "
      "options = ::corvo::StubOptions());\n");
  printer->Print("\n");
  // Service has to be declared before the wrapper templates below, whose
  // BaseClassMustBeDerivedFromService function names it.
  PrintServiceClass(printer, service, vars);
  // Idx is set here because the helpers see a single method and cannot know its position. It ends
  // up in the Mark and RequestAsync calls.
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["Idx"] = std::to_string(i);
    PrintHeaderServerMethodAsync(printer, service->method(i).get(), vars);
  }
  // Follows the loop above because the typedef names each WithAsyncMethod_ class.
  PrintAsyncServiceTypedef(printer, service, vars);
  // The generic wrappers are a separate set. They are not part of AsyncService, so a user applies
  // them by hand to the methods that need them.
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["Idx"] = std::to_string(i);
    PrintHeaderServerMethodGeneric(printer, service->method(i).get(), vars);
  }
  printer->Outdent();
  printer->Print("};\n");
}

// Serves both sections of StubInterface; is_public picks the section. The shared vars are
// overwritten with this method's names first, since they still hold those of the method printed
// before.
void PrintHeaderClientMethodInterfaces(Printer *printer, const Method *method,
                                       Vars *vars, bool is_public) {
  SetMethodVars(method, vars);
  PrintClientLines(printer, kInterfaceLines[KindOf(method)], *vars, is_public);
}

// Counterpart of PrintHeaderClientMethodInterfaces for Stub. The two differ only in the table, so
// both classes list their functions in the same order.
void PrintHeaderClientMethod(Printer *printer, const Method *method,
                             Vars *vars, bool is_public) {
  SetMethodVars(method, vars);
  PrintClientLines(printer, kStubLines[KindOf(method)], *vars, is_public);
}

// Variables: Method.
void PrintHeaderClientMethodData(Printer *printer, const Method *method,
                                 Vars *vars) {
  SetMethodVars(method, vars);
  // The member for a method Say is rpcmethod_Say_. PrintStubConstructor initializes it and the
  // bodies in kClientDefinitions read it, so the spelling has to change in all these places
  // together.
  printer->Print(*vars, "const ::corvo::RpcMethod rpcmethod_$Method$_;\n");
}

// Declares the overridable server method as "virtual", the shared signature and a semicolon. The
// out-of-class definition takes its signature from kServerDefinitions, which has to agree with
// kServerSignatures in parameters and return type.
void PrintHeaderServerMethodSync(Printer *printer, const Method *method,
                                 Vars *vars) {
  SetMethodVars(method, vars);
  std::string text = "virtual ";
  text += kServerSignatures[KindOf(method)];
  text += ";\n";
  printer->Print(*vars, text.c_str());
}

// Builds WithAsyncMethod_ for one method: the class opening, the disabled synchronous override and
// a Request function with which a server asks for the next call. Idx must already be set in vars,
// as both the constructor and the request line use it.
void PrintHeaderServerMethodAsync(Printer *printer, const Method *method,
                                  Vars *vars) {
  SetMethodVars(method, vars);
  PrintServerClassOpening(printer, vars, "WithAsyncMethod_", "MarkMethodAsync");
  PrintDisabledSyncMethod(printer, method, *vars);
  // Entry 0 opens the function and entry 1 is its only statement, which brings its own two spaces.
  // This is why there is no Indent() here and the closing brace is printed separately.
  const auto &request = kRequestMethods[KindOf(method)];
  printer->Print(*vars, request[0]);
  printer->Print(*vars, request[1]);
  printer->Print("}\n");
  // Closes the class and the indentation level that PrintServerClassOpening left open.
  printer->Outdent();
  printer->Print("};\n");
}

// Like the asynchronous wrapper but without a Request function: the class only marks the method as
// generic and disables its synchronous version. Idx must be set by the caller.
void PrintHeaderServerMethodGeneric(Printer *printer, const Method *method,
                                    Vars *vars) {
  SetMethodVars(method, vars);
  PrintServerClassOpening(printer, vars, "WithGenericMethod_",
                          "MarkMethodGeneric");
  PrintDisabledSyncMethod(printer, method, *vars);
  printer->Outdent();
  printer->Print("};\n");
}

// ---- Source ----

// Variables: filename, filename_base, message_header_ext,
// service_header_ext.
std::string GetSourcePrologue(const File *file, const Parameters &) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  vars["filename"] = file->filename();
  vars["filename_base"] = file->filename_without_ext();
  vars["message_header_ext"] = file->message_header_ext();
  vars["service_header_ext"] = file->service_header_ext();
  printer->Print(vars, "// Generated by the Corvo orvid plugin.\n");
  printer->Print(vars, "// If you make any local change, they will be lost.\n");
  printer->Print(vars, "// source: $filename$\n\n");
  // The message header comes before the service header, and no include guard is needed in a source
  // file. The service header supplies the class declarations that the later pieces define.
  printer->Print(vars, "#include \"$filename_base$$message_header_ext$\"\n");
  printer->Print(vars, "#include \"$filename_base$$service_header_ext$\"\n");
  printer->Print(vars, "\n");
  return output;
}

// The source needs more of the library than the header, among others the method handlers and the
// blocking unary call used in the generated bodies. The package namespaces are left open here for
// the definitions from GetSourceServices.
std::string GetSourceIncludes(const File *file, const Parameters &params) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  PrintIncludes(printer.get(),
                {"corvo++/impl/codegen/async_stream.h",
                 "corvo++/impl/codegen/async_unary_call.h",
                 "corvo++/impl/codegen/channel_interface.h",
                 "corvo++/impl/codegen/client_unary_call.h",
                 "corvo++/impl/codegen/method_handler_impl.h",
                 "corvo++/impl/codegen/rpc_service_method.h",
                 "corvo++/impl/codegen/service_type.h",
                 "corvo++/impl/codegen/sync_stream.h"},
                params);
  // Only the package is opened. The services_namespace is not, because the definitions reach into
  // it through the $ns$ qualifier.
  if (!file->package().empty()) {
    printer->Print("\n");
    PrintNamespaceOpenings(printer.get(), file, &vars);
  }
  printer->Print("\n");
  return output;
}

// Variables: Package, ns, prefix.
std::string GetSourceServices(const File *file, const Parameters &params) {
  std::string output;
  auto printer = file->CreatePrinter(&output);
  Vars vars;
  vars["Package"] = ServicesPackage(file);
  const std::string &ns = params.services_namespace;
  // The same setting is needed in two forms. For "svc" and a service Greeter, ns gives the
  // qualified name "svc::Greeter::Stub", while prefix gives the plain identifier
  // "svcGreeter_method_names", in which "::" could not stand. If the setting is empty both are
  // empty and the names are used bare.
  vars["ns"] = ns.empty() ? ns : ns + "::";
  vars["prefix"] = ns;
  // One vars map serves all services. PrintSourceService replaces Service for each of them, while
  // Package, ns and prefix stay the same throughout.
  for (int i = 0; i < file->service_count(); ++i) {
    auto service = file->service(i);
    PrintSourceService(printer.get(), service.get(), &vars);
    printer->Print("\n");
  }
  return output;
}

// Plain text: the namespaces close in the order they opened.
std::string GetSourceEpilogue(const File *file, const Parameters &) {
  std::string output;
  // Matches the test in GetSourceIncludes. With an empty package nothing was opened and the result
  // is an empty string.
  if (!file->package().empty()) {
    for (const auto &part : file->package_parts()) {
      output += "}  // namespace " + part + "\n";
    }
    output += "\n";
  }
  return output;
}

namespace {

// Variables: Service, Package, Method, prefix.
void PrintMethodNames(Printer *printer, const Service *service, Vars *vars) {
  // The array has internal linkage and sits at package level, outside services_namespace. The
  // service name and prefix in its identifier keep the arrays of several services in one source
  // apart.
  printer->Print(*vars,
                 "static const char* $prefix$$Service$_method_names[] = {\n");
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["Method"] = service->method(i)->name();
    // For the package "a.b", service Greeter and method Say the entry is "/a.b.Greeter/Say".
    // Package already ends in its dot, or is empty. The entries follow the service's method order,
    // so $Idx$ can select them later.
    printer->Print(*vars, "  \"/$Package$$Service$/$Method$\",\n");
  }
  printer->Print(*vars, "};\n\n");
}

// Enumerator names of ::corvo::RpcMethod, one per kind. Both the stub and the service constructor
// read this table, so client and server describe a method alike.
const char *const kStreamingTypes[] = {"NORMAL_RPC", "CLIENT_STREAMING",
                                       "SERVER_STREAMING", "BIDI_STREAMING"};
// Class names of the server handlers, one per kind, for the AddMethod calls in
// PrintServiceConstructor.
const char *const kHandlers[] = {"RpcMethodHandler", "ClientStreamingHandler",
                                 "ServerStreamingHandler",
                                 "BidiStreamingHandler"};

// Variables: ns, prefix, Service, Method, Idx, StreamingType.
void PrintStubConstructor(Printer *printer, const Service *service,
                          Vars *vars) {
  printer->Print(*vars,
                 "$ns$$Service$::Stub::Stub(const std::shared_ptr< "
                 "::corvo::ChannelInterface>& channel)\n");
  printer->Indent();
  // No newline follows, because the first method continues the initializer list on this line with
  // its leading comma. Without methods the empty body "{}" comes next.
  printer->Print(": channel_(channel)");
  for (int i = 0; i < service->method_count(); ++i) {
    // Held in a local because both its name and its kind are needed, and each call of
    // service->method(i) makes a new object.
    auto method = service->method(i);
    (*vars)["Method"] = method->name();
    (*vars)["Idx"] = std::to_string(i);
    (*vars)["StreamingType"] = kStreamingTypes[KindOf(method.get())];
    // For a unary method Say at position 0 of a service Greeter this adds ",
    // rpcmethod_Say_(Greeter_method_names[0], ::corvo::RpcMethod::NORMAL_RPC, channel)". The comma
    // leads each entry, so the last one needs no special case.
    printer->Print(*vars,
                   ", rpcmethod_$Method$_($prefix$$Service$_method_names[$Idx$"
                   "], ::corvo::RpcMethod::$StreamingType$, channel)\n");
  }
  printer->Print("{}\n\n");
  printer->Outdent();
}

// Variables: ns, prefix, Service, Method, Request, Response, Idx,
// StreamingType, Handler.
void PrintServiceConstructor(Printer *printer, const Service *service,
                             Vars *vars) {
  printer->Print(*vars, "$ns$$Service$::Service::Service() {\n");
  printer->Indent();
  // The cast to void counts as a use of the array, even in a service for which the loop below
  // prints nothing.
  printer->Print(*vars, "(void)$prefix$$Service$_method_names;\n");
  // Prints the AddMethod calls in method order. This is the order that Idx counts in the wrapper
  // classes of the header, so the two must not be sorted or filtered differently.
  for (int i = 0; i < service->method_count(); ++i) {
    auto method = service->method(i);
    SetMethodVars(method.get(), vars);
    (*vars)["Idx"] = std::to_string(i);
    (*vars)["StreamingType"] = kStreamingTypes[KindOf(method.get())];
    (*vars)["Handler"] = kHandlers[KindOf(method.get())];
    // The handler gets a pointer to the virtual member function together with this. A call through
    // such a pointer is dispatched virtually, so the override in a derived class runs even though
    // the registration happens in the base constructor.
    printer->Print(
        *vars,
        "AddMethod(new ::corvo::RpcServiceMethod(\n"
        "    $prefix$$Service$_method_names[$Idx$],\n"
        "    ::corvo::RpcMethod::$StreamingType$,\n"
        "    new ::corvo::$Handler$< $ns$$Service$::Service, $Request$, "
        "$Response$>(\n"
        "        std::mem_fn(&$ns$$Service$::Service::$Method$), this)));\n");
  }
  printer->Outdent();
  printer->Print(*vars, "}\n\n");
  printer->Print(*vars, "$ns$$Service$::Service::~Service() {\n}\n\n");
}

// The two client definitions of each kind, each an opening line and a
// body. Variables: ns, Service, Method, Request, Response.
const char *const kClientDefinitions[][4] = {
    {"::corvo::Status $ns$$Service$::Stub::$Method$(::corvo::ClientContext* context, const $Request$& request, $Response$* response) {\n",
     "  return ::corvo::BlockingUnaryCall(channel_.get(), rpcmethod_$Method$_, context, request, response);\n}\n\n",
     "::corvo::ClientAsyncResponseReader< $Response$>* $ns$$Service$::Stub::Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq) {\n",
     "  return new ::corvo::ClientAsyncResponseReader< $Response$>(channel_.get(), cq, rpcmethod_$Method$_, context, request);\n}\n\n"},
    {"::corvo::ClientWriter< $Request$>* $ns$$Service$::Stub::$Method$Raw(::corvo::ClientContext* context, $Response$* response) {\n",
     "  return new ::corvo::ClientWriter< $Request$>(channel_.get(), rpcmethod_$Method$_, context, response);\n}\n\n",
     "::corvo::ClientAsyncWriter< $Request$>* $ns$$Service$::Stub::Async$Method$Raw(::corvo::ClientContext* context, $Response$* response, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "  return new ::corvo::ClientAsyncWriter< $Request$>(channel_.get(), cq, rpcmethod_$Method$_, context, response, tag);\n}\n\n"},
    {"::corvo::ClientReader< $Response$>* $ns$$Service$::Stub::$Method$Raw(::corvo::ClientContext* context, const $Request$& request) {\n",
     "  return new ::corvo::ClientReader< $Response$>(channel_.get(), rpcmethod_$Method$_, context, request);\n}\n\n",
     "::corvo::ClientAsyncReader< $Response$>* $ns$$Service$::Stub::Async$Method$Raw(::corvo::ClientContext* context, const $Request$& request, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "  return new ::corvo::ClientAsyncReader< $Response$>(channel_.get(), cq, rpcmethod_$Method$_, context, request, tag);\n}\n\n"},
    {"::corvo::ClientReaderWriter< $Request$, $Response$>* $ns$$Service$::Stub::$Method$Raw(::corvo::ClientContext* context) {\n",
     "  return new ::corvo::ClientReaderWriter< $Request$, $Response$>(channel_.get(), rpcmethod_$Method$_, context);\n}\n\n",
     "::corvo::ClientAsyncReaderWriter< $Request$, $Response$>* $ns$$Service$::Stub::Async$Method$Raw(::corvo::ClientContext* context, ::corvo::CompletionQueue* cq, void* tag) {\n",
     "  return new ::corvo::ClientAsyncReaderWriter< $Request$, $Response$>(channel_.get(), cq, rpcmethod_$Method$_, context, tag);\n}\n\n"},
};

// The default server method of each kind and the parameters it ignores.
// Variables: ns, Service, Method, Request, Response.
struct ServerDefinition {
  // Opening line of the out-of-class definition. It must agree with the kServerSignatures row of
  // the same kind.
  const char *open;
  // A vector because the count varies: a bidirectional method has two parameters, the other kinds
  // three. The names have to be those used in the opening line, as they are printed into the body.
  std::vector<const char *> parameters;
};

// In the bidirectional row the server stream takes $Response$ before $Request$, the reverse of the
// client's ClientReaderWriter. The order is part of the type, so it has to match the one in
// kServerSignatures.
const ServerDefinition kServerDefinitions[] = {
    {"::corvo::Status $ns$$Service$::Service::$Method$(::corvo::ServerContext* context, const $Request$* request, $Response$* response) {\n",
     {"context", "request", "response"}},
    {"::corvo::Status $ns$$Service$::Service::$Method$(::corvo::ServerContext* context, ::corvo::ServerReader< $Request$>* reader, $Response$* response) {\n",
     {"context", "reader", "response"}},
    {"::corvo::Status $ns$$Service$::Service::$Method$(::corvo::ServerContext* context, const $Request$* request, ::corvo::ServerWriter< $Response$>* writer) {\n",
     {"context", "request", "writer"}},
    {"::corvo::Status $ns$$Service$::Service::$Method$(::corvo::ServerContext* context, ::corvo::ServerReaderWriter< $Response$, $Request$>* stream) {\n",
     {"context", "stream"}},
};

}  // namespace

// Variables: Service, ns, prefix (and those of the helpers).
void PrintSourceService(Printer *printer, const Service *service,
                        Vars *vars) {
  (*vars)["Service"] = service->name();
  // Comes first because both constructors printed below refer to the array, and C++ needs it
  // declared before its use.
  PrintMethodNames(printer, service, vars);
  printer->Print(
      *vars,
      "std::unique_ptr< $ns$$Service$::Stub> $ns$$Service$::NewStub(const "
      "std::shared_ptr< ::corvo::ChannelInterface>& channel, const "
      "::corvo::StubOptions& options) {\n"
      "  std::unique_ptr< $ns$$Service$::Stub> stub(new "
      "$ns$$Service$::Stub(channel));\n"
      "  return stub;\n"
      "}\n\n");
  // Client definitions come first, the constructor and then the methods; the server side follows
  // in the same pattern. The names set by one helper stay in vars, so each helper sets the method
  // names again before it prints.
  PrintStubConstructor(printer, service, vars);
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["Idx"] = std::to_string(i);
    PrintSourceClientMethod(printer, service->method(i).get(), vars);
  }
  PrintServiceConstructor(printer, service, vars);
  for (int i = 0; i < service->method_count(); ++i) {
    (*vars)["Idx"] = std::to_string(i);
    PrintSourceServerMethod(printer, service->method(i).get(), vars);
  }
}

// Defines what PrintStub declared but did not define inline: for a unary method the synchronous
// call and AsyncRaw, for a streaming one both Raw functions. The objects that the Raw bodies
// create with new are owned by the unique_ptr wrappers in the header.
void PrintSourceClientMethod(Printer *printer, const Method *method,
                             Vars *vars) {
  SetMethodVars(method, vars);
  // A row holds opening, body, opening, body. The bodies carry their own closing brace and blank
  // line, so the four texts are printed in order without PrintBody.
  for (const char *text : kClientDefinitions[KindOf(method)]) {
    printer->Print(*vars, text);
  }
}

// Prints the default body of a server method, which ignores its arguments and answers
// UNIMPLEMENTED. A derived service can therefore override only the methods it supports.
void PrintSourceServerMethod(Printer *printer, const Method *method,
                             Vars *vars) {
  SetMethodVars(method, vars);
  const ServerDefinition &def = kServerDefinitions[KindOf(method)];
  printer->Print(*vars, def.open);
  for (const char *parameter : def.parameters) {
    // Prints a line such as "  (void) context;", which keeps compilers from warning about the
    // unused parameter. The text is already complete, so it needs no vars.
    printer->Print(("  (void) " + std::string(parameter) + ";\n").c_str());
  }
  printer->Print(
      "  return ::corvo::Status(::corvo::StatusCode::UNIMPLEMENTED, \"\");\n");
  printer->Print("}\n\n");
}

}  // namespace corvo_cpp_generator
