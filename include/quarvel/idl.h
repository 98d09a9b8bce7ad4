// The schema model, for generators and tools that read a parsed schema:
// base types, type descriptors (Type, Value), definitions (FieldDef,
// StructDef, EnumDef, EnumVal, ServiceDef), symbol tables, namespaces,
// options (IDLOptions), the token kinds and the Parser that owns the model.
// Exports also the UTF-8 helpers and, for tools that work on schema text,
// Parser::Tokenize with its SourceToken.
// Generators read these members directly; only the parser changes them.
// Installed with the reflection library (quarvel::reflection).

#ifndef QUARVEL_IDL_H_
#define QUARVEL_IDL_H_

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stack>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/quarvel.h"
#include "quarvel/util.h"

// The tables of a binary schema (reflection_generated.h).
namespace reflection {
struct Schema;
struct Object;
struct Field;
struct Enum;
struct EnumVal;
struct Type;
struct KeyValue;
}  // namespace reflection

namespace quarvel {

// Base types. The numbers are written into binary schemas: never change them.
enum BaseType {
  BASE_TYPE_NONE = 0,
  BASE_TYPE_UTYPE = 1,
  BASE_TYPE_BOOL = 2,
  BASE_TYPE_BYTE = 3,
  BASE_TYPE_UBYTE = 4,
  BASE_TYPE_SHORT = 5,
  BASE_TYPE_USHORT = 6,
  BASE_TYPE_INT = 7,
  BASE_TYPE_UINT = 8,
  BASE_TYPE_LONG = 9,
  BASE_TYPE_ULONG = 10,
  BASE_TYPE_FLOAT = 11,
  BASE_TYPE_DOUBLE = 12,
  BASE_TYPE_STRING = 13,
  BASE_TYPE_VECTOR = 14,
  BASE_TYPE_STRUCT = 15,
  BASE_TYPE_UNION = 16
};

// Schema-language names, indexed by BaseType, followed by a null entry.
extern const char *const kTypeNames[];
// Inline sizes in bytes, indexed by BaseType.
extern const int8_t kTypeSizes[];

inline bool IsScalar(BaseType t) {
  return t >= BASE_TYPE_UTYPE && t <= BASE_TYPE_DOUBLE;
}
inline bool IsInteger(BaseType t) {
  return t >= BASE_TYPE_UTYPE && t <= BASE_TYPE_ULONG;
}
inline bool IsFloat(BaseType t) {
  return t == BASE_TYPE_FLOAT || t == BASE_TYPE_DOUBLE;
}
inline bool IsLong(BaseType t) {
  return t == BASE_TYPE_LONG || t == BASE_TYPE_ULONG;
}

struct StructDef;
struct EnumDef;
class Parser;

// A field's, element's or constant's type.
struct Type {
  explicit Type(BaseType _base_type = BASE_TYPE_NONE,
                StructDef *_sd = nullptr, EnumDef *_ed = nullptr)
      : base_type(_base_type),
        element(BASE_TYPE_NONE),
        struct_def(_sd),
        enum_def(_ed) {}

  bool operator==(const Type &o) const {
    return base_type == o.base_type && element == o.element &&
           struct_def == o.struct_def && enum_def == o.enum_def;
  }

  // The type of one element of this vector type.
  Type VectorType() const { return Type(element, struct_def, enum_def); }

  // Binary schema (idl_parser/binary_schema.cpp); needs the indices set.
  Offset<reflection::Type> Serialize(QuarvelBuilder *builder) const;

  BaseType base_type;
  BaseType element;       // only set for vectors
  StructDef *struct_def;  // only set for tables and structs (and vectors of)
  EnumDef *enum_def;      // enums, unions, union tags (and vectors of)
};

// A typed constant: a default value, an attribute or a value being parsed.
struct Value {
  Value() : constant("0"), offset(static_cast<voffset_t>(~0u)) {}
  Type type;
  std::string constant;
  voffset_t offset;
};

// An owning list of objects in order of addition, plus a map by name that
// holds the first object added under each name.
template <typename T> class SymbolTable {
 public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable &) = delete;
  SymbolTable &operator=(const SymbolTable &) = delete;
  ~SymbolTable() {
    for (auto it = vec.begin(); it != vec.end(); ++it) delete *it;
  }

  // Returns true when the name already existed; the object is kept either way.
  bool Add(const std::string &name, T *e) {
    vec.emplace_back(e);
    auto it = dict.find(name);
    if (it != dict.end()) return true;
    dict[name] = e;
    return false;
  }

