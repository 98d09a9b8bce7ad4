// Tests of QuarvelBuilder: exact layouts, defaults, vtable sharing, shared
// strings, alignment, growth, Clear, the size limits, and the read views
// over what it builds.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quarvel/quarvel.h"
#include "runtime_test_types.h"

namespace quarvel {
namespace {

std::string Hex(const uint8_t *p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof(b), i + 1 < n ? "%02X " : "%02X", p[i]);
    s += b;
  }
  return s;
}

std::string Written(const QuarvelBuilder &b) {
  return Hex(b.GetCurrentBufferPointer(), b.GetSize());
}

std::string Finished(const QuarvelBuilder &b) {
  return Hex(b.GetBufferPointer(), b.GetSize());
}

// One table, slot 0 an int set to 7, slot 1 absent.
uoffset_t BuildSevenTable(QuarvelBuilder &b) {
  // Two slots are declared though only the first is set, so the vtable takes 8 bytes: its size,
  // the table's size and two entries, the second 0. The value 7 differs from the default 0 and is
  // therefore stored.
  uoffset_t start = b.StartTable();
  b.AddElement<int32_t>(FieldIndexToOffset(0), 7, 0);
  return b.EndTable(start, 2);
}

TEST(BuilderTest, WorkedExample) {
  // In the first case the root offset 0C leads to the table at byte 12. The table begins with 08,
  // the distance back to its vtable at byte 4, whose entries say 8 bytes of vtable, 8 bytes of
  // table, slot 0 at 4 and slot 1 absent. The identifier takes four more bytes after the root
  // offset, which raises that offset to hex 10, or 16.
  struct Case {
    const char *identifier;
    const char *bytes;
  } cases[] = {
      {nullptr,
       "0C 00 00 00 08 00 08 00 04 00 00 00 08 00 00 00 07 00 00 00"},
      {"BQVS",
       "10 00 00 00 42 51 56 53 08 00 08 00 04 00 00 00 08 00 00 00 "
       "07 00 00 00"},
  };
  for (const Case &c : cases) {
    QuarvelBuilder b;
    b.Finish(BuildSevenTable(b), c.identifier);
    EXPECT_EQ(c.bytes, Finished(b)) << (c.identifier ? c.identifier : "none");
    if (c.identifier) {
      EXPECT_TRUE(BufferHasIdentifier(b.GetBufferPointer(), "BQVS"));
      EXPECT_FALSE(BufferHasIdentifier(b.GetBufferPointer(), "BQVT"));
    }
    EXPECT_EQ(7, GetRoot<Table>(b.GetBufferPointer())->GetField<int32_t>(4, 0));
  }
}

// A string is its length, the text, a zero terminator and padding to four bytes. "abc" with its
// terminator fills four bytes exactly, "ab" needs one byte of padding, and the empty string takes
// one terminator and three.
TEST(BuilderTest, StringAndVectorLayouts) {
  struct Case {
    const char *text;
    size_t len;
    const char *bytes;
  } cases[] = {
      {"", 0, "00 00 00 00 00 00 00 00"},
      {"abc", 3, "03 00 00 00 61 62 63 00"},
      {"ab", 2, "02 00 00 00 61 62 00 00"},
      {"a\0b", 3, "03 00 00 00 61 00 62 00"},
  };
  for (const Case &c : cases) {
    QuarvelBuilder b;
    b.CreateString(c.text, c.len);
    EXPECT_EQ(c.bytes, Written(b)) << c.len;
  }
  QuarvelBuilder b;
  // A vector has no terminator, so an empty one is just its count. The three shorts below take 4 +
  // 6 bytes and two of padding, 12 in all.
  b.CreateVector(static_cast<const int32_t *>(nullptr), 0);
  EXPECT_EQ("00 00 00 00", Written(b));
  b.Clear();
  const int16_t shorts[] = {1, 2, 3};
  b.CreateVector(shorts, 3);
  EXPECT_EQ("03 00 00 00 01 00 02 00 03 00 00 00", Written(b));
}

TEST(BuilderTest, DefaultsOmittedForcedAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A value is left out when it compares equal to its default. NaN is unequal to itself and so
  // gets written even when the default is NaN, while -0.0 equals 0.0 and is left out.
  struct Case {
    double value, def;
    bool force, written;
  } cases[] = {
      {1.0, 1.0, false, false}, {1.0, 1.0, true, true},
      {2.0, 1.0, false, true},  {nan, nan, false, true},
      {-0.0, 0.0, false, false},
  };
  for (const Case &c : cases) {
    QuarvelBuilder b;
    b.ForceDefaults(c.force);
    uoffset_t start = b.StartTable();
    b.AddElement<double>(4, c.value, c.def);
    b.Finish(b.EndTable(start, 1));
    const Table *t = GetRoot<Table>(b.GetBufferPointer());
    EXPECT_EQ(c.written, t->CheckField(4)) << c.value << " " << c.force;
    // Absent or present, the reader sees the value.
    double read = t->GetField<double>(4, c.def);
    EXPECT_TRUE(read == c.value || (std::isnan(read) && std::isnan(c.value)));
  }
}

TEST(BuilderTest, VtableSizeFollowsSlotCountNotPresence) {
  QuarvelBuilder b;
  uoffset_t start = b.StartTable();
  b.Finish(b.EndTable(start, 5));
  const Table *t = GetRoot<Table>(b.GetBufferPointer());
  // Two size entries and five slots of two bytes each make 14. The second entry is the size of the
  // table itself, only the four-byte offset to its vtable since no field was added.
  EXPECT_EQ(4 + 2 * 5, ReadScalar<voffset_t>(t->GetVTable()));
  EXPECT_EQ(4, ReadScalar<voffset_t>(t->GetVTable() + 2));
}

TEST(BuilderTest, IdenticalVtablesAreSharedFirstMatchWins) {
  QuarvelBuilder b;
  uoffset_t t1 = BuildSevenTable(b);
  uoffset_t other_start = b.StartTable();  // another shape in between
  b.AddElement<int32_t>(6, 9, 0);
  uoffset_t t2 = b.EndTable(other_start, 2);
  uoffset_t size_before = b.GetSize();
  uoffset_t t3 = BuildSevenTable(b);
  // Only the table itself (soffset_t + int) was added.
  EXPECT_EQ(size_before + 8, b.GetSize());
  const uint8_t *p3 = b.GetCurrentBufferPointer();
  soffset_t so = ReadScalar<soffset_t>(p3);
  // A table finds its vtable at its own address minus this offset. The shared vtable was written
  // earlier and lies at a higher address, because the buffer grows towards lower ones, so the
  // offset is negative.
  EXPECT_LT(so, 0);
  // The vtable sits right below the first table.
  EXPECT_EQ(b.GetCurrentBufferPointer() + (b.GetSize() - t1) - 8, p3 - so);
  (void)t2;
  (void)t3;
}

