// The records of the runtime benchmarks, written by hand as generated C++
// would be, shared by runtime_bench.cpp and rust_runtime_bench.cpp so both
// measure the same layout:
//   struct Vec3 { x:float; y:float; z:float; }
//   table Item { id:int; weight:float; }
//   table Record { id:long; score:double; count:int; level:short;
//                  active:bool; name:string; values:[int]; pos:Vec3;
//                  items:[Item]; }
//   table Batch { records:[Record]; }

#ifndef QUARVEL_BENCH_RECORD_TYPES_H_
#define QUARVEL_BENCH_RECORD_TYPES_H_

#include <cstring>

#include "quarvel/quarvel.h"

namespace bench {

// Fixed-size struct of three floats at offsets 0, 4 and 8. The members hold the buffer's byte
// order, so the constructor and the getters both go through EndianScalar.
MANUALLY_ALIGNED_STRUCT(4) Vec3 QUARVEL_FINAL_CLASS {
 private:
  float x_;
  float y_;
  float z_;

 public:
  Vec3() { memset(this, 0, sizeof(Vec3)); }
  // Copies the bytes as they are: the source is already in buffer order, and converting again
  // would undo that.
  Vec3(const Vec3 &_o) { memcpy(this, &_o, sizeof(Vec3)); }
  Vec3(float _x, float _y, float _z)
      : x_(quarvel::EndianScalar(_x)),
        y_(quarvel::EndianScalar(_y)),
        z_(quarvel::EndianScalar(_z)) {}
  float x() const { return quarvel::EndianScalar(x_); }
  float y() const { return quarvel::EndianScalar(y_); }
  float z() const { return quarvel::EndianScalar(z_); }
};
// 12 is three 4-byte floats; it has to change together with the members.
STRUCT_END(Vec3, 12);

struct Item QUARVEL_FINAL_CLASS : private quarvel::Table {
  // Field k has the constant 4 + 2k, so id (0) is 4 and weight (1) is 6. The same constants serve
  // the getters, Verify and the builder calls, which keeps writer and reader on the same slot.
  enum { VT_ID = 4, VT_WEIGHT = 6 };
  // The default 0 is also the one CreateItem passes to AddElement; keep the two equal, or a field
  // left out of the buffer could read back as another value.
  int32_t id() const { return GetField<int32_t>(VT_ID, 0); }
  float weight() const { return GetField<float>(VT_WEIGHT, 0.0f); }
  bool Verify(quarvel::Verifier &verifier) const {
    // The chain stops at the first failed check, so EndTable is reached only when every field has
    // passed.
    return VerifyTableStart(verifier) &&
           VerifyField<int32_t>(verifier, VT_ID) &&
           VerifyField<float>(verifier, VT_WEIGHT) && verifier.EndTable();
  }
};

inline quarvel::Offset<Item> CreateItem(quarvel::QuarvelBuilder &_qvb,
                                        int32_t id, float weight) {
  quarvel::uoffset_t start = _qvb.StartTable();
  _qvb.AddElement<float>(Item::VT_WEIGHT, weight, 0.0f);
  _qvb.AddElement<int32_t>(Item::VT_ID, id, 0);
  // 2 is the number of fields in Item's enum, not the number of values set; adding a field means
  // raising it.
  return quarvel::Offset<Item>(_qvb.EndTable(start, 2));
}

struct Record QUARVEL_FINAL_CLASS : private quarvel::Table {
  // Nine fields, numbered 0 to 8: the last constant is 4 + 2 * 8 = 20. Code that builds a Record
  // passes that 9 to EndTable.
  enum {
    VT_ID = 4,
    VT_SCORE = 6,
    VT_COUNT = 8,
    VT_LEVEL = 10,
    VT_ACTIVE = 12,
    VT_NAME = 14,
    VT_VALUES = 16,
    VT_POS = 18,
    VT_ITEMS = 20
  };
  int64_t id() const { return GetField<int64_t>(VT_ID, 0); }
  double score() const { return GetField<double>(VT_SCORE, 0.0); }
  int32_t count() const { return GetField<int32_t>(VT_COUNT, 0); }
  int16_t level() const { return GetField<int16_t>(VT_LEVEL, 0); }
  // Stored as one byte; any nonzero value reads as true. Verify checks it as uint8_t for the same
  // reason.
  bool active() const { return GetField<uint8_t>(VT_ACTIVE, 0) != 0; }
  const quarvel::String *name() const {
    return GetPointer<const quarvel::String *>(VT_NAME);
  }
  const quarvel::Vector<int32_t> *values() const {
    return GetPointer<const quarvel::Vector<int32_t> *>(VT_VALUES);
  }
  // pos lies inside the table itself, so it is fetched with GetStruct, while name, values and
  // items are reached through a stored offset with GetPointer.
  const Vec3 *pos() const { return GetStruct<const Vec3 *>(VT_POS); }
  const quarvel::Vector<quarvel::Offset<Item>> *items() const {
    return GetPointer<const quarvel::Vector<quarvel::Offset<Item>> *>(VT_ITEMS);
  }
  bool Verify(quarvel::Verifier &verifier) const {
    // For name, values and items the order matters: the offset field is checked first, and only
    // then does the getter follow it to the target. items needs a third step, since its elements
    // are themselves offsets to tables.
    return VerifyTableStart(verifier) &&
           VerifyField<int64_t>(verifier, VT_ID) &&
           VerifyField<double>(verifier, VT_SCORE) &&
           VerifyField<int32_t>(verifier, VT_COUNT) &&
           VerifyField<int16_t>(verifier, VT_LEVEL) &&
           VerifyField<uint8_t>(verifier, VT_ACTIVE) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_NAME) &&
           verifier.Verify(name()) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_VALUES) &&
           verifier.Verify(values()) && VerifyField<Vec3>(verifier, VT_POS) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_ITEMS) &&
           verifier.Verify(items()) && verifier.VerifyVectorOfTables(items()) &&
           verifier.EndTable();
  }
};

