// The reflection runtime: reads, edits, resizes, copies and verifies buffers
// of any schema without generated code, guided by that schema's binary
// schema (a reflection::Schema buffer, written by quarvelc --schema -b or
// quarvel::WriteBinarySchema).
//
// Reading and writing functions trust both the buffer and the schema: run
// Verify on untrusted buffers first. Verify trusts only the schema.
// SetString, ResizeAnyVector and AddQuarvel may reallocate the byte vector,
// so every address into it taken before them is stale afterwards.
//
// Implemented in src/reflection.cpp; tested by tests/reflection_test.cpp
// and fuzz/reflection_fuzz.cpp.

#ifndef QUARVEL_REFLECTION_H_
#define QUARVEL_REFLECTION_H_

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "quarvel/quarvel.h"
#include "quarvel/reflection_generated.h"

namespace reflection {

// The base types under the short names the schema gives them.
const BaseType None = BaseType_None;
const BaseType UType = BaseType_UType;
const BaseType Bool = BaseType_Bool;
const BaseType Byte = BaseType_Byte;
const BaseType UByte = BaseType_UByte;
const BaseType Short = BaseType_Short;
const BaseType UShort = BaseType_UShort;
const BaseType Int = BaseType_Int;
const BaseType UInt = BaseType_UInt;
const BaseType Long = BaseType_Long;
const BaseType ULong = BaseType_ULong;
const BaseType Float = BaseType_Float;
const BaseType Double = BaseType_Double;
const BaseType String = BaseType_String;
const BaseType Vector = BaseType_Vector;
const BaseType Obj = BaseType_Obj;
const BaseType Union = BaseType_Union;

}  // namespace reflection

namespace quarvel {

// The inline size of a value of the base type; 0 for None and for numbers
// outside the base types.
inline size_t GetTypeSize(reflection::BaseType base_type) {
  static const uint8_t sizes[] = {0, 1, 1, 1, 1, 2, 2, 4, 4,
                                  8, 8, 4, 8, 4, 4, 4, 4};
  size_t i = static_cast<size_t>(static_cast<uint8_t>(base_type));
  return i < sizeof(sizes) ? sizes[i] : 0;
}

// True for the base types stored inline as numbers (UType to Double).
inline bool IsScalarBaseType(reflection::BaseType base_type) {
  return base_type >= reflection::UType && base_type <= reflection::Double;
}

// A vector whose element type is known only at run time.
class VectorOfAny {
 public:
  uoffset_t size() const { return ReadScalar<uoffset_t>(ViewBytes(this)); }
  const uint8_t *Data() const { return ViewBytes(this) + sizeof(uoffset_t); }
  uint8_t *Data() { return ViewBytes(this) + sizeof(uoffset_t); }

 private:
  VectorOfAny();
};

// The root table of a finished buffer.
inline Table *GetAnyRoot(uint8_t *buf) { return GetMutableRoot<Table>(buf); }
inline const Table *GetAnyRoot(const uint8_t *buf) {
  return GetRoot<Table>(buf);
}

// ---- Typed field access; the type checks are assertions ----

// An integer (or bool, enum) field, or its schema default when absent.
template <typename T>
T GetFieldI(const Table &table, const reflection::Field &field) {
  assert(sizeof(T) == GetTypeSize(field.type()->base_type()));
  return table.GetField<T>(field.offset(),
                           static_cast<T>(field.default_integer()));
}

// A float or double field, or its schema default when absent.
template <typename T>
T GetFieldF(const Table &table, const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::Float ||
         field.type()->base_type() == reflection::Double);
  assert(sizeof(T) == GetTypeSize(field.type()->base_type()));
  return table.GetField<T>(field.offset(),
                           static_cast<T>(field.default_real()));
}

// A string field, or null when absent.
inline const String *GetFieldS(const Table &table,
                               const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::String);
  return table.GetPointer<const String *>(field.offset());
}

