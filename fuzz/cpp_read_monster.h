// Reads every field of a verified CppGen.Core.Monster through the generated
// accessors, following sub-tables, unions and the nested root. Shared by
// cpp_verify_fuzz.cpp and tests/cpp_runtime_test.cpp: a buffer that the
// generated verifier accepts must survive this without reading outside it.

#ifndef QUARVEL_FUZZ_CPP_READ_MONSTER_H_
#define QUARVEL_FUZZ_CPP_READ_MONSTER_H_

#include <cstdint>
#include <cstring>

#include "../tests/golden/cpp/mutable/cpp_monster_generated.h"

namespace cpp_read_monster {

// The verifier checks bounds, not alignment, and calling a struct's accessor
// at a misaligned address is undefined behaviour that the sanitizer reports,
// so misaligned structs (only a corrupted buffer has them) are skipped.
template <typename T>
bool Aligned(const T *p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// Folds a floating-point value by its bits: converting an arbitrary double
// to an integer would itself be undefined.
inline uint64_t Bits(double d) {
  uint64_t u;
  memcpy(&u, &d, sizeof(u));
  return u;
}

// Folds what is read into a checksum so the reads cannot be optimised away.
inline uint64_t ReadString(const quarvel::String *s) {
  if (!s) return 1;
  uint64_t sum = s->size();
  for (char c : s->str()) sum = sum * 31 + static_cast<uint8_t>(c);
  return sum;
}

inline uint64_t ReadWeapon(const CppGen::Items::Weapon *w) {
  return w ? ReadString(w->name()) + static_cast<uint64_t>(w->damage()) : 2;
}

inline uint64_t ReadArmor(const CppGen::Core::Armor *a) {
  if (!a) return 3;
  uint64_t sum = static_cast<uint64_t>(a->defense());
  if (a->wide() && Aligned(a->wide())) {
    sum += Bits(a->wide()->v());
  }
  return sum;
}

inline uint64_t ReadPlacement(const CppGen::Core::Placement *p) {
  if (!p || !Aligned(p)) return 4;
  const CppGen::Common::Vec3 &v = p->pos();
  return Bits(v.x()) + Bits(v.y()) + Bits(v.z()) + Bits(p->weight()) +
         p->upright() + p->ability();
}

inline uint64_t ReadEquipped(const CppGen::Core::Monster *m) {
  switch (m->equipped_type()) {
    case CppGen::Items::Equipment_Weapon:
      return ReadWeapon(
          static_cast<const CppGen::Items::Weapon *>(m->equipped()));
    case CppGen::Items::Equipment_CppGen_Core_Armor:
      return ReadArmor(static_cast<const CppGen::Core::Armor *>(m->equipped()));
    default:
      return 5;
  }
}

template <typename V, typename F>
uint64_t ReadVector(const V *v, F read) {
  if (!v) return 6;
  uint64_t sum = v->size();
  for (quarvel::uoffset_t i = 0; i < v->size(); i++) sum += read(v->Get(i));
  return sum;
}

inline uint64_t ReadStat(const CppGen::Core::Stat *s) {
  if (!Aligned(s)) return 8;
  return static_cast<uint64_t>(s->id()) + static_cast<uint64_t>(s->value()) +
         static_cast<uint64_t>(s->count());
}

inline uint64_t ReadMonster(const CppGen::Core::Monster *m);

inline uint64_t ReadScalars(const CppGen::Core::Monster *m) {
  return static_cast<uint64_t>(m->hp()) + m->color() + m->level() +
         m->abilities() + m->name_hash() +
         static_cast<uint64_t>(m->long_hash()) +
         static_cast<uint64_t>(m->score()) +
         Bits(m->ratio()) + Bits(m->precise()) + m->alive() +
         m->id() + m->equipped_type();
}

inline uint64_t ReadVectors(const CppGen::Core::Monster *m) {
  auto byte = [](uint8_t b) -> uint64_t { return b; };
  return ReadVector(m->inventory(), byte) +
         ReadVector(m->weapons(), ReadWeapon) +
         ReadVector(m->stats(), ReadStat) +
         ReadVector(m->names(), ReadString) +
         ReadVector(m->allies(), ReadMonster) +
         ReadVector(m->nested(), byte) +
         ReadVector(m->colors(), [](int8_t c) -> uint64_t {
           return static_cast<uint64_t>(c);
         });
}

// Recursion is bounded by the verifier's depth limit.
inline uint64_t ReadMonster(const CppGen::Core::Monster *m) {
  if (!m) return 7;
  uint64_t sum = ReadScalars(m) + ReadVectors(m) + ReadString(m->name()) +
                 ReadPlacement(m->pos()) + ReadEquipped(m) +
                 ReadMonster(m->enemy());
  return sum + ReadMonster(m->nested_nested_root());
}

}  // namespace cpp_read_monster

#endif  // QUARVEL_FUZZ_CPP_READ_MONSTER_H_