  void Move(const std::string &oldname, const std::string &newname) {
    auto it = dict.find(oldname);
    assert(it != dict.end());
    T *obj = it->second;
    dict.erase(it);
    dict[newname] = obj;
  }

  T *Lookup(const std::string &name) const {
    auto it = dict.find(name);
    return it == dict.end() ? nullptr : it->second;
  }

  std::map<std::string, T *> dict;  // quick lookup
  std::vector<T *> vec;             // in declaration order; owns the objects
};

// A namespace: its dotted components, empty for the root namespace.
struct Namespace {
  Namespace() {}

  std::string GetFullyQualifiedName(const std::string &name,
                                    size_t max_components = 1000) const;

  std::vector<std::string> components;
};

// Common base of tables, structs, fields, enums and services.
struct Definition {
  Definition()
      : generated(false),
        defined_namespace(nullptr),
        serialized_offset(0),
        index(-1) {}
  virtual ~Definition() {}

  // The declared (not built-in) attributes as KeyValues sorted by key, or a
  // null offset when there are none.
  Offset<Vector<Offset<reflection::KeyValue>>> SerializeAttributes(
      QuarvelBuilder *builder, const Parser &parser) const;

  std::string name;
  std::string file;
  std::vector<std::string> doc_comment;
  SymbolTable<Value> attributes;
  bool generated;  // already emitted for an earlier file, or included
  Namespace *defined_namespace;
  // Used while a binary schema is being built.
  uoffset_t serialized_offset;
  // A number for the tables its user keeps per definition: each user (the
  // binary schema writer, the JSON reader) numbers the definitions afresh
  // before it relies on it.
  int index;
};

struct FieldDef : public Definition {
  FieldDef()
      : deprecated(false),
        required(false),
        key(false),
        native_inline(false),
        padding(0) {}

  Offset<reflection::Field> Serialize(QuarvelBuilder *builder, uint16_t id,
                                      const Parser &parser) const;

  Value value;
  bool deprecated;  // keeps its slot, but gets no accessors
  bool required;
  bool key;  // sort key of the table in sorted vectors
  bool native_inline;
  size_t padding;  // bytes that follow this field in a struct
};

struct StructDef : public Definition {
  StructDef()
      : is_struct(false),
        forward_declared(true),
        sort_by_size(true),
        has_key(false),
        minalign(1),
        bytesize(0) {}

  Offset<reflection::Object> Serialize(QuarvelBuilder *builder,
                                       const Parser &parser) const;

  void PadLastField(size_t min_align) {
    auto padding = PaddingBytes(bytesize, min_align);
    bytesize += padding;
    if (fields.vec.size()) fields.vec.back()->padding = padding;
  }

  SymbolTable<FieldDef> fields;
  bool is_struct;  // fixed inline layout, as opposed to a table
  bool forward_declared;
  bool sort_by_size;
  bool has_key;
  size_t minalign;
  size_t bytesize;
};

inline bool IsStruct(const Type &type) {
  return type.base_type == BASE_TYPE_STRUCT && type.struct_def->is_struct;
}

inline size_t SizeOf(BaseType t) { return static_cast<size_t>(kTypeSizes[t]); }

// The number of an integer type that the low bits of bits give: what a
// reader gets back after they are stored (200 in a byte reads as -56, -1 in
// a ubyte as 255). 64-bit values and bools are kept as they are.
inline int64_t IntegerOfType(int64_t bits, BaseType bt) {
  const size_t width = 8 * SizeOf(bt);
  if (width >= 64 || bt == BASE_TYPE_BOOL) return bits;
  const uint64_t mask = (uint64_t(1) << width) - 1;
  const uint64_t low = static_cast<uint64_t>(bits) & mask;
  const bool is_signed =
      bt == BASE_TYPE_BYTE || bt == BASE_TYPE_SHORT || bt == BASE_TYPE_INT;
  if (is_signed && (low >> (width - 1)) != 0) {
    return static_cast<int64_t>(low) - static_cast<int64_t>(mask) - 1;
  }
  return static_cast<int64_t>(low);
}

inline size_t InlineSize(const Type &type) {
  return IsStruct(type) ? type.struct_def->bytesize : SizeOf(type.base_type);
}

inline size_t InlineAlignment(const Type &type) {
  return IsStruct(type) ? type.struct_def->minalign : SizeOf(type.base_type);
}

// FieldIndexToOffset and PaddingBytes are wire-format helpers of quarvel.h.

inline const char *UnionTypeFieldSuffix() { return "_type"; }

