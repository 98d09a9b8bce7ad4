// Tests of the Verifier and of the schema-driven VerifyBufferWithSchema
// (src/idl_verify.cpp): they accept what the builder makes and reject
// corrupted buffers without reading outside them. Every buffer is checked
// from an exactly sized heap copy, so a sanitizer build catches overreads.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generators.h"
#include "gtest/gtest.h"
#include "quarvel/idl.h"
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

// Tests of VerifyBufferWithSchema: the schema-driven walk over every field
// kind, with the exact fault text for each kind of corruption. Each case
// runs on a small buffer and on one whose tables lie more than 64 KiB before
// the end, where inline fields cannot reach past it.

const char kSchemaText[] = R"(
enum Color : byte { Red, Green, Blue }
struct Inner { a:short; b:int; }
struct Outer { i:Inner; c:Color; d:double; }
table Leaf { x:int; s:string; }
union Any { Leaf }
table Node {
  b:bool; i16:short = 5; f:float; d:double; color:Color = Green;
  name:string; old:int (deprecated); pos:Outer; leaf:Leaf; any:Any;
  ints:[int]; structs:[Outer]; strings:[string]; leaves:[Leaf]; kids:[Node];
  next:Node; pad:[ubyte];
}
root_type Node;
)";

const char kNodeJson[] =
    "b: true, i16: 300, f: 1.5, d: 2.25, color: Blue, name: \"node\", "
    "pos: {i: {a: 1, b: 2}, c: Red, d: 3.5}, leaf: {x: 4, s: \"leaf\"}, "
    "any_type: Leaf, any: {x: 8, s: \"u\"}, ints: [1, 2, 3], "
    "structs: [{i: {a: 1, b: 2}, c: Green, d: 1.0}], "
    "strings: [\"a\", \"\", \"ccc\"], leaves: [{x: 1}, {s: \"t\"}], "
    "kids: [{name: \"k\"}], next: {next: {name: \"n\"}}}";

class SchemaVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parser_.Parse(kSchemaText)); }

  Bytes Build(const std::string &json) {
    Parser p;
    EXPECT_TRUE(p.Parse(kSchemaText) && p.Parse(json.c_str())) << p.error_;
    const uint8_t *buf = p.builder_.GetBufferPointer();
    return Bytes(buf, buf + p.builder_.GetSize());
  }

  // A pad vector parsed first is built first, so it ends the buffer.
  Bytes BuildFar(size_t pad_size = 70000) {
    std::string pad = "{pad: [";
    for (size_t i = 0; i < pad_size; i++) pad += "1,";
    return Build(pad + "], " + kNodeJson);
  }

  // The fault text, or "" when the buffer passes; from an exactly sized
  // copy so that a sanitizer build catches reads past the end.
  std::string Fault(const Bytes &bytes, size_t shift = 0) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + shift + 1]);
    if (!bytes.empty()) memcpy(copy.get() + shift, bytes.data(), bytes.size());
    std::string fault;
    bool ok = VerifyBufferWithSchema(parser_, copy.get() + shift, bytes.size(),
                                     &fault);
    EXPECT_EQ(ok, fault.empty()) << fault;
    return fault;
  }

  Parser parser_;
};

// Positions in a buffer of kSchemaText, found through the model's slots.
struct Pos {
  Pos(const Parser &p, const Bytes &b) : parser(p), base(b.data()) {}
  size_t Root() const { return ReadScalar<uoffset_t>(base); }
  size_t VTable(size_t table) const {
    return table - ReadScalar<soffset_t>(base + table);
  }
  voffset_t Slot(const char *table, const char *field) const {
    return parser.structs_.Lookup(table)->fields.Lookup(field)->value.offset;
  }
  size_t Entry(const char *field) const {
    return VTable(Root()) + Slot("Node", field);
  }
  size_t Field(size_t table, const char *type, const char *field) const {
    return table +
           ReadScalar<voffset_t>(base + VTable(table) + Slot(type, field));
  }
  size_t Field(const char *field) const { return Field(Root(), "Node", field); }
  // The object that the offset at pos refers to.
  size_t Deref(size_t pos) const {
    return pos + ReadScalar<uoffset_t>(base + pos);
  }
  size_t Object(const char *field) const { return Deref(Field(field)); }
  size_t Element(const char *field, size_t i) const {
    return Object(field) + sizeof(uoffset_t) * (i + 1);
  }
  const Parser &parser;
  const uint8_t *base;
};