// Many tables of random shapes (slot counts, present fields, field sizes,
// order of adding): every table reads back, vtables sized by slot count,
// and no two vtables in the buffer are equal (sharing missed nothing).
TEST(BuilderTest, RandomShapesShareExactlyTheEqualVtables) {
  QuarvelBuilder b;
  std::vector<uoffset_t> tables;
  std::vector<std::vector<int>> values;  // per table, per slot; 0 = absent
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    // A fixed seed and a generator written out here give the same shapes on each run. The upper
    // bits are taken because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int t = 0; t < 400; t++) {
    voffset_t slots = static_cast<voffset_t>(1 + rnd(4));
    std::vector<int> v(slots, 0);
    uoffset_t start = b.StartTable();
    for (voffset_t s = slots; s-- > 0;) {
      if (rnd(2)) continue;
      v[s] = 1 + static_cast<int>(rnd(3));  // also the value's size class
      voffset_t field = FieldIndexToOffset(s);
      if (v[s] == 1) b.AddElement<int8_t>(field, 1, 0);
      if (v[s] == 2) b.AddElement<int16_t>(field, 2, 0);
      if (v[s] == 3) b.AddElement<int32_t>(field, 3, 0);
    }
    tables.push_back(b.EndTable(start, slots));
    values.push_back(v);
  }
  b.Finish(tables.back());
  std::set<const uint8_t *> vtables;
  for (size_t t = 0; t < tables.size(); t++) {
    // Offsets count from the end of the buffer, so those returned before Finish still hold after
    // it has added bytes in front.
    const Table *table = reinterpret_cast<const Table *>(
        b.GetBufferPointer() + b.GetSize() - tables[t]);
    ASSERT_EQ(4 + 2 * values[t].size(),
              ReadScalar<voffset_t>(table->GetVTable()));
    for (size_t s = 0; s < values[t].size(); s++) {
      voffset_t field = FieldIndexToOffset(static_cast<voffset_t>(s));
      int expected = values[t][s];
      // The stored value also tells the width to read. For an absent slot, 0, the int32_t branch
      // returns the default 0.
      int read = expected == 1   ? table->GetField<int8_t>(field, 0)
                 : expected == 2 ? table->GetField<int16_t>(field, 0)
                                 : table->GetField<int32_t>(field, 0);
      ASSERT_EQ(expected, read) << "table " << t << " slot " << s;
      ASSERT_EQ(expected != 0, table->CheckField(field));
    }
    vtables.insert(table->GetVTable());
  }
  std::set<std::string> distinct;
  for (const uint8_t *vt : vtables)
    distinct.insert(std::string(reinterpret_cast<const char *>(vt),
                                ReadScalar<voffset_t>(vt)));
  // One set counts vtables by address, the other by content. Two equal vtables at different
  // addresses would make the first larger. The limit below makes sure that the 400 tables share at
  // all.
  EXPECT_EQ(vtables.size(), distinct.size());
  EXPECT_LT(vtables.size(), 200u);
}

// The builder algorithm transcribed step by step, slowly: bytes inserted at
// the front of a string, every vtable written in full and then compared
// with the earlier ones (and popped on a match), strings pooled by strncmp.
// The real builder, which takes shortcuts for speed, must write the same
// bytes.
class SlowBuilder {
 public:
  bool force_defaults = false;
  // Serves as the offset of whatever was inserted last. Counting from the end keeps offsets valid
  // while bytes are inserted in front.
  uoffset_t size() const { return static_cast<uoffset_t>(buf_.size()); }
  const std::string &bytes() const { return buf_; }

  template <typename T>
  uoffset_t Push(T v) {
    Align(sizeof(T));
    Insert(&v, sizeof(T));
    return size();
  }
  // Gives the distance from the offset field about to be pushed to its target. Aligning first
  // matters, since padding added by the push would falsify the distance. With 9 bytes written and
  // a target at 8, the size becomes 12 and the result is 12 - 8 + 4 = 8, the field itself ending
  // up at 16.
  uoffset_t ReferTo(uoffset_t off) {
    Align(4);
    return size() - off + 4;
  }
  template <typename T>
  void Add(voffset_t field, T v, T def) {
    // The test by == treats NaN as different from any default and -0.0 as equal to 0.0, just as
    // the real builder must.
    if (v == def && !force_defaults) return;
    locs_.push_back(std::make_pair(Push(v), field));
  }
  void AddOffset(voffset_t field, uoffset_t off) {
    // A zero offset stands for null and is left out even under force_defaults. A real one is at
    // least 4 after ReferTo, so it cannot equal the default 0.
    if (off) Add<uoffset_t>(field, ReferTo(off), 0);
  }
  void AddStruct(voffset_t field, const void *p, size_t len, size_t align) {
    Align(align);
    Insert(p, len);
    locs_.push_back(std::make_pair(size(), field));
  }
  // Writes the placeholder for the vtable offset, a zero entry for each slot, then the table's
  // size and the vtable's size, since the buffer fills from the back. For one int in an empty
  // buffer, start is 0 and the int is at 4, so loc is 8; with two slots the vtable ends up at 16,
  // slot 0 holds 8 - 4 = 4 and the placeholder becomes 16 - 8 = 8.
  uoffset_t EndTable(uoffset_t start, voffset_t numfields) {
    uoffset_t loc = Push<soffset_t>(0);
    Zeros(2u * numfields);
    Push<voffset_t>(static_cast<voffset_t>(loc - start));
    Push<voffset_t>(FieldIndexToOffset(numfields));
    for (size_t i = 0; i < locs_.size(); i++)
      WriteScalar<voffset_t>(At(size()) + locs_[i].second,
                             static_cast<voffset_t>(loc - locs_[i].first));
    locs_.clear();
    uoffset_t vt_use = SharedVtable(loc);
    WriteScalar<soffset_t>(At(loc), static_cast<soffset_t>(vt_use - loc));
    return loc;
  }
  uoffset_t Text(const std::string &s) {
    // Padding goes in first, so it follows the terminator in memory, and it is chosen so that the
    // length pushed last falls on a multiple of four.
    PreAlign(s.size() + 1, 4);
    Zeros(1);
    Insert(s.data(), s.size());
    return Push<uoffset_t>(static_cast<uoffset_t>(s.size()));
  }
  uoffset_t SharedText(const std::string &s) {
    uoffset_t before = size(), off = Text(s);
    for (uoffset_t p : pool_) {
      // Comparing one byte more than the shorter length takes in its terminator. So "ab" and "abc"
      // differ at the third byte instead of matching as a prefix.
      uoffset_t shorter = (std::min)(ReadScalar<uoffset_t>(At(p)),
                                     ReadScalar<uoffset_t>(At(off)));
      if (strncmp(reinterpret_cast<char *>(At(p) + 4),
                  reinterpret_cast<char *>(At(off) + 4), shorter + 1) == 0) {
        buf_.erase(0, size() - before);
        return p;
      }
    }
    pool_.push_back(off);
    return off;
  }
  uoffset_t Offsets(const std::vector<uint32_t> &offsets) {
    StartVector(offsets.size() * 4, 4);
    // Elements go in from last to first, which leaves element 0 at the lowest address. ReferTo
    // runs anew for each one, as the distance to a target changes with each offset pushed.
    for (size_t i = offsets.size(); i-- > 0;) Push(ReferTo(offsets[i]));
    return Push<uoffset_t>(static_cast<uoffset_t>(offsets.size()));
  }
  // n elements of elem_size bytes in index order; align is the element
  // size for scalars, the alignment for structs.
  uoffset_t Elements(const void *elems, size_t n, size_t elem_size,
                     size_t align) {
    StartVector(n * elem_size, align);
    // StartVector has already padded, so this call only raises minalign_. With no elements it is
    // skipped, and an empty vector of doubles does not ask for 8-byte alignment of the whole
    // buffer.
    if (n) Align(align);
    for (size_t i = n; i-- > 0;)
      Insert(static_cast<const uint8_t *>(elems) + i * elem_size, elem_size);
    return Push<uoffset_t>(static_cast<uoffset_t>(n));
  }
  void Finish(uoffset_t root, const char *id, bool size_prefix) {
    // Counts the bytes still to come in front, so that the finished size is a multiple of the
    // largest alignment used. Objects aligned from the end are then aligned from the start too.
    // The identifier goes in before the root offset and the size prefix last, holding the size
    // without itself.
    PreAlign(4 + (id ? 4 : 0) + (size_prefix ? 4 : 0), minalign_);
    if (id) Insert(id, 4);
    Push<uoffset_t>(ReferTo(root));
    if (size_prefix) Push<uoffset_t>(size());
  }