struct EnumVal {
  EnumVal(const std::string &_name, int64_t _val)
      : name(_name), value(_val), union_type(nullptr) {}

  // Needs the member table serialized first.
  Offset<reflection::EnumVal> Serialize(QuarvelBuilder *builder) const;

  std::string name;
  std::vector<std::string> doc_comment;
  int64_t value;
  StructDef *union_type;  // the member table of a union value
};

struct EnumDef : public Definition {
  EnumDef() : is_union(false) {}

  Offset<reflection::Enum> Serialize(QuarvelBuilder *builder,
                                     const Parser &parser) const;

  EnumVal *ReverseLookup(int64_t enum_idx, bool skip_union_default = true) const {
    auto start = values.vec.begin();
    if (is_union && skip_union_default && start != values.vec.end()) ++start;
    for (auto it = start; it != values.vec.end(); ++it) {
      if ((*it)->value == enum_idx) return *it;
    }
    return nullptr;
  }

  SymbolTable<EnumVal> values;
  bool is_union;
  Type underlying_type;
};

struct RPCCall {
  std::string name;
  SymbolTable<Value> attributes;
  StructDef *request = nullptr;
  StructDef *response = nullptr;
};

struct ServiceDef : public Definition {
  SymbolTable<RPCCall> calls;
};

// Command-line choices, copied into every parser.
struct IDLOptions {
  bool strict_json;
  bool no_js_exports;
  bool defaults_json;
  int indent_step;
  bool enum_names_in_json;
  bool prefix_enums;
  bool scoped_enums;
  bool gen_includes;
  bool gen_mutable;
  bool gen_onefile;
  bool orvid_mode;
  bool gen_all;
  bool unknown_json;
  bool gen_name_strings;
  bool escape_orvid_ids;
  bool gen_object_api;
  std::string cpp_ptr_type;
  bool union_value_namespacing;
  bool allow_non_utf8;

  IDLOptions()
      : strict_json(false),
        no_js_exports(false),
        defaults_json(false),
        indent_step(2),
        enum_names_in_json(true),
        prefix_enums(true),
        scoped_enums(false),
        gen_includes(true),
        gen_mutable(false),
        gen_onefile(false),
        orvid_mode(false),
        gen_all(false),
        unknown_json(false),
        gen_name_strings(false),
        escape_orvid_ids(false),
        gen_object_api(false),
        cpp_ptr_type("std::unique_ptr"),
        union_value_namespacing(true),
        allow_non_utf8(false) {}
};

// One token of schema text and where it lies (Parser::Tokenize).
struct SourceToken {
  int kind;           // a TokenKind, or the character of a one-character token
  std::string value;  // the tokenizer's value: identifier, constant, string
  size_t begin;       // byte span in the text
  size_t end;
  int line;           // 1-based
};

// Token kinds of the tokenizer. A single character token is its own kind;
// the base-type keywords are kTokenNONE + their BaseType.
enum TokenKind {
  kTokenEof = 256,
  kTokenStringConstant = 257,
  kTokenIntegerConstant = 258,
  kTokenFloatConstant = 259,
  kTokenIdentifier = 260,
  kTokenTable = 261,
  kTokenStruct = 262,
  kTokenEnum = 263,
  kTokenUnion = 264,
  kTokenNamespace = 265,
  kTokenRootType = 266,
  kTokenFileIdentifier = 267,
  kTokenFileExtension = 268,
  kTokenInclude = 269,
  kTokenAttribute = 270,
  kTokenNull = 271,
  kTokenService = 272,
  kTokenNONE = 273,
  kTokenUTYPE = kTokenNONE + BASE_TYPE_UTYPE,
  kTokenBOOL = kTokenNONE + BASE_TYPE_BOOL,
  kTokenBYTE = kTokenNONE + BASE_TYPE_BYTE,
  kTokenUBYTE = kTokenNONE + BASE_TYPE_UBYTE,
  kTokenSHORT = kTokenNONE + BASE_TYPE_SHORT,
  kTokenUSHORT = kTokenNONE + BASE_TYPE_USHORT,
  kTokenINT = kTokenNONE + BASE_TYPE_INT,
  kTokenUINT = kTokenNONE + BASE_TYPE_UINT,
  kTokenLONG = kTokenNONE + BASE_TYPE_LONG,
  kTokenULONG = kTokenNONE + BASE_TYPE_ULONG,
  kTokenFLOAT = kTokenNONE + BASE_TYPE_FLOAT,
  kTokenDOUBLE = kTokenNONE + BASE_TYPE_DOUBLE,
  kTokenSTRING = kTokenNONE + BASE_TYPE_STRING,
  kTokenVECTOR = kTokenNONE + BASE_TYPE_VECTOR,
  kTokenSTRUCT = kTokenNONE + BASE_TYPE_STRUCT,
  kTokenUNION = kTokenNONE + BASE_TYPE_UNION
};

