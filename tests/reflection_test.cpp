// The reflection runtime (quarvel/reflection.h) against the generated C++
// code of tests/schemas/reflection_all.qvs (committed as
// tests/generated/reflection_all_generated.h): generic reads equal the
// generated accessors; edits, resizes and copies leave buffers that both
// verifiers accept and that read as a buffer built with the new values;
// Verify rejects corruptions without reading outside the buffer.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/reflection_all_generated.h"
#include "quarvel/idl.h"
#include "quarvel/reflection.h"
#include "test_util.h"

namespace {

using namespace refl::test;
using quarvel::Table;
using quarvel_test::SourceDir;

// An owned buffer that the resizing functions edit in place through a pointer. Because it is a
// vector, growing it may move its storage, so a pointer into it holds only until the next resize.
typedef std::vector<uint8_t> Bytes;
typedef quarvel::uoffset_t uoffset_t;

// ---- The binary schema, built once in-process ----

std::string SerializeSchemaText(const std::string &text, const char *name) {
  // The text is parsed and then serialized by the same parser. The result is copied out of the
  // parser's builder because the parser, and the memory it owns, ends with this function.
  quarvel::Parser parser;
  if (!parser.Parse(text.c_str(), nullptr, name)) {
    // ADD_FAILURE stands in for an ASSERT here: gtest's fatal assertions return without a value
    // and so compile only in functions returning void.
    ADD_FAILURE() << parser.error_;
    return "";
  }
  quarvel::WriteBinarySchema(&parser);
  return std::string(
      reinterpret_cast<const char *>(parser.builder_.GetBufferPointer()),
      parser.builder_.GetSize());
}

// The function-local static is filled on the first call and lives until the program ends. The
// Schema, Object and Field references handed out below point into this string, so it must never be
// changed or rebuilt.
const std::string &SchemaBytes() {
  static const std::string bytes = SerializeSchemaText(
      quarvel_test::ReadFile(SourceDir() + "/tests/schemas/reflection_all.qvs"),
      "reflection_all.qvs");
  return bytes;
}

const reflection::Schema &TheSchema() {
  return *reflection::GetSchema(SchemaBytes().data());
}

// The name is the full one with its namespace, such as "refl.test.Leaf", and must exist in the
// schema, since a reference has no way to say that nothing was found.
const reflection::Object &ObjectNamed(const char *name) {
  const reflection::Object *obj = TheSchema().objects()->LookupByKey(name);
  EXPECT_TRUE(obj) << name;
  return *obj;
}

const reflection::Object &RootObject() { return *TheSchema().root_table(); }

// Works for tables and structs alike, but the meaning of the returned field's offset() differs: in
// a table it selects a vtable entry, in a struct it is the distance in bytes from the struct's
// start.
const reflection::Field &FieldOf(const reflection::Object &obj,
                                 const char *name) {
  const reflection::Field *field = obj.fields()->LookupByKey(name);
  EXPECT_TRUE(field) << name;
  return *field;
}

const reflection::Field &RootField(const char *name) {
  return FieldOf(RootObject(), name);
}

// ---- Test data: the values of a Root, and a builder for them ----

struct LeafV {
  std::string name;
  int32_t value;
};

// One model of a Root, turned into a buffer by Build. Several defaults fit only their own type:
// 200 is above the int8_t maximum of 127, 60000 above 32767, and 18000000000000000000 above 2^63,
// so a read with the wrong width or sign changes the text of the dump.
struct Values {
  bool b = true;
  int8_t i8 = -100;
  uint8_t u8 = 200;
  int16_t i16 = -30000;
  uint16_t u16 = 60000;
  int32_t i32 = -2000000000;
  uint32_t u32 = 4000000000u;
  int64_t i64 = -9000000000000000000;
  uint64_t u64 = 18000000000000000000ull;
  float f32 = 2.25f;
  double f64 = -1e300;
  Color color = Color_Blue;
  std::string name = "root name";
  std::string note = "a note";
  int64_t box_id = 1234567890123;  // of Box(-7, (1, 2), (3, 4), box_id)
  LeafV leaf = {"the leaf", 42};
  std::vector<std::string> other_tags = {"red", "green", "blue"};
  double other_ratio = 0.25;
  LeafV other_leaf = {"nested in union", -1};
  std::vector<uint8_t> bytes = {1, 2, 3};
  std::vector<int32_t> ints = {10, 20, 30, 40, 50, 60};
  std::vector<int64_t> longs = {-1, 1};
  std::vector<double> doubles = {0.5, 1.5, 2.5, 3.5};
  // Kept as bytes because std::vector<bool> packs its elements into bits and has no byte array to
  // copy into the buffer.
  std::vector<uint8_t> bools = {1, 0, 1};
  std::vector<uint8_t> colors = {Color_Red, Color_Blue};
  std::vector<std::string> names = {"alpha", "beta", "gamma"};
  std::vector<Point> points = {Point(0.5f, -0.5f), Point(8, 9)};
  std::vector<Box> boxes = {Box(1, Point(1, 1), Point(2, 2), 3)};
  std::vector<LeafV> leaves = {{"l0", 0}, {"l1", 1}, {"l2", 2}};
  std::string tail = "the last string";
};

quarvel::Offset<Leaf> BuildLeaf(quarvel::QuarvelBuilder &qvb, const LeafV &l) {
  return CreateLeafDirect(qvb, l.name.c_str(), l.value);
}

quarvel::Offset<quarvel::Vector<quarvel::Offset<quarvel::String>>> BuildNames(
    quarvel::QuarvelBuilder &qvb, const std::vector<std::string> &names) {
  return qvb.CreateVectorOfStrings(names);
}

// Creation order fixes the layout (the builder writes back to front): ints
// lies directly before tail, points directly before leaf's vtable.
Bytes Build(const Values &v) {
  // Objects made in statements of their own have a fixed order. Those made inside the argument
  // list of CreateRoot do not, since C++ leaves the order of evaluating arguments open. An object
  // that a test needs beside another must therefore be created in a separate statement, with
  // nothing created between the two.
  quarvel::QuarvelBuilder qvb;
  auto tail = qvb.CreateString(v.tail);
  auto ints = qvb.CreateVector(v.ints);
  auto leaf = BuildLeaf(qvb, v.leaf);
  auto points = qvb.CreateVectorOfStructs(v.points);
  std::vector<quarvel::Offset<Leaf>> leaf_offsets;
  for (const auto &l : v.leaves) leaf_offsets.push_back(BuildLeaf(qvb, l));
  auto leaves = qvb.CreateVector(leaf_offsets);
  auto other = CreateOther(qvb, BuildNames(qvb, v.other_tags), v.other_ratio,
                           BuildLeaf(qvb, v.other_leaf));
  // A struct is stored inside the table itself, so it is passed by address and not as an offset to
  // something built earlier.
  Box box(-7, Point(1, 2), Point(3, 4), v.box_id);
  auto root = CreateRoot(
      qvb, v.b, v.i8, v.u8, v.i16, v.u16, v.i32, v.u32, v.i64, v.u64, v.f32,
      v.f64, v.color, qvb.CreateString(v.name), qvb.CreateString(v.note),
      &box, leaf, Pick_Other, other.Union(), qvb.CreateVector(v.bytes), ints,
      qvb.CreateVector(v.longs), qvb.CreateVector(v.doubles),
      qvb.CreateVector(v.bools), qvb.CreateVector(v.colors),
      BuildNames(qvb, v.names), points, qvb.CreateVectorOfStructs(v.boxes),
      leaves, tail);
  FinishRootBuffer(qvb, root);
  // The builder owns its memory and is destroyed on return, so the finished bytes are copied out.
  return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
}

// Only the required name: every other field reads its default.
Bytes BuildSparse() {
  quarvel::QuarvelBuilder qvb;
  // The string is finished before RootBuilder opens the table, because the table stores only an
  // offset to it.
  auto name = qvb.CreateString("sparse");
  RootBuilder rb(qvb);
  rb.add_name(name);
  FinishRootBuffer(qvb, rb.Finish());
  return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
}

// Without the identifier check, which the reflection Verify does not make.
bool GeneratedVerify(const Bytes &buf) {
  quarvel::Verifier verifier(buf.data(), buf.size());
  return verifier.VerifyBuffer<Root>(nullptr);
}

bool ReflectionVerify(const Bytes &buf) {
  return quarvel::Verify(TheSchema(), RootObject(), buf.data(), buf.size());
}

// ---- One text per field, through the generated accessors ----

typedef std::map<std::string, std::string> Fields;

// The three overloads take exactly int64_t, uint64_t and double. A narrower integer converts to
// each of them equally well and the call would be ambiguous, which is why callers cast first.
// Keeping uint64_t apart prints large values as unsigned.
std::string Num(int64_t v) { return std::to_string(v); }
std::string Num(uint64_t v) { return std::to_string(v); }
std::string Num(double v) {
  // Seventeen significant digits are enough to tell any two different doubles apart, so equal
  // texts mean equal numbers. The longest such text, with sign, point and exponent, stays well
  // below 40 characters.
  char text[40];
  snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

// The map hands out its entries sorted by name, so the text does not depend on the order in which
// fields were listed or found in the schema. The space after each value is relied on by the test
// of shared objects, which cuts one entry out of the text.
std::string Join(const Fields &fields) {
  std::string text = "{";
  for (const auto &kv : fields) text += kv.first + "=" + kv.second + " ";
  return text + "}";
}

// A missing string gives a bare dash and an empty one gives two quotes, so an edit that empties a
// string cannot be mistaken for one that loses it.
std::string Text(const quarvel::String *s) {
  return s ? "\"" + s->str() + "\"" : "-";
}

// A missing vector reads "-" and an empty one "[]". elem_text receives whatever Get returns for
// the element type: a number, a string or table pointer, or a pointer to a struct inside the
// vector.
template <typename T, typename F>
std::string VecText(const quarvel::Vector<T> *vec, F elem_text) {
  if (!vec) return "-";
  std::string text = "[";
  for (uoffset_t i = 0; i < vec->size(); i++)
    text += (i ? "," : "") + elem_text(vec->Get(i));
  return text + "]";
}

std::string PointText(const Point &p) {
  return "(" + Num(double(p.x())) + ";" + Num(double(p.y())) + ")";
}
// The members must be listed in layout order, because GenericStruct sorts by offset. Box(1,
// Point(1, 1), Point(2, 2), 3) gives "(1;(1;1);(2;2);3)" on both sides.
std::string BoxText(const Box &b) {
  return "(" + Num(int64_t(b.tag())) + ";" + PointText(b.min()) + ";" +
         PointText(b.max()) + ";" + Num(int64_t(b.id())) + ")";
}
std::string LeafText(const Leaf *l) {
  if (!l) return "-";
  return Join({{"name", Text(l->name())}, {"value", Num(int64_t(l->value()))}});
}
std::string OtherText(const Other *o) {
  if (!o) return "-";
  return Join({{"tags", VecText(o->tags(), Text)},
               {"ratio", Num(o->ratio())},
               {"leaf", LeafText(o->leaf())}});
}

// The accessor for a union returns an untyped pointer, so the stored type number decides the cast.
// A member added to the union needs a case here, or it would read "-" while the generic side
// prints its table.
std::string PickText(const Root &r) {
  switch (r.pick_type()) {
    case Pick_Leaf: return LeafText(static_cast<const Leaf *>(r.pick()));
    case Pick_Other: return OtherText(static_cast<const Other *>(r.pick()));
    default: return "-";
  }
}

// The keys must be the schema's field names and the list must be complete: GenericTable walks the
// fields of the binary schema, so one that is added there but not here makes the two dumps differ.
// The union's type number counts as a field of its own, pick_type.
Fields GeneratedFields(const Root &r) {
  // Num is overloaded and cannot be passed as a function by itself. These lambdas settle the
  // overload and widen smaller elements such as bytes and 32-bit integers on the way.
  auto num = [](int64_t v) { return Num(v); };
  auto dbl = [](double v) { return Num(v); };
  return {
      {"b", Num(int64_t(r.b()))}, {"i8", Num(int64_t(r.i8()))},
      {"u8", Num(int64_t(r.u8()))}, {"i16", Num(int64_t(r.i16()))},
      {"u16", Num(int64_t(r.u16()))}, {"i32", Num(int64_t(r.i32()))},
      {"u32", Num(int64_t(r.u32()))}, {"i64", Num(r.i64())},
      {"u64", Num(r.u64())}, {"f32", Num(double(r.f32()))},
      {"f64", Num(r.f64())}, {"color", Num(int64_t(r.color()))},
      {"name", Text(r.name())}, {"note", Text(r.note())},
      {"box", r.box() ? BoxText(*r.box()) : "-"},
      {"leaf", LeafText(r.leaf())},
      {"pick_type", Num(int64_t(r.pick_type()))}, {"pick", PickText(r)},
      {"bytes", VecText(r.bytes(), num)}, {"ints", VecText(r.ints(), num)},
      {"longs", VecText(r.longs(), num)},
      {"doubles", VecText(r.doubles(), dbl)},
      {"bools", VecText(r.bools(), num)}, {"colors", VecText(r.colors(), num)},
      {"names", VecText(r.names(), Text)},
      {"points", VecText(r.points(),
                         [](const Point *p) { return PointText(*p); })},
      {"boxes",
       VecText(r.boxes(), [](const Box *b) { return BoxText(*b); })},
      {"leaves", VecText(r.leaves(), LeafText)}, {"tail", Text(r.tail())}};
}

// The accessors follow offsets without checking them, so a buffer has to pass a verifier before it
// comes here.
std::string GeneratedDump(const Bytes &buf) {
  return Join(GeneratedFields(*GetRoot(buf.data())));
}

// ---- The same text, read through the binary schema alone ----

std::string GenericTable(const reflection::Object &obj, const Table *table);

// A number at an address, as GetAnyValueI/F read it.
std::string GenericNumber(reflection::BaseType type, const uint8_t *p) {
  // Floating-point types go through double, since reading them as integers would drop the
  // fraction.
  if (type == reflection::Float || type == reflection::Double)
    return Num(quarvel::GetAnyValueF(type, p));
  int64_t v = quarvel::GetAnyValueI(type, p);
  // GetAnyValueI returns a signed number. The stored 18000000000000000000 comes back as
  // -446744073709551616, and the cast to unsigned restores it.
  return type == reflection::ULong ? Num(static_cast<uint64_t>(v)) : Num(v);
}

// A struct's members in layout order.
std::string GenericStruct(const reflection::Object &obj, const uint8_t *p) {
  // The map is keyed by offset, so members come out in memory order whatever their order in the
  // schema's field list.
  std::map<int, std::string> members;
  for (const reflection::Field *f : *obj.fields()) {
    // A struct has no vtable: a member's address is simply the struct's start plus its offset. A
    // struct inside a struct lies at that address too, so the recursion passes it on without
    // following any offset.
    const uint8_t *at = p + f->offset();
    members[f->offset()] =
        f->type()->base_type() == reflection::Obj
            ? GenericStruct(*TheSchema().objects()->Get(f->type()->index()), at)
            : GenericNumber(f->type()->base_type(), at);
  }
  std::string text = "(";
  for (const auto &m : members)
    text += (text.size() > 1 ? ";" : "") + m.second;
  return text + ")";
}

// A scalar field through the typed accessors, default included.
std::string GenericScalar(const Table &t, const reflection::Field &f) {
  using quarvel::GetFieldI;
  // The template argument must match the stored width, because it decides how many bytes are read.
  // A field that is absent gives the schema's default, as the generated accessor does. A type
  // without a case gives "?", which makes the comparison of dumps fail visibly.
  switch (f.type()->base_type()) {
    case reflection::Bool:
    case reflection::UType:
    case reflection::UByte: return Num(int64_t(GetFieldI<uint8_t>(t, f)));
    case reflection::Byte: return Num(int64_t(GetFieldI<int8_t>(t, f)));
    case reflection::Short: return Num(int64_t(GetFieldI<int16_t>(t, f)));
    case reflection::UShort: return Num(int64_t(GetFieldI<uint16_t>(t, f)));
    case reflection::Int: return Num(int64_t(GetFieldI<int32_t>(t, f)));
    case reflection::UInt: return Num(int64_t(GetFieldI<uint32_t>(t, f)));
    case reflection::Long: return Num(GetFieldI<int64_t>(t, f));
    case reflection::ULong: return Num(GetFieldI<uint64_t>(t, f));
    case reflection::Float:
      return Num(double(quarvel::GetFieldF<float>(t, f)));
    case reflection::Double: return Num(quarvel::GetFieldF<double>(t, f));
    default: return "?";
  }
}

std::string GenericVector(const reflection::Field &f, const Table &t) {
  const quarvel::VectorOfAny *vec = quarvel::GetFieldAnyV(t, f);
  if (!vec) return "-";
  reflection::BaseType element = f.type()->element();
  const reflection::Object *obj =
      element == reflection::Obj ? TheSchema().objects()->Get(f.type()->index())
                                 : nullptr;
  // The distance between elements: structs lie in the vector whole, while strings and tables are
  // represented by offsets and numbers by themselves. Element 1 of the points starts 8 bytes after
  // Data(), the size of a Point, and element 1 of the names 4 bytes after it, the size of an
  // offset.
  size_t size = obj && obj->is_struct() ? obj->bytesize()
                                        : quarvel::GetTypeSize(element);
  std::string text = "[";
  for (uoffset_t i = 0; i < vec->size(); i++) {
    // The lambda below reads an offset only when called. Doing so for each element would read four
    // bytes even at the last element of a byte vector and run past its end.
    const uint8_t *p = vec->Data() + i * size;
    // Only offset elements refer to something.
    auto target = [p] { return p + quarvel::ReadScalar<uoffset_t>(p); };
    text += i ? "," : "";
    if (element == reflection::String) {
      text += Text(reinterpret_cast<const quarvel::String *>(target()));
    } else if (obj && obj->is_struct()) {
      // This test has to come before the one for any object: a struct's bytes are in place, and
      // taking its first four for an offset would lead to a wrong address.
      text += GenericStruct(*obj, p);
    } else if (obj) {
      text += GenericTable(*obj, reinterpret_cast<const Table *>(target()));
    } else {
      text += GenericNumber(element, p);
    }
  }
  return text + "]";
}

std::string GenericField(const reflection::Object &parent,
                         const reflection::Field &f, const Table &t) {
  const reflection::Schema &schema = TheSchema();
  switch (f.type()->base_type()) {
    case reflection::String: return Text(quarvel::GetFieldS(t, f));
    case reflection::Vector: return GenericVector(f, t);
    case reflection::Union: {
      // The union's value does not say what it is. GetUnionType needs the parent object and the
      // table to find the type number stored beside it, and returns null when no member is set.
      const reflection::Object *member =
          quarvel::GetUnionType(schema, parent, f, t);
      return member ? GenericTable(*member, quarvel::GetFieldT(t, f)) : "-";
    }
    case reflection::Obj: {
      const reflection::Object &obj = *schema.objects()->Get(f.type()->index());
      // Tables and structs share the base type Obj, so only the object's description tells them
      // apart. A table is reached through an offset, a struct lies in the parent table.
      if (!obj.is_struct()) return GenericTable(obj, quarvel::GetFieldT(t, f));
      const quarvel::Struct *s = quarvel::GetFieldStruct(t, f);
      return s ? GenericStruct(obj, s->GetAddressOf(0)) : "-";
    }
    default: return GenericScalar(t, f);
  }
}

// Calls itself through GenericField and GenericVector for nested tables. A missing table gives the
// same dash as in LeafText and OtherText, so both sides agree on absent fields.
std::string GenericTable(const reflection::Object &obj, const Table *table) {
  if (!table) return "-";
  Fields fields;
  for (const reflection::Field *f : *obj.fields())
    fields[f->name()->str()] = GenericField(obj, *f, *table);
  return Join(fields);
}

std::string GenericDump(const Bytes &buf) {
  return GenericTable(RootObject(), quarvel::GetAnyRoot(buf.data()));
}

// ---- Reading ----

TEST(ReflectionReadTest, GenericReadsEqualGeneratedAccessors) {
  // The full buffer exercises stored values, the sparse one defaults and absent objects. Both
  // verifiers run first, with ASSERT, because the dumps read without checks.
  for (const Bytes &buf : {Build(Values()), BuildSparse()}) {
    ASSERT_TRUE(GeneratedVerify(buf));
    ASSERT_TRUE(ReflectionVerify(buf));
    EXPECT_EQ(GeneratedDump(buf), GenericDump(buf));
  }
}

// The other tests take the schema serialized in this process. Comparing it byte for byte with the
// compiler's file ties their results to what a user of the command line gets.
TEST(ReflectionReadTest, BinarySchemaFromQuarvelcEqualsSerialize) {
  quarvel_test::TempDir dir;
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                   dir.path(),
                   "--schema -b " + SourceDir() +
                       "/tests/schemas/reflection_all.qvs",
                   &out))
      << out;
  EXPECT_EQ(SchemaBytes(), dir.Read("reflection_all.bqvs"));
}

