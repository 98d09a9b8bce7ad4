// The schema model's tables and the Parser's construction, lookups and
// the calls it passes to its reader.

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"

namespace quarvel {

// Holds the type tables and the Parser's setup and lookups, and forwards tokenizing, progress and
// error-column calls to the reader it creates. Names resolve against the last entry of
// namespaces_, which parsing changes as it goes.
const char *const kTypeNames[] = {
    "",     "",      "bool", "byte",  "ubyte", "short", "ushort",
    "int",  "uint",  "long", "ulong", "float", "double", "string",
    "",     "",      "",     nullptr};

// Indexed like kTypeNames, so both tables must keep one order: entry 9 is "long", 8 bytes.
const int8_t kTypeSizes[] = {1, 1, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 4, 4, 4};

// Keeps the leading components and drops the trailing ones: in A.B.C, a limit of 2 turns T into
// A.B.T.
std::string Namespace::GetFullyQualifiedName(const std::string &name,
                                             size_t max_components) const {
  if (components.empty() || !max_components) return name;
  std::string stream_str;
  for (size_t i = 0; i < std::min(components.size(), max_components); i++) {
    stream_str += components[i];
    stream_str += '.';
  }
  return stream_str + name;
}

// Attributes every schema may use without declaring them.
static const char *const kBuiltinAttributes[] = {
    "deprecated",  "required",       "key",          "hash",
    "id",          "force_align",    "bit_flags",    "original_order",
    "nested_quarvel", "csharp_partial", "streaming", "idempotent",
    "cpp_type",    "cpp_ptr_type",   "native_inline"};

Parser::Parser(const IDLOptions &options,
               const simple_allocator *builder_allocator)
    : builder_(1024, builder_allocator),
      root_struct_def_(nullptr),
      opts(options),
      reader_(new SchemaReader(*this)) {
  // Lookups call namespaces_.back(), so the list needs an entry before any parse.
  namespaces_.push_back(new Namespace());
  // True marks a builtin; a schema's attribute statement stores false.
  for (auto name : kBuiltinAttributes) known_attributes_[name] = true;
}

Parser::~Parser() {
  // Definitions point at these namespaces, so they stay in the list until here.
  for (auto it = namespaces_.begin(); it != namespaces_.end(); ++it) {
    delete *it;
  }
}

void Parser::SetJsonProgress(JsonProgressFunction progress, void *context) {
  reader_->SetJsonProgress(progress, context);
}

int Parser::ErrorColumn() const { return reader_->tokenizer().error_column(); }

bool Parser::Tokenize(const char *text, std::vector<SourceToken> *tokens) {
  return reader_->tokenizer().Tokenize(text, tokens);
}

// The innermost scope wins: inside A.B, E is tried as A.B.E, A.E, then E. The counter is signed so
// it can drop below 0 and end the loop.
EnumDef *Parser::LookupEnum(const std::string &id) {
  // Search thru parent namespaces.
  for (int components = static_cast<int>(
           namespaces_.back()->components.size());
       components >= 0; components--) {
    auto ed = enums_.Lookup(namespaces_.back()->GetFullyQualifiedName(
        id, static_cast<size_t>(components)));
    if (ed) return ed;
  }
  return nullptr;
}

}  // namespace quarvel
