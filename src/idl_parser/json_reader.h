// The JSON data reader: the state and steps that turn a JSON document into
// a buffer in its parser's builder_. Internal to the parser: the schema
// reader calls it through SchemaReader::ParseTable, and the tests of its
// token fast path include this header. Defined in json_data.cpp, which nothing
// else includes it for, so that a change here rebuilds only that file and those
// tests.

#ifndef QUARVEL_IDL_PARSER_JSON_READER_H_
#define QUARVEL_IDL_PARSER_JSON_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "idl_parser/tokenizer.h"
#include "quarvel/idl.h"

namespace quarvel {

class SchemaReader;

// Reads with the schema reader's tokenizer (cursor_, token_, attribute_,
// line_): a JSON object inside a schema file goes on from where the schema
// text stopped.
class JsonReader {
 public:
  explicit JsonReader(SchemaReader &reader);
  JsonReader(const JsonReader &) = delete;
  JsonReader &operator=(const JsonReader &) = delete;

  // See SchemaReader::ParseTable.
  CheckedError ParseTable(const StructDef &struct_def, std::string *value,
                          uoffset_t *ovalue);

  // The token steps, public for the test that runs them beside the
  // tokenizer's Next. Start makes text the document being read.
  void Start(const char *text);
  CheckedError JsonNext();
  void MaterializeJsonToken();

 private:
  // A field's name as LookupJsonField matches it.
  struct FieldName {
    const char *name;
    size_t len;
    const FieldDef *field;
    bool keyword;  // a word the tokenizer reads as a keyword when unquoted
    // As FieldCache::rank, here too so that a member read finds its slot
    // in the entry its name was matched in.
    size_t rank;
    // The name followed by '"' and ':', in StructCache::quoted_names.
    const char *quoted;
  };
  // Per field: its default as a wire value (when default_ok; else it is
  // converted again when written, with its error), for a table with
  // slots its position in writing order, and how it is written: as an
  // offset (BASE_TYPE_STRING for strings, vectors, unions and tables), as
  // an inline struct (BASE_TYPE_STRUCT) or as a scalar of its type.
  struct FieldCache {
    int64_t default_i = 0;
    double default_d = 0;
    bool default_ok = false;
    bool key = false;  // written even when it equals the default
    BaseType write_as = BASE_TYPE_NONE;
    size_t rank = 0;
  };
  // Per table or struct: the fields' names and caches in the order of
  // fields.vec (FieldDef::index), valid while stamp equals stamp_. A table
  // with few enough fields (slots) keeps one stack_ entry per field, in
  // writing order, instead of a sorted list; ranked holds their caches in
  // that order.
  struct StructCache {
    std::vector<FieldName> names;
    size_t count = 0;  // of names
    std::vector<char> quoted_names;
    std::vector<FieldCache> fields;
    std::vector<const FieldCache *> ranked;
    uint64_t stamp = 0;
    bool slots = false;
  };
  // By StructDef::index, which ParseTable sets to the position in
  // structs_.vec for each document.
  std::vector<StructCache> caches_;
  StructCache &CacheOf(const StructDef &struct_def) {
    return caches_[static_cast<size_t>(struct_def.index)];
  }
  const StructCache &CacheOf(const StructDef &struct_def) const {
    return caches_[static_cast<size_t>(struct_def.index)];
  }
  const FieldCache &FieldCacheOf(const StructDef &struct_def,
                                 const FieldDef &field) const {
    return CacheOf(struct_def).fields[static_cast<size_t>(field.index)];
  }
  void NumberStructs();

  // The tokenizer's and schema reader's steps this reader uses.
  bool Is(int t) const { return tok_.Is(t); }
  CheckedError Next() { return tok_.Next(); }
  CheckedError Expect(int t) { return tok_.Expect(t); }
  CheckedError Error(const std::string &msg) { return tok_.Error(msg); }
  CheckedError CheckBitsFit(int64_t val, size_t bits) {
    return tok_.CheckBitsFit(val, bits);
  }
  CheckedError ParseSingleValue(Value &e);
  CheckedError ParseHash(Value &e, FieldDef *field);

  SchemaReader &reader_;  // its scalar steps and the progress function
  Parser &parser_;        // the model and the builder
  Tokenizer &tok_;