 private:
  uint8_t *At(uoffset_t off) {
    // The pointer holds only until the next insertion or erasure, so callers compute it afresh.
    // off runs from 1 to the current size; size() gives the first byte.
    return reinterpret_cast<uint8_t *>(&buf_[buf_.size() - off]);
  }
  void Insert(const void *p, size_t n) {
    buf_.insert(0, static_cast<const char *>(p), n);
  }
  void Zeros(size_t n) { buf_.insert(0, n, '\0'); }
  void Align(size_t n) {
    minalign_ = (std::max)(minalign_, n);
    Zeros(PaddingBytes(size(), n));
  }
  void PreAlign(size_t len, size_t n) { Zeros(PaddingBytes(size() + len, n)); }
  void StartVector(size_t bytes, size_t align) {
    // The elements must start on their own alignment and the count in front of them on four. As
    // both are powers of two, the second step does not undo the first.
    PreAlign(bytes, 4);
    PreAlign(bytes, align);
  }
  // The first earlier vtable equal to the new one (which is then popped),
  // else the new one, remembered.
  uoffset_t SharedVtable(uoffset_t loc) {
    voffset_t vt_size = ReadScalar<voffset_t>(At(size()));
    for (uoffset_t vt : vtables_) {
      // The size comes first so that memcmp stays within both vtables. Searching from the oldest
      // on makes the first match win, as in the real builder.
      if (ReadScalar<voffset_t>(At(vt)) == vt_size &&
          memcmp(At(vt), At(size()), vt_size) == 0) {
        buf_.erase(0, size() - loc);
        return vt;
      }
    }
    vtables_.push_back(size());
    return size();
  }

  std::string buf_;  // buf_[0] is the first byte written so far
  size_t minalign_ = 1;
  std::vector<std::pair<uoffset_t, voffset_t>> locs_;
  std::vector<uoffset_t> vtables_, pool_;
};

struct Rgb {  // a 3-byte struct of alignment 1
  uint8_t c[3];
};

