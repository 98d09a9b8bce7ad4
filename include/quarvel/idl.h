// The schema model, for generators and tools that read a parsed schema:
// base types, type descriptors (Type, Value), definitions (FieldDef,
// StructDef, EnumDef, EnumVal, ServiceDef), symbol tables, namespaces,
// options (IDLOptions), the token kinds and the Parser that owns the model.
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
class JsonReader;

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

// The tokenizer position; the JSON data parser copies it to look ahead.
struct ParserState {
  ParserState() : cursor_(nullptr), line_(1), token_(-1) {}

 protected:
  const char *cursor_;
  int line_;
  int token_;
  std::string attribute_;
  std::vector<std::string> doc_comment_;
};

// One token of schema text and where it lies (Parser::Tokenize).
struct SourceToken {
  int kind;           // a TokenKind, or the character of a one-character token
  std::string value;  // the tokenizer's value: identifier, constant, string
  size_t begin;       // byte span in the text
  size_t end;
  int line;           // 1-based
};

// The result of every parse step. It must be inspected (Check) before it is
// dropped; the destructor asserts that, so a forgotten error cannot pass.
class CheckedError {
 public:
  explicit CheckedError(bool error)
      : is_error_(error), has_been_checked_(false) {}

  CheckedError &operator=(const CheckedError &other) {
    is_error_ = other.is_error_;
    has_been_checked_ = false;
    other.has_been_checked_ = true;
    return *this;
  }

  CheckedError(const CheckedError &other) {
    *this = other;  // Use assignment operator.
  }

  ~CheckedError() { assert(has_been_checked_); }

  bool Check() {
    has_been_checked_ = true;
    return is_error_;
  }

 private:
  bool is_error_;
  mutable bool has_been_checked_;
};

// Pass an error upward unchanged, as every parse step does.
#define ECHECK(call)           \
  {                            \
    auto ce = (call);          \
    if (ce.Check()) return ce; \
  }
#define NEXT() ECHECK(Next())
#define EXPECT(tok) ECHECK(Expect(tok))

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

// The display name of a token kind: "end of file", "string constant", ...,
// or the character itself for a single-character token.
std::string TokenToString(int t);

// Deepest nesting of value functions, vector types and similar recursive
// constructs the parser follows before it gives up with an error, so that
// hostile input cannot exhaust the stack.
static const int kMaxParseDepth = 64;

// Appends the UTF-8 encoding of ucc (below 2^31) to out; returns its length.
int ToUTF8(uint32_t ucc, std::string *out);
// Decodes one UTF-8 sequence and advances *in; -1 for an invalid one.
int FromUTF8(const char **in);
// True when every sequence of s decodes.
bool ValidateUTF8(const std::string &s);
inline bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

class Parser : public ParserState {
 public:
  explicit Parser(const IDLOptions &options = IDLOptions());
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
  void SetJsonProgress(JsonProgressFunction progress, void *context) {
    progress_ = progress;
    progress_context_ = context;
  }

  // Sets the root type by name (resolved against the current namespace).
  bool SetRootType(const char *name);

  // Marks every definition known now as generated.
  void MarkGenerated();

  // Every file that file_name includes, directly or indirectly.
  std::set<std::string> GetIncludedFilesRecursive(
      const std::string &file_name) const;

  EnumDef *LookupEnum(const std::string &id);

  // The 1-based column of the token the last Error was raised at (of the
  // byte reading stopped at, for a fault inside a token), or 0 when it is
  // not known. The message itself keeps column 0.
  int ErrorColumn() const { return error_column_; }
  // Splits zero-terminated schema text into its tokens, for tools that work
  // on the text itself; white space and comments are the gaps between
  // them. The last token is kTokenEof. False on an error, in error_.
  bool Tokenize(const char *text, std::vector<SourceToken> *tokens);

  // The parse steps, grouped by the source that defines them. They are not
  // for callers: the tokenizer's are protected for its own test, the rest
  // private.
 protected:
  // ---- Tokenizer (idl_parser/tokenizer.cpp) ----
  // Sets error_ to "<absolute path>:<line>:0: error: " + msg; returns an
  // error result.
  CheckedError Error(const std::string &msg);
  CheckedError NoError();
  // Reads the next token into token_ and attribute_, collecting the
  // documentation comments before it into doc_comment_.
  CheckedError Next();
  bool Is(int t) const { return token_ == t; }
  // Reads on when the current token is t; fails otherwise.
  CheckedError Expect(int t);
  // TokenToString(t), plus ": " + attribute_ for an identifier.
  std::string TokenToStringId(int t) const;
  CheckedError SkipByteOrderMark();
  // Reads exactly `nibbles` hex digits at the cursor into *val.
  CheckedError ParseHexNum(int nibbles, int64_t *val);
  // Fails unless val fits a field of `bits` bits, signed or unsigned.
  CheckedError CheckBitsFit(int64_t val, size_t bits);
  // Extends *id with ".ident" parts while the token is '.'; stores the last
  // part in *last when given.
  CheckedError ParseNamespacing(std::string *id, std::string *last);

