// Builds the sorted vectors of tests/schemas/keys.qvs with the generated
// C++ code, checks that every key field was written (defaults included),
// the lookup of a table built without its key,
// the vectors' order and the lookup of every key, string keys holding a
// zero byte or being prefixes of each other among them. Writes the buffer
// to the file named by the argument.
// Then looks every name up in the buffer quarvelc -b wrote from
// tests/keys/names.json, read unverified, where one table has no name.
// Usage: key_test out.bin names.bin

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keys_generated.h"

namespace {

int failures = 0;

void Check(bool ok, const char *what, long long key) {
  if (ok) return;
  failures++;
  printf("FAIL: %s %lld\n", what, key);
}

// The key field is stored in every table of the vector.
template <typename T>
bool AllKeysStored(const quarvel::Vector<quarvel::Offset<T>> *v) {
  for (quarvel::uoffset_t i = 0; i < v->size(); i++) {
    const auto *table = reinterpret_cast<const quarvel::Table *>(v->Get(i));
    if (!table->CheckField(T::VT_ID)) return false;
  }
  return true;
}

// Every key is found with its tag (100 + its insertion index), the keys
// are in ascending order, and a key that is not there is not found.
template <typename T, typename K>
void CheckVector(const quarvel::Vector<quarvel::Offset<T>> *v,
                 const std::vector<K> &keys, const char *what) {
  Check(v->size() == keys.size() && AllKeysStored(v), what, 0);
  for (quarvel::uoffset_t i = 0; i + 1 < v->size(); i++) {
    Check(v->Get(i)->id() < v->Get(i + 1)->id(), what, i);
  }
  for (size_t i = 0; i < keys.size(); i++) {
    const T *t = v->LookupByKey(keys[i]);
    Check(t && t->id() == keys[i] && t->tag() == static_cast<int>(100 + i),
          what, static_cast<long long>(keys[i]));
  }
  Check(v->LookupByKey(static_cast<K>(2)) == nullptr, what, 2);
}

// The names in key order: bytes compare unsigned, a prefix first, a zero
// byte like any other. The first is the name of a table without one.
const std::vector<std::string> kNames = {
    "", "a", std::string("a\0", 2), std::string("a\0b", 3), "ab", "apple",
    "kiwi", "pear", "\xc3\xa9"};

// A name vector whose table with tag i has the i-th of kNames, from first
// (1 when no table is without a name); "fig" and "a\0c" are not there.
void CheckNames(const quarvel::Vector<quarvel::Offset<Keys::Named>> *v,
                size_t first, const char *what) {
  Check(v->size() == kNames.size() - first, what, -2);
  for (size_t i = first; i < kNames.size(); i++) {
    const Keys::Named *t = v->LookupByKey(kNames[i]);
    Check(t && t->tag() == static_cast<int>(i), what,
          static_cast<long long>(i));
    if (i + 1 - first < v->size()) {
      Check(v->Get(static_cast<quarvel::uoffset_t>(i - first))->KeyCompareLessThan(
                v->Get(static_cast<quarvel::uoffset_t>(i + 1 - first))),
            what, static_cast<long long>(i));
    }
  }
  // Looked up as C strings: the names without a zero byte.
  const Keys::Named *apple = v->LookupByKey("apple");
  Check(apple && apple->tag() == 5, what, 5);
  const Keys::Named *a = v->LookupByKey("a");
  Check(a && a->tag() == 1, what, 1);
  Check(v->LookupByKey("fig") == nullptr, what, -1);
  Check(v->LookupByKey(std::string("a\0c", 3)) == nullptr, what, -1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  const std::vector<uint8_t> u8_keys = {255, 0, 1, 128, 7};
  const std::vector<uint16_t> u16_keys = {65535, 0, 1, 32768, 7};
  const std::vector<uint32_t> u32_keys = {0xFFFFFFFFu, 0, 1, 0x80000000u, 7};
  const std::vector<uint64_t> u64_keys = {0xFFFFFFFFFFFFFFFFull, 0, 1,
                                          0x8000000000000000ull, 7};
  const std::vector<int16_t> i16_keys = {-32768, 0, 1, 32767, -7};
  quarvel::QuarvelBuilder b;
  std::vector<quarvel::Offset<Keys::U8>> u8;
  std::vector<quarvel::Offset<Keys::U16>> u16;
  std::vector<quarvel::Offset<Keys::U32>> u32;
  std::vector<quarvel::Offset<Keys::U64>> u64;
  std::vector<quarvel::Offset<Keys::I16>> i16;
  for (size_t i = 0; i < u8_keys.size(); i++) {
    const int tag = static_cast<int>(100 + i);
    u8.push_back(Keys::CreateU8(b, u8_keys[i], tag));
    u16.push_back(Keys::CreateU16(b, u16_keys[i], tag));
    u32.push_back(Keys::CreateU32(b, u32_keys[i], tag));
    u64.push_back(Keys::CreateU64(b, u64_keys[i], tag));
    i16.push_back(Keys::CreateI16(b, tag, i16_keys[i]));
  }
  auto u8v = b.CreateVectorOfSortedTables(&u8);
  auto u16v = b.CreateVectorOfSortedTables(&u16);
  auto u32v = b.CreateVectorOfSortedTables(&u32);
  auto u64v = b.CreateVectorOfSortedTables(&u64);
  auto i16v = b.CreateVectorOfSortedTables(&i16);
  // Blue, no key (the default, Green), Red.
  std::vector<quarvel::Offset<Keys::ByColor>> colors;
  colors.push_back(Keys::CreateByColor(b, Keys::Color_Blue, 100));
  Keys::ByColorBuilder keyless(b);
  keyless.add_tag(101);
  colors.push_back(keyless.Finish());
  colors.push_back(Keys::CreateByColor(b, Keys::Color_Red, 102));
  auto colorsv = b.CreateVectorOfSortedTables(&colors);
  // Every name but the empty one, in this order; tag i for the i-th.
  std::vector<quarvel::Offset<Keys::Named>> names;
  for (int i : {6, 3, 8, 1, 7, 4, 2, 5}) {
    names.push_back(Keys::CreateNamed(b, i, b.CreateString(kNames[i])));
  }
  auto namesv = b.CreateVectorOfSortedTables(&names);
  b.Finish(Keys::CreateRoot(b, u8v, u16v, u32v, u64v, i16v, colorsv, namesv));
  FILE *out = fopen(argv[1], "wb");
  if (!out || fwrite(b.GetBufferPointer(), 1, b.GetSize(), out) != b.GetSize() ||
      fclose(out) != 0) {
    printf("FAIL: cannot write %s\n", argv[1]);
    return 1;
  }
  const Keys::Root *root = Keys::GetRoot(b.GetBufferPointer());
  CheckVector(root->u8(), u8_keys, "u8");
  CheckVector(root->u16(), u16_keys, "u16");
  CheckVector(root->u32(), u32_keys, "u32");
  CheckVector(root->u64(), u64_keys, "u64");
  CheckVector(root->i16(), i16_keys, "i16");
  const auto *c = root->colors();
  Check(c->Get(0)->id() == Keys::Color_Red && c->Get(1)->id() == Keys::Color_Green &&
            c->Get(2)->id() == Keys::Color_Blue,
        "colors order", 0);
  const Keys::Color color_keys[] = {Keys::Color_Blue, Keys::Color_Green,
                                    Keys::Color_Red};
  for (int i = 0; i < 3; i++) {
    const Keys::ByColor *t = c->LookupByKey(color_keys[i]);
    Check(t && t->tag() == 100 + i, "color lookup", color_keys[i]);
  }
  CheckNames(root->names(), 1, "sorted names");
  std::ifstream in(argv[2], std::ios::binary);
  const std::string json_bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  Check(!json_bytes.empty(), "read names.bin", 0);
  if (!json_bytes.empty()) {
    const auto *n = Keys::GetRoot(json_bytes.data())->names();
    CheckNames(n, 0, "-b names");
    // The sort's order: the table without a name first.
    Check(n->Get(0)->KeyCompareLessThan(n->Get(1)) &&
              !n->Get(1)->KeyCompareLessThan(n->Get(0)) &&
              !n->Get(0)->KeyCompareLessThan(n->Get(0)),
          "names order", 0);
  }
  if (failures) {
    printf("%d failures\n", failures);
    return 1;
  }
  printf("c++ ok\n");
  return 0;
}