// Drives QuarvelBuilder and SlowBuilder through the same random sequence:
// strings (shared or not), scalar, offset and struct vectors, and tables of
// random slot counts whose fields are scalars of every width (defaults,
// NaN, -0.0), offsets (null too) and structs, added in random order; then
// Finish with or without identifier and size prefix. Small initial sizes
// make the store grow often.
TEST(BuilderTest, MatchesSlowStepByStepBuilder) {
  uint32_t seed = 777;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int run = 0; run < 1500; run++) {
    QuarvelBuilder b(8 * (1 + rnd(4)));
    SlowBuilder s;
    s.force_defaults = rnd(5) == 0;
    b.ForceDefaults(s.force_defaults);
    std::vector<uoffset_t> objs, slow_objs;  // the same objects in both
    for (uint32_t op = 0, ops = 1 + rnd(12); op < ops; op++) {
      // Kinds 5 and 6 fall through to a table, and so does 3 while there is no object to refer to,
      // which also keeps rnd from dividing by zero.
      uint32_t kind = rnd(7);
      if (kind == 0) {
        std::string text(rnd(9), static_cast<char>('a' + rnd(3)));
        bool shared = rnd(2) != 0;
        objs.push_back(shared ? b.CreateSharedString(text).o
                              : b.CreateString(text).o);
        slow_objs.push_back(shared ? s.SharedText(text) : s.Text(text));
      } else if (kind == 1) {
        std::vector<int16_t> v(rnd(4));
        for (auto &x : v) x = static_cast<int16_t>(rnd(3));
        objs.push_back(b.CreateVector(v).o);
        slow_objs.push_back(s.Elements(v.data(), v.size(), 2, 2));
      } else if (kind == 2) {
        std::vector<double> v(rnd(3), 2.5);
        objs.push_back(b.CreateVector(v).o);
        slow_objs.push_back(s.Elements(v.data(), v.size(), 8, 8));
      } else if (kind == 3 && !objs.empty()) {
        std::vector<Offset<void>> v;
        std::vector<uoffset_t> slow_v;
        for (uint32_t i = 0, n = rnd(3); i < n; i++) {
          size_t j = rnd(static_cast<uint32_t>(objs.size()));
          v.push_back(objs[j]);
          slow_v.push_back(slow_objs[j]);
        }
        objs.push_back(b.CreateVector(v).o);
        slow_objs.push_back(s.Offsets(slow_v));
      } else if (kind == 4) {
        size_t n = rnd(3);
        std::vector<rtt::Vec> vecs(n, rtt::Vec(1, 2, 3.0));
        // Filled one by one: GCC 12 at -O3 misreads the fill constructor of
        // a 3-byte element as an overflow.
        std::vector<Rgb> rgbs;
        for (size_t i = 0; i < n; i++) rgbs.push_back(Rgb{{1, 2, 3}});
        bool wide = rnd(2) != 0;
        objs.push_back(wide ? b.CreateVectorOfStructs(vecs).o
                            : b.CreateVectorOfStructs(rgbs).o);
        slow_objs.push_back(wide ? s.Elements(vecs.data(), n, 16, 8)
                                 : s.Elements(rgbs.data(), n, 3, 1));
      } else {
        voffset_t slots = static_cast<voffset_t>(rnd(6));
        uoffset_t start = b.StartTable(), slow_start = s.size();
        std::vector<voffset_t> fields;
        for (voffset_t i = 0; i < slots; i++)
          if (rnd(2)) fields.push_back(FieldIndexToOffset(i));
        for (size_t i = fields.size(); i > 1; i--)
          std::swap(fields[i - 1], fields[rnd(static_cast<uint32_t>(i))]);
        for (voffset_t f : fields) {
          switch (rnd(8)) {
            case 0: {
              // The random value is drawn once and handed to both builders, as a second draw would
              // give them different fields and shift the rest of the sequence.
              uint8_t v = static_cast<uint8_t>(rnd(2));
              b.AddElement<uint8_t>(f, v, 0);
              s.Add<uint8_t>(f, v, 0);
              break;
            }
            case 1: {
              int16_t v = static_cast<int16_t>(rnd(2));
              b.AddElement<int16_t>(f, v, 1);
              s.Add<int16_t>(f, v, 1);
              break;
            }
            case 2: {
              int32_t v = static_cast<int32_t>(rnd(2));
              b.AddElement<int32_t>(f, v, 0);
              s.Add<int32_t>(f, v, 0);
              break;
            }
            case 3: {
              int64_t v = rnd(2);
              b.AddElement<int64_t>(f, v, 0);
              s.Add<int64_t>(f, v, 0);
              break;
            }
            case 4: {
              float v = rnd(3) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                    : static_cast<float>(rnd(2));
              b.AddElement<float>(f, v, 0);
              s.Add<float>(f, v, 0);
              break;
            }
            case 5: {
              double v = rnd(2) ? -0.0 : 1.5;
              b.AddElement<double>(f, v, 0.0);
              s.Add<double>(f, v, 0.0);
              break;
            }
            case 6: {
              // 0 stands for a null offset and j for object j - 1, so an empty list gives null
              // without calling rnd(0).
              size_t j = objs.empty() || rnd(4) == 0
                             ? 0
                             : 1 + rnd(static_cast<uint32_t>(objs.size()));
              b.AddOffset(f, Offset<void>(j ? objs[j - 1] : 0));
              s.AddOffset(f, j ? slow_objs[j - 1] : 0);
              break;
            }
            default: {
              rtt::Vec v(7, 8, 9.0);
              b.AddStruct(f, &v);
              s.AddStruct(f, &v, sizeof(v), 8);
              break;
            }
          }
        }
        objs.push_back(b.EndTable(start, slots));
        slow_objs.push_back(s.EndTable(slow_start, slots));
      }
    }
    voffset_t root_slots = static_cast<voffset_t>(rnd(3));
    uoffset_t root = b.EndTable(b.StartTable(), root_slots);
    uoffset_t slow_root = s.EndTable(s.size(), root_slots);
    const char *id = rnd(2) ? "ABCD" : nullptr;
    bool size_prefix = rnd(3) == 0;
    b.Finish(root, id, size_prefix);
    s.Finish(slow_root, id, size_prefix);
    // Offsets are compared first, as the earliest difference there points to the object where the
    // builders part; the bytes alone would show only a long mismatch.
    ASSERT_EQ(slow_objs, objs) << "run " << run;
    ASSERT_EQ(Hex(reinterpret_cast<const uint8_t *>(s.bytes().data()),
                  s.bytes().size()),
              Finished(b))
        << "run " << run;
  }
}

// Hundreds of distinct vtables, each met again later (in the same and in
// another field order), some with slots past 63, built twice with a Clear
// between: the vtable index grows, is emptied and refilled, and every
// table shares exactly the vtable the slow builder finds.
TEST(BuilderTest, ManyDistinctVtablesMatchSlowBuilder) {
  QuarvelBuilder b(64);
  for (int round = 0; round < 2; round++) {
    b.Clear();
    SlowBuilder s;
    std::vector<uoffset_t> objs, slow_objs;
    for (uint32_t k = 0; k < 900; k++) {
      uint32_t kind = k % 300;  // every kind three times
      voffset_t slots = static_cast<voffset_t>(1 + kind % 70);
      std::vector<voffset_t> fields;
      // Picks a fixed subset of slots from the bits of a product of kind, so a kind yields the
      // same fields each time. Kind 0 gives 0 and thus a table with one slot and no field.
      for (voffset_t i = 0; i < slots; i++)
        if ((kind * 2654435761u >> (i % 29)) & 1) fields.push_back(i);
      // In the last 300 tables the fields go in backwards. Their offsets inside the table change,
      // so the same set of slots can need a vtable of its own.
      if (k >= 600) std::reverse(fields.begin(), fields.end());
      uoffset_t start = b.StartTable(), slow_start = s.size();
      for (voffset_t i : fields) {
        voffset_t f = FieldIndexToOffset(i);
        if (i % 3 == 0) {
          b.AddElement<uint8_t>(f, static_cast<uint8_t>(i + 1), 0);
          s.Add<uint8_t>(f, static_cast<uint8_t>(i + 1), 0);
        } else {
          b.AddElement<int32_t>(f, static_cast<int32_t>(kind), -1);
          s.Add<int32_t>(f, static_cast<int32_t>(kind), -1);
        }
      }
      objs.push_back(b.EndTable(start, slots));
      slow_objs.push_back(s.EndTable(slow_start, slots));
    }
    uoffset_t root = b.EndTable(b.StartTable(), 0);
    uoffset_t slow_root = s.EndTable(s.size(), 0);
    b.Finish(root, nullptr, false);
    s.Finish(slow_root, nullptr, false);
    ASSERT_EQ(slow_objs, objs) << "round " << round;
    ASSERT_EQ(Hex(reinterpret_cast<const uint8_t *>(s.bytes().data()),
                  s.bytes().size()),
              Finished(b))
        << "round " << round;
  }
}