  // A parsed value waiting on stack_ to be written: a converted
  // scalar, the offset of a written string, vector or table, or the
  // position of a struct's bytes in bytes_.
  // Made with only field set (null): a table's slots are made per object,
  // and a slot is empty until its field is set.
  struct JsonValue {
    JsonValue() : field(nullptr) {}
    const FieldDef *field;  // null for a vector element
    union {
      int64_t i;
      double d;
      uoffset_t off;
      size_t bytes;
    };
  };
  CheckedError JsonNextToken();
  CheckedError JsonNextSlow();
  void SyncJsonToken();
  bool JsonTokenIs(const std::string &text) const;
  int JsonScanToken(int cls, const char **p);
  int JsonScanString(const char **p);
  int JsonScanNumber(const char **p);
  bool JsonScanBool(const char *word, size_t len);
  bool JsonEnumValue(const Type &type, int64_t *value) const;
  CheckedError JsonExpect(int t);
  CheckedError EnterJson();
  CheckedError CheckFinishRoom();
  CheckedError CheckBuilder();
  CheckedError ParseObject(const StructDef &struct_def, JsonValue *out);
  const FieldDef *LookupJsonField(const StructCache &cache,
                                  size_t *hint) const;
  CheckedError ParseMember(const StructDef &struct_def,
                           const StructCache &cache, size_t base,
                           const FieldDef *named, size_t *fieldn,
                           size_t *hint, int *separator);
  bool QuickSeparator(int *separator);
  bool QuickScalar(BaseType bt, JsonValue *out, int *separator);
  CheckedError JsonNextMember(const StructCache &cache, size_t hint,
                              const FieldDef **field);
  bool MatchesName(const char *q, const char *name, size_t len) const;
  CheckedError ParseUnknownMember();
  CheckedError InsertJsonField(size_t base, const JsonValue &val);
  CheckedError PlaceJsonField(size_t rank, size_t base,
                              const JsonValue &val);
  void RankJsonFields(const StructDef &struct_def);
  CheckedError ParseAnyValue(const Type &type, const FieldDef *field,
                             size_t parent_base,
                             const StructDef *parent_struct_def,
                             JsonValue *out);
  CheckedError ParseStringValue(JsonValue *out);
  CheckedError ParseScalar(const Type &type, const FieldDef *field,
                           JsonValue *out);
  CheckedError CheckNotWrapped(BaseType bt, const char *text, JsonValue *out);
  CheckedError CheckFloatFits(BaseType bt, const char *text, size_t len,
                              double *d);
  CheckedError ConvertScalar(const char *text, size_t len, bool is_float,
                             JsonValue *out);
  CheckedError ConvertDefault(const FieldDef &field, JsonValue *out);
  CheckedError ParseUnionValue(const Type &type, const FieldDef *field,
                               size_t parent_base,
                               const StructDef *parent_struct_def,
                               JsonValue *out);
  bool FindJsonField(const StructDef &struct_def, const FieldDef &field,
                     size_t base, int64_t *value) const;
  void ReserveJsonBuffer();
  CheckedError LookAheadUnionType(const FieldDef &type_field, int64_t *index);
  CheckedError ParseVector(const Type &type, JsonValue *out);
  template <typename F>
  CheckedError ParseJsonElements(F element, size_t *count);
  template <typename F, typename Q>
  CheckedError ParseJsonElements(F element, Q quick, size_t *count);
  template <typename T>
  CheckedError ParseScalarVector(const Type &type, JsonValue *out);
  void PlaceScalarElements(uoffset_t start, size_t count, size_t elem_size);
  CheckedError ParseOffsetVector(const Type &type, JsonValue *out);
  CheckedError ParseStructVector(const Type &type, JsonValue *out);
  CheckedError WriteVector(const Type &type, size_t base, size_t count,
                           JsonValue *out);
  CheckedError PushJsonElements(const Type &type, size_t base);
  template <typename T>
  CheckedError JsonScalar(const JsonValue &val, T *out);
  CheckedError PushJsonElement(BaseType bt, const JsonValue &val);
  void SerializeStruct(const StructDef &struct_def, const JsonValue &val,
                       const FieldDef *field);
  CheckedError WriteTable(const StructDef &struct_def, size_t base,
                          JsonValue *out);
  CheckedError WriteTableField(const FieldCache &fc, const JsonValue &val);
  template <typename T>
  CheckedError AddJsonScalar(const FieldCache &fc, const FieldDef &field,
                             const JsonValue &val);
  CheckedError WriteStruct(const StructDef &struct_def, size_t base,
                           size_t fieldn, JsonValue *out);
  CheckedError WriteStructInBuilder(const StructDef &struct_def, size_t base,
                                    JsonValue *out);
  CheckedError SkipAnyJsonValue();
  CheckedError SkipJsonObject();
  CheckedError SkipJsonArray();
  CheckedError SkipJsonString();
  CheckedError CheckWholeNumber();
  // Values being parsed (the converted value of each member), struct
  // bytes, and the nesting of objects and arrays.
  std::vector<JsonValue> stack_;
  std::string bytes_;
  // The offsets of the strings and tables of the vectors being parsed, each
  // as its distance from the one before in a variable number of bytes
  // (mostly one): a stack of bytes in chunks of fixed size, which grows
  // without copying.
  std::vector<std::unique_ptr<uint8_t[]>> offsets_;
  size_t offset_count_ = 0;
  void PushJsonOffsetByte(uint8_t byte);
  uint8_t JsonOffsetByte(size_t i) const;
  void PushJsonOffset(uoffset_t delta);
  uoffset_t PopJsonOffset(size_t *end) const;
  // Where the parser's progress function is called next (an address,
  // compared as a number).
  uintptr_t next_progress_ = 0;
  void ReportJsonProgress();
  int depth_ = 0;
  // The current token's text: in the source while lazy_ (attribute_
  // is then stale), else attribute_'s.
  const char *text_ = nullptr;
  // Where the current document's text is known to go on to, at least.
  const char *end_ = nullptr;
  size_t text_len_ = 0;
  bool lazy_ = false;
  // The value of the current integer token, when int_ok_.
  int64_t int_ = 0;
  bool int_ok_ = false;
  // The value of the current float token, when double_ok_.
  double double_ = 0;
  bool double_ok_ = false;
  // Counts documents; a struct's cache is rebuilt once per document.
  uint64_t stamp_ = 0;
  void PrepareJsonFields(const StructDef &struct_def);
  // The order WriteTable writes the current table's values in (positions
  // in stack_).
  std::vector<size_t> order_;
  void OrderJsonTable(size_t base);
};

}  // namespace quarvel

#endif  // QUARVEL_IDL_PARSER_JSON_READER_H_