TEST_F(SchemaVerifierTest, AcceptsEveryFieldKind) {
  Bytes near = Build(std::string("{") + kNodeJson);
  Bytes far = BuildFar();
  ASSERT_GT(far.size() - Pos(parser_, far).Root(), 0x10000u);
  EXPECT_EQ("", Fault(near));
  EXPECT_EQ("", Fault(far));
  EXPECT_EQ("", Fault(near, 1));  // values need not be aligned
  EXPECT_EQ("", Fault(Build("{}")));
  EXPECT_EQ("", Fault(Build("{kids: [{}, {}], leaves: [], strings: []}")));
}

// The last bytes may be alignment padding of the first object built; any
// shorter cut loses something that a field refers to.
TEST_F(SchemaVerifierTest, RejectsTruncations) {
  Bytes full = Build(std::string("{") + kNodeJson);
  for (size_t len = 0; len < full.size(); len++) {
    std::string fault = Fault(Bytes(full.begin(), full.begin() + len));
    if (len + 8 <= full.size()) {
      EXPECT_NE("", fault) << "length " << len << " of " << full.size();
    }
  }
}

TEST_F(SchemaVerifierTest, RejectsCorruptions) {
  // far_fault null: the same as near_fault. In the far buffer a field slot
  // of up to 0xFFFF still lands inside it (in the pad bytes).
  struct Case {
    const char *what;
    std::function<void(Bytes &, const Pos &)> corrupt;
    const char *near_fault, *far_fault;
  } cases[] = {
      {"root offset at the end",
       [](Bytes &b, const Pos &) { Put32(b, 0, uint32_t(b.size())); },
       "root offset points outside the buffer", nullptr},
      {"root vtable far before",
       [](Bytes &b, const Pos &p) { Put32(b, p.Root(), 0x7FFFFFF0u); },
       "Node: table outside the buffer", nullptr},
      {"odd vtable size",
       [](Bytes &b, const Pos &p) { Put16(b, p.VTable(p.Root()), 7); },
       "Node: table outside the buffer", nullptr},
      {"scalar slot past the end",
       [](Bytes &b, const Pos &p) { Put16(b, p.Entry("d"), 0xFFF8); },
       "Node.d: value outside the buffer", ""},
      {"deprecated slot past the end",
       [](Bytes &b, const Pos &p) { Put16(b, p.Entry("old"), 0xFFF8); },
       "Node.old: value outside the buffer", ""},
      {"struct straddles the end",
       [](Bytes &b, const Pos &p) {
         size_t to_end = b.size() - 8 - p.Root();
         Put16(b, p.Entry("pos"), uint16_t(std::min<size_t>(to_end, 0xFFF8)));
       },
       "Node.pos: value outside the buffer", ""},
      {"union type slot past the end",
       [](Bytes &b, const Pos &p) { Put16(b, p.Entry("any_type"), 0xFFFF); },
       "Node.any_type: value outside the buffer", ""},
      {"offset slot past the end",
       [](Bytes &b, const Pos &p) { Put16(b, p.Entry("name"), 0xFFFE); },
       "Node.name: offset outside the buffer",
       "Node.name: string outside the buffer or unterminated"},
      {"string offset outside",
       [](Bytes &b, const Pos &p) { Put32(b, p.Field("name"), 0x7FFFFFF0u); },
       "Node.name: string outside the buffer or unterminated", nullptr},
      {"string unterminated",
       [](Bytes &b, const Pos &p) { b[p.Object("name") + 4 + 4] = 'x'; },
       "Node.name: string outside the buffer or unterminated", nullptr},
      {"sub-table vtable outside",
       [](Bytes &b, const Pos &p) { Put32(b, p.Object("leaf"), 0x7FFFFFFFu); },
       "Node.leaf: table outside the buffer", nullptr},
      {"sub-table field",
       [](Bytes &b, const Pos &p) {
         b[p.Deref(p.Field(p.Object("leaf"), "Leaf", "s")) + 4 + 4] = 'x';
       },
       "Leaf.s: string outside the buffer or unterminated", nullptr},
      {"union type names no member",
       [](Bytes &b, const Pos &p) { b[p.Field("any_type")] = 9; },
       "Node.any_type: union type 9 names no member of Any", nullptr},
      {"union value without its type",
       [](Bytes &b, const Pos &p) { Put16(b, p.Entry("any_type"), 0); },
       "Node.any: union value without its type field", nullptr},
      {"union member outside",
       [](Bytes &b, const Pos &p) { Put32(b, p.Object("any"), 0x7FFFFFFFu); },
       "Node.any: table outside the buffer", nullptr},
      {"union member field",
       [](Bytes &b, const Pos &p) {
         Put16(b, p.VTable(p.Object("any")) + p.Slot("Leaf", "s"), 0xFFFE);
       },
       "Leaf.s: offset outside the buffer",
       "Leaf.s: string outside the buffer or unterminated"},
      {"scalar vector count overflows 32 bits",
       [](Bytes &b, const Pos &p) { Put32(b, p.Object("ints"), 0x40000001u); },
       "Node.ints: vector outside the buffer", nullptr},
      {"struct vector one element past the end",
       [](Bytes &b, const Pos &p) {
         size_t vec = p.Object("structs");
         Put32(b, vec, uint32_t((b.size() - vec - 4) / 24 + 1));
       },
       "Node.structs: vector outside the buffer", nullptr},
      {"struct vector count at the size limit",
       [](Bytes &b, const Pos &p) {
         Put32(b, p.Object("structs"), 0x7FFFFFFFu / 24);
       },
       "Node.structs: vector outside the buffer", nullptr},
      {"string vector element unterminated",
       [](Bytes &b, const Pos &p) {
         b[p.Deref(p.Element("strings", 2)) + 4 + 3] = 'x';
       },
       "Node.strings: string outside the buffer or unterminated", nullptr},
      {"table vector element outside",
       [](Bytes &b, const Pos &p) {
         Put32(b, p.Element("leaves", 1), 0x7FFFFFF0u);
       },
       "Node.leaves: table outside the buffer", nullptr},
      {"table vector element vtable outside",
       [](Bytes &b, const Pos &p) {
         Put32(b, p.Deref(p.Element("kids", 0)), 0x7FFFFFFFu);
       },
       "Node.kids: table outside the buffer", nullptr},
  };
  const Bytes near = Build(std::string("{") + kNodeJson);
  const Bytes far = BuildFar();
  for (const Case &c : cases) {
    Bytes b = near;
    c.corrupt(b, Pos(parser_, near));
    EXPECT_EQ(c.near_fault, Fault(b)) << c.what;
    b = far;
    c.corrupt(b, Pos(parser_, far));
    EXPECT_EQ(c.far_fault ? c.far_fault : c.near_fault, Fault(b))
        << c.what << " (far)";
  }
}