// Structs of each alignment, for the table writer.
struct Bytes3 {
  uint8_t b[3];
};
MANUALLY_ALIGNED_STRUCT(2) Short2 {
  int16_t a;
  int8_t b[2];
};
MANUALLY_ALIGNED_STRUCT(8) Wide8 {
  double d;
  int32_t x, y;
};
struct alignas(16) Block16 {
  uint8_t b[16];
};

// The kinds of field of the table writer's test, with the bytes each may
// take (its size and its largest padding).
enum WriterKind { kI8, kI16, kI32, kI64, kF64, kOff, kS1, kS2, kS8, kS16, kKey };
size_t WriterBytes(int kind) {
  // Entries stand in the order of WriterKind and must change with it. A kind counts its size plus
  // its alignment minus 1: the 32-bit integer gives 4 + 3 = 7, the 16-byte struct of alignment 8
  // gives 16 + 7 = 23.
  static const size_t kBytes[] = {1, 3, 7, 15, 15, 7, 3, 5, 23, 31, 3};
  return kBytes[kind];
}

// The builder's own calls, under the names of the table writer's.
struct BuilderCalls {
  QuarvelBuilder &b;
  template <typename E>
  void AddElement(voffset_t f, E e, E def) { b.AddElement(f, e, def); }
  // Pushes without looking at a default, so a key is stored even when it is 0.
  template <typename E>
  void AddKey(voffset_t f, E e) { b.TrackField(f, b.PushElement<E>(e)); }
  void AddOffset(voffset_t f, Offset<String> o) { b.AddOffset(f, o); }
  template <typename S>
  void AddStruct(voffset_t f, const S *s) { b.AddStruct(f, s); }
};

// One table of a field list: kinds[i] in slot slots[i], present when
// draw[i] is odd (a scalar at its default otherwise, a null offset or
// struct), its value made of draw[i].
template <typename W>
void AddWriterFields(W &w, const std::vector<int> &kinds,
                     const std::vector<voffset_t> &slots,
                     const std::vector<uint32_t> &draw, Offset<String> str) {
  for (size_t i = 0; i < kinds.size(); i++) {
    voffset_t f = FieldIndexToOffset(slots[i]);
    // An odd draw can still hit a default: 5 for kI8 equals its default and is dropped, by the
    // table writer and by the builder's calls alike.
    bool on = draw[i] & 1;
    uint32_t v = draw[i];
    Bytes3 s1 = {{uint8_t(v), 2, 3}};
    Short2 s2;
    memset(&s2, static_cast<int>(v), sizeof(s2));
    Wide8 s8 = {v * 0.5, 1, static_cast<int32_t>(v)};
    Block16 s16;
    memset(&s16, static_cast<int>(v | 1), sizeof(s16));
    switch (kinds[i]) {
      case kI8: w.template AddElement<int8_t>(f, on ? int8_t(v) : 5, 5); break;
      case kI16: w.template AddElement<int16_t>(f, on ? int16_t(v) : 0, 0); break;
      case kI32: w.template AddElement<uint32_t>(f, on ? v : 9, 9); break;
      case kI64: w.template AddElement<int64_t>(f, on ? int64_t(v) << 20 : 0, 0); break;
      case kF64: w.template AddElement<double>(f, on ? v / 3.0 : 1.5, 1.5); break;
      case kOff: w.AddOffset(f, on ? str : Offset<String>()); break;
      case kS1: w.AddStruct(f, on ? &s1 : nullptr); break;
      case kS2: w.AddStruct(f, on ? &s2 : nullptr); break;
      case kS8: w.AddStruct(f, on ? &s8 : nullptr); break;
      case kS16: w.AddStruct(f, on ? &s16 : nullptr); break;
      default: w.template AddKey<int16_t>(f, on ? int16_t(v) : 0); break;
    }
  }
}

// Writes the table through a TableWriter when it can, else (and always
// when calls_only) through the builder's calls; returns the offset.
template <typename T, voffset_t N>
uoffset_t WriteTable(QuarvelBuilder &b, bool calls_only,
                     const std::vector<int> &kinds,
                     const std::vector<voffset_t> &slots,
                     const std::vector<uint32_t> &draw, Offset<String> str) {
  // 2 * (N + 2) covers the largest vtable, N slots and the two size entries: 28 bytes for N = 12.
  // The loop adds the worst case of each field, whether it will be present or not.
  size_t max_bytes = 7 + 2 * (N + 2);
  for (int k : kinds) max_bytes += WriterBytes(k);
  if (!calls_only) {
    TableWriter<T, N> w(b, max_bytes);
    if (w.Fast()) {
      AddWriterFields(w, kinds, slots, draw, str);
      return w.Finish();
    }
  }
  BuilderCalls calls = {b};
  uoffset_t start = b.StartTable();
  AddWriterFields(calls, kinds, slots, draw, str);
  return b.EndTable(start, N);
}

struct WriterA {};
struct WriterB {};
struct WriterC {};