// A vector field with elements of type T, or null when absent.
template <typename T>
Vector<T> *GetFieldV(const Table &table, const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::Vector &&
         sizeof(T) == GetTypeSize(field.type()->element()));
  return table.GetPointer<Vector<T> *>(field.offset());
}

// A vector field of any element type, or null when absent.
inline VectorOfAny *GetFieldAnyV(const Table &table,
                                 const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::Vector);
  return table.GetPointer<VectorOfAny *>(field.offset());
}

// A sub-table or union value field, or null when absent.
inline Table *GetFieldT(const Table &table, const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::Obj ||
         field.type()->base_type() == reflection::Union);
  return table.GetPointer<Table *>(field.offset());
}

// A struct field (stored inline), or null when absent.
inline const Struct *GetFieldStruct(const Table &table,
                                    const reflection::Field &field) {
  assert(field.type()->base_type() == reflection::Obj);
  return table.GetStruct<const Struct *>(field.offset());
}

// ---- Generic values at an address ----

// The value as a 64-bit integer: floats truncate toward zero, strings are
// read base 10; types without a number give 0.
int64_t GetAnyValueI(reflection::BaseType type, const uint8_t *data);
// The value as a double; strings are read with strtod.
double GetAnyValueF(reflection::BaseType type, const uint8_t *data);
// The value as text. With a schema, tables print their present fields
// (for inspection, not JSON); type_index is the Type's index.
std::string GetAnyValueS(reflection::BaseType type, const uint8_t *data,
                         const reflection::Schema *schema, int type_index);

// The field's value as text, "" when the field is absent.
std::string GetAnyFieldS(const Table &table, const reflection::Field &field,
                         const reflection::Schema *schema);

// Overwrite an existing value; non-numeric types are left unchanged.
void SetAnyValueI(reflection::BaseType type, uint8_t *data, int64_t val);
void SetAnyValueF(reflection::BaseType type, uint8_t *data, double val);
void SetAnyValueS(reflection::BaseType type, uint8_t *data, const char *val);

// The same on a present table field; false when the field is absent.
bool SetAnyFieldI(Table *table, const reflection::Field &field, int64_t val);
bool SetAnyFieldF(Table *table, const reflection::Field &field, double val);
bool SetAnyFieldS(Table *table, const reflection::Field &field,
                  const char *val);

// The Object of the union member that the table of a union field holds
// (table is the parent); null when the type field names no member.
const reflection::Object *GetUnionType(const reflection::Schema &schema,
                                       const reflection::Object &parent,
                                       const reflection::Field &unionfield,
                                       const Table &table);

// ---- Resizing strings and vectors inside a finished buffer ----

// Moves the bytes behind a change point of a buffer held in *buf and
// corrects, once each, every offset that spans it. A growth inserts zero
// bytes at start; a shrink removes the bytes just before start, which must
// be free (the dropped elements of a vector, the dropped text of a string).
// delta is rounded toward positive infinity to a multiple of 8, so the
// buffer's alignment holds; a rounded 0 changes nothing. Failure (a size
// of 2^31 - 1 or more, a change point outside the buffer, no root object)
// changes nothing. The buffer must be laid out as a builder writes it, its
// objects not overlapping; Verify does not check that, so copy a buffer
// from elsewhere with CopyTable before resizing in it.
class ResizeContext {
 public:
  ResizeContext(const reflection::Schema &schema, uoffset_t start,
                int64_t delta, std::vector<uint8_t> *buf,
                const reflection::Object *root_table = nullptr);

  bool ok() const { return ok_; }
  // The byte count actually inserted (negative: removed).
  int64_t delta() const { return delta_; }