// The committed header is compiled into this test. If it lagged behind the generator, the
// comparisons above would check old accessors without anyone noticing.
TEST(ReflectionReadTest, GeneratedHeaderIsFresh) {
  quarvel_test::TempDir dir;
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                   dir.path(),
                   "-c " + SourceDir() + "/tests/schemas/reflection_all.qvs",
                   &out))
      << out;
  EXPECT_EQ(quarvel_test::ReadFile(
                SourceDir() + "/tests/generated/reflection_all_generated.h"),
            dir.Read("reflection_all_generated.h"))
      << "regenerate: quarvelc -c -o tests/generated/ "
         "tests/schemas/reflection_all.qvs";
}

// Conversion to an integer cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, not -3. Values
// above 2^63 must stay positive when read as text or as a double.
TEST(ReflectionReadTest, AnyValues) {
  uint8_t d[8];
  quarvel::WriteScalar(d, 2.9);
  EXPECT_EQ(2, quarvel::GetAnyValueI(reflection::Double, d));
  quarvel::WriteScalar(d, -2.9);
  EXPECT_EQ(-2, quarvel::GetAnyValueI(reflection::Double, d));
  quarvel::WriteScalar(d, 1e300);  // saturates instead of overflowing
  EXPECT_EQ(INT64_MAX, quarvel::GetAnyValueI(reflection::Double, d));
  quarvel::WriteScalar(d, uint64_t(18000000000000000000ull));
  EXPECT_EQ("18000000000000000000",
            quarvel::GetAnyValueS(reflection::ULong, d, nullptr, -1));
  EXPECT_EQ(1.8e19, quarvel::GetAnyValueF(reflection::ULong, d));

  quarvel::QuarvelBuilder qvb;
  // The value of a string field is an offset to the string. A finished buffer starts with just
  // such an offset, here leading to "42", so its first byte can serve as the address of a string
  // field without a table around it.
  qvb.Finish(qvb.CreateString("42"));
  const uint8_t *str = qvb.GetBufferPointer();  // its root offset
  EXPECT_EQ(42, quarvel::GetAnyValueI(reflection::String, str));
  EXPECT_EQ(42.0, quarvel::GetAnyValueF(reflection::String, str));
  EXPECT_EQ("42", quarvel::GetAnyValueS(reflection::String, str, nullptr, -1));
}