// The table writer against the builder's calls: three table types (the
// largest with 61 slots, and two whose vtables may be equal), every kind of
// field present or not, tables starting at every alignment, forced
// defaults, small stores that grow, a builder reused through Clear (whose
// remembered layouts then name vtables that are gone), and more layouts
// than the writer remembers.
TEST(BuilderTest, TableWriterMatchesTheBuilderCalls) {
  uint32_t seed = 4242;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // A has a field of every kind, largest alignment first (as generated
  // Create functions add them), B the same fields; C 40 random ones.
  std::vector<int> kinds[3];
  std::vector<voffset_t> slots[3];
  const int kOrder[] = {kS16, kF64, kI64, kS8, kI32, kOff, kS2, kKey, kI16, kS1, kI8};
  for (int i = 0; i < 11; i++) {
    kinds[0].push_back(kOrder[i]);
    // 5 and 12 have no common factor, so the eleven slots are distinct: 0, 5, 10, 3, 8, 1, 6, 11,
    // 4, 9, 2. Slot 7 stays empty in these tables.
    slots[0].push_back(static_cast<voffset_t>((i * 5) % 12));
  }
  kinds[1] = kinds[0];
  slots[1] = slots[0];
  std::vector<voffset_t> free_slots;
  for (voffset_t s = 0; s < 61; s++) free_slots.push_back(s);
  for (int i = 0; i < 40; i++) {
    kinds[2].push_back(static_cast<int>(rnd(11)));
    // A drawn slot leaves the list, because adding the same slot twice to one table is an error.
    size_t k = rnd(static_cast<uint32_t>(free_slots.size()));
    slots[2].push_back(free_slots[k]);
    free_slots.erase(free_slots.begin() + static_cast<ptrdiff_t>(k));
  }
  QuarvelBuilder reused(64);
  for (int run = 0; run < 60; run++) {
    bool force = rnd(6) == 0;
    QuarvelBuilder fresh(8 * (1 + rnd(64))), calls(64);
    QuarvelBuilder &b = run % 2 ? reused : fresh;
    b.Clear();
    b.ForceDefaults(force);
    calls.ForceDefaults(force);
    std::vector<uoffset_t> objs, call_objs;
    for (int k = 0, tables = 1 + static_cast<int>(rnd(400)); k < tables; k++) {
      std::string text(rnd(12), 'q');
      Offset<String> str = b.CreateString(text), call_str = calls.CreateString(text);
      if (rnd(3) == 0) {
        b.Pad(1 + rnd(15));
        // Brings the second builder to the same size again. Both had equal sizes before the first
        // Pad if they agreed so far, so their offsets stay comparable.
        calls.Pad(b.GetSize() - calls.GetSize());
      }
      int t = static_cast<int>(rnd(3));
      // A and B take one of four layouts, C many.
      std::vector<uint32_t> draw;
      // Bit i decides whether field i is present: 0x7FF sets all eleven, 0x555 the even and 0x2AA
      // the odd ones, 0x0F1 fields 0 and 4 to 7.
      static const uint32_t kLayouts[] = {0x7FF, 0x555, 0x2AA, 0x0F1};
      uint32_t layout = kLayouts[rnd(4)];
      for (size_t i = 0; i < kinds[t].size(); i++) {
        uint32_t on = t == 2 ? rnd(2) : layout >> i & 1;
        draw.push_back(2 * rnd(1000) + on);
      }
      // About one table in eight of the tested builder goes through its plain calls, so vtables
      // have to be shared between the two ways of writing.
      bool calls_only = rnd(8) == 0;
      if (t == 0) {
        objs.push_back(WriteTable<WriterA, 12>(b, calls_only, kinds[t], slots[t], draw, str));
      } else if (t == 1) {
        objs.push_back(WriteTable<WriterB, 12>(b, calls_only, kinds[t], slots[t], draw, str));
      } else {
        objs.push_back(WriteTable<WriterC, 61>(b, calls_only, kinds[t], slots[t], draw, str));
      }
      // The reference side uses WriterA for both 12-slot types, since with calls_only set the type
      // parameter plays no part.
      call_objs.push_back(
          t == 2 ? WriteTable<WriterC, 61>(calls, true, kinds[t], slots[t], draw, call_str)
                 : WriteTable<WriterA, 12>(calls, true, kinds[t], slots[t], draw, call_str));
    }
    b.Finish(objs.back());
    calls.Finish(call_objs.back());
    ASSERT_EQ(call_objs, objs) << "run " << run;
    ASSERT_EQ(Finished(calls), Finished(b)) << "run " << run;
    // Compared separately, since equal bytes can hide a difference in the recorded alignment.
    ASSERT_EQ(calls.GetMinAlign(), b.GetMinAlign()) << "run " << run;
  }
}

TEST(BuilderTest, SharedStrings) {
  QuarvelBuilder b;
  auto a1 = b.CreateSharedString("abc");
  uoffset_t size = b.GetSize();
  auto a2 = b.CreateSharedString(std::string("abc"));
  EXPECT_EQ(a1.o, a2.o);
  EXPECT_EQ(size, b.GetSize());
  // A prefix, a longer text and texts differing only after a 0 byte are
  // all distinct.
  auto prefix = b.CreateSharedString("ab");
  auto longer = b.CreateSharedString("abcd");
  auto z1 = b.CreateSharedString("a\0b", 3);
  auto z2 = b.CreateSharedString("a\0c", 3);
  EXPECT_NE(a1.o, prefix.o);
  EXPECT_NE(a1.o, longer.o);
  EXPECT_NE(z1.o, z2.o);
  EXPECT_EQ(z1.o, b.CreateSharedString("a\0b", 3).o);
  // CreateString neither consults nor fills the pool.
  auto plain = b.CreateString("abc");
  EXPECT_NE(a1.o, plain.o);
}

TEST(BuilderTest, EightByteScalarsMakeSizeMultipleOfEight) {
  QuarvelBuilder b;
  uoffset_t start = b.StartTable();
  b.AddElement<int8_t>(4, 1, 0);
  b.AddElement<int64_t>(6, 2, 0);
  b.Finish(b.EndTable(start, 2));
  EXPECT_EQ(0u, b.GetSize() % 8);
  // Structs of doubles written as a vector count too.
  QuarvelBuilder v;
  std::vector<rtt::Vec> path(1, rtt::Vec(1, 2, 3.0));
  auto vec = v.CreateVectorOfStructs(path);
  uoffset_t vstart = v.StartTable();
  v.AddOffset(4, vec);
  // The four bytes of the identifier count towards the padding, so the size has to stay a multiple
  // of 8 with them as well.
  v.Finish(v.EndTable(vstart, 1), "ABCD");
  EXPECT_EQ(0u, v.GetSize() % 8);
  EXPECT_EQ(8u, v.GetMinAlign());
}

TEST(BuilderTest, ClearForgetsVtablesAndPooledStrings) {
  // Uses both a pooled string and a vtable. Had Clear kept either, the second build would refer to
  // an offset from the first buffer and the bytes would differ.
  auto build = [](QuarvelBuilder &b) {
    auto s = b.CreateSharedString("shared");
    uoffset_t start = b.StartTable();
    b.AddOffset(4, s);
    b.Finish(Offset<Table>(b.EndTable(start, 1)));
    return Finished(b);
  };
  QuarvelBuilder fresh;
  std::string expected = build(fresh);
  QuarvelBuilder reused;
  build(reused);
  reused.Clear();
  EXPECT_EQ(0u, reused.GetSize());
  EXPECT_EQ(expected, build(reused));
}

