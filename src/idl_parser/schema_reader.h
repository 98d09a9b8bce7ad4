// The schema reader: declarations, values and the parse driver, which fill
// the model of a Parser with the text its Tokenizer reads, and hand JSON
// objects to the JSON reader (json_reader.h) and Orvid declarations to the
// Orvid importer (orvid.h). Internal to the parser: Parser forwards its
// Parse, Tokenize and MarkGenerated here. Defined in parse_driver.cpp,
// declarations.cpp and values.cpp; tested through Parse by parser_test.cpp.

#ifndef QUARVEL_IDL_PARSER_SCHEMA_READER_H_
#define QUARVEL_IDL_PARSER_SCHEMA_READER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "idl_parser/tokenizer.h"
#include "quarvel/idl.h"

namespace quarvel {

class JsonReader;

class SchemaReader {
 public:
  explicit SchemaReader(Parser &parser);
  SchemaReader(const SchemaReader &) = delete;
  SchemaReader &operator=(const SchemaReader &) = delete;
  ~SchemaReader();

  // See Parser::Parse.
  bool Parse(const char *source, const char **include_paths,
             const char *source_filename);
  // See Parser::MarkGenerated.
  void MarkGenerated();
  // See Parser::SetJsonProgress.
  void SetJsonProgress(Parser::JsonProgressFunction progress, void *context) {
    progress_ = progress;
    progress_context_ = context;
  }

  Tokenizer &tokenizer() { return tok_; }
  const Tokenizer &tokenizer() const { return tok_; }

 private:
  friend class JsonReader;     // json_reader.h
  friend class OrvidImporter;  // orvid.h

  // The tokenizer's steps, as the declarations call them.
  CheckedError Error(const std::string &msg) { return tok_.Error(msg); }
  CheckedError NoError() { return CheckedError(false); }
  CheckedError Next() { return tok_.Next(); }
  bool Is(int t) const { return tok_.Is(t); }
  CheckedError Expect(int t) { return tok_.Expect(t); }
  std::string TokenToStringId(int t) const { return tok_.TokenToStringId(t); }
  CheckedError CheckBitsFit(int64_t val, size_t bits) {
    return tok_.CheckBitsFit(val, bits);
  }
  CheckedError ParseNamespacing(std::string *id, std::string *last) {
    return tok_.ParseNamespacing(id, last);
  }

  // ---- Scalar values (values.cpp) ----
  // Reads one scalar (literal, quoted number, enum names, value function)
  // into e.constant; a value of type NONE takes the literal's type.
  CheckedError ParseSingleValue(Value &e);
  CheckedError TryTypedValue(int dtoken, bool check, Value &e, BaseType req,
                             bool *match);
  // ORs together the enum values named by the words of attribute_.
  CheckedError ParseEnumFromString(const Type &type, int64_t *result);
  // Hashes attribute_ with the field's "hash" function into e.constant.
  CheckedError ParseHash(Value &e, FieldDef *field);
  CheckedError ParseValueFunction(Value &e);
  CheckedError ParseQuotedValue(Value &e);
  CheckedError ParseQualifiedEnumValue(const std::string &word,
                                       int64_t *result);
  CheckedError EnterNesting();

  // ---- Declarations (declarations.cpp) ----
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
  CheckedError ParseFieldDefault(StructDef &struct_def, FieldDef &field);
  CheckedError CheckFieldAttributes(StructDef &struct_def, FieldDef &field);
  CheckedError CheckFieldSpecials(StructDef &struct_def, FieldDef &field);
  CheckedError CheckForceAlign(StructDef &struct_def);
  CheckedError AssignFieldIds(StructDef &struct_def);
  CheckedError CheckClashes(StructDef &struct_def);
  void SortStructsByDeclaration();
  CheckedError ResolveForwardReferences();
  void DropForwards(const std::set<StructDef *> &drop);

  // ---- Parse driver (parse_driver.cpp) ----
  CheckedError DoParse(const char *_source, const char **include_paths,
                       const char *source_filename);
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
  CheckedError ParseEnum(bool is_union, EnumDef **dest);
  CheckedError ParseEnumUnderlyingType(EnumDef &enum_def);
  CheckedError ParseEnumBody(EnumDef &enum_def);
  CheckedError ParseEnumValue(EnumDef &enum_def);
  CheckedError CheckEnumValueFits(const EnumDef &enum_def, const EnumVal &ev);
  CheckedError ValueDoesNotFit(const EnumDef &enum_def, const EnumVal &ev);
  CheckedError ParseExplicitEnumValue(const EnumDef &enum_def,
                                      const EnumVal *prev, EnumVal &ev);
  CheckedError ApplyBitFlags(EnumDef &enum_def);
  CheckedError ParseNamespace();
  CheckedError ParseService();
  CheckedError ParseRPCCall(ServiceDef &service_def);
  CheckedError CheckEndOfFile();