// A table less than 64 KiB plus its largest inline field (pos, 24 bytes)
// before the end has its inline fields checked, not skipped.
TEST_F(SchemaVerifierTest, InlineFieldsNearTheFarBoundary) {
  Bytes b = BuildFar(65000);
  size_t pad = 65000 + 0x10008 - (b.size() - Pos(parser_, b).Root());
  size_t to_end = 0;
  for (size_t n = pad - 8; n < pad + 8; n++) {
    b = BuildFar(n);
    to_end = b.size() - Pos(parser_, b).Root();
    if (to_end > 0xFFFF && to_end <= 0xFFFF + 20) break;
  }
  ASSERT_LE(to_end, 0xFFFFu + 20);
  Put16(b, Pos(parser_, b).Entry("pos"), uint16_t(to_end - 20));
  EXPECT_EQ("Node.pos: value outside the buffer", Fault(b));
}

// The root counts as one level: 128 tables deep pass, as deep as JSON
// nests, and 129 do not.
TEST_F(SchemaVerifierTest, DepthLimit) {
  for (int depth = 128; depth <= 129; depth++) {
    QuarvelBuilder b;
    voffset_t next =
        parser_.structs_.Lookup("Node")->fields.Lookup("next")->value.offset;
    Offset<void> node(b.EndTable(b.StartTable(), 0));
    for (int i = 1; i < depth; i++) {
      uoffset_t start = b.StartTable();
      b.AddOffset(next, node);
      node = Offset<void>(b.EndTable(start, static_cast<voffset_t>((next - 4) / 2 + 1)));
    }
    b.Finish(node);
    Bytes bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    EXPECT_EQ(depth == 128 ? "" : "Node.next: tables nested deeper than 128",
              Fault(bytes));
  }
  // What the JSON parser accepts, verifies.
  std::string json;
  for (int i = 1; i < 128; i++) json += "{next: ";
  EXPECT_EQ("", Fault(Build(json + "{}" + std::string(127, '}'))));
}

