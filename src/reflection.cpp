// The reflection runtime declared in quarvel/reflection.h: generic reading
// and writing of values, resizing of strings and vectors inside a finished
// buffer, appending buffers, deep copies into a builder, and verification
// through a binary schema. Tested by tests/reflection_test.cpp and
// fuzz/reflection_fuzz.cpp.

#include "quarvel/reflection.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "quarvel/util.h"

namespace quarvel {

namespace {

using reflection::BaseType;

// Returns null for an absent object table, a negative index or one past the end, so callers test
// the pointer instead of the index.
const reflection::Object *ObjectAt(const reflection::Schema &schema,
                                   int32_t index) {
  const auto *objects = schema.objects();
  if (!objects || index < 0 || static_cast<uoffset_t>(index) >= objects->size())
    return nullptr;
  return objects->Get(static_cast<uoffset_t>(index));
}

// The same bounds rules as ObjectAt, for enums. A union field's type index leads here, while that
// of an Obj field leads to ObjectAt.
const reflection::Enum *EnumAt(const reflection::Schema &schema,
                               int32_t index) {
  const auto *enums = schema.enums();
  if (!enums || index < 0 || static_cast<uoffset_t>(index) >= enums->size())
    return nullptr;
  return enums->Get(static_cast<uoffset_t>(index));
}

// The object of a field (or vector element) of type Obj, or null.
const reflection::Object *FieldObject(const reflection::Schema &schema,
                                      const reflection::Field &field) {
  // For a vector of tables or structs the index describes the element, so one lookup serves both a
  // field and the elements of a vector field.
  return ObjectAt(schema, field.type()->index());
}

// A missing object counts as "not a struct". HoldsOffset therefore treats such a field as an
// offset, and CopyField can use the object of an inline Obj field without a null test.
bool IsStructField(const reflection::Schema &schema,
                   const reflection::Field &field) {
  const reflection::Object *obj = FieldObject(schema, field);
  return obj && obj->is_struct();
}

// Truncation toward zero that saturates instead of overflowing (a plain
// cast of an out-of-range double is undefined).
int64_t TruncateToInt(double d) {
  // NaN compares false with both limits below and would reach the cast, so it is taken out first.
  if (std::isnan(d)) return 0;
  // The literal 2^63 - 1 has no exact double and rounds to 2^63, so >= catches 2^63 itself. The
  // next smaller double is 2^63 - 1024, which fits.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// An offset counts from the place where it is stored: a value of 12 at byte 40 refers to byte 52.
// ObjectToString uses the same step to reach a table and casts the result.
const String *StringAt(const uint8_t *data) {
  return reinterpret_cast<const String *>(data + ReadScalar<uoffset_t>(data));
}

}  // namespace

// ---- Reading values ----

int64_t GetAnyValueI(BaseType type, const uint8_t *data) {
  switch (type) {
    case reflection::UType:
    case reflection::Bool:
    case reflection::UByte: return ReadScalar<uint8_t>(data);
    case reflection::Byte: return ReadScalar<int8_t>(data);
    case reflection::Short: return ReadScalar<int16_t>(data);
    case reflection::UShort: return ReadScalar<uint16_t>(data);
    case reflection::Int: return ReadScalar<int32_t>(data);
    case reflection::UInt: return ReadScalar<uint32_t>(data);
    case reflection::Long: return ReadScalar<int64_t>(data);
    // The bits are kept, so values of 2^63 and more come out negative. GetAnyValueF and
    // GetAnyValueS read ULong themselves for that reason.
    case reflection::ULong:
      return static_cast<int64_t>(ReadScalar<uint64_t>(data));
    case reflection::Float: return TruncateToInt(ReadScalar<float>(data));
    case reflection::Double: return TruncateToInt(ReadScalar<double>(data));
    case reflection::String:
      // Parses a leading decimal number: "42abc" gives 42, text without a number gives 0, and a
      // number out of range stops at the int64_t limits.
      return strtoll(StringAt(data)->c_str(), nullptr, 10);
    // Tables, structs, vectors and unions have no integer value and read as 0.
    default: return 0;
  }
}

// Integer types other than ULong go through GetAnyValueI. A Long beyond 2^53 may be rounded, since
// a double holds 53 significant bits.
double GetAnyValueF(BaseType type, const uint8_t *data) {
  switch (type) {
    case reflection::Float: return ReadScalar<float>(data);
    case reflection::Double: return ReadScalar<double>(data);
    case reflection::String: return strtod(StringAt(data)->c_str(), nullptr);
    // Through int64_t, values of 2^63 and more would turn negative.
    case reflection::ULong:
      return static_cast<double>(ReadScalar<uint64_t>(data));
    default: return static_cast<double>(GetAnyValueI(type, data));
  }
}

namespace {

// "Name { a: 1, s: \"x\", }" of a table, "Name(struct)" of a struct.
std::string ObjectToString(const uint8_t *data,
                           const reflection::Schema *schema, int type_index) {
  const reflection::Object *obj =
      schema ? ObjectAt(*schema, type_index) : nullptr;
  // Without a schema, or with an index it does not hold, the fields cannot be named, so the text
  // is a placeholder.
  if (!obj) return "(table)";
  std::string s = obj->name()->str();
  // This has to come before the offset is followed: a struct lies inline at data, so its first
  // bytes are values and not an offset to a table.
  if (obj->is_struct()) return s + "(struct)";
  const Table *table = reinterpret_cast<const Table *>(StringAt(data));
  s += " { ";
  for (const reflection::Field *field : *obj->fields()) {
    // Fields the table does not store are left out, so a field that has its default by absence
    // does not show up in the text.
    if (!table->CheckField(field->offset())) continue;
    // GetAnyFieldS comes back to ObjectToString for a nested table, so the whole tree below is
    // printed. Vectors and unions end the descent, as they print as placeholders.
    std::string val = GetAnyFieldS(*table, *field, schema);
    // GetAnyValueS returns the bare text of a string; the quotes are added here so that it stands
    // apart from numbers inside the braces.
    if (field->type()->base_type() == reflection::String)
      val = "\"" + val + "\"";
    s += field->name()->str() + ": " + val + ", ";
  }
  return s + "}";
}

}  // namespace

// The schema and type_index matter for Obj alone; other types can be printed without a schema. A
// vector or union gives a fixed placeholder, not its contents.
std::string GetAnyValueS(BaseType type, const uint8_t *data,
                         const reflection::Schema *schema, int type_index) {
  switch (type) {
    case reflection::Float:
    case reflection::Double: return NumToString(GetAnyValueF(type, data));
    case reflection::String: return StringAt(data)->str();
    case reflection::Obj: return ObjectToString(data, schema, type_index);
    case reflection::Vector: return "[(elements)]";
    case reflection::Union: return "(union)";
    // Going through int64_t would print 2^64 - 1 as -1.
    case reflection::ULong: return NumToString(ReadScalar<uint64_t>(data));
    default: return NumToString(GetAnyValueI(type, data));
  }
}

std::string GetAnyFieldS(const Table &table, const reflection::Field &field,
                         const reflection::Schema *schema) {
  const uint8_t *p = table.GetAddressOf(field.offset());
  // An absent field gives an empty string, not its schema default, and so looks the same as a
  // stored empty string.
  if (!p) return "";
  return GetAnyValueS(field.type()->base_type(), p, schema,
                      field.type()->index());
}

// ---- Writing values in place ----

void SetAnyValueI(BaseType type, uint8_t *data, int64_t val) {
  // Signed and unsigned types of one width share a case because the stored bits are the same. The
  // cast keeps the low bits without a range check: 300 written to a UByte stores 44, and -1 stores
  // 255.
  switch (type) {
    case reflection::UType:
    case reflection::Bool:
    case reflection::Byte:
    case reflection::UByte:
      WriteScalar(data, static_cast<uint8_t>(val));
      break;
    case reflection::Short:
    case reflection::UShort:
      WriteScalar(data, static_cast<uint16_t>(val));
      break;
    case reflection::Int:
    case reflection::UInt:
      WriteScalar(data, static_cast<uint32_t>(val));
      break;
    case reflection::Float: WriteScalar(data, static_cast<float>(val)); break;
    case reflection::Long:
    case reflection::ULong:
      WriteScalar(data, static_cast<uint64_t>(val));
      break;
    case reflection::Double: WriteScalar(data, static_cast<double>(val)); break;
    // Strings, tables, vectors and unions are left untouched: their slot holds an offset or a
    // whole struct, which a number must not overwrite.
    default: break;
  }
}

void SetAnyValueF(BaseType type, uint8_t *data, double val) {
  switch (type) {
    case reflection::Float: WriteScalar(data, static_cast<float>(val)); break;
    case reflection::Double: WriteScalar(data, val); break;
    // The fraction is dropped toward zero, so 3.9 stores 3 and -3.9 stores -3. Saturation is at
    // the int64_t limits, not at those of the field, and SetAnyValueI then keeps the low bits.
    default: SetAnyValueI(type, data, TruncateToInt(val)); break;
  }
}

// Parses val as a number of the field's kind; text without a number stores 0. A String field is
// not changed by this, since replacing its text may move other bytes: SetString does that.
void SetAnyValueS(BaseType type, uint8_t *data, const char *val) {
  if (type == reflection::Float || type == reflection::Double) {
    SetAnyValueF(type, data, strtod(val, nullptr));
  } else if (type == reflection::ULong) {
    // strtoll would stop at 2^63 - 1.
    SetAnyValueI(type, data, static_cast<int64_t>(strtoull(val, nullptr, 10)));
  } else {
    SetAnyValueI(type, data, strtoll(val, nullptr, 10));
  }
}

// Writes over the stored value, so a field the table does not hold cannot be added and gives
// false. True means that the field is present, even when SetAnyValueI ignores its type.
bool SetAnyFieldI(Table *table, const reflection::Field &field, int64_t val) {
  uint8_t *p = table->GetAddressOf(field.offset());
  if (p) SetAnyValueI(field.type()->base_type(), p, val);
  return p != nullptr;
}

bool SetAnyFieldF(Table *table, const reflection::Field &field, double val) {
  uint8_t *p = table->GetAddressOf(field.offset());
  if (p) SetAnyValueF(field.type()->base_type(), p, val);
  return p != nullptr;
}

bool SetAnyFieldS(Table *table, const reflection::Field &field,
                  const char *val) {
  uint8_t *p = table->GetAddressOf(field.offset());
  if (p) SetAnyValueS(field.type()->base_type(), p, val);
  return p != nullptr;
}

// The member of a union is named by a companion field of the same table: for a union field "pet"
// it is "pet_type", whose value is looked up in the union's enum. The result is null when the
// field, the enum, the value or the value's object is missing.
const reflection::Object *GetUnionType(const reflection::Schema &schema,
                                       const reflection::Object &parent,
                                       const reflection::Field &unionfield,
                                       const Table &table) {
  const reflection::Enum *enumdef =
      EnumAt(schema, unionfield.type()->index());
  std::string type_name = unionfield.name()->str() + "_type";
  const reflection::Field *type_field =
      parent.fields()->LookupByKey(type_name.c_str());
  // The type is read as one byte below, so a companion field of another width is refused.
  if (!enumdef || !type_field ||
      GetTypeSize(type_field->type()->base_type()) != 1) {
    return nullptr;
  }
  uint8_t union_type = GetFieldI<uint8_t>(table, *type_field);
  const reflection::EnumVal *enumval =
      enumdef->values()->LookupByKey(static_cast<int64_t>(union_type));
  return enumval ? enumval->object() : nullptr;
}

// ---- Resizing ----

ResizeContext::ResizeContext(const reflection::Schema &schema, uoffset_t start,
                             int64_t delta, std::vector<uint8_t> *buf,
                             const reflection::Object *root_table)
    : schema_(schema),
      startptr_(nullptr),
      delta_((delta + 7) & ~static_cast<int64_t>(7)),
      buf_(*buf),
      ok_(false) {
  // delta_ is already rounded up to a multiple of 8, so that what lies behind the change point
  // keeps its alignment: 3 becomes 8, -3 becomes 0 and -9 becomes -8. Growth thus makes at least
  // the room asked for, and a shrink removes at most that much.
  const reflection::Object *root = root_table ? root_table : schema.root_table();
  // The root offset in the first four bytes has to stay in place. A shrink removes the bytes just
  // before start, so start + delta_ may not fall below 4: with start 10 a delta_ of -8 would reach
  // byte 2 and is refused.
  if (!root || start < sizeof(uoffset_t) || start > buf_.size() ||
      -delta_ > static_cast<int64_t>(start) - 4 ||
      static_cast<int64_t>(buf_.size()) + delta_ >= QUARVEL_MAX_BUFFER_SIZE) {
    // A refused change leaves the buffer as it was, with ok() false and a delta of 0.
    delta_ = 0;
    return;
  }
  ok_ = true;
  // A small shrink can round to 0. That is a success with nothing to move, and the caller deals
  // with the unused bytes.
  if (!delta_) return;
  // The walk works on raw pointers into the buffer, so each offset is corrected while the bytes
  // are still in their old places. The insert or erase comes last, as it may move the storage and
  // make these pointers invalid.
  startptr_ = buf_.data() + start;
  // One mark for each four-byte word, rounded up: 10 bytes need 3. Tables and offset locations are
  // marked by the word they start in.
  dag_check_.assign((buf_.size() + 3) / sizeof(uoffset_t), 0);
  uint8_t *root_ptr = buf_.data() + ReadScalar<uoffset_t>(buf_.data());
  StraddleOffset(buf_.data(), root_ptr);
  ResizeTable(*root, reinterpret_cast<Table *>(root_ptr));
  if (delta_ > 0) {
    buf_.insert(buf_.begin() + start, static_cast<size_t>(delta_), 0);
  } else {
    // The removed bytes end at start: with start 100 and delta_ -8, bytes 92 to 99 go and byte 100
    // moves to 92. Whatever the caller wants dropped must therefore lie directly before start.
    buf_.erase(buf_.begin() + (start + delta_), buf_.begin() + start);
  }
}

// A place outside the buffer counts as marked, so the walk stops there instead of following it. A
// pointer before the buffer turns into a huge index and is caught too.
bool ResizeContext::Flagged(const uint8_t *p) const {
  size_t i = static_cast<size_t>(p - buf_.data()) / sizeof(uoffset_t);
  return i >= dag_check_.size() || dag_check_[i];
}

void ResizeContext::Flag(const uint8_t *p) {
  size_t i = static_cast<size_t>(p - buf_.data()) / sizeof(uoffset_t);
  if (i < dag_check_.size()) dag_check_[i] = 1;
}

// A forward offset changes only when its target moves and its location
// does not; when both sit at or after the change point both move.
void ResizeContext::StraddleOffset(uint8_t *loc, const uint8_t *target) {
  // With the change point at 40 and delta_ 8, an offset at 20 to a target at 60 grows from 40 to
  // 48. A second call for the same location would add delta_ twice, so callers mark the location
  // first.
  if (Moves(loc) || !Moves(target)) return;
  WriteScalar(loc, static_cast<uoffset_t>(ReadScalar<uoffset_t>(loc) + delta_));
}

// The vtable may lie on either side of its table; the soffset_t (table
// minus vtable) changes by the distance the one that moves goes.
void ResizeContext::StraddleVtable(uint8_t *table, const uint8_t *vtable) {
  // With the change point at 40 and delta_ 8, a table at 60 with its vtable at 20 goes from 40 to
  // 48; a table at 20 with its vtable at 60 goes from -40 to -48.
  if (Moves(table) == Moves(vtable)) return;
  int64_t change = Moves(table) ? delta_ : -delta_;
  WriteScalar(table,
              static_cast<soffset_t>(ReadScalar<soffset_t>(table) + change));
}

void ResizeContext::ResizeTable(const reflection::Object &objectdef,
                                Table *table) {
  uint8_t *t = ViewBytes(table);
  // Several offsets may refer to one table. The mark lets the first visit do the work and keeps
  // later ones from correcting its offsets again.
  if (Flagged(t)) return;
  Flag(t);
  const uint8_t *vtable = table->GetVTable();
  // Fields point forward: a table behind the change point has nothing
  // that reaches back across it.
  if (!Moves(t)) {
    for (const reflection::Field *field : *objectdef.fields())
      ResizeField(objectdef, *field, table);
  }
  // This comes after the fields, because field lookups go through the vtable: once the distance is
  // rewritten for the new layout, it no longer leads to the vtable's present place.
  StraddleVtable(t, vtable);
}

void ResizeContext::ResizeField(const reflection::Object &objectdef,
                                const reflection::Field &fielddef,
                                Table *table) {
  BaseType type = fielddef.type()->base_type();
  // Scalars and structs are stored inside the table and hold no offset, so they move with it and
  // need no correction.
  if (IsScalarBaseType(type) || type == reflection::None) return;
  if (type == reflection::Obj && IsStructField(schema_, fielddef)) return;
  uint8_t *loc = table->GetAddressOf(fielddef.offset());
  if (!loc || Flagged(loc)) return;
  Flag(loc);
  // The target is worked out before StraddleOffset rewrites the location. Read afterwards, the
  // offset would lead to where the target will be and not to where it still is.
  uint8_t *target = loc + ReadScalar<uoffset_t>(loc);
  StraddleOffset(loc, target);
  switch (type) {
    case reflection::Obj: {
      const reflection::Object *obj = FieldObject(schema_, fielddef);
      if (obj) ResizeTable(*obj, reinterpret_cast<Table *>(target));
      break;
    }
    case reflection::Vector: ResizeVectorElements(fielddef, target); break;
    case reflection::Union: {
      const reflection::Object *obj =
          GetUnionType(schema_, objectdef, fielddef, *table);
      // When the union's type names no object, the offset itself has been corrected above but what
      // it refers to is not walked.
      if (obj) ResizeTable(*obj, reinterpret_cast<Table *>(target));
      break;
    }
    case reflection::String: break;
    default: assert(false);
  }
}

// Vectors of structs and scalars hold no offsets.
void ResizeContext::ResizeVectorElements(const reflection::Field &fielddef,
                                         uint8_t *vec) {
  BaseType element = fielddef.type()->element();
  const reflection::Object *obj = nullptr;
  if (element == reflection::Obj) {
    obj = FieldObject(schema_, fielddef);
    if (!obj || obj->is_struct()) return;
  } else if (element != reflection::String) {
    return;
  }
  // The stored count bounds the walk, which is why ResizeAnyVector chooses carefully when to write
  // the new one.
  uoffset_t n = ReadScalar<uoffset_t>(vec);
  for (uoffset_t i = 0; i < n; i++) {
    // The elements follow the four-byte count, so element 0 is at vec + 4 and element 2 at vec +
    // 12.
    uint8_t *loc = vec + sizeof(uoffset_t) * (i + 1);
    if (Flagged(loc)) continue;
    Flag(loc);
    uint8_t *target = loc + ReadScalar<uoffset_t>(loc);
    StraddleOffset(loc, target);
    if (obj) ResizeTable(*obj, reinterpret_cast<Table *>(target));
  }
}

bool SetString(const reflection::Schema &schema, const std::string &val,
               const String *str, std::vector<uint8_t> *buf,
               const reflection::Object *root_table) {
  // Positions are kept as indices because resizing may move the buffer's storage. After a change
  // of length str is stale, like other pointers into the buffer.
  uoffset_t str_start = static_cast<uoffset_t>(ViewBytes(str) - buf->data());
  uoffset_t text = str_start + static_cast<uoffset_t>(sizeof(uoffset_t));
  uoffset_t old_len = str->size();
  int64_t delta = static_cast<int64_t>(val.size()) - old_len;
  if (delta) {
    // The change point is the end of the old text: a shrink takes bytes of
    // the old text, never those of whatever follows the string.
    ResizeContext ctx(schema, text + old_len, delta, buf, root_table);
    if (!ctx.ok()) return false;
    // The part of the old text that is still there. Going from 20 characters to 5 asks for -15,
    // which rounds to -8, so 12 old bytes remain. They are zeroed, or old characters would linger
    // behind the new terminator.
    int64_t kept = old_len + (std::min)(ctx.delta(), static_cast<int64_t>(0));
    memset(buf->data() + text, 0, static_cast<size_t>(kept));
    WriteScalar(buf->data() + str_start, static_cast<uoffset_t>(val.size()));
  }
  // The extra byte is the terminating zero. With an equal length this copy is the whole change,
  // and no offset is touched.
  memcpy(buf->data() + text, val.c_str(), val.size() + 1);
  return true;
}

uint8_t *ResizeAnyVector(const reflection::Schema &schema, uoffset_t newsize,
                         const VectorOfAny *vec, uoffset_t num_elems,
                         uoffset_t elem_size, std::vector<uint8_t> *buf,
                         const reflection::Object *root_table) {
  // Multiplied in 64 bits, so a large count cannot wrap around to a small size and pass the limit
  // below.
  uint64_t new_bytes = static_cast<uint64_t>(newsize) * elem_size;
  if (new_bytes >= QUARVEL_MAX_BUFFER_SIZE) return nullptr;
  uoffset_t vec_start = static_cast<uoffset_t>(ViewBytes(vec) - buf->data());
  // The end of the last old element, so growth adds behind it and a shrink takes the last
  // elements. num_elems and elem_size must describe the vector as it is stored.
  uoffset_t change = vec_start + static_cast<uoffset_t>(sizeof(uoffset_t)) +
                     num_elems * elem_size;
  int64_t delta = static_cast<int64_t>(new_bytes) -
                  static_cast<int64_t>(num_elems) * elem_size;
  if (delta > 0) {
    // The inserted bytes are the new, zeroed elements.
    ResizeContext ctx(schema, change, delta, buf, root_table);
    if (!ctx.ok()) return nullptr;
    // Written after the resize: during the walk a larger count would make it read bytes behind the
    // old elements as offsets.
    WriteScalar(buf->data() + vec_start, newsize);
  } else if (delta < 0) {
    // The count first, so that only the elements that stay are corrected.
    WriteScalar(buf->data() + vec_start, newsize);
    ResizeContext ctx(schema, change, delta, buf, root_table);
    if (!ctx.ok()) {
      // The count was lowered in advance, so a refusal has to put it back to leave the buffer
      // unchanged.
      WriteScalar(buf->data() + vec_start, num_elems);
      return nullptr;
    }
    // What the rounding left of the dropped elements becomes slack.
    memset(buf->data() + change + delta, 0,
           static_cast<size_t>(ctx.delta() - delta));
  }
  // The bytes just zeroed are what rounding kept: going from 10 four-byte elements to 7 asks for
  // -12 and removes 8, which leaves 4 bytes of slack.
  uoffset_t kept = (std::min)(newsize, num_elems);
  // Points behind the elements that were kept: the first new element after growth, the end of the
  // vector after a shrink. Use this pointer, since the resize may have moved the buffer.
  return buf->data() + vec_start + sizeof(uoffset_t) + kept * elem_size;
}

const uint8_t *AddQuarvel(std::vector<uint8_t> *buffer, const uint8_t *newbuf,
                          size_t newlen) {
  // Too short to hold a root offset. Each refusal comes before the first insert, so the buffer is
  // unchanged when null is returned.
  if (newlen < sizeof(uoffset_t)) return nullptr;
  uoffset_t root = ReadScalar<uoffset_t>(newbuf);
  // A size of 16 gets 4 bytes of padding, 20 gets none and 22 gets 6: the result is 4 modulo 8
  // each time.
  size_t pad = (12 - buffer->size() % 8) % 8;
  if (root < sizeof(uoffset_t) || root >= newlen ||
      buffer->size() + pad + newlen >= QUARVEL_MAX_BUFFER_SIZE)
    return nullptr;
  // Size mod 8 becomes 4; the root offset is left out, so every byte of
  // newbuf keeps its position modulo 8.
  buffer->insert(buffer->end(), pad, 0);
  size_t insertion = buffer->size();
  // newbuf must not point into the buffer itself, as the inserts may move or overwrite its
  // storage.
  buffer->insert(buffer->end(), newbuf + sizeof(uoffset_t), newbuf + newlen);
  // The four bytes left out are taken off again: with insertion at 20, a root table at 16 in
  // newbuf lands at 32. The address is formed after the inserts, which may have moved the storage.
  return buffer->data() + insertion + root - sizeof(uoffset_t);
}

// ---- Copying ----

namespace {

Offset<String> CopyString(QuarvelBuilder &qvb, const String *str,
                          bool use_string_pooling) {
  return use_string_pooling ? qvb.CreateSharedString(str)
                            : qvb.CreateString(str);
}

// Scalars and structs: the element block copied as it is.
uoffset_t CopyInlineVector(QuarvelBuilder &qvb, const VectorOfAny &vec,
                           size_t elem_size, size_t align) {
  size_t n = vec.size();
  // The size is given in units of the alignment, not of the element: five structs of 12 bytes
  // aligned to 4 are 15 units of 4. This reserves the right bytes without asking for an alignment
  // of 12.
  qvb.StartVector(n * elem_size / align, align);
  // Raises the builder's minimum alignment; no padding is left to add.
  qvb.Align(align);
  qvb.PushBytes(vec.Data(), n * elem_size);
  // Here the count is that of the elements, as a reader of the vector expects.
  return qvb.EndVector(n);
}

uoffset_t CopyVector(QuarvelBuilder &qvb, const reflection::Schema &schema,
                     const reflection::Field &fielddef, const Table &table,
                     bool use_string_pooling) {
  const VectorOfAny *vec = GetFieldAnyV(table, fielddef);
  BaseType element = fielddef.type()->element();
  if (element == reflection::String) {
    const auto *strings = reinterpret_cast<const Vector<Offset<String>> *>(vec);
    // The strings are all written before the vector of their offsets is created, so no object is
    // begun inside another. Tables below follow the same order.
    std::vector<Offset<String>> elems(strings->size());
    for (uoffset_t i = 0; i < strings->size(); i++)
      elems[i] = CopyString(qvb, strings->Get(i), use_string_pooling);
    return qvb.CreateVector(elems).o;
  }
  const reflection::Object *obj = nullptr;
  // Looked up for Obj elements alone, because the index of another type need not refer to an
  // object.
  if (element == reflection::Obj) obj = FieldObject(schema, fielddef);
  if (obj && !obj->is_struct()) {
    const auto *tables = reinterpret_cast<const Vector<Offset<Table>> *>(vec);
    std::vector<Offset<Table>> elems(tables->size());
    for (uoffset_t i = 0; i < tables->size(); i++)
      elems[i] = CopyTable(qvb, schema, *obj, *tables->Get(i),
                           use_string_pooling);
    return qvb.CreateVector(elems).o;
  }
  if (obj) {
    return CopyInlineVector(qvb, *vec, static_cast<size_t>(obj->bytesize()),
                            static_cast<size_t>(obj->minalign()));
  }
  // What remains are scalars, whose alignment equals their size.
  size_t size = GetTypeSize(element);
  assert(size);
  return CopyInlineVector(qvb, *vec, size, size);
}

// First pass: the child object of an offset field, or 0 for one that the
// table holds inline (or a union whose type names no member).
uoffset_t CopyChild(QuarvelBuilder &qvb, const reflection::Schema &schema,
                    const reflection::Object &objectdef,
                    const reflection::Field &fielddef, const Table &table,
                    bool use_string_pooling) {
  switch (fielddef.type()->base_type()) {
    case reflection::String:
      return CopyString(qvb, GetFieldS(table, fielddef), use_string_pooling).o;
    case reflection::Obj: {
      const reflection::Object *obj = FieldObject(schema, fielddef);
      if (!obj || obj->is_struct()) return 0;
      return CopyTable(qvb, schema, *obj, *GetFieldT(table, fielddef),
                       use_string_pooling).o;
    }
    case reflection::Union: {
      const reflection::Object *obj =
          GetUnionType(schema, objectdef, fielddef, table);
      // The 0 still takes a place in CopyTable's list, so the offsets after it stay matched to
      // their fields.
      if (!obj) return 0;
      return CopyTable(qvb, schema, *obj, *GetFieldT(table, fielddef),
                       use_string_pooling).o;
    }
    case reflection::Vector:
      return CopyVector(qvb, schema, fielddef, table, use_string_pooling);
    default: return 0;
  }
}

// Both passes of CopyTable rely on this one test. If they disagreed about a single field, each
// later offset would be added to the wrong field.
bool HoldsOffset(const reflection::Schema &schema,
                 const reflection::Field &fielddef) {
  BaseType type = fielddef.type()->base_type();
  if (type == reflection::Obj) return !IsStructField(schema, fielddef);
  return type == reflection::String || type == reflection::Vector ||
         type == reflection::Union;
}

// The vtable must reach the highest slot any field uses.
voffset_t SlotCount(const reflection::Object &objectdef) {
  // The field count is the least; gaps in the numbering can need more. Slots start at offset 4 and
  // take two bytes each, so offset 4 needs 1 slot and offset 14 needs 6, even if there are just
  // three fields.
  size_t slots = objectdef.fields()->size();
  for (const reflection::Field *field : *objectdef.fields()) {
    // An offset below 4 lies in the vtable's header; offset 0 would give -1, a huge number once
    // cast to size_t.
    if (field->offset() >= 4)
      slots = (std::max)(slots, static_cast<size_t>(field->offset() / 2 - 1));
  }
  return static_cast<voffset_t>(slots);
}

// Second pass: one field of the table being built.
void CopyField(QuarvelBuilder &qvb, const reflection::Schema &schema,
               const reflection::Field &fielddef, const Table &table,
               const std::vector<uoffset_t> &offsets, size_t *offset_idx) {
  BaseType type = fielddef.type()->base_type();
  if (HoldsOffset(schema, fielddef)) {
    // Offsets are taken in the order in which the first pass stored them, so both passes must
    // visit the fields in the same order.
    qvb.AddOffset(fielddef.offset(), Offset<void>(offsets[(*offset_idx)++]));
  } else if (type == reflection::Obj) {
    const reflection::Object *obj = FieldObject(schema, fielddef);
    CopyInline(qvb, fielddef, table, static_cast<size_t>(obj->minalign()),
               static_cast<size_t>(obj->bytesize()));
  } else if (IsScalarBaseType(type)) {
    // The bytes are copied without comparing them to the default, so a field stored in the source
    // is also stored in the copy.
    CopyInline(qvb, fielddef, table, GetTypeSize(type), GetTypeSize(type));
  }
}

}  // namespace

// Copies in two passes: first the children, through CopyChild and so recursively through here,
// then the table that refers to them. A child table reached by two offsets is copied twice, as
// nothing records what has been copied.
Offset<Table> CopyTable(QuarvelBuilder &qvb, const reflection::Schema &schema,
                        const reflection::Object &objectdef,
                        const Table &table, bool use_string_pooling) {
  if (objectdef.is_struct()) {
    // A struct has no vtable: its bytes are copied as they are.
    uoffset_t start = qvb.StartStruct(static_cast<size_t>(objectdef.minalign()));
    (void)start;
    qvb.PushBytes(ViewBytes(&table), static_cast<size_t>(objectdef.bytesize()));
    return Offset<Table>(qvb.EndStruct());
  }
  std::vector<uoffset_t> offsets;
  for (const reflection::Field *field : *objectdef.fields()) {
    // Absent fields get no entry, and the second pass skips them by the same check.
    if (!table.CheckField(field->offset()) || !HoldsOffset(schema, *field))
      continue;
    offsets.push_back(
        CopyChild(qvb, schema, objectdef, *field, table, use_string_pooling));
  }
  uoffset_t start = qvb.StartTable();
  size_t offset_idx = 0;
  for (const reflection::Field *field : *objectdef.fields()) {
    if (table.CheckField(field->offset()))
      CopyField(qvb, schema, *field, table, offsets, &offset_idx);
  }
  assert(offset_idx == offsets.size());
  return Offset<Table>(qvb.EndTable(start, SlotCount(objectdef)));
}

// The field must be present in the table, since its address is read without a test; CopyTable
// checks that before it comes here.
void CopyInline(QuarvelBuilder &qvb, const reflection::Field &fielddef,
                const Table &table, size_t align, size_t size) {
  qvb.Align(align);
  qvb.PushBytes(table.GetAddressOf(fielddef.offset()), size);
  // Recorded after the bytes are pushed, so the size noted is that of the builder with the field
  // in it.
  qvb.TrackField(fielddef.offset(), qvb.GetSize());
}

// ---- Verification ----

namespace {

// Present or not, as required; when present, size bytes inside the buffer.
bool VerifyFieldOfSize(const Verifier &v, const Table &table,
                       voffset_t field_offset, size_t size, bool required) {
  // The lookup goes through the vtable, so VerifyObject has to accept the table's start before a
  // field is checked.
  const uint8_t *p = table.GetAddressOf(field_offset);
  if (!p) return !required;
  return v.Verify(p, size);
}

// The offset location first, then what it refers to.
bool VerifyOffsetField(const Verifier &v, const Table &table,
                       const reflection::Field &field) {
  return VerifyFieldOfSize(v, table, field.offset(), sizeof(uoffset_t),
                           field.required());
}

bool VerifyUnion(Verifier &v, const reflection::Schema &schema,
                 const reflection::Object &parent, const Table &table,
                 const reflection::Field &field) {
  const reflection::Enum *enumdef = EnumAt(schema, field.type()->index());
  std::string type_name = field.name()->str() + "_type";
  const reflection::Field *type_field =
      parent.fields()->LookupByKey(type_name.c_str());
  // A type field of another width comes from a damaged schema.
  if (!enumdef || !type_field ||
      GetTypeSize(type_field->type()->base_type()) != 1 ||
      !VerifyFieldOfSize(v, table, type_field->offset(), 1, false) ||
      !VerifyOffsetField(v, table, field))
    return false;
  // The type byte is read after its bounds have been checked above.
  uint8_t union_type = GetFieldI<uint8_t>(table, *type_field);
  // Type 0 means that no member is set, so there is no table to look into.
  if (!union_type) return true;
  // Looked up by value: a type beyond the union's values names nothing.
  const reflection::EnumVal *member =
      enumdef->values()->LookupByKey(static_cast<int64_t>(union_type));
  // A value the enum does not list, or one without an object, gives no layout to check against, so
  // the buffer is refused.
  if (!member || !member->object()) return false;
  return VerifyObject(v, schema, *member->object(),
                      GetFieldT(table, field), field.required());
}

bool VerifyAnyField(Verifier &v, const reflection::Schema &schema,
                    const reflection::Object &parent, const Table &table,
                    const reflection::Field &field) {
  BaseType type = field.type()->base_type();
  if (IsScalarBaseType(type)) {
    return VerifyFieldOfSize(v, table, field.offset(), GetTypeSize(type),
                             field.required());
  }
  switch (type) {
    case reflection::String:
      // The order matters: GetFieldS reads the offset to find the string, so the offset's own
      // bytes have to be verified first.
      return VerifyOffsetField(v, table, field) &&
             v.Verify(GetFieldS(table, field));
    case reflection::Vector: return VerifyVector(v, schema, table, field);
    case reflection::Obj: {
      const reflection::Object *obj = FieldObject(schema, field);
      if (!obj) return false;
      if (obj->is_struct())
        return VerifyStruct(v, table, field.offset(), *obj, field.required());
      return VerifyOffsetField(v, table, field) &&
             VerifyObject(v, schema, *obj, GetFieldT(table, field),
                          field.required());
    }
    case reflection::Union:
      return VerifyUnion(v, schema, parent, table, field);
    default: return false;  // a type no buffer can hold: a damaged schema
  }
}

}  // namespace

// Checks buf from its root table down, with max_depth and max_tables handed to the verifier as its
// limits. The schema's own bytes are read as they are, so they have to be sound beforehand.
bool Verify(const reflection::Schema &schema, const reflection::Object &root,
            const uint8_t *buf, size_t length, uoffset_t max_depth,
            uoffset_t max_tables) {
  Verifier v(buf, length, max_depth, max_tables);
  if (!v.Verify<uoffset_t>(buf)) return false;
  uoffset_t root_offset = ReadScalar<uoffset_t>(buf);
  // Tested before the root is turned into a pointer, so that the pointer stays within the buffer.
  if (root_offset >= length) return false;
  return VerifyObject(v, schema, root, GetAnyRoot(buf), true);
}

bool VerifyObject(Verifier &v, const reflection::Schema &schema,
                  const reflection::Object &obj, const Table *table,
                  bool required) {
  if (!table) return !required;
  // A struct has no vtable, so it cannot stand where an offset to a table is expected, such as at
  // the root or as a union member.
  if (obj.is_struct() || !table->VerifyTableStart(v)) return false;
  for (const reflection::Field *field : *obj.fields()) {
    if (!VerifyAnyField(v, schema, obj, *table, *field)) return false;
  }
  // Closes what VerifyTableStart began. The failing returns above can leave it out because each
  // caller passes false on, which ends the whole verification.
  return v.EndTable();
}

bool VerifyVector(Verifier &v, const reflection::Schema &schema,
                  const Table &table, const reflection::Field &vec_field) {
  assert(vec_field.type()->base_type() == reflection::Vector);
  // This settles whether a missing vector is allowed; from here on a null vector is an optional
  // one that is absent.
  if (!VerifyOffsetField(v, table, vec_field)) return false;
  BaseType element = vec_field.type()->element();
  const uint8_t *end;
  if (IsScalarBaseType(element)) {
    const uint8_t *vec = table.GetPointer<const uint8_t *>(vec_field.offset());
    // Scalars need no look at their values, so checking the extent of the vector is enough.
    return !vec || v.VerifyVector(vec, GetTypeSize(element), &end);
  }
  if (element == reflection::String) {
    const auto *vec = table.GetPointer<const Vector<Offset<String>> *>(
        vec_field.offset());
    return v.Verify(vec) && v.VerifyVectorOfStrings(vec);
  }
  // Vectors of vectors, of unions or of no type come from damaged schemas.
  const reflection::Object *obj = FieldObject(schema, vec_field);
  if (element != reflection::Obj || !obj) return false;
  if (obj->is_struct()) {
    return VerifyVectorOfStructs(v, table, vec_field.offset(), *obj,
                                 vec_field.required());
  }
  const auto *vec =
      table.GetPointer<const Vector<Offset<Table>> *>(vec_field.offset());
  // The count and the offsets must lie in the buffer before the loop reads them.
  if (!v.Verify(vec)) return false;
  for (uoffset_t i = 0; vec && i < vec->size(); i++) {
    // Elements are passed as required, since a vector has no absent entries.
    if (!VerifyObject(v, schema, *obj, vec->Get(i), true)) return false;
  }
  return true;
}

bool VerifyStruct(Verifier &v, const Table &parent_table,
                  voffset_t field_offset, const reflection::Object &obj,
                  bool required) {
  const uint8_t *p = parent_table.GetAddressOf(field_offset);
  if (!p) return !required;
  // The size comes from the schema as a signed number: a negative one would turn huge in the cast,
  // and 0 would leave nothing to check.
  return obj.bytesize() > 0 &&
         v.Verify(p, static_cast<size_t>(obj.bytesize()));
}

bool VerifyVectorOfStructs(Verifier &v, const Table &parent_table,
                           voffset_t field_offset,
                           const reflection::Object &obj, bool required) {
  if (!VerifyFieldOfSize(v, parent_table, field_offset, sizeof(uoffset_t),
                         required))
    return false;
  const uint8_t *vec = parent_table.GetPointer<const uint8_t *>(field_offset);
  // Absent and not required, since a missing required field has already failed above.
  if (!vec) return true;
  const uint8_t *end;
  return obj.bytesize() > 0 &&
         v.VerifyVector(vec, static_cast<size_t>(obj.bytesize()), &end);
}

}  // namespace quarvel