TEST(ReflectionReadTest, AnyFieldText) {
  Values v;
  // The empty name shows that strings inside a printed table are quoted, while a string field
  // asked for directly comes back bare, as "root name" does below.
  v.leaf = {"", 1};
  Bytes buf = Build(v);
  const Table &root = *quarvel::GetAnyRoot(buf.data());
  // Enum and union type values appear as numbers, so color gives "4" and pick_type gives "2", the
  // number of Other. Without a schema the fields of a sub-table are unknown and only a placeholder
  // is printed.
  const struct {
    const char *field;
    bool with_schema;
    std::string expected;
  } cases[] = {
      {"i8", true, "-100"},
      {"u64", true, "18000000000000000000"},
      {"f32", true, "2.25"},
      {"color", true, "4"},
      {"name", true, "root name"},
      {"leaf", true, "refl.test.Leaf { name: \"\", value: 1, }"},
      {"leaf", false, "(table)"},
      {"box", true, "refl.test.Box(struct)"},
      {"ints", true, "[(elements)]"},
      {"pick", true, "(union)"},
      {"pick_type", true, "2"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.expected,
              quarvel::GetAnyFieldS(root, RootField(c.field),
                                    c.with_schema ? &TheSchema() : nullptr))
        << c.field;
  }
  // An absent field gives empty text and not its default, unlike the typed accessors used in
  // GenericScalar.
  Bytes sparse = BuildSparse();
  EXPECT_EQ("", quarvel::GetAnyFieldS(*quarvel::GetAnyRoot(sparse.data()),
                                      RootField("i8"), &TheSchema()));
}

