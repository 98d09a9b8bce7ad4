// Schema-driven verification of untrusted buffers: VerifyBufferWithSchema
// walks a buffer through the root type with the runtime's Verifier before
// anything reads it (binary inputs of the driver). Tested by
// tests/verifier_test.cpp, tests/json_cli_test.cpp and
// fuzz/binary_text_fuzz.cpp.
//
// The schema is first turned into flat per-table plans (slot, check, size,
// sub-plan per field), so the walk over a large buffer does no type
// dispatch through the model and builds fault texts only on failure.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarvel/idl.h"
#include "generators.h"

namespace quarvel {

namespace {

const uoffset_t kMaxVerifyDepth = kSchemaVerifyDepth;

// The largest field offset a vtable entry can hold.
const size_t kMaxFieldOffset = 0xFFFF;

// What the walk checks for one field, fixed by the field's type.
enum class Check : uint8_t {
  kInline,     // scalar or struct: its bytes lie inside the buffer
  kUnionType,  // as kInline, and the value names a union member
  kString,
  kTable,
  kUnion,
  kVector,  // elements inline: one bounds check for all of them
  kVectorOfStrings,
  kVectorOfTables,
};

struct TablePlan;

// Members of a union by type value; null where the value names none.
struct UnionPlan {
  const TablePlan *members[256];
};

struct FieldPlan {
  voffset_t slot = 0;
  Check check = Check::kInline;
  size_t size = 0;  // inline bytes, or vector element bytes (0: unverifiable)
  uoffset_t max_count = 0;  // vectors: counts at or above it are too large
  const TablePlan *table = nullptr;       // kTable, kVectorOfTables
  const UnionPlan *union_plan = nullptr;  // kUnionType (null: any), kUnion
  const StructDef *owner = nullptr;       // for fault texts only
  const FieldDef *field = nullptr;
};

struct TablePlan {
  const StructDef *def;
  std::vector<FieldPlan> all;  // every field, in declaration order
  // Without the kInline fields: used for tables so far from the buffer's
  // end that no inline field can reach past it.
  std::vector<FieldPlan> far;
  size_t max_inline;
  // Vtables FieldBytes has read for this plan, with their results: records
  // of one type often come in a few layouts (absent defaults) in any order.
  static constexpr size_t kMemoSize = 16;
  mutable const uint8_t *memo_vtable[kMemoSize] = {};
  mutable size_t memo_field_bytes[kMemoSize] = {};
};

// Builds and owns the plans of every table reachable from a root. Plans
// refer to each other by pointer; unordered_map keeps them in place.
class Planner {
 public:
  const TablePlan &ForTable(const StructDef &sd) {
    auto it = tables_.find(&sd);
    if (it != tables_.end()) return it->second;
    // Inserted before its fields are planned, so recursive types end here.
    TablePlan &plan = tables_[&sd];
    plan.def = &sd;
    plan.max_inline = 0;
    for (auto fd : sd.fields.vec) AddField(plan, *fd);
    return plan;
  }

 private:
  void AddField(TablePlan &plan, const FieldDef &fd) {
    FieldPlan f = ForField(*plan.def, fd);
    plan.all.push_back(f);
    if (f.check != Check::kInline) plan.far.push_back(f);
    if (f.check == Check::kInline || f.check == Check::kUnionType) {
      plan.max_inline = std::max(plan.max_inline, f.size);
    }
  }

  FieldPlan ForField(const StructDef &sd, const FieldDef &fd) {
    FieldPlan f;
    f.slot = fd.value.offset;
    f.owner = &sd;
    f.field = &fd;
    const Type &type = fd.value.type;
    if (IsScalar(type.base_type) || IsStruct(type)) {
      ForInline(type, &f);
    } else {
      ForObject(type, &f);
    }
    return f;
  }

  void ForInline(const Type &type, FieldPlan *f) {
    f->size = InlineSize(type);
    if (type.base_type != BASE_TYPE_UTYPE) return;
    f->check = Check::kUnionType;
    if (type.enum_def) f->union_plan = &ForUnion(*type.enum_def);
  }

  // A field stored as an offset to the object.
  void ForObject(const Type &type, FieldPlan *f) {
    switch (type.base_type) {
      case BASE_TYPE_STRING: f->check = Check::kString; break;
      case BASE_TYPE_VECTOR: ForVector(type.VectorType(), f); break;
      case BASE_TYPE_UNION:
        f->check = Check::kUnion;
        f->union_plan = &ForUnion(*type.enum_def);
        break;
      default:
        f->check = Check::kTable;
        f->table = &ForTable(*type.struct_def);
        break;
    }
  }