// A string of 1 MiB that a vector of strings, or the tables of a vector of
// tables, refer to n times: each reference counts the string again, up to
// 64 times the buffer's size plus 16 MiB.
TEST_F(SchemaVerifierTest, SharedObjectLimit) {
  const struct {
    const char *vector;
    int n;
    const char *fault;
  } cases[] = {
      {"strings", 70, ""},
      {"strings", 90,
       "Node.strings: shared objects expand to more than 64 times the "
       "buffer's size plus 16 MiB"},
      {"leaves", 70, ""},
      {"leaves", 90,
       "Leaf.s: shared objects expand to more than 64 times the buffer's size "
       "plus 16 MiB"},
  };
  const auto &node = parser_.structs_.Lookup("Node")->fields;
  const auto &leaf = parser_.structs_.Lookup("Leaf")->fields;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.vector) + " " + std::to_string(c.n));
    QuarvelBuilder b;
    Offset<void> shared = b.CreateString(std::string(1 << 20, 'a')).Union();
    if (std::string(c.vector) == "leaves") {
      uoffset_t start = b.StartTable();
      b.AddOffset(leaf.Lookup("s")->value.offset, shared);
      shared = Offset<void>(b.EndTable(start, 2));
    }
    std::vector<Offset<void>> refs(static_cast<size_t>(c.n), shared);
    auto vec = b.CreateVector(refs);
    voffset_t slot = node.Lookup(c.vector)->value.offset;
    uoffset_t start = b.StartTable();
    b.AddOffset(slot, vec);
    b.Finish(Offset<void>(b.EndTable(start, static_cast<voffset_t>((slot - 4) / 2 + 1))));
    Bytes bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    EXPECT_EQ(c.fault, Fault(bytes));
  }
}

// Shared tables are counted each time they are reached: a chain where each
// node lists the next one twice reaches 2^20 tables in a few hundred bytes.
TEST_F(SchemaVerifierTest, TableCountLimit) {
  QuarvelBuilder b;
  voffset_t kids =
      parser_.structs_.Lookup("Node")->fields.Lookup("kids")->value.offset;
  voffset_t numfields = static_cast<voffset_t>((kids - 4) / 2 + 1);
  Offset<void> node(b.EndTable(b.StartTable(), 0));
  for (int i = 0; i < 20; i++) {
    Offset<void> twice[2] = {node, node};
    auto vec = b.CreateVector(twice, 2);
    uoffset_t start = b.StartTable();
    b.AddOffset(kids, vec);
    node = Offset<void>(b.EndTable(start, numfields));
  }
  b.Finish(node);
  Bytes bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  EXPECT_EQ("Node.kids: more tables than the buffer can hold", Fault(bytes));
}

}  // namespace
}  // namespace quarvel