struct Batch QUARVEL_FINAL_CLASS : private quarvel::Table {
  enum { VT_RECORDS = 4 };
  const quarvel::Vector<quarvel::Offset<Record>> *records() const {
    return GetPointer<const quarvel::Vector<quarvel::Offset<Record>> *>(
        VT_RECORDS);
  }
  bool Verify(quarvel::Verifier &verifier) const {
    // Same order as in Record: the offset, then the vector, then the tables it points to.
    return VerifyTableStart(verifier) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_RECORDS) &&
           verifier.Verify(records()) &&
           verifier.VerifyVectorOfTables(records()) && verifier.EndTable();
  }
};

// Reads every field of every record; the sum keeps the reads from being
// optimised away and lets two runtimes check they read the same values.
inline double ReadAll(const uint8_t *buf) {
  double sum = 0;
  const Batch *batch = quarvel::GetRoot<Batch>(buf);
  // Expects every record to have its name, values, pos and items set, as BuildBatch does. Record 0
  // of that data adds 69: scalars 0 + 0 + 0 + 1 + 1, name 8 + 48, values 6, pos 3, items 0.25 +
  // 1.75.
  for (const Record *r : *batch->records()) {
    sum += static_cast<double>(r->id()) + r->score() + r->count() +
           r->level() + r->active();
    const quarvel::String *name = r->name();
    // Adds the length and the last character, so the string's own bytes are touched too. The name
    // must not be empty. The cast gives the same sum whether char is signed or not.
    sum += name->size() + static_cast<uint8_t>(name->c_str()[name->size() - 1]);
    for (int32_t v : *r->values()) sum += v;
    const Vec3 *pos = r->pos();
    sum += pos->x() + pos->y() + pos->z();
    for (const Item *item : *r->items()) sum += item->id() + item->weight();
  }
  return sum;
}

}  // namespace bench

#endif  // QUARVEL_BENCH_RECORD_TYPES_H_