// Appends the UTF-8 encoding of ucc (below 2^31) to out; returns its length.
int ToUTF8(uint32_t ucc, std::string *out);
// Decodes one UTF-8 sequence and advances *in; -1 for an invalid one.
int FromUTF8(const char **in);
// True when every sequence of s decodes.
bool ValidateUTF8(const std::string &s);
inline bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

class SchemaReader;

// Reads schemas and JSON documents into its model: the symbol tables, the
// root type, identifier and extension, and (for a JSON document) a finished
// buffer in builder_. Generators read these members; only parsing changes
// them. The reading itself is internal (idl_parser/schema_reader.h).
class Parser {
 public:
  // builder_allocator, when given, provides builder_'s memory and must
  // outlive the parser.
  explicit Parser(const IDLOptions &options = IDLOptions(),
                  const simple_allocator *builder_allocator = nullptr);
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;
  ~Parser();

  // Parses a schema or a JSON document. Returns false on error, with the
  // message in error_. Both last arguments may be null.
  bool Parse(const char *_source, const char **include_paths = nullptr,
             const char *source_filename = nullptr);

  // Called every few megabytes while a JSON document is read, with the
  // position its reading has reached. The text before that may leave
  // memory, as long as it comes back as it was when read (the pages of a
  // mapped file, MappedFile::Release): it is read again only for an error
  // message or to look ahead for a union's type.
  typedef void (*JsonProgressFunction)(void *context, const char *read_to);
  void SetJsonProgress(JsonProgressFunction progress, void *context);

  // Sets the root type by name (resolved against the current namespace).
  bool SetRootType(const char *name);

  // Marks every definition known now as generated.
  void MarkGenerated();

  // Every file that file_name includes, directly or indirectly.
  std::set<std::string> GetIncludedFilesRecursive(
      const std::string &file_name) const;

  // An enum by name, searched from the current namespace outward.
  EnumDef *LookupEnum(const std::string &id);

  // The 1-based column of the token the last Error was raised at (of the
  // byte reading stopped at, for a fault inside a token), or 0 when it is
  // not known. The message itself keeps column 0.
  int ErrorColumn() const;
  // Splits zero-terminated schema text into its tokens, for tools that work
  // on the text itself; white space and comments are the gaps between
  // them. The last token is kTokenEof. False on an error, in error_.
  bool Tokenize(const char *text, std::vector<SourceToken> *tokens);

  SymbolTable<StructDef> structs_;
  SymbolTable<EnumDef> enums_;
  SymbolTable<ServiceDef> services_;
  std::vector<Namespace *> namespaces_;
  std::string error_;  // user readable error_ if Parse() == false

  QuarvelBuilder builder_;  // any data contained in the file
  StructDef *root_struct_def_;
  std::string file_identifier_;
  std::string file_extension_;

  std::map<std::string, bool> included_files_;
  std::map<std::string, std::set<std::string>> files_included_per_file_;

  std::map<std::string, bool> known_attributes_;

  IDLOptions opts;

 private:
  // The reader and its state from one Parse to the next (the position of a
  // JSON object within a schema file, the JSON reader's caches).
  std::unique_ptr<SchemaReader> reader_;
};

// The value of an integer constant as the model stores it: ulong constants
// are unsigned decimal text, returned here as their bit pattern.
inline int64_t IntegerConstantBits(const Type &type, const std::string &text) {
  return type.base_type == BASE_TYPE_ULONG
             ? static_cast<int64_t>(StringToUInt(text.c_str()))
             : StringToInt(text.c_str());
}

// Types are equal when they name definitions of the same (unqualified) name.
bool EqualByName(const Type &a, const Type &b);

// Builds the binary schema of parser's model in parser->builder_
// (idl_parser/binary_schema.cpp).
void WriteBinarySchema(Parser *parser);

// Whether schema is a compatible evolution of base (idl_parser/conform.cpp):
// true when they conform, else false with the first difference in *error.
bool CheckEvolution(const Parser &schema, const Parser &base,
                    std::string *error);

}  // namespace quarvel

#endif  // QUARVEL_IDL_H_