 private:
  template <typename T>
  friend CheckedError atot(const char *s, Parser &parser, T *val);
  friend struct IntegerConversion;

  // ---- Scalar values (idl_parser/values.cpp) ----
  // Reads one scalar (literal, quoted number, enum names, value function)
  // into e.constant; a value of type NONE takes the literal's type.
  CheckedError ParseSingleValue(Value &e);
  CheckedError TryTypedValue(int dtoken, bool check, Value &e, BaseType req,
                             bool *match);
  // ORs together the enum values named by the words of attribute_.
  CheckedError ParseEnumFromString(const Type &type, int64_t *result);
  // Hashes attribute_ with the field's "hash" function into e.constant.
  CheckedError ParseHash(Value &e, FieldDef *field);

  // ---- Declarations (idl_parser/declarations.cpp) ----
  CheckedError ParseDecl();
  CheckedError StartStruct(const std::string &name, StructDef **dest);
  CheckedError ParseField(StructDef &struct_def);
  CheckedError AddField(StructDef &struct_def, const std::string &name,
                        const Type &type, FieldDef **dest);
  CheckedError ParseType(Type &type);
  CheckedError ParseTypeIdent(Type &type);
  // Resolves a table or struct name against the current namespace, creating
  // a forward declaration for an unknown one when create_if_new.
  StructDef *LookupCreateStruct(const std::string &name,
                                bool create_if_new = true,
                                bool definition = false);
  CheckedError ParseMetaData(SymbolTable<Value> *attributes);
  CheckedError CheckClash(std::vector<FieldDef *> &fields,
                          StructDef *struct_def, const char *suffix,
                          BaseType basetype);

  // ---- Parse driver (idl_parser/parse_driver.cpp) ----
  CheckedError DoParse(const char *_source, const char **include_paths,
                       const char *source_filename);
  CheckedError ParseEnum(bool is_union, EnumDef **dest);
  CheckedError ParseNamespace();
  CheckedError ParseService();

  // ---- Parse steps: each parser source adds its own declarations in its
  // own block below, named after the file that defines them. ----

 private:
  friend class JsonReader;
  // Parses one JSON object as a table (or struct) into builder_: the entry
  // for a JSON document. A table's offset goes to *ovalue and its decimal
  // text to *value (either may be null); a struct's bytes go to *value.
  // The reader (idl_parser/json_reader.h) is made on first use and keeps
  // its caches from one document to the next.
  CheckedError ParseTable(const StructDef &struct_def, std::string *value,
                          uoffset_t *ovalue);
  struct DataReaderDeleter {
    void operator()(JsonReader *reader) const;
  };
  std::unique_ptr<JsonReader, DataReaderDeleter> data_reader_;
  JsonProgressFunction progress_ = nullptr;
  void *progress_context_ = nullptr;

  friend class OrvidImporter;  // idl_parser/orvid.h

 public:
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
  const char *source_;

  std::string file_being_parsed_;

  std::vector<std::pair<Value, FieldDef *>> field_stack_;

  int anonymous_counter_;

  // Where the current token began, and the column ErrorColumn reports.
  const char *token_start_ = nullptr;
  int error_column_ = 0;

  // ---- Private steps of the tokenizer, declarations and parse driver ----
  CheckedError NextToken(bool *seen_newline);
  CheckedError ParseComment(bool seen_newline);
  CheckedError ParseStringConstant(char close);
  CheckedError ParseStringEscape(int64_t *high_surrogate);
  CheckedError AppendUnicode(int64_t unit, int64_t *high_surrogate);
  void ParseIdentifierToken();
  void ParseNumberToken();
  CheckedError ParseValueFunction(Value &e);
  CheckedError ParseQuotedValue(Value &e);
  CheckedError ParseQualifiedEnumValue(const std::string &word,
                                       int64_t *result);
  CheckedError ParseFieldDefault(StructDef &struct_def, FieldDef &field);
  CheckedError CheckFieldAttributes(StructDef &struct_def, FieldDef &field);
  CheckedError CheckFieldSpecials(StructDef &struct_def, FieldDef &field);
  CheckedError CheckForceAlign(StructDef &struct_def);
  CheckedError AssignFieldIds(StructDef &struct_def);
  CheckedError CheckClashes(StructDef &struct_def);
  CheckedError EnterNesting();
  struct IncludingFile;
  CheckedError BeginFile(const char *source, const char *source_filename,
                         IncludingFile *file);
  void SuspendFile(IncludingFile *file);
  void ResumeFile(const IncludingFile &file);
  CheckedError StartFile(const char *source, const char *source_filename);
  CheckedError ParseIncludes(const char **include_paths,
                             const char *source_filename,
                             IncludingFile *include);
  CheckedError ParseInclude(const char **include_paths,
                            const char *source_filename,
                            IncludingFile *include);
  CheckedError ParseDeclarations();
  CheckedError ParseTopLevel();
  CheckedError ParseJsonObject();
  CheckedError ParseRootType();
  CheckedError ParseFileIdentifier();
  CheckedError ParseStringStatement(std::string *dest);
  CheckedError ParseEnumUnderlyingType(EnumDef &enum_def);
  CheckedError ParseEnumBody(EnumDef &enum_def);
  CheckedError ParseEnumValue(EnumDef &enum_def);
  CheckedError CheckEnumValueFits(const EnumDef &enum_def, const EnumVal &ev);
  CheckedError ValueDoesNotFit(const EnumDef &enum_def, const EnumVal &ev);
  CheckedError ParseExplicitEnumValue(const EnumDef &enum_def,
                                      const EnumVal *prev, EnumVal &ev);
  CheckedError ApplyBitFlags(EnumDef &enum_def);
  CheckedError ParseRPCCall(ServiceDef &service_def);
  CheckedError CheckEndOfFile();