TEST(ReflectionReadTest, UnionTypeNamesTheMember) {
  // The full buffer stores Other as its union member. In the sparse one the type number is absent
  // and reads as its default, so there is no member to describe.
  Bytes buf = Build(Values());
  const Table &root = *quarvel::GetAnyRoot(buf.data());
  const reflection::Object *member = quarvel::GetUnionType(
      TheSchema(), RootObject(), RootField("pick"), root);
  ASSERT_TRUE(member);
  EXPECT_EQ("refl.test.Other", member->name()->str());
  Bytes sparse = BuildSparse();
  EXPECT_EQ(nullptr, quarvel::GetUnionType(TheSchema(), RootObject(),
                                           RootField("pick"),
                                           *quarvel::GetAnyRoot(sparse.data())));
}

// ---- Editing: each edit through reflection equals a fresh build ----

// Access for edit cases; addresses are re-read after every change.
struct Editor {
  // Not owned. A successful resize may move the vector's storage, so a table or string pointer
  // obtained before an edit must not be used after it; start again from Root().
  Bytes *buf;
  Table *Root() const { return quarvel::GetAnyRoot(buf->data()); }
  // The object name must be the type of the table t, since it supplies the field's vtable entry; a
  // name of another type would read an unrelated field.
  Table *Sub(Table *t, const char *object, const char *field) const {
    return quarvel::GetFieldT(*t, FieldOf(ObjectNamed(object), field));
  }
  // Takes the union's value as a table without looking at its type number, so it suits only
  // buffers whose union holds an Other, as those built from Values do.
  Table *Other() const { return Sub(Root(), "refl.test.Root", "pick"); }
  bool SetRootString(const char *field, const std::string &val) const {
    return SetStringIn(Root(), "refl.test.Root", field, val);
  }
  // The string must already exist in the table: SetString replaces the text of the string it is
  // given. The schema goes along because offsets that cross the resized place can be found only by
  // walking the tables.
  bool SetStringIn(Table *t, const char *object, const char *field,
                   const std::string &val) const {
    const quarvel::String *s =
        quarvel::GetFieldS(*t, FieldOf(ObjectNamed(object), field));
    return quarvel::SetString(TheSchema(), val, s, buf);
  }
  // Element i of a vector of strings.
  bool SetElementString(Table *t, const char *object, const char *field,
                        uoffset_t i, const std::string &val) const {
    // VectorOfAny knows no element type. The cast names it, so that Get follows the element's
    // offset to the string; the index must be below the vector's size.
    auto *vec = reinterpret_cast<const quarvel::Vector<
        quarvel::Offset<quarvel::String>> *>(
        quarvel::GetFieldAnyV(*t, FieldOf(ObjectNamed(object), field)));
    return quarvel::SetString(TheSchema(), val, vec->Get(i), buf);
  }
  bool Resize(Table *t, const char *object, const char *field,
              uoffset_t n) const {
    const reflection::Field &f = FieldOf(ObjectNamed(object), field);
    const quarvel::VectorOfAny *vec = quarvel::GetFieldAnyV(*t, f);
    const reflection::Object *obj =
        f.type()->element() == reflection::Obj
            ? TheSchema().objects()->Get(f.type()->index())
            : nullptr;
    // The same rule as in GenericVector: full size for structs, otherwise the size of the number
    // or offset. A wrong value here would put the resize in the wrong place, as the byte count is
    // worked out from it.
    uoffset_t elem_size = static_cast<uoffset_t>(
        obj && obj->is_struct() ? obj->bytesize()
                                : quarvel::GetTypeSize(f.type()->element()));
    return quarvel::ResizeAnyVector(TheSchema(), n, vec, vec->size(),
                                    elem_size, buf) != nullptr;
  }
  bool ResizeRoot(const char *field, uoffset_t n) const {
    return Resize(Root(), "refl.test.Root", field, n);
  }
};

// edit changes the buffer through reflection and returns whether that was accepted; expect makes
// the same change to the model. A new case needs both halves, and they must describe the same
// result.
struct EditCase {
  const char *what;
  std::function<bool(const Editor &)> edit;
  std::function<void(Values *)> expect;
};

// Without assignment: generated structs have a user-provided copy
// constructor, which makes their implicit assignment deprecated.
template <typename T>
void ResizeModel(std::vector<T> *v, size_t n) {
  while (v->size() > n) v->pop_back();
  while (v->size() < n) v->push_back(T());
}