TEST(BuilderTest, GrowthPolicy) {
  QuarvelBuilder b(1024);
  std::vector<size_t> capacities;
  for (int i = 0; i < 3000; i++) {
    b.PushElement<uint8_t>(1);
    // Records a capacity only when it changes. Each step adds half: 1024 + 512 = 1536, then + 768
    // = 2304, then + 1152 = 3456, which holds the 3000 bytes.
    if (capacities.empty() || capacities.back() != b.GetCapacity())
      capacities.push_back(b.GetCapacity());
  }
  EXPECT_EQ((std::vector<size_t>{1024, 1536, 2304, 3456}), capacities);
  // A request larger than half the capacity grows by itself, rounded to 8.
  QuarvelBuilder big(64);
  std::vector<uint8_t> bytes(101, 7);
  big.PushBytes(bytes.data(), bytes.size());
  EXPECT_EQ(64u + 104u, big.GetCapacity());
  // A request that exactly fills the free space does not grow.
  QuarvelBuilder exact(64);
  exact.PushBytes(bytes.data(), 64);
  EXPECT_EQ(64u, exact.GetCapacity());
  // Contents survive growth.
  EXPECT_EQ(std::string(64, 7), std::string(reinterpret_cast<const char *>(
                                                exact.GetCurrentBufferPointer()),
                                            64));
}

// The table's size sits in a 16-bit vtable entry, so 65535 is the most it can say. 65528 + 4 =
// 65532 fits, and 65532 + 4 = 65536 does not.
TEST(BuilderTest, TableInlineSizeLimitIsAnError) {
  // The soffset_t plus n bytes of inline data.
  struct Case {
    size_t data_bytes;
    BuildError error;
  } cases[] = {{65528, kBuildOk}, {65532, kBuildTableTooLarge}};
  for (const Case &c : cases) {
    QuarvelBuilder b;
    std::vector<uint8_t> blob(c.data_bytes, 1);
    uoffset_t start = b.StartTable();
    b.PushBytes(blob.data(), blob.size());
    b.AddStructOffset(4, b.GetSize());
    b.Finish(b.EndTable(start, 1));
    EXPECT_EQ(c.error, b.GetError()) << c.data_bytes;
    if (c.error == kBuildOk) {
      EXPECT_EQ(65532, ReadScalar<voffset_t>(
                           GetRoot<Table>(b.GetBufferPointer())->GetVTable() + 2));
    }
  }
}

TEST(BuilderTest, BufferSizeLimitIsAnErrorAndStaysSafe) {
  QuarvelBuilder b;
  const char text[] = "abc";
  auto ok = b.CreateString(text);
  // The bytes are never read: the request is refused before copying.
  auto huge = b.CreateString(text, 0x80000000u);
  EXPECT_EQ(kBuildBufferTooLarge, b.GetError());
  EXPECT_STREQ("buffer too large: size reached 2^31 - 1 bytes",
               BuildErrorMessage(b.GetError()));
  // Building on must neither crash nor write outside the store.
  std::vector<Offset<String>> strings = {ok, huge};
  // The vector and the table below take the result of the refused request, so later calls must
  // cope with an offset that has no string behind it, and the error has to remain set until Clear.
  auto vec = b.CreateVector(strings);
  rtt::MonsterBuilder mb(b);
  mb.add_name(huge);
  mb.add_tags(vec);
  auto root = mb.Finish();
  b.CreateVectorOfSortedTables(&root, 1);
  b.CreateSharedString(text, 0x7FFFFFFFu);
  b.Finish(root, "MONS");
  EXPECT_TRUE(b.HasError());
  b.PopBytes(1 << 20);
  b.Clear();
  EXPECT_EQ(kBuildOk, b.GetError());
  b.Finish(BuildSevenTable(b));
  // 20 bytes is the size of the first case in WorkedExample, so nothing of the failed build
  // remains.
  EXPECT_EQ(20u, b.GetSize());
}

TEST(BuilderTest, StructByHandAsTheJsonParserDoes) {
  QuarvelBuilder b;
  b.StartStruct(8);
  // Fields go in from last to first. 8 + 4 + 2 + 2 bytes make 16, the Pad(2) standing for the gap
  // between the leading int16_t and the int32_t on its four-byte boundary.
  b.PushElement<double>(3.0);
  b.PushElement<int32_t>(2);
  b.Pad(2);
  b.PushElement<int16_t>(1);
  EXPECT_EQ(16u, b.EndStruct());
  std::string bytes(reinterpret_cast<const char *>(b.GetCurrentBufferPointer()),
                    16);
  b.PopBytes(16);
  EXPECT_EQ(0u, b.GetSize());
  rtt::Vec v(1, 2, 3.0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&v), 16), bytes);
}

TEST(BuilderTest, SizePrefixAndPushQuarvel) {
  QuarvelBuilder b;
  b.Finish(BuildSevenTable(b), "BQVS", true);
  EXPECT_EQ(b.GetSize() - 4, ReadScalar<uoffset_t>(b.GetBufferPointer()));
  QuarvelBuilder sized;
  sized.PushQuarvel(b.GetBufferPointer() + 4, b.GetSize() - 4);
  EXPECT_TRUE(BufferHasIdentifier(sized.GetBufferPointer(), "BQVS"));
  EXPECT_EQ(7, GetRoot<Table>(sized.GetBufferPointer())->GetField<int32_t>(4, 0));
}

TEST(BuilderTest, FullRecordReadsBack) {
  QuarvelBuilder b;
  rtt::FinishMonsterBuffer(b, rtt::BuildFullMonster(b));
  const rtt::Monster *m = rtt::GetMonster(b.GetBufferPointer());
  EXPECT_EQ(80, m->hp());
  EXPECT_EQ("Orc", m->name()->str());
  ASSERT_EQ(5u, m->inventory()->size());
  int sum = 0;
  for (uint8_t x : *m->inventory()) sum += x;
  EXPECT_EQ(10, sum);
  EXPECT_EQ(20, m->pos()->b());
  EXPECT_EQ(30.25, m->pos()->c());
  EXPECT_EQ(42.5f, m->mana());
  EXPECT_EQ("abc", m->friends()->Get(0)->name()->str());
  EXPECT_EQ(150.0f, m->friends()->Get(0)->mana());
  EXPECT_EQ("x", m->tags()->Get(0)->str());
  EXPECT_EQ("", m->tags()->Get(1)->str());
  EXPECT_EQ(6.5, m->path()->Get(1)->c());
  EXPECT_EQ(2, m->path()->end() - m->path()->begin());
  EXPECT_EQ(1234567890123LL, m->id());
  EXPECT_TRUE(m->flag());
  EXPECT_EQ(rtt::Any_Monster, m->test_type());
  EXPECT_EQ("Pet",
            reinterpret_cast<const rtt::Monster *>(m->test())->name()->str());
  EXPECT_EQ(7, m->enemy()->hp());
  EXPECT_EQ(nullptr, m->enemy()->enemy());
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m->pos()) % 8);
}