  void SortStructsByDeclaration();

  int parse_depth_;  // nesting of recursive parse steps, see kMaxParseDepth
  // Declaration sequence of each table and struct: structs_.vec is put in
  // declaration order once per file rather than moved per declaration,
  // which would cost time quadratic in the number of forward references.
  std::map<const StructDef *, size_t> declaration_order_;
  // structs_.vec up to here was in declaration order at the last sort, and
  // every struct in it was declared: each file's sort then orders only the
  // structs that came since, which keeps runs over many files linear.
  size_t sorted_structs_ = 0;
  // Likewise the definitions before these have passed the end-of-file
  // checks, and have been marked generated (structs: until a sort moves
  // them).
  size_t checked_structs_ = 0, checked_enums_ = 0;
  size_t marked_structs_ = 0, marked_enums_ = 0, marked_services_ = 0;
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

// ---- Scalar values and hashes (idl_parser/values.cpp) ----

// Converts a constant's text to the wire value of type T (any integer type,
// bool, float, double or Offset<void>); integers are range-checked with
// CheckBitsFit against the width of T.
template <typename T> CheckedError atot(const char *s, Parser &parser, T *val);
template <> CheckedError atot<int8_t>(const char *, Parser &, int8_t *);
template <> CheckedError atot<uint8_t>(const char *, Parser &, uint8_t *);
template <> CheckedError atot<int16_t>(const char *, Parser &, int16_t *);
template <> CheckedError atot<uint16_t>(const char *, Parser &, uint16_t *);
template <> CheckedError atot<int32_t>(const char *, Parser &, int32_t *);
template <> CheckedError atot<uint32_t>(const char *, Parser &, uint32_t *);
template <> CheckedError atot<int64_t>(const char *, Parser &, int64_t *);
template <> CheckedError atot<uint64_t>(const char *, Parser &, uint64_t *);
template <> CheckedError atot<bool>(const char *, Parser &, bool *);
template <> CheckedError atot<float>(const char *, Parser &, float *);
template <> CheckedError atot<double>(const char *, Parser &, double *);
template <> CheckedError atot<Offset<void>>(const char *, Parser &,
                                            Offset<void> *);

// Decimal integer text to 64 bits: a non-negative ulong text keeps its
// unsigned bits, every other text converts as signed. False when the text is
// not a whole integer or lies outside that 64-bit range (no saturation).
bool DecimalToBits(const char *s, BaseType type, int64_t *out);

// FNV-1 and FNV-1a over the bytes of a zero-terminated text.
template <typename T> struct FnvTraits;
template <> struct FnvTraits<uint32_t> {
  static const uint32_t kOffsetBasis = 0x811C9DC5u;
  static const uint32_t kPrime = 16777619u;
};
template <> struct FnvTraits<uint64_t> {
  static const uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
  static const uint64_t kPrime = 0x100000001B3ull;
};
template <typename T> T HashFnv1(const char *input) {
  T hash = FnvTraits<T>::kOffsetBasis;
  for (const char *c = input; *c; ++c) {
    hash *= FnvTraits<T>::kPrime;
    hash ^= static_cast<unsigned char>(*c);
  }
  return hash;
}
template <typename T> T HashFnv1a(const char *input) {
  T hash = FnvTraits<T>::kOffsetBasis;
  for (const char *c = input; *c; ++c) {
    hash ^= static_cast<unsigned char>(*c);
    hash *= FnvTraits<T>::kPrime;
  }
  return hash;
}

typedef uint32_t (*HashFunction32)(const char *);
typedef uint64_t (*HashFunction64)(const char *);
struct NamedHashFunction32 {
  const char *name;
  HashFunction32 function;
};
struct NamedHashFunction64 {
  const char *name;
  HashFunction64 function;
};
extern const NamedHashFunction32 kHashFunctions32[2];
extern const NamedHashFunction64 kHashFunctions64[2];
// The hash function of that exact name, or null.
HashFunction32 FindHashFunction32(const char *name);
HashFunction64 FindHashFunction64(const char *name);

}  // namespace quarvel

#endif  // QUARVEL_IDL_H_