// Elements added to a vector are expected to be zero, which is what T() gives in the model for
// numbers and structs. Vectors of strings and tables are only shrunk: a zero offset in a new
// element would refer to itself and not to an empty object.
const EditCase kEdits[] = {
    {"i8 through SetAnyFieldI",
     [](const Editor &e) {
       return quarvel::SetAnyFieldI(e.Root(), RootField("i8"), -5);
     },
     [](Values *v) { v->i8 = -5; }},
    {"u64 from text beyond 2^63",
     [](const Editor &e) {
       // This is 2^64 - 1, which no signed 64-bit number can hold, so the text has to be parsed as
       // unsigned.
       return quarvel::SetAnyFieldS(e.Root(), RootField("u64"),
                                    "18446744073709551615");
     },
     [](Values *v) { v->u64 = 18446744073709551615ull; }},
    {"f32 through SetAnyFieldF",
     [](const Editor &e) {
       return quarvel::SetAnyFieldF(e.Root(), RootField("f32"), 0.75);
     },
     [](Values *v) { v->f32 = 0.75f; }},
    {"f64 from text",
     [](const Editor &e) {
       return quarvel::SetAnyFieldS(e.Root(), RootField("f64"), "-3.5");
     },
     [](Values *v) { v->f64 = -3.5; }},
    {"i32 from a double truncates",
     [](const Editor &e) {
       return quarvel::SetAnyFieldF(e.Root(), RootField("i32"), -2.9);
     },
     [](Values *v) { v->i32 = -2; }},
    {"bool and enum",
     [](const Editor &e) {
       return quarvel::SetAnyFieldI(e.Root(), RootField("b"), 0) &&
              quarvel::SetAnyFieldI(e.Root(), RootField("color"), Color_Red);
     },
     [](Values *v) {
       v->b = false;
       v->color = Color_Red;
     }},
    {"struct member box.id",
     [](const Editor &e) {
       // Two kinds of offset meet here. The field's offset goes through the root's vtable to find
       // the struct, then the member's offset is added as plain bytes. The box must be present in
       // the buffer, as there would be no address otherwise.
       uint8_t *box = e.Root()->GetAddressOf(RootField("box").offset());
       const reflection::Field &id = FieldOf(ObjectNamed("refl.test.Box"), "id");
       quarvel::SetAnyValueI(id.type()->base_type(), box + id.offset(), -77);
       return true;
     },
     [](Values *v) { v->box_id = -77; }},
    {"sub-table scalar leaf.value",
     [](const Editor &e) {
       return quarvel::SetAnyFieldI(
           e.Sub(e.Root(), "refl.test.Root", "leaf"),
           FieldOf(ObjectNamed("refl.test.Leaf"), "value"), 9);
     },
     [](Values *v) { v->leaf.value = 9; }},
    {"vector element ints[2]",
     [](const Editor &e) {
       quarvel::VectorOfAny *ints =
           quarvel::GetFieldAnyV(*e.Root(), RootField("ints"));
       // Elements of ints are 4 bytes wide, so 8 bytes past the start is element 2. The size of
       // the vector stays the same and nothing has to move.
       quarvel::SetAnyValueS(reflection::Int, ints->Data() + 8, "-31");
       return true;
     },
     [](Values *v) { v->ints[2] = -31; }},
    {"name shorter by 5 (no move)",
     [](const Editor &e) { return e.SetRootString("name", "root"); },
     [](Values *v) { v->name = "root"; }},
    {"name shorter by 8",
     [](const Editor &e) { return e.SetRootString("name", "r"); },
     [](Values *v) { v->name = "r"; }},
    {"name equal length",
     [](const Editor &e) { return e.SetRootString("name", "ROOT NAME"); },
     [](Values *v) { v->name = "ROOT NAME"; }},
    {"name longer by 1",
     [](const Editor &e) { return e.SetRootString("name", "root name!"); },
     [](Values *v) { v->name = "root name!"; }},
    {"name longer by 100",
     [](const Editor &e) {
       // "root name" has 9 characters, so 109 makes it longer by 100 and forces the objects behind
       // it to move.
       return e.SetRootString("name", std::string(109, 'n'));
     },
     [](Values *v) { v->name = std::string(109, 'n'); }},
    {"note emptied",
     [](const Editor &e) { return e.SetRootString("note", ""); },
     [](Values *v) { v->note = ""; }},
    {"tail (the last object) longer",
     [](const Editor &e) {
       // Nothing follows this string, so the insertion lies at the buffer's far end and there are
       // no later objects to shift.
       return e.SetRootString("tail", "the last string, now longer");
     },
     [](Values *v) { v->tail = "the last string, now longer"; }},
    {"tail shorter",
     [](const Editor &e) { return e.SetRootString("tail", "t"); },
     [](Values *v) { v->tail = "t"; }},
    {"leaf.name longer",
     [](const Editor &e) {
       return e.SetStringIn(e.Sub(e.Root(), "refl.test.Root", "leaf"),
                            "refl.test.Leaf", "name", "the leaf, renamed");
     },
     [](Values *v) { v->leaf.name = "the leaf, renamed"; }},
    {"names[1] longer",
     [](const Editor &e) {
       return e.SetElementString(e.Root(), "refl.test.Root", "names", 1,
                                 "beta beta beta");
     },
     [](Values *v) { v->names[1] = "beta beta beta"; }},
    {"union member's tags[0] shorter",
     [](const Editor &e) {
       return e.SetElementString(e.Other(), "refl.test.Other", "tags", 0, "");
     },
     [](Values *v) { v->other_tags[0] = ""; }},
    {"string in a table in the union longer",
     [](const Editor &e) {
       // The path to this string leads through the union and then a table inside its member, so
       // the offsets can be corrected only if the walk picks the member by its type number.
       return e.SetStringIn(e.Sub(e.Other(), "refl.test.Other", "leaf"),
                            "refl.test.Leaf", "name",
                            std::string(40, 'u'));
     },
     [](Values *v) { v->other_leaf.name = std::string(40, 'u'); }},
    {"ints (followed by tail) grown",
     [](const Editor &e) { return e.ResizeRoot("ints", 9); },
     [](Values *v) { ResizeModel(&v->ints, 9); }},
    {"ints (followed by tail) shrunk",
     [](const Editor &e) { return e.ResizeRoot("ints", 1); },
     [](Values *v) { ResizeModel(&v->ints, 1); }},
    {"ints shrunk to 0",
     [](const Editor &e) { return e.ResizeRoot("ints", 0); },
     [](Values *v) { ResizeModel(&v->ints, 0); }},
    {"bytes grown by 1",
     [](const Editor &e) { return e.ResizeRoot("bytes", 4); },
     [](Values *v) { ResizeModel(&v->bytes, 4); }},
    {"bytes shrunk by 2",
     [](const Editor &e) { return e.ResizeRoot("bytes", 1); },
     [](Values *v) { ResizeModel(&v->bytes, 1); }},
    {"longs grown",
     [](const Editor &e) { return e.ResizeRoot("longs", 5); },
     [](Values *v) { ResizeModel(&v->longs, 5); }},
    {"doubles shrunk",
     [](const Editor &e) { return e.ResizeRoot("doubles", 1); },
     [](Values *v) { ResizeModel(&v->doubles, 1); }},
    {"bools grown",
     [](const Editor &e) { return e.ResizeRoot("bools", 20); },
     [](Values *v) { ResizeModel(&v->bools, 20); }},
    {"points (followed by leaf's vtable) grown",
     [](const Editor &e) { return e.ResizeRoot("points", 3); },
     [](Values *v) { ResizeModel(&v->points, 3); }},
    {"points (followed by leaf's vtable) shrunk",
     [](const Editor &e) { return e.ResizeRoot("points", 1); },
     [](Values *v) { ResizeModel(&v->points, 1); }},
    {"boxes grown",
     [](const Editor &e) { return e.ResizeRoot("boxes", 2); },
     [](Values *v) { ResizeModel(&v->boxes, 2); }},
    {"names (strings) shrunk",
     [](const Editor &e) { return e.ResizeRoot("names", 1); },
     [](Values *v) { ResizeModel(&v->names, 1); }},
    {"leaves (tables) shrunk",
     [](const Editor &e) { return e.ResizeRoot("leaves", 1); },
     [](Values *v) { v->leaves.resize(1); }},
    {"union member's tags shrunk",
     [](const Editor &e) {
       return e.Resize(e.Other(), "refl.test.Other", "tags", 1);
     },
     [](Values *v) { ResizeModel(&v->other_tags, 1); }},
};

TEST(ReflectionEditTest, EditsReadLikeAFreshBuild) {
  for (const EditCase &c : kEdits) {
    SCOPED_TRACE(c.what);
    Bytes buf = Build(Values());
    ASSERT_TRUE(c.edit(Editor{&buf}));
    // Sizes change in steps of eight bytes. A step of any other length could leave the 8-byte
    // numbers behind the edit misaligned.
    EXPECT_EQ(0u, buf.size() % 8);
    EXPECT_TRUE(ReflectionVerify(buf));
    bool verifies = GeneratedVerify(buf);
    EXPECT_TRUE(verifies);
    // Continuing instead of asserting lets the remaining cases still run and report.
    if (!verifies) continue;  // reading it could crash
    Values expected;
    c.expect(&expected);
    // The dumps are compared and not the bytes: rounding leaves padding in an edited buffer that a
    // fresh build does not have, so equal contents may have different layouts.
    EXPECT_EQ(GeneratedDump(Build(expected)), GeneratedDump(buf));
    EXPECT_EQ(GeneratedDump(buf), GenericDump(buf));
  }
}

// The cases above need these neighbours to prove anything.
TEST(ReflectionEditTest, LayoutHasTheNeighboursTheEditsNeed) {
  Bytes buf = Build(Values());
  const Root &root = *GetRoot(buf.data());
  // Six 4-byte integers take 24 bytes, and the address after them must be that of the tail
  // string's length. With padding or another object in between, the cases that resize ints would
  // not touch a direct neighbour.
  const uint8_t *ints_end = root.ints()->Data() + 4 * root.ints()->size();
  EXPECT_EQ(ints_end, quarvel::ViewBytes(root.tail()));
  // Two points of 8 bytes each take 16 bytes. What follows is not an object reached by an ordinary
  // offset but a vtable, which a table finds through a signed offset stored in its first four
  // bytes.
  const uint8_t *points_end =
      quarvel::ViewBytes(root.points()->Data()) + 8 * root.points()->size();
  EXPECT_EQ(points_end,
            reinterpret_cast<const Table *>(root.leaf())->GetVTable());
}

