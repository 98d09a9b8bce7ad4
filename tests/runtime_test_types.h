// A hand-written table type in the shape the C++ generator emits, covering
// every field kind: scalars with defaults, bool, string (required, the key),
// vectors of scalars, structs, strings and tables, an inline struct, a
// sub-table and a union. Shared by the runtime tests, the runtime benchmark
// and the verifier fuzz target.
//
//   struct Vec { a:short; b:int; c:double; }        // 16 bytes, align 8
//   union Any { Monster }
//   table Monster { hp:short = 100; name:string (required, key);
//     inventory:[ubyte]; pos:Vec; mana:float = 150; friends:[Monster];
//     tags:[string]; path:[Vec]; id:long; flag:bool; test:Any;
//     enemy:Monster; }

#ifndef QUARVEL_TESTS_RUNTIME_TEST_TYPES_H_
#define QUARVEL_TESTS_RUNTIME_TEST_TYPES_H_

#include <cstring>
#include <vector>

#include "quarvel/quarvel.h"

namespace rtt {

// Reads, verifies and builds one table type held in a flat byte buffer. Monster adds no data
// members of its own: its getters look fields up by slot number in the buffer it is laid over.
// MonsterBuilder writes the same slots, and CreateMonster runs it over a full set of fields.
// Children such as strings, vectors and other tables are created first and passed in as offsets;
// the root is then finished with an identifier that VerifyMonsterBuffer asks for again.
// Verification should pass before the getters are used on bytes from outside.
struct Monster;

// A fixed underlying type: values read from untrusted buffers may lie
// outside the enumerators, which is undefined for an enum without one.
enum Any : uint8_t { Any_NONE = 0, Any_Monster = 1 };

// Declared ahead because Monster::Verify calls it, while its body needs the complete Monster.
inline bool VerifyAny(quarvel::Verifier &verifier, const void *union_obj,
                      Any type);

// Stored inline and byte for byte, so member order and sizes are the wire format. The members add
// up to 2 + 2 + 4 + 8 = 16 bytes, the size given to STRUCT_END; a change to the members must keep
// that number in step.
MANUALLY_ALIGNED_STRUCT(8) Vec QUARVEL_FINAL_CLASS {
 private:
  int16_t a_;
  // Fills bytes 2 and 3 so that b_ starts at offset 4 and c_ at offset 8. Being a named member, it
  // can be set to zero, which keeps stray memory out of the buffer.
  int16_t __padding0;
  int32_t b_;
  double c_;

 public:
  Vec() { memset(this, 0, sizeof(Vec)); }
  Vec(const Vec &_o) { memcpy(this, &_o, sizeof(Vec)); }
  // Converts each value to buffer byte order on the way in; the getters apply the same
  // EndianScalar call to convert back. The cast of the padding to void counts as a use, for
  // compilers that warn about unused private members.
  Vec(int16_t _a, int32_t _b, double _c)
      : a_(quarvel::EndianScalar(_a)),
        __padding0(0),
        b_(quarvel::EndianScalar(_b)),
        c_(quarvel::EndianScalar(_c)) {
    (void)__padding0;
  }
  int16_t a() const { return quarvel::EndianScalar(a_); }
  int32_t b() const { return quarvel::EndianScalar(b_); }
  double c() const { return quarvel::EndianScalar(c_); }
};
STRUCT_END(Vec, 16);

struct Monster QUARVEL_FINAL_CLASS : private quarvel::Table {
  // Slots go up in steps of 2 from 4, so the field at index i sits at 4 + 2 * i: enemy, at index
  // 12, gets 28. These numbers are part of the format, so a new field takes the next one, 30, and
  // the field count in MonsterBuilder::Finish grows with it.
  enum {
    VT_HP = 4,
    VT_NAME = 6,
    VT_INVENTORY = 8,
    VT_POS = 10,
    VT_MANA = 12,
    VT_FRIENDS = 14,
    VT_TAGS = 16,
    VT_PATH = 18,
    VT_ID = 20,
    VT_FLAG = 22,
    // The union takes two slots, one for the type tag and one for the offset of the value.
    VT_TEST_TYPE = 24,
    VT_TEST = 26,
    VT_ENEMY = 28
  };
  // The fallback 100 must equal the default in MonsterBuilder::add_hp, or writer and reader would
  // disagree about a field that is not stored. The same holds for 150 in mana().
  int16_t hp() const { return GetField<int16_t>(VT_HP, 100); }
  bool mutate_hp(int16_t _hp) { return SetField(VT_HP, _hp); }
  const quarvel::String *name() const {
    return GetPointer<const quarvel::String *>(VT_NAME);
  }
  // Dereferences both names without a null test, which relies on name being required: Finish and
  // Verify both insist on it.
  bool KeyCompareLessThan(const Monster *o) const {
    return *name() < *o->name();
  }
  // Follows strcmp: negative when this name sorts before val, zero on a match, so "abc" against
  // "abd" is negative.
  int KeyCompareWithValue(const char *val) const {
    return strcmp(name()->c_str(), val);
  }
  const quarvel::Vector<uint8_t> *inventory() const {
    return GetPointer<const quarvel::Vector<uint8_t> *>(VT_INVENTORY);
  }
  quarvel::Vector<uint8_t> *mutable_inventory() {
    return GetPointer<quarvel::Vector<uint8_t> *>(VT_INVENTORY);
  }
  const Vec *pos() const { return GetStruct<const Vec *>(VT_POS); }
  float mana() const { return GetField<float>(VT_MANA, 150.0f); }
  const quarvel::Vector<quarvel::Offset<Monster>> *friends() const {
    return GetPointer<const quarvel::Vector<quarvel::Offset<Monster>> *>(
        VT_FRIENDS);
  }
  const quarvel::Vector<quarvel::Offset<quarvel::String>> *tags() const {
    return GetPointer<
        const quarvel::Vector<quarvel::Offset<quarvel::String>> *>(VT_TAGS);
  }
  const quarvel::Vector<const Vec *> *path() const {
    return GetPointer<const quarvel::Vector<const Vec *> *>(VT_PATH);
  }
  int64_t id() const { return GetField<int64_t>(VT_ID, 0); }
  // Held as one byte; any nonzero value reads as true.
  bool flag() const { return GetField<uint8_t>(VT_FLAG, 0) != 0; }
  Any test_type() const {
    return static_cast<Any>(GetField<uint8_t>(VT_TEST_TYPE, 0));
  }
  // Untyped, so check test_type() before casting; only Any_Monster makes the target a Monster.
  const void *test() const { return GetPointer<const void *>(VT_TEST); }
  const Monster *enemy() const {
    return GetPointer<const Monster *>(VT_ENEMY);
  }
  bool Verify(quarvel::Verifier &verifier) const {
    // The order matters because && stops at the first failure. Each field's slot is checked before
    // its getter follows the offset, and a vector is checked as a whole before its elements are
    // visited. VerifyAny comes after both union slots, since it needs the tag and the pointer.
    return VerifyTableStart(verifier) &&
           VerifyField<int16_t>(verifier, VT_HP) &&
           VerifyFieldRequired<quarvel::uoffset_t>(verifier, VT_NAME) &&
           verifier.Verify(name()) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_INVENTORY) &&
           verifier.Verify(inventory()) &&
           VerifyField<Vec>(verifier, VT_POS) &&
           VerifyField<float>(verifier, VT_MANA) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_FRIENDS) &&
           verifier.Verify(friends()) &&
           verifier.VerifyVectorOfTables(friends()) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_TAGS) &&
           verifier.Verify(tags()) &&
           verifier.VerifyVectorOfStrings(tags()) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_PATH) &&
           verifier.Verify(path()) &&
           VerifyField<int64_t>(verifier, VT_ID) &&
           VerifyField<uint8_t>(verifier, VT_FLAG) &&
           VerifyField<uint8_t>(verifier, VT_TEST_TYPE) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_TEST) &&
           VerifyAny(verifier, test(), test_type()) &&
           VerifyField<quarvel::uoffset_t>(verifier, VT_ENEMY) &&
           verifier.VerifyTable(enemy()) &&
           verifier.EndTable();
  }
};