  // ---- JSON data (json_data.cpp) ----
  // Parses one JSON object as a table (or struct) into the builder: the
  // entry for a JSON document. A table's offset goes to *ovalue and its
  // decimal text to *value (either may be null); a struct's bytes go to
  // *value. The reader is made on first use and keeps its caches from one
  // document to the next.
  CheckedError ParseTable(const StructDef &struct_def, std::string *value,
                          uoffset_t *ovalue);

  Parser &parser_;
  Tokenizer tok_;

  // Deleted in json_data.cpp, so that only that file needs the reader's
  // declaration.
  struct JsonReaderDeleter {
    void operator()(JsonReader *reader) const;
  };
  std::unique_ptr<JsonReader, JsonReaderDeleter> json_reader_;
  Parser::JsonProgressFunction progress_ = nullptr;
  void *progress_context_ = nullptr;

  int anonymous_counter_ = 0;
  // Orvid: whether the current file declares proto3 syntax; the value each
  // enum lists first; proto2 enum fields without a default, which take
  // that value once their types are known at the file's end.
  bool orvid_proto3_ = false;
  std::map<const EnumDef *, int64_t> orvid_first_values_;
  std::vector<FieldDef *> orvid_implicit_defaults_;
  int parse_depth_ = 0;  // nesting of recursive parse steps, see kMaxParseDepth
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

// ---- Scalar values and hashes (values.cpp) ----

// Converts a constant's text to the wire value of type T (any integer type,
// bool, float, double or Offset<void>); integers are range-checked with
// CheckBitsFit against the width of T.
template <typename T>
CheckedError atot(const char *s, Tokenizer &tokenizer, T *val);
template <>
CheckedError atot<int8_t>(const char *, Tokenizer &, int8_t *);
template <>
CheckedError atot<uint8_t>(const char *, Tokenizer &, uint8_t *);
template <>
CheckedError atot<int16_t>(const char *, Tokenizer &, int16_t *);
template <>
CheckedError atot<uint16_t>(const char *, Tokenizer &, uint16_t *);
template <>
CheckedError atot<int32_t>(const char *, Tokenizer &, int32_t *);
template <>
CheckedError atot<uint32_t>(const char *, Tokenizer &, uint32_t *);
template <>
CheckedError atot<int64_t>(const char *, Tokenizer &, int64_t *);
template <>
CheckedError atot<uint64_t>(const char *, Tokenizer &, uint64_t *);
template <>
CheckedError atot<bool>(const char *, Tokenizer &, bool *);
template <>
CheckedError atot<float>(const char *, Tokenizer &, float *);
template <>
CheckedError atot<double>(const char *, Tokenizer &, double *);
template <>
CheckedError atot<Offset<void>>(const char *, Tokenizer &, Offset<void> *);

// Decimal integer text to 64 bits: a non-negative ulong text keeps its
// unsigned bits, every other text converts as signed. False when the text is
// not a whole integer or lies outside that 64-bit range (no saturation).
bool DecimalToBits(const char *s, BaseType type, int64_t *out);

// FNV-1 and FNV-1a over the bytes of a zero-terminated text.
template <typename T>
struct FnvTraits;
template <>
struct FnvTraits<uint32_t> {
  static const uint32_t kOffsetBasis = 0x811C9DC5u;
  static const uint32_t kPrime = 16777619u;
};
template <>
struct FnvTraits<uint64_t> {
  static const uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
  static const uint64_t kPrime = 0x100000001B3ull;
};
template <typename T>
T HashFnv1(const char *input) {
  T hash = FnvTraits<T>::kOffsetBasis;
  for (const char *c = input; *c; ++c) {
    hash *= FnvTraits<T>::kPrime;
    hash ^= static_cast<unsigned char>(*c);
  }
  return hash;
}
template <typename T>
T HashFnv1a(const char *input) {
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

#endif  // QUARVEL_IDL_PARSER_SCHEMA_READER_H_