TEST(ReflectionEditTest, StringResizeRoundsToEightBytes) {
  Bytes buf = Build(Values());
  size_t size = buf.size();
  Editor e{&buf};
  // One more character is rounded up to a step of 8 bytes. Going from 10 characters to 4
  // afterwards frees 6, less than a full step, so the buffer keeps its size.
  ASSERT_TRUE(e.SetRootString("name", "root name!"));  // 1 byte longer
  EXPECT_EQ(size + 8, buf.size());
  ASSERT_TRUE(e.SetRootString("name", "root"));  // 6 shorter: stays
  EXPECT_EQ(size + 8, buf.size());
  const quarvel::String *s = quarvel::GetFieldS(*e.Root(), RootField("name"));
  EXPECT_EQ("root", s->str());
  const uint8_t *text = s->Data();
  // Index 4 is the new terminator, indexes 5 to 9 held old characters and index 10 the old
  // terminator. They must be zero so that no remains of the former text stay in the buffer.
  for (int i = 4; i < 11; i++) EXPECT_EQ(0, text[i]) << i;  // freed bytes
  EXPECT_TRUE(GeneratedVerify(buf));
}

// Objects reached along several paths are corrected once.
TEST(ReflectionEditTest, SharedObjectsAreCorrectedOnce) {
  // One string serves as name, note, leaf name and both elements of names; one leaf serves as the
  // field, the union member and both elements of leaves. Building them first puts them behind
  // ints, so the root's offsets to them cross the resized place.
  quarvel::QuarvelBuilder qvb;
  auto shared = qvb.CreateString("shared");
  auto leaf = CreateLeaf(qvb, shared, 5);
  std::vector<quarvel::Offset<Leaf>> leaves = {leaf, leaf};
  auto leaves_vec = qvb.CreateVector(leaves);
  std::vector<quarvel::Offset<quarvel::String>> names = {shared, shared};
  auto names_vec = qvb.CreateVector(names);
  auto ints = qvb.CreateVector(std::vector<int32_t>{1, 2});
  RootBuilder rb(qvb);
  rb.add_name(shared);
  rb.add_note(shared);
  rb.add_leaf(leaf);
  rb.add_pick_type(Pick_Leaf);
  rb.add_pick(leaf.Union());
  rb.add_leaves(leaves_vec);
  rb.add_names(names_vec);
  rb.add_ints(ints);
  FinishRootBuffer(qvb, rb.Finish());
  Bytes buf(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
  std::string before = GeneratedDump(buf);
  Editor e{&buf};
  // Going from 2 to 40 elements inserts 38 * 4 = 152 bytes, already a multiple of 8. The root's
  // offsets across that gap grow by 152, while the leaf's offset to its name must stay the same
  // because both ends move together.
  ASSERT_TRUE(e.ResizeRoot("ints", 40));
  ASSERT_TRUE(GeneratedVerify(buf));
  ASSERT_TRUE(ReflectionVerify(buf));
  std::string after = GeneratedDump(buf);
  std::string zeros;
  for (int i = 0; i < 38; i++) zeros += ",0";
  // The closing bracket and space in the searched text make sure that exactly 38 zeros follow, not
  // more.
  EXPECT_NE(std::string::npos, after.find("ints=[1,2" + zeros + "] "));
  // Every other field reads as before.
  auto strip_ints = [](std::string s) {
    // "points=" contains the same letters, but the dump is sorted by name, so the first match is
    // the ints entry. Its value has no spaces, and the next one ends it.
    size_t b = s.find("ints=");
    return s.erase(b, s.find(' ', b) - b);
  };
  EXPECT_EQ(strip_ints(before), strip_ints(after));
}

TEST(ReflectionEditTest, TooLargeResizeFailsAndChangesNothing) {
  Bytes buf = Build(Values());
  const Bytes original = buf;
  Editor e{&buf};
  const quarvel::VectorOfAny *ints =
      quarvel::GetFieldAnyV(*e.Root(), RootField("ints"));
  // With 4-byte elements, 0x1FFFFFFF asks for 0x7FFFFFFC bytes, too much once the rest of the
  // buffer is added. 0x20000000 asks for 0x80000000, beyond a signed 32-bit number, and 0xFFFFFFFF
  // would wrap around in 32-bit arithmetic.
  const uoffset_t counts[] = {0x1FFFFFFF, 0x20000000, 0xFFFFFFFF};
  for (uoffset_t n : counts) {
    // The pointer to ints can be used again in each round because a refused resize leaves the
    // vector's storage where it was.
    EXPECT_EQ(nullptr, quarvel::ResizeAnyVector(TheSchema(), n, ints,
                                                ints->size(), 4, &buf))
        << n;
  }
  uoffset_t start = 8;
  // The second delta would bring the buffer exactly to the maximum size, which is refused as well.
  // The last would remove more bytes than the buffer has.
  const int64_t deltas[] = {
      0x7FFFFFFF, QUARVEL_MAX_BUFFER_SIZE - static_cast<int64_t>(buf.size()),
      -1000000};
  for (int64_t delta : deltas) {
    quarvel::ResizeContext ctx(TheSchema(), start, delta, &buf);
    EXPECT_FALSE(ctx.ok()) << delta;
  }
  // A start one byte past the end is refused even though the delta of 8 is harmless in itself.
  quarvel::ResizeContext outside(TheSchema(), uoffset_t(buf.size() + 1), 8,
                                 &buf);
  EXPECT_FALSE(outside.ok());
  EXPECT_EQ(original, buf);
}

TEST(ReflectionEditTest, AddQuarvelKeepsAlignment) {
  Bytes other = Build(Values());
  Bytes flat;
  // The appended buffer loses its own 4-byte root offset, and 4 bytes of padding go in front of
  // the rest, so the total equals the original size. Its contents thus keep the position modulo 8
  // that they had, which the 8-byte numbers need.
  const uint8_t *root = quarvel::AddQuarvel(&flat, other.data(), other.size());
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(4, 0), Bytes(flat.begin(), flat.begin() + 4));
  EXPECT_EQ(other.size(), flat.size());
  flat.push_back(1);  // size mod 8 = 1: the next one gets 3 bytes of padding
  size_t insertion = flat.size() + 3;
  root = quarvel::AddQuarvel(&flat, other.data(), other.size());
  ASSERT_TRUE(root);
  EXPECT_EQ(4u, insertion % 8);
  // The root lay at its root offset in the source. The copy begins 4 bytes into the source, so the
  // root now lies at the insertion point plus that offset minus 4.
  EXPECT_EQ(insertion + quarvel::ReadScalar<uoffset_t>(other.data()) - 4,
            static_cast<size_t>(root - flat.data()));
  // Offsets inside a buffer are relative to where they are stored, so the copied table reads
  // correctly at its new place without being changed.
  EXPECT_EQ("\"root name\"",
            GenericField(RootObject(), RootField("name"),
                         *reinterpret_cast<const Table *>(root)));
  // Three bytes cannot hold a root offset, so there is nothing to append.
  EXPECT_EQ(nullptr, quarvel::AddQuarvel(&flat, other.data(), 3));
}

// ---- Copying ----