// The constructor starts the table and Finish ends it, so create every child object before
// constructing this.
struct MonsterBuilder {
  quarvel::QuarvelBuilder &qvb_;
  quarvel::uoffset_t start_;
  void add_hp(int16_t hp) { qvb_.AddElement<int16_t>(Monster::VT_HP, hp, 100); }
  void add_name(quarvel::Offset<quarvel::String> name) {
    qvb_.AddOffset(Monster::VT_NAME, name);
  }
  void add_inventory(quarvel::Offset<quarvel::Vector<uint8_t>> inventory) {
    qvb_.AddOffset(Monster::VT_INVENTORY, inventory);
  }
  void add_pos(const Vec *pos) { qvb_.AddStruct(Monster::VT_POS, pos); }
  void add_mana(float mana) {
    qvb_.AddElement<float>(Monster::VT_MANA, mana, 150.0f);
  }
  void add_friends(
      quarvel::Offset<quarvel::Vector<quarvel::Offset<Monster>>> friends) {
    qvb_.AddOffset(Monster::VT_FRIENDS, friends);
  }
  void add_tags(
      quarvel::Offset<quarvel::Vector<quarvel::Offset<quarvel::String>>> tags) {
    qvb_.AddOffset(Monster::VT_TAGS, tags);
  }
  void add_path(quarvel::Offset<quarvel::Vector<const Vec *>> path) {
    qvb_.AddOffset(Monster::VT_PATH, path);
  }
  void add_id(int64_t id) { qvb_.AddElement<int64_t>(Monster::VT_ID, id, 0); }
  void add_flag(bool flag) {
    qvb_.AddElement<uint8_t>(Monster::VT_FLAG, static_cast<uint8_t>(flag), 0);
  }
  void add_test_type(Any test_type) {
    qvb_.AddElement<uint8_t>(Monster::VT_TEST_TYPE,
                             static_cast<uint8_t>(test_type), 0);
  }
  void add_test(quarvel::Offset<void> test) {
    qvb_.AddOffset(Monster::VT_TEST, test);
  }
  void add_enemy(quarvel::Offset<Monster> enemy) {
    qvb_.AddOffset(Monster::VT_ENEMY, enemy);
  }
  MonsterBuilder(quarvel::QuarvelBuilder &_qvb) : qvb_(_qvb) {
    start_ = qvb_.StartTable();
  }
  MonsterBuilder &operator=(const MonsterBuilder &);
  quarvel::Offset<Monster> Finish() {
    // 13 is the number of slots, from VT_HP = 4 to VT_ENEMY = 28 in steps of 2.
    auto o = quarvel::Offset<Monster>(qvb_.EndTable(start_, 13));
    // Needs the offset of the completed table, so it has to follow EndTable.
    qvb_.Required(o, Monster::VT_NAME);  // name
    return o;
  }
};