TEST(BuilderTest, ReadingPastAShorterVtableGivesDefaults) {
  QuarvelBuilder b;
  auto name = b.CreateString("old");
  uoffset_t start = b.StartTable();  // an older writer knew two slots
  b.AddElement<int16_t>(rtt::Monster::VT_HP, 3, 100);
  b.AddOffset(rtt::Monster::VT_NAME, name);
  b.Finish(Offset<rtt::Monster>(b.EndTable(start, 2)));
  const rtt::Monster *m = rtt::GetMonster(b.GetBufferPointer());
  EXPECT_EQ(3, m->hp());
  // Slots beyond the vtable's end count as absent, so mana gives its default of 150 and offsets
  // and structs give null.
  EXPECT_EQ(150.0f, m->mana());
  EXPECT_EQ(nullptr, m->friends());
  EXPECT_EQ(nullptr, m->pos());
  EXPECT_FALSE(m->flag());
}

TEST(BuilderTest, MutationInPlace) {
  QuarvelBuilder b;
  rtt::FinishMonsterBuffer(b, rtt::BuildFullMonster(b));
  rtt::Monster *m = GetMutableRoot<rtt::Monster>(b.GetBufferPointer());
  EXPECT_TRUE(m->mutate_hp(81));
  EXPECT_EQ(81, m->hp());
  m->mutable_inventory()->Mutate(0, 9);
  EXPECT_EQ(9, m->inventory()->Get(0));
  rtt::Monster *ally = m->friends()->GetMutableObject(0);
  EXPECT_TRUE(ally->mutate_hp(6));
  EXPECT_EQ(6, m->friends()->Get(0)->hp());
  // An absent field cannot be set in place.
  QuarvelBuilder e;
  auto name = e.CreateString("n");
  // 100 is the default of hp, so the field is left out and there is no place to write to;
  // mutate_hp reports that by returning false.
  e.Finish(rtt::CreateMonster(e, 100, name));
  EXPECT_FALSE(GetMutableRoot<rtt::Monster>(e.GetBufferPointer())->mutate_hp(5));
}

TEST(BuilderTest, SortedTablesAndLookupByKey) {
  QuarvelBuilder b;
  std::vector<Offset<rtt::Monster>> ms;
  const char *names[] = {"delta", "alpha", "echo", "charlie", "bravo"};
  for (const char *n : names) ms.push_back(rtt::CreateMonster(b, 1, b.CreateString(n)));
  auto vec = b.CreateVectorOfSortedTables(&ms);
  uoffset_t start = b.StartTable();
  b.AddOffset(4, vec);
  b.Finish(b.EndTable(start, 1));
  auto v = GetRoot<Table>(b.GetBufferPointer())
               ->GetPointer<const Vector<Offset<rtt::Monster>> *>(4);
  std::string order;
  for (const rtt::Monster *m : *v) order += m->name()->str() + " ";
  EXPECT_EQ("alpha bravo charlie delta echo ", order);
  for (const std::string n : names) {
    ASSERT_NE(nullptr, v->LookupByKey(n.c_str())) << n;
    EXPECT_EQ(n, v->LookupByKey(n.c_str())->name()->str());
  }
  // Keys before the first name, after the last, and a prefix of charlie that must not count as a
  // match.
  EXPECT_EQ(nullptr, v->LookupByKey("aaa"));
  EXPECT_EQ(nullptr, v->LookupByKey("zulu"));
  EXPECT_EQ(nullptr, v->LookupByKey("c"));
}

TEST(BuilderTest, VectorHelpersOfGeneratedCode) {
  QuarvelBuilder b;
  // A vector<bool> has no bool array to copy, so its elements become one byte each, as the bytes
  // read back below show.
  auto bools = b.CreateVector(std::vector<bool>{true, false, true});
  std::vector<rtt::Vec> structs = {rtt::Vec(1, 2, 3), rtt::Vec(4, 5, 6)};
  std::vector<const rtt::Vec *> struct_ptrs = {&structs[1], &structs[0]};
  // Copies the structs pointed to, in the order of the pointers, so structs[1] with a of 4 comes
  // first.
  auto direct = b.CreateVector<const rtt::Vec *>(struct_ptrs);
  // The callback creates strings, which is not allowed while a vector is open, so the offsets must
  // all be ready before the vector starts. Index i gives i letters: "", "z", "zz".
  auto made = b.CreateVector<Offset<String>>(
      3, [&](size_t i) { return b.CreateString(std::string(i, 'z')); });
  uoffset_t start = b.StartTable();
  b.AddOffset(4, bools);
  b.AddOffset(6, direct);
  b.AddOffset(8, made);
  b.Finish(b.EndTable(start, 3));
  const Table *t = GetRoot<Table>(b.GetBufferPointer());
  auto vb = t->GetPointer<const Vector<uint8_t> *>(4);
  EXPECT_EQ("01 00 01", Hex(vb->Data(), vb->size()));
  auto vs = t->GetPointer<const Vector<const rtt::Vec *> *>(6);
  EXPECT_EQ(4, vs->Get(0)->a());
  EXPECT_EQ(3.0, vs->Get(1)->c());
  auto vm = t->GetPointer<const Vector<Offset<String>> *>(8);
  EXPECT_EQ("zz", vm->Get(2)->str());
}

#ifndef NDEBUG
// The checks are assertions, which NDEBUG compiles out, so these cases exist only in builds that
// keep them. The patterns are regular expressions matched against the failed condition, hence the
// escaped parentheses.
TEST(BuilderDeathTest, MisuseIsAsserted) {
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        b.StartTable();
        b.CreateString("x");
      },
      "!nested");
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        b.Finish(BuildSevenTable(b), "ABC");
      },
      "strlen\\(file_identifier\\) == kFileIdentifierLength");
  // The second add to slot 4 is noticed when the vtable entries are filled in: the entry is no
  // longer 0.
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        uoffset_t start = b.StartTable();
        b.AddElement<int32_t>(4, 1, 0);
        b.AddElement<int32_t>(4, 2, 0);
        b.EndTable(start, 1);
      },
      "!ReadScalar<voffset_t>\\(buf_.data\\(\\) \\+ FieldId\\(\\*fl\\)\\)");
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        b.EndVector(0);
      },
      "nested");
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        b.CreateString("x");
        b.ReferTo(100);
      },
      "off && off <= GetSize\\(\\)");
  EXPECT_DEATH(
      {
        QuarvelBuilder b;
        b.Finish(rtt::CreateMonster(b));
      },
      "ok");
}
#endif

}  // namespace
}  // namespace quarvel