TEST(ReflectionCopyTest, CopyTableEqualsOriginal) {
  Values shared_strings;
  // Equal names give pooling something to share. Sharing may change the layout but not the text,
  // so the same comparison serves both settings.
  shared_strings.names = {"same", "same", "same"};
  for (const Values &v : {Values(), shared_strings}) {
    for (bool pooling : {false, true}) {
      SCOPED_TRACE(pooling ? "pooling" : "no pooling");
      Bytes buf = Build(v);
      quarvel::QuarvelBuilder qvb;
      auto copy = quarvel::CopyTable(qvb, TheSchema(), RootObject(),
                                     *quarvel::GetAnyRoot(buf.data()), pooling);
      qvb.Finish(copy, RootIdentifier());
      ASSERT_FALSE(qvb.HasError());
      Bytes out(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
      EXPECT_TRUE(GeneratedVerify(out));
      EXPECT_TRUE(ReflectionVerify(out));
      EXPECT_EQ(GeneratedDump(buf), GeneratedDump(out));
      // Structs in vectors keep their bytes and their alignment.
      const auto *boxes = GetRoot(out.data())->boxes();
      // Box holds a 64-bit id, so its data must start at a multiple of 8 from the start of the
      // buffer.
      EXPECT_EQ(0u, (boxes->Data() - out.data()) % 8);
      // Comparing the whole struct includes its padding bytes, which the dump does not show.
      EXPECT_EQ(0, memcmp(boxes->Data(), GetRoot(buf.data())->boxes()->Data(),
                          sizeof(Box)));
    }
  }
  Bytes sparse = BuildSparse();
  quarvel::QuarvelBuilder qvb;
  qvb.Finish(quarvel::CopyTable(qvb, TheSchema(), RootObject(),
                                *quarvel::GetAnyRoot(sparse.data())));
  Bytes out(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
  EXPECT_TRUE(GeneratedVerify(out));
  EXPECT_EQ(GeneratedDump(sparse), GeneratedDump(out));
}

// ---- Verification ----

// Bytes of buf at pos set to val.
Bytes Patched(Bytes buf, size_t pos, const void *val, size_t len) {
  // The buffer is taken by value, so the good one stays intact for the next case. The range from
  // pos to pos + len must lie inside it, as memcpy does not check.
  memcpy(buf.data() + pos, val, len);
  return buf;
}

// T decides how many bytes are overwritten. Plain literals are int, so a caller patching a 2-byte
// vtable entry has to name the type, or the entry after it would be changed too.
template <typename T>
Bytes PatchedScalar(const Bytes &buf, size_t pos, T val) {
  return Patched(buf, pos, &val, sizeof(T));
}

// Offsets into the buffer of a field's location in the root table.
size_t RootFieldPos(const Bytes &buf, const char *field) {
  const Table *root = quarvel::GetAnyRoot(buf.data());
  // The field must be present in the buffer: an absent one has no address to subtract from. For
  // strings, vectors and tables this is the place of the offset, not of the object it leads to.
  return static_cast<size_t>(root->GetAddressOf(RootField(field).offset()) -
                             buf.data());
}

// Valid only for fields that store an offset. The first four bytes at the result are the length of
// a string, the count of a vector or the vtable offset of a table, which is what the cases below
// overwrite.
size_t TargetPos(const Bytes &buf, const char *field) {
  size_t pos = RootFieldPos(buf, field);
  return pos + quarvel::ReadScalar<uoffset_t>(buf.data() + pos);
}

TEST(ReflectionVerifyTest, RejectsCorruptions) {
  const Bytes good = Build(Values());
  const size_t root_pos = quarvel::ReadScalar<uoffset_t>(good.data());
  const Table *root = quarvel::GetAnyRoot(good.data());
  // The vtable begins with its own size in two bytes. A field's entry lies at the field's offset
  // from here, and setting that entry to 0 makes the field absent.
  const size_t vtable_pos = static_cast<size_t>(root->GetVTable() - good.data());
  const uint16_t vt_size = quarvel::ReadScalar<uint16_t>(root->GetVTable());
  // The numbers aim at particular checks. The tail has 15 characters, so a length of 16 moves its
  // terminator past its last byte. A count of 0x40000000 longs is 0x200000000 bytes, whose low 32
  // bits are zero, so a 32-bit product would look like an empty vector. Union type 3 is one above
  // Other.
  const struct {
    const char *what;
    Bytes buf;
  } cases[] = {
      {"empty", Bytes()},
      {"3 bytes", Bytes(good.begin(), good.begin() + 3)},
      {"root offset only", Bytes(good.begin(), good.begin() + 4)},
      {"root offset past the end",
       PatchedScalar<uint32_t>(good, 0, uint32_t(good.size()))},
      {"root table cut off", Bytes(good.begin(), good.begin() + root_pos + 2)},
      {"vtable outside", PatchedScalar<int32_t>(good, root_pos, -0x7FFFFFF0)},
      {"vtable size odd", PatchedScalar<uint16_t>(good, vtable_pos, 7)},
      {"vtable size too big", PatchedScalar<uint16_t>(good, vtable_pos, 0xFFFE)},
      {"field offset past the table",
       PatchedScalar<uint16_t>(good, vtable_pos + RootField("i64").offset(),
                               0xFFF0)},
      {"required name missing",
       PatchedScalar<uint16_t>(good, vtable_pos + RootField("name").offset(),
                               0)},
      {"string offset past the end",
       PatchedScalar<uint32_t>(good, RootFieldPos(good, "note"), 0x7FFFFFF0)},
      {"string without terminator",
       PatchedScalar<uint32_t>(good, TargetPos(good, "tail"), 16)},
      {"string length huge",
       PatchedScalar<uint32_t>(good, TargetPos(good, "name"), 0xFFFFFFF0)},
      {"vector count huge",
       PatchedScalar<uint32_t>(good, TargetPos(good, "longs"), 0x40000000)},
      {"vector of structs past the end",
       PatchedScalar<uint32_t>(good, TargetPos(good, "boxes"), 1000)},
      {"sub-table offset past the end",
       PatchedScalar<uint32_t>(good, RootFieldPos(good, "leaf"), 0xFFFFFFF8)},
      {"union type beyond the values",
       PatchedScalar<uint8_t>(good, RootFieldPos(good, "pick_type"), 3)},
      {"union type of a member whose table is bad",
       PatchedScalar<int32_t>(good, TargetPos(good, "pick"), 0x7FFFFFFF)},
      {"table in a vector bad",
       PatchedScalar<uint32_t>(good, TargetPos(good, "leaves") + 4,
                               0x7FFFFFFF)},
  };
  (void)vt_size;
  for (const auto &c : cases) {
    // An exact-size copy: the sanitize build catches any read past it.
    Bytes exact(c.buf);
    exact.shrink_to_fit();
    const uint8_t *data = exact.empty() ? nullptr : exact.data();
    EXPECT_FALSE(quarvel::Verify(TheSchema(), RootObject(), data, exact.size()))
        << c.what;
    // The generated verifier is asked as well, for inputs long enough to hold a root offset, so
    // that the two keep refusing the same damage.
    if (exact.size() >= 4) {
      EXPECT_FALSE(GeneratedVerify(exact)) << c.what;
    }
  }
}

// A binary schema passes VerifySchemaBuffer whatever numbers its types
// hold: types that no buffer can have make Verify say no, in every build
// (these reached assertions before).
TEST(ReflectionVerifyTest, DamagedSchemaTypesFailVerification) {
  quarvel::Parser parser;
  ASSERT_TRUE(parser.Parse(
      "table L { n:int; } union U { L } table T { a:int; v:[int]; u:U; } "
      "root_type T;"));
  quarvel::WriteBinarySchema(&parser);
  // Copied before the next Parse, because that call writes the data buffer with the same builder.
  const Bytes schema_bytes(parser.builder_.GetBufferPointer(),
                           parser.builder_.GetBufferPointer() +
                               parser.builder_.GetSize());
  // The same parser reads JSON against the schema it has just learned. The result is a valid
  // buffer, so any refusal below comes from the changed schema.
  ASSERT_TRUE(parser.Parse("{a: 1, v: [2], u_type: L, u: {n: 3}}"));
  const Bytes buf(parser.builder_.GetBufferPointer(),
                  parser.builder_.GetBufferPointer() + parser.builder_.GetSize());
  const struct {
    const char *field;
    quarvel::voffset_t slot;  // in the field's Type table
    uint8_t value;
  } cases[] = {
      {"a", reflection::Type::VT_BASE_TYPE, reflection::None},
      {"a", reflection::Type::VT_BASE_TYPE, 200},
      {"v", reflection::Type::VT_ELEMENT, reflection::Vector},
      {"v", reflection::Type::VT_ELEMENT, reflection::Union},
      {"v", reflection::Type::VT_ELEMENT, reflection::None},
      {"u_type", reflection::Type::VT_BASE_TYPE, reflection::Int},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    // A fresh copy for each case, so that changes do not add up. Only one byte is overwritten,
    // which moves nothing and keeps the pointers into the copy usable.
    Bytes damaged = schema_bytes;
    const reflection::Object &t = *reflection::GetSchema(damaged.data())->root_table();
    const Table *type =
        reinterpret_cast<const Table *>(t.fields()->LookupByKey(c.field)->type());
    const uint8_t *slot = type->GetAddressOf(c.slot);
    // A number equal to its default may be left out of a table, and then there would be no byte to
    // change.
    ASSERT_NE(nullptr, slot);
    damaged[static_cast<size_t>(slot - damaged.data())] = c.value;
    quarvel::Verifier sv(damaged.data(), damaged.size());
    // The damaged schema still has to pass its own check, or the test would prove nothing about
    // how Verify treats bad type numbers.
    ASSERT_TRUE(reflection::VerifySchemaBuffer(sv));
    const reflection::Schema &schema = *reflection::GetSchema(damaged.data());
    EXPECT_FALSE(quarvel::Verify(schema, *schema.root_table(), buf.data(),
                                 buf.size()));
    const reflection::Object &root = *schema.root_table();
    if (std::string(c.field) == "u_type") {
      // With the type field no longer marked as a union type, the lookup has to return null and
      // not interpret the stored number.
      EXPECT_EQ(nullptr, quarvel::GetUnionType(schema, root,
                                               *root.fields()->LookupByKey("u"),
                                               *quarvel::GetAnyRoot(buf.data())));
    }
  }
}

// Every truncation and many single-byte changes: the reflection verifier
// agrees with the generated one and never reads outside the buffer.
TEST(ReflectionVerifyTest, AgreesWithGeneratedVerifier) {
  const Bytes good = Build(Values());
  // Starts at 4, the size of a root offset, and includes the full length, so the intact buffer is
  // compared too.
  for (size_t n = 4; n <= good.size(); n++) {
    Bytes cut(good.begin(), good.begin() + n);
    // Dropping spare capacity lets a memory checker notice a read just past the cut.
    cut.shrink_to_fit();
    ASSERT_EQ(GeneratedVerify(cut), ReflectionVerify(cut)) << "length " << n;
  }
  // Zero, the smallest step, the largest positive signed byte, the sign bit alone and all bits
  // set. They push lengths and offsets to both small and extreme values.
  const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  size_t rejected = 0;
  for (size_t pos = 0; pos < good.size(); pos++) {
    for (uint8_t val : values) {
      Bytes bad = PatchedScalar(good, pos, val);
      bool ok = GeneratedVerify(bad);
      // The plus sign turns the byte into an int, so a failure prints a number and not a
      // character.
      ASSERT_EQ(ok, ReflectionVerify(bad)) << "byte " << pos << " = " << +val;
      rejected += !ok;
    }
  }
  // Two verifiers that accepted everything would also agree. Requiring more than 100 refusals
  // shows that the changes really reach their checks.
  EXPECT_LT(100u, rejected);
}

TEST(ReflectionVerifyTest, DepthLimit) {
  std::string schema_bytes = SerializeSchemaText(
      "table Node { next:Node; } root_type Node;", "node.qvs");
  const reflection::Schema &schema = *reflection::GetSchema(schema_bytes.data());
  auto nested = [](int depth) {
    quarvel::QuarvelBuilder qvb;
    // The chain is built from the inside out, since a table can refer only to one already
    // finished. After the loop, next is the outermost node and becomes the root.
    quarvel::uoffset_t next = 0;
    for (int i = 0; i < depth; i++) {
      quarvel::uoffset_t start = qvb.StartTable();
      // A vtable starts with two 2-byte sizes, so the entry of the first field lies at offset 4.
      qvb.AddOffset(4, quarvel::Offset<void>(next));
      next = qvb.EndTable(start, 1);
    }
    qvb.Finish(quarvel::Offset<void>(next));
    return Bytes(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
  };
  // A chain of 64 tables is exactly at the default depth limit, and one more exceeds it.
  Bytes ok = nested(64), deep = nested(65);
  EXPECT_TRUE(quarvel::Verify(schema, *schema.root_table(), ok.data(),
                              ok.size()));
  EXPECT_FALSE(quarvel::Verify(schema, *schema.root_table(), deep.data(),
                               deep.size()));
  // The depth of 64 is allowed here, but the chain holds 64 tables and only 63 may be visited, so
  // it is the second limit that refuses it.
  EXPECT_FALSE(quarvel::Verify(schema, *schema.root_table(), ok.data(),
                               ok.size(), 64, 63));  // the table limit
}

// ---- The example program ----

TEST(ReflectionExampleTest, ReflectToolPrintsAndEdits) {
  quarvel_test::TempDir dir;
  std::string out;
  std::string schema = SourceDir() + "/tests/schemas/reflection_all.qvs";
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "--schema -b " + schema,
                                         &out))
      << out;
  Bytes buf = Build(Values());
  quarvel_test::WriteFile(dir.File("in.bin"),
                          std::string(buf.begin(), buf.end()));
  std::string tool = std::string(QUARVEL_BINARY_DIR) + "/reflect_tool " +
                     dir.File("reflection_all.bqvs") + " ";
  // The order matters: the cases reading out.bin and out2.bin use files written by the cases
  // before them, and the check after the loop reads out.bin again. A refused request must exit
  // with 1 and explain itself.
  const struct {
    std::string args;
    int status;
    std::string output;
  } cases[] = {
      {"in.bin leaf.name", 0, "the leaf\n"},
      {"in.bin u16", 0, "60000\n"},
      {"in.bin leaf.name 'a longer leaf name' out.bin", 0, ""},
      {"out.bin leaf", 0, "refl.test.Leaf { name: \"a longer leaf name\", value: 42, }\n"},
      {"in.bin i8 7 out2.bin", 0, ""},
      {"out2.bin i8", 0, "7\n"},
      {"in.bin nothing", 1, "reflect_tool: no field \"nothing\" in refl.test.Root\n"},
      {"in.bin box.tag", 1, "reflect_tool: \"box\" is not a table\n"},
      {"in.bin ints 1 out3.bin", 1,
       "reflect_tool: only scalars and strings can be set\n"},
      {"reflection_all.bqvs", 1,
       "reflect_tool: reflection_all.bqvs does not verify against the "
       "schema\n"},
  };
  for (const auto &c : cases) {
    // The command runs in the temporary directory, so the short file names in the arguments and in
    // the expected messages refer to files there.
    std::string cmd = "cd " + quarvel_test::ShellQuote(dir.path()) + " && " +
                      tool + c.args;
    EXPECT_EQ(c.status, quarvel_test::RunCommand(cmd, &out)) << c.args;
    EXPECT_EQ(c.output, out) << c.args;
  }
  bool ok = false;
  std::string edited = quarvel_test::ReadFile(dir.File("out.bin"), &ok);
  ASSERT_TRUE(ok);
  Bytes edited_bytes(edited.begin(), edited.end());
  Values expected;
  // The tool made this name longer, so the file is compared with a fresh build as text, like the
  // edits made directly through the library.
  expected.leaf.name = "a longer leaf name";
  EXPECT_TRUE(GeneratedVerify(edited_bytes));
  EXPECT_EQ(GeneratedDump(Build(expected)), GeneratedDump(edited_bytes));
}

}  // namespace