// An offset left at 0 means the child is absent. Only name cannot be left out, despite its
// default, because Finish requires it.
inline quarvel::Offset<Monster> CreateMonster(
    quarvel::QuarvelBuilder &_qvb, int16_t hp = 100,
    quarvel::Offset<quarvel::String> name = 0,
    quarvel::Offset<quarvel::Vector<uint8_t>> inventory = 0,
    const Vec *pos = 0, float mana = 150.0f,
    quarvel::Offset<quarvel::Vector<quarvel::Offset<Monster>>> friends = 0,
    quarvel::Offset<quarvel::Vector<quarvel::Offset<quarvel::String>>> tags = 0,
    quarvel::Offset<quarvel::Vector<const Vec *>> path = 0, int64_t id = 0,
    bool flag = false, Any test_type = Any_NONE,
    quarvel::Offset<void> test = 0, quarvel::Offset<Monster> enemy = 0) {
  MonsterBuilder builder_(_qvb);
  // The eight-byte id goes first, the four-byte fields and pos next, then hp, and the single bytes
  // last, which limits alignment padding. This order is independent of the slot numbers.
  builder_.add_id(id);
  builder_.add_enemy(enemy);
  builder_.add_test(test);
  builder_.add_path(path);
  builder_.add_tags(tags);
  builder_.add_friends(friends);
  builder_.add_mana(mana);
  builder_.add_pos(pos);
  builder_.add_inventory(inventory);
  builder_.add_name(name);
  builder_.add_hp(hp);
  builder_.add_test_type(test_type);
  builder_.add_flag(flag);
  return builder_.Finish();
}

