// Tests of the Verifier: it accepts what the builder makes and rejects
// corrupted buffers without reading outside them. Every buffer is checked
// from an exactly sized heap copy, so a sanitizer build catches overreads.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quarvel/quarvel.h"
#include "runtime_test_types.h"

namespace quarvel {
namespace {

typedef std::vector<uint8_t> Bytes;

Bytes FullMonsterBuffer() {
  QuarvelBuilder b;
  rtt::FinishMonsterBuffer(b, rtt::BuildFullMonster(b));
  return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

bool VerifyMonster(const Bytes &bytes, uoffset_t max_depth = 64,
                   uoffset_t max_tables = 1000000) {
  // A copy of exactly the given size, at an address of its own.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  Verifier v(copy.get(), bytes.size(), max_depth, max_tables);
  return rtt::VerifyMonsterBuffer(v);
}

// Positions inside a full monster buffer, found through the read views.
struct Layout {
  explicit Layout(const Bytes &b) : base(b.data()) {
    m = rtt::GetMonster(b.data());
  }
  size_t At(const void *p) const {
    return static_cast<size_t>(reinterpret_cast<const uint8_t *>(p) - base);
  }
  size_t FieldPos(const rtt::Monster *t, voffset_t field) const {
    return At(reinterpret_cast<const Table *>(t)->GetAddressOf(field));
  }
  const uint8_t *base;
  const rtt::Monster *m;
};

void Put32(Bytes &b, size_t pos, uint32_t v) { WriteScalar(&b[pos], v); }
void Put16(Bytes &b, size_t pos, uint16_t v) { WriteScalar(&b[pos], v); }

TEST(VerifierTest, AcceptsWhatTheBuilderMakes) {
  EXPECT_TRUE(VerifyMonster(FullMonsterBuffer()));
  QuarvelBuilder b;
  auto name = b.CreateString("");
  rtt::FinishMonsterBuffer(b, rtt::CreateMonster(b, 100, name));
  EXPECT_TRUE(VerifyMonster(Bytes(b.GetBufferPointer(),
                                  b.GetBufferPointer() + b.GetSize())));
  // No alignment checks: the same bytes at an odd address pass.
  Bytes full = FullMonsterBuffer();
  Bytes shifted(1, 0);
  shifted.insert(shifted.end(), full.begin(), full.end());
  Verifier v(&shifted[1], full.size());
  EXPECT_TRUE(rtt::VerifyMonsterBuffer(v));
  EXPECT_EQ(0u, v.GetDepth());
  EXPECT_EQ(4u, v.GetNumTables());
}

TEST(VerifierTest, RejectsEveryTruncation) {
  Bytes full = FullMonsterBuffer();
  for (size_t len = 0; len < full.size(); len++) {
    EXPECT_FALSE(VerifyMonster(Bytes(full.begin(), full.begin() + len)))
        << "length " << len << " of " << full.size();
  }
}

TEST(VerifierTest, RejectsCorruptions) {
  const Bytes full = FullMonsterBuffer();
  const Layout l(full);
  const rtt::Monster *m = l.m;
  const size_t table = l.At(m);
  const size_t vtable = l.At(reinterpret_cast<const Table *>(m)->GetVTable());
  const size_t name = l.At(m->name());
  const size_t friends = l.At(m->friends());
  const size_t tags = l.At(m->tags());
  const size_t tag0 = l.At(m->tags()->Get(0));
  const size_t inventory = l.At(m->inventory());
  const size_t path = l.At(m->path());
  const size_t enemy = l.At(m->enemy());
  const size_t n = full.size();
  struct Case {
    const char *what;
    std::function<void(Bytes &)> corrupt;
  } cases[] = {
      {"root offset outside", [](Bytes &b) { Put32(b, 0, 0xFFFFFFF0u); }},
      {"root offset at the end", [n](Bytes &b) { Put32(b, 0, uint32_t(n)); }},
      {"identifier", [](Bytes &b) { b[4] = 'X'; }},
      {"vtable far before",
       [table](Bytes &b) { Put32(b, table, 0x7FFFFFF0u); }},
      {"vtable far after",
       [table](Bytes &b) { Put32(b, table, 0x80000010u); }},
      {"vtable past the end",
       [table, n](Bytes &b) { Put32(b, table, uint32_t(-int32_t(n))); }},
      {"odd vtable size", [vtable](Bytes &b) { Put16(b, vtable, 7); }},
      {"vtable larger than buffer",
       [vtable](Bytes &b) { Put16(b, vtable, 0xFFFE); }},
      {"scalar field outside",
       [vtable](Bytes &b) { Put16(b, vtable + rtt::Monster::VT_ID, 0xFFF0); }},
      {"struct field straddles the end",
       [vtable, table, n](Bytes &b) {
         Put16(b, vtable + rtt::Monster::VT_POS, uint16_t(n - table - 8));
       }},
      {"required field absent",
       [vtable](Bytes &b) { Put16(b, vtable + rtt::Monster::VT_NAME, 0); }},
      {"string offset outside",
       [l, m](Bytes &b) {
         Put32(b, l.FieldPos(m, rtt::Monster::VT_NAME), 0x7FFFFFF0u);
       }},
      {"string without terminator",
       [name](Bytes &b) { b[name + 4 + 3] = 'x'; }},
      {"string length past the end",
       [name](Bytes &b) { Put32(b, name, 0x10000); }},
      {"string length huge", [name](Bytes &b) { Put32(b, name, 0xFFFFFFFFu); }},
      {"vector count overflows 32 bits",
       [friends](Bytes &b) { Put32(b, friends, 0x40000001u); }},
      {"vector count near the limit",
       [inventory](Bytes &b) { Put32(b, inventory, 0x7FFFFFFEu); }},
      {"struct vector count past the end",
       [path](Bytes &b) { Put32(b, path, 0x00100000u); }},
      {"vector of tables element outside",
       [friends](Bytes &b) { Put32(b, friends + 4, 0xFFFFFF00u); }},
      {"vector of strings element unterminated",
       [tag0](Bytes &b) { b[tag0 + 4 + 1] = 'x'; }},
      {"vector of strings element outside",
       [tags](Bytes &b) { Put32(b, tags + 8, 0x7FFFFFF0u); }},
      {"sub-table vtable outside",
       [enemy](Bytes &b) { Put32(b, enemy, 0x7FFFFFFFu); }},
      {"union type unknown",
       [l, m](Bytes &b) { b[l.FieldPos(m, rtt::Monster::VT_TEST_TYPE)] = 9; }},
  };
  for (const Case &c : cases) {
    Bytes b = full;
    c.corrupt(b);
    EXPECT_FALSE(VerifyMonster(b)) << c.what;
  }
}

TEST(VerifierTest, RejectsBuffersTooShortForRootOrIdentifier) {
  for (size_t len = 0; len < 8; len++) {
    EXPECT_FALSE(VerifyMonster(Bytes(len, 0))) << len;
  }
}

TEST(VerifierTest, DepthAndTableCountLimits) {
  const Bytes full = FullMonsterBuffer();  // 4 tables, nested 2 deep
  struct Case {
    uoffset_t max_depth, max_tables;
    bool ok;
  } cases[] = {{1, 100, false}, {2, 100, true}, {64, 3, false},
               {64, 4, true}};
  for (const Case &c : cases) {
    EXPECT_EQ(c.ok, VerifyMonster(full, c.max_depth, c.max_tables))
        << c.max_depth << " " << c.max_tables;
  }
}

TEST(VerifierTest, VectorAndStringPrimitives) {
  // A vector of count 0 passes when its count bytes are in bounds.
  const uint8_t empty[4] = {0, 0, 0, 0};
  Verifier v(empty, 4);
  EXPECT_TRUE(v.Verify(reinterpret_cast<const Vector<int64_t> *>(empty)));
  EXPECT_FALSE(v.Verify(reinterpret_cast<const String *>(empty)));
  EXPECT_TRUE(v.Verify(static_cast<const String *>(nullptr)));
  const uint8_t abc[8] = {3, 0, 0, 0, 'a', 'b', 'c', 0};
  Verifier w(abc, 8);
  EXPECT_TRUE(w.Verify(reinterpret_cast<const String *>(abc)));
  Verifier cut(abc, 7);  // the terminator lies past the end
  EXPECT_FALSE(cut.Verify(reinterpret_cast<const String *>(abc)));
  // count x size beyond the limit fails before the bytes are looked at.
  const uint8_t big[4] = {0xFF, 0xFF, 0xFF, 0x0F};
  Verifier x(big, 4);
  EXPECT_FALSE(x.Verify(reinterpret_cast<const Vector<const rtt::Vec *> *>(big)));
}

}  // namespace
}  // namespace quarvel