  void ForVector(const Type &elem, FieldPlan *f) {
    f->size = InlineSize(elem);
    // Divided once here rather than for every vector in the buffer.
    if (f->size) {
      f->max_count = static_cast<uoffset_t>(QUARVEL_MAX_BUFFER_SIZE / f->size);
    }
    f->check = Check::kVector;
    if (elem.base_type == BASE_TYPE_STRING) {
      f->check = Check::kVectorOfStrings;
    } else if (elem.base_type == BASE_TYPE_STRUCT && !IsStruct(elem)) {
      f->check = Check::kVectorOfTables;
      f->table = &ForTable(*elem.struct_def);
    }
  }

  const UnionPlan &ForUnion(const EnumDef &ed) {
    auto it = unions_.find(&ed);
    if (it != unions_.end()) return it->second;
    UnionPlan &plan = unions_[&ed];
    plan.members[0] = nullptr;  // type 0: no value
    for (int i = 1; i < 256; i++) {
      auto ev = ed.ReverseLookup(i);
      plan.members[i] =
          ev && ev->union_type ? &ForTable(*ev->union_type) : nullptr;
    }
    return plan;
  }

  std::unordered_map<const StructDef *, TablePlan> tables_;
  std::unordered_map<const EnumDef *, UnionPlan> unions_;
};

class SchemaVerifier {
 public:
  SchemaVerifier(const uint8_t *buf, size_t len, std::string *error)
      : verifier_(buf, len, kMaxVerifyDepth, MaxTables(len)),
        buf_(buf),
        len_(len),
        expanded_(0),
        max_expanded_(kSharedObjectFactor * len + kSharedObjectAllowance),
        error_(error) {}