inline bool VerifyAny(quarvel::Verifier &verifier, const void *union_obj,
                      Any type) {
  // The tag comes from the buffer and may be any byte. NONE passes without looking at union_obj,
  // while an unknown tag such as 2 fails, as there is no type to check the value against.
  switch (type) {
    case Any_NONE: return true;
    case Any_Monster:
      return verifier.VerifyTable(reinterpret_cast<const Monster *>(union_obj));
    default: return false;
  }
}

inline const Monster *GetMonster(const void *buf) {
  return quarvel::GetRoot<Monster>(buf);
}

inline bool VerifyMonsterBuffer(quarvel::Verifier &verifier) {
  // The identifier must be the same four characters that FinishMonsterBuffer writes.
  return verifier.VerifyBuffer<Monster>("MONS");
}

inline void FinishMonsterBuffer(quarvel::QuarvelBuilder &qvb,
                                quarvel::Offset<Monster> root) {
  qvb.Finish(root, "MONS");
}

// A monster using every field kind. The first object written, the friend's
// name "abc" (8 bytes, no padding), ends the buffer, so cutting any byte off
// a finished buffer loses data that the root refers to.
inline quarvel::Offset<Monster> BuildFullMonster(quarvel::QuarvelBuilder &b) {
  // Four bytes of length, three letters and the terminating zero make the 8 bytes. A longer name
  // such as "abcd" would need 9 and bring in padding, and creating anything earlier would take the
  // last place from this string.
  auto friend_name = b.CreateString("abc");
  // Sets only hp and name, so the nested monsters also cover tables whose other fields are absent.
  auto ally = CreateMonster(b, 5, friend_name);
  auto enemy_name = b.CreateString("Foe");
  auto enemy = CreateMonster(b, 7, enemy_name);
  auto union_name = b.CreateString("Pet");
  auto pet = CreateMonster(b, 9, union_name);
  // A single friend is already in key order, so no sorting is needed.
  std::vector<quarvel::Offset<Monster>> friends_v(1, ally);
  auto friends = b.CreateVector(friends_v);
  std::vector<std::string> tags_v;
  tags_v.push_back("x");
  // The empty string covers an element of length zero.
  tags_v.push_back("");
  auto tags = b.CreateVectorOfStrings(tags_v);
  std::vector<Vec> path_v;
  path_v.push_back(Vec(1, 2, 3.5));
  path_v.push_back(Vec(4, 5, 6.5));
  auto path = b.CreateVectorOfStructs(path_v);
  const uint8_t inv[] = {0, 1, 2, 3, 4};
  auto inventory = b.CreateVector(inv, 5);
  auto name = b.CreateString("Orc");
  Vec pos(10, 20, 30.25);
  // The scalars differ from their defaults, 80 against 100 for hp and 42.5 against 150 for mana.
  // The id is too large for 32 bits, so a truncated read would show. Union() drops the type of
  // pet, which is why Any_Monster has to be passed along with it.
  return CreateMonster(b, 80, name, inventory, &pos, 42.5f, friends, tags,
                       path, 1234567890123LL, true, Any_Monster, pet.Union(),
                       enemy);
}

}  // namespace rtt

#endif  // QUARVEL_TESTS_RUNTIME_TEST_TYPES_H_
