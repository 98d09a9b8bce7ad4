// Schema-driven verification of untrusted buffers: VerifyBufferWithSchema
// walks a buffer through the root type with the runtime's Verifier before
// anything reads it (binary inputs of the driver). Tested by
// tests/json_data_test.cpp and fuzz/binary_text_fuzz.cpp.

#include "quarvel/idl.h"

namespace quarvel {

namespace {

// Tables deep, as generated code verifies by default.
const uoffset_t kMaxVerifyDepth = 64;

class SchemaVerifier {
 public:
  SchemaVerifier(const uint8_t *buf, size_t len, std::string *error)
      : verifier_(buf, len, kMaxVerifyDepth, MaxTables(len)),
        buf_(buf),
        len_(len),
        error_(error) {}

  bool VerifyRoot(const StructDef &root) {
    if (!verifier_.Verify<uoffset_t>(buf_)) return Fail("no root offset");
    uoffset_t off = ReadScalar<uoffset_t>(buf_);
    if (off >= len_) return Fail("root offset points outside the buffer");
    return VerifyTable(root, buf_ + off, nullptr, nullptr);
  }

 private:
  // Every table is at least its 4-byte soffset_t, so a buffer without
  // shared objects holds at most len / 4 of them.
  static uoffset_t MaxTables(size_t len) {
    return static_cast<uoffset_t>(len / sizeof(soffset_t) + 1);
  }

  bool Fail(const std::string &what) {
    *error_ = what;
    return false;
  }

  // Address at off bytes past p, without forming an out-of-range pointer
  // arithmetic expression; Verifier::Verify checks it before any read.
  static const uint8_t *Follow(const uint8_t *p) {
    auto target = reinterpret_cast<uintptr_t>(p) + ReadScalar<uoffset_t>(p);
    return reinterpret_cast<const uint8_t *>(target);
  }

  bool FailTable(const std::string &where) {
    if (verifier_.GetDepth() > kMaxVerifyDepth) {
      return Fail(where + ": tables nested deeper than " +
                  NumToString(kMaxVerifyDepth));
    }
    if (verifier_.GetNumTables() > MaxTables(len_)) {
      return Fail(where + ": more tables than the buffer can hold");
    }
    return Fail(where + ": table outside the buffer");
  }

  // A table of type sd, referred to by field fd of a table of type
  // parent_sd (both null for the root).
  bool VerifyTable(const StructDef &sd, const uint8_t *p,
                   const StructDef *parent_sd, const FieldDef *fd) {
    auto table = reinterpret_cast<const Table *>(p);
    if (!table->VerifyTableStart(verifier_)) {
      return FailTable(fd ? Where(*parent_sd, *fd) : sd.name);
    }
    for (auto fd : sd.fields.vec) {
      if (!VerifyField(sd, *fd, table)) return false;
    }
    return verifier_.EndTable();
  }

  // Messages name the field as Table.field; built only on failure.
  static std::string Where(const StructDef &sd, const FieldDef &fd) {
    return sd.name + "." + fd.name;
  }

  bool VerifyField(const StructDef &sd, const FieldDef &fd,
                   const Table *table) {
    const uint8_t *p = table->GetAddressOf(fd.value.offset);
    if (!p) return true;
    const Type &type = fd.value.type;
    if (IsScalar(type.base_type) || IsStruct(type)) {
      if (!verifier_.Verify(p, InlineSize(type))) {
        return Fail(Where(sd, fd) + ": value outside the buffer");
      }
      if (type.base_type != BASE_TYPE_UTYPE) return true;
      return VerifyUnionType(sd, fd, p);
    }
    if (!verifier_.Verify<uoffset_t>(p)) {
      return Fail(Where(sd, fd) + ": offset outside the buffer");
    }
    return VerifyObject(type, Follow(p), UnionMember(fd, table), sd, fd);
  }

  bool VerifyUnionType(const StructDef &sd, const FieldDef &fd,
                       const uint8_t *p) {
    uint8_t index = ReadScalar<uint8_t>(p);
    if (!index || !fd.value.type.enum_def) return true;
    auto ev = fd.value.type.enum_def->ReverseLookup(index);
    if (ev && ev->union_type) return true;
    return Fail(Where(sd, fd) + ": union type " + NumToString(index) +
                " names no member of " + fd.value.type.enum_def->name);
  }

  // The member table that the union field's type field selects.
  static const StructDef *UnionMember(const FieldDef &fd, const Table *table) {
    if (fd.value.type.base_type != BASE_TYPE_UNION) return nullptr;
    auto type_slot =
        static_cast<voffset_t>(fd.value.offset - sizeof(voffset_t));
    uint8_t index = table->GetField<uint8_t>(type_slot, 0);
    auto ev = index ? fd.value.type.enum_def->ReverseLookup(index) : nullptr;
    return ev ? ev->union_type : nullptr;
  }

  // The object that field fd of a table of type sd refers to.
  bool VerifyObject(const Type &type, const uint8_t *p,
                    const StructDef *union_sd, const StructDef &sd,
                    const FieldDef &fd) {
    switch (type.base_type) {
      case BASE_TYPE_STRING:
        if (verifier_.Verify(reinterpret_cast<const String *>(p))) return true;
        return Fail(Where(sd, fd) +
                    ": string outside the buffer or unterminated");
      case BASE_TYPE_VECTOR: return VerifyVector(type.VectorType(), p, sd, fd);
      case BASE_TYPE_UNION:
        if (!union_sd) {
          return Fail(Where(sd, fd) + ": union value without its type field");
        }
        return VerifyTable(*union_sd, p, &sd, &fd);
      default: return VerifyTable(*type.struct_def, p, &sd, &fd);
    }
  }

  bool VerifyVector(const Type &elem, const uint8_t *p, const StructDef &sd,
                    const FieldDef &fd) {
    size_t elem_size = InlineSize(elem);
    const uint8_t *end;
    if (!elem_size || !verifier_.VerifyVector(p, elem_size, &end)) {
      return Fail(Where(sd, fd) + ": vector outside the buffer");
    }
    bool by_offset = elem.base_type == BASE_TYPE_STRING ||
                     (elem.base_type == BASE_TYPE_STRUCT && !IsStruct(elem));
    if (!by_offset) return true;
    uoffset_t count = ReadScalar<uoffset_t>(p);
    const uint8_t *data = p + sizeof(uoffset_t);
    for (uoffset_t i = 0; i < count; i++) {
      const uint8_t *e = data + i * sizeof(uoffset_t);
      if (!VerifyObject(elem, Follow(e), nullptr, sd, fd)) return false;
    }
    return true;
  }

  Verifier verifier_;
  const uint8_t *buf_;
  size_t len_;
  std::string *error_;
};

}  // namespace

bool VerifyBufferWithSchema(const Parser &parser, const uint8_t *buf,
                            size_t len, std::string *error) {
  assert(parser.root_struct_def_);
  SchemaVerifier verifier(buf, len, error);
  return verifier.VerifyRoot(*parser.root_struct_def_);
}

}  // namespace quarvel