  bool VerifyRoot(const TablePlan &root) {
    if (!verifier_.Verify<uoffset_t>(buf_)) return Fail("no root offset");
    uoffset_t off = ReadScalar<uoffset_t>(buf_);
    if (off >= len_) return Fail("root offset points outside the buffer");
    return VerifyTable(root, buf_ + off, nullptr);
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

  // Messages name the field as Table.field.
  static std::string Where(const FieldPlan &f) {
    return f.owner->name + "." + f.field->name;
  }

  bool FailField(const FieldPlan &f, const char *what) {
    return Fail(Where(f) + what);
  }

  // Counts bytes the walk reaches, shared ones each time; false past the
  // limit.
  bool Expand(size_t bytes) {
    expanded_ += bytes;
    return expanded_ <= max_expanded_;
  }

  bool FailExpansion(const std::string &where) {
    return Fail(where + ": shared objects expand to more than " +
                NumToString(kSharedObjectFactor) +
                " times the buffer's size plus " +
                NumToString(kSharedObjectAllowance >> 20) + " MiB");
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

  // A table of plan's type, referred to by field via (null for the root).
  bool VerifyTable(const TablePlan &plan, const uint8_t *p,
                   const FieldPlan *via) {
    auto table = reinterpret_cast<const Table *>(p);
    if (!table->VerifyTableStart(verifier_)) {
      return FailTable(via ? Where(*via) : plan.def->name);
    }
    bool far = verifier_.Verify(p, kMaxFieldOffset + plan.max_inline);
    const uint8_t *vtable = table->GetVTable();
    voffset_t vsize = ReadScalar<voffset_t>(vtable);
    for (const FieldPlan &f : far ? plan.far : plan.all) {
      if (f.slot >= vsize) continue;
      voffset_t off = ReadScalar<voffset_t>(vtable + f.slot);
      if (off && !VerifyField(f, table, p + off)) return false;
    }
    if (!Expand(FieldBytes(plan, vtable, vsize))) {
      return FailExpansion(via ? Where(*via) : plan.def->name);
    }
    return verifier_.EndTable();
  }

  // What a table adds to the expansion: its soffset_t and the bytes of its
  // present fields (an offset's for a field stored as one), the same for
  // every table that shares its vtable, which is usually all of its type.
  static size_t FieldBytes(const TablePlan &plan, const uint8_t *vtable,
                           voffset_t vsize) {
    // Vtables are 2-aligned; fold higher bits in so nearby ones spread.
    const uintptr_t addr = reinterpret_cast<uintptr_t>(vtable);
    const size_t slot = ((addr >> 1) ^ (addr >> 5)) % TablePlan::kMemoSize;
    if (plan.memo_vtable[slot] == vtable) return plan.memo_field_bytes[slot];
    size_t bytes = sizeof(soffset_t);
    for (const FieldPlan &f : plan.all) {
      if (f.slot >= vsize || !ReadScalar<voffset_t>(vtable + f.slot)) continue;
      bool is_inline = f.check == Check::kInline || f.check == Check::kUnionType;
      bytes += is_inline ? f.size : sizeof(uoffset_t);
    }
    plan.memo_vtable[slot] = vtable;
    plan.memo_field_bytes[slot] = bytes;
    return bytes;
  }

  // Field f of table, present at p.
  bool VerifyField(const FieldPlan &f, const Table *table, const uint8_t *p) {
    if (f.check == Check::kInline || f.check == Check::kUnionType) {
      if (!verifier_.Verify(p, f.size)) {
        return FailField(f, ": value outside the buffer");
      }
      return f.check == Check::kInline || VerifyUnionType(f, p);
    }
    if (!verifier_.Verify<uoffset_t>(p)) {
      return FailField(f, ": offset outside the buffer");
    }
    return VerifyObject(f, table, Follow(p));
  }

  bool VerifyUnionType(const FieldPlan &f, const uint8_t *p) {
    uint8_t index = ReadScalar<uint8_t>(p);
    if (!index || !f.union_plan || f.union_plan->members[index]) return true;
    return Fail(Where(f) + ": union type " + NumToString(index) +
                " names no member of " + f.field->value.type.enum_def->name);
  }

  // The object at p that field f of table refers to.
  bool VerifyObject(const FieldPlan &f, const Table *table, const uint8_t *p) {
    switch (f.check) {
      case Check::kString: return VerifyString(f, p);
      case Check::kTable: return VerifyTable(*f.table, p, &f);
      case Check::kUnion: return VerifyUnion(f, table, p);
      default: return VerifyVector(f, p);
    }
  }

  bool VerifyString(const FieldPlan &f, const uint8_t *p) {
    auto s = reinterpret_cast<const String *>(p);
    if (!verifier_.Verify(s)) {
      return FailField(f, ": string outside the buffer or unterminated");
    }
    if (Expand(sizeof(uoffset_t) + s->size())) return true;
    return FailExpansion(Where(f));
  }

  // The member is the one the type field, in the slot before, selects; that
  // field comes first in declaration order and has been verified already.
  bool VerifyUnion(const FieldPlan &f, const Table *table, const uint8_t *p) {
    auto type_slot = static_cast<voffset_t>(f.slot - sizeof(voffset_t));
    uint8_t index = table->GetField<uint8_t>(type_slot, 0);
    const TablePlan *member = f.union_plan->members[index];
    if (!member) return FailField(f, ": union value without its type field");
    return VerifyTable(*member, p, &f);
  }

  bool VerifyVector(const FieldPlan &f, const uint8_t *p) {
    if (!VectorInBuffer(f, p)) {
      return FailField(f, ": vector outside the buffer");
    }
    uoffset_t count = ReadScalar<uoffset_t>(p);
    if (!Expand(sizeof(uoffset_t) + f.size * size_t(count))) {
      return FailExpansion(Where(f));
    }
    if (f.check == Check::kVector) return true;
    const uint8_t *data = p + sizeof(uoffset_t);
    for (uoffset_t i = 0; i < count; i++) {
      if (!VerifyElement(f, Follow(data + i * sizeof(uoffset_t)))) {
        return false;
      }
    }
    return true;
  }

  // Verifier::VerifyVector with the count limit precomputed: the count is
  // checked first so the byte size cannot overflow.
  bool VectorInBuffer(const FieldPlan &f, const uint8_t *p) const {
    if (!f.size || !verifier_.Verify<uoffset_t>(p)) return false;
    uoffset_t n = ReadScalar<uoffset_t>(p);
    return n < f.max_count &&
           verifier_.Verify(p, sizeof(uoffset_t) + f.size * n);
  }

  bool VerifyElement(const FieldPlan &f, const uint8_t *p) {
    if (f.check == Check::kVectorOfStrings) return VerifyString(f, p);
    return VerifyTable(*f.table, p, &f);
  }

  Verifier verifier_;
  const uint8_t *buf_;
  size_t len_;
  uint64_t expanded_, max_expanded_;
  std::string *error_;
};

}  // namespace

bool VerifyBufferWithSchema(const Parser &parser, const uint8_t *buf,
                            size_t len, std::string *error) {
  assert(parser.root_struct_def_);
  Planner planner;
  const TablePlan &root = planner.ForTable(*parser.root_struct_def_);
  SchemaVerifier verifier(buf, len, error);
  return verifier.VerifyRoot(root);
}

}  // namespace quarvel