 private:
  bool Moves(const uint8_t *p) const { return p >= startptr_; }
  void StraddleOffset(uint8_t *loc, const uint8_t *target);
  void StraddleVtable(uint8_t *table, const uint8_t *vtable);
  bool Flagged(const uint8_t *p) const;
  void Flag(const uint8_t *p);
  void ResizeTable(const reflection::Object &objectdef, Table *table);
  void ResizeField(const reflection::Object &objectdef,
                   const reflection::Field &fielddef, Table *table);
  void ResizeVectorElements(const reflection::Field &fielddef, uint8_t *vec);

  const reflection::Schema &schema_;
  uint8_t *startptr_;
  int64_t delta_;
  std::vector<uint8_t> &buf_;
  std::vector<uint8_t> dag_check_;
  bool ok_;
};

// Replaces the text of str, a string inside *buf, with val. False (and
// nothing changed) when the buffer would become too large.
bool SetString(const reflection::Schema &schema, const std::string &val,
               const String *str, std::vector<uint8_t> *buf,
               const reflection::Object *root_table = nullptr);

// Changes the element count of vec, a vector inside *buf, to newsize; new
// elements are zero. Returns the address just past the elements that were
// there before and stay (for a growth, the first new element), or null (and
// nothing changed) when the size would be too large.
uint8_t *ResizeAnyVector(const reflection::Schema &schema, uoffset_t newsize,
                         const VectorOfAny *vec, uoffset_t num_elems,
                         uoffset_t elem_size, std::vector<uint8_t> *buf,
                         const reflection::Object *root_table = nullptr);

// The typed form: new elements get val.
template <typename T>
bool ResizeVector(const reflection::Schema &schema, uoffset_t newsize, T val,
                  const Vector<T> *vec, std::vector<uint8_t> *buf,
                  const reflection::Object *root_table = nullptr) {
  uoffset_t oldsize = vec->size();
  uint8_t *start = ResizeAnyVector(
      schema, newsize, reinterpret_cast<const VectorOfAny *>(vec), oldsize,
      static_cast<uoffset_t>(sizeof(T)), buf, root_table);
  if (!start) return false;
  for (uoffset_t i = oldsize; i < newsize; i++)
    WriteScalar(start + (i - oldsize) * sizeof(T), val);
  return true;
}

// Appends a finished buffer to *buffer, keeping every byte's position
// modulo 8, so that an offset from buffer can refer to it. Returns the
// address of its root table, or null when newbuf is shorter than a root
// offset or the result would be too large.
const uint8_t *AddQuarvel(std::vector<uint8_t> *buffer, const uint8_t *newbuf,
                          size_t newlen);

// ---- Copying ----

// Copies the table (deeply) into the builder and returns the copy; the
// builder must not be inside a table or vector. Check qvb.HasError() after.
Offset<Table> CopyTable(QuarvelBuilder &qvb, const reflection::Schema &schema,
                        const reflection::Object &objectdef,
                        const Table &table, bool use_string_pooling = false);

// Copies the bytes of a present field inline into the table being built.
void CopyInline(QuarvelBuilder &qvb, const reflection::Field &fielddef,
                const Table &table, size_t align, size_t size);

// ---- Verification ----

// Whether buf is a buffer whose root table is of type root; never reads
// outside [buf, buf + length). The limits are those of the Verifier.
bool Verify(const reflection::Schema &schema, const reflection::Object &root,
            const uint8_t *buf, size_t length, uoffset_t max_depth = 64,
            uoffset_t max_tables = 1000000);

bool VerifyObject(Verifier &v, const reflection::Schema &schema,
                  const reflection::Object &obj, const Table *table,
                  bool required);
bool VerifyVector(Verifier &v, const reflection::Schema &schema,
                  const Table &table, const reflection::Field &vec_field);
bool VerifyStruct(Verifier &v, const Table &parent_table, voffset_t field_offset,
                  const reflection::Object &obj, bool required);
bool VerifyVectorOfStructs(Verifier &v, const Table &parent_table,
                           voffset_t field_offset,
                           const reflection::Object &obj, bool required);

}  // namespace quarvel

#endif  // QUARVEL_REFLECTION_H_
