// The binary schema (--schema -b): Parser::Serialize read back through the
// generated reflection header, the layout of the reflection tables, the
// committed reflection_generated.h, and the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "quarvel/idl.h"
#include "quarvel/reflection_generated.h"
#include "test_util.h"

namespace {

using quarvel::Parser;
using quarvel_test::CliTest;
using quarvel_test::SourceDir;

// A parsed schema and its binary schema, copied out of the builder.
struct Serialized {
  Parser parser;
  std::string bytes;
  const reflection::Schema *schema() const {
    return reflection::GetSchema(bytes.data());
  }
};

// Returns void and fills an out parameter because a failing ASSERT macro leaves the function with
// a plain return. That ends only this helper, so the tests wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void SerializeSchema(const std::string &source, Serialized *out) {
  ASSERT_TRUE(out->parser.Parse(source.c_str(), nullptr, "bqvs_test.qvs"))
      << out->parser.error_;
  quarvel::WriteBinarySchema(&out->parser);
  auto &builder = out->parser.builder_;
  // Copies the buffer out, since the builder belongs to the parser and its contents are replaced
  // by the next parse of data or the next serialization. ReplacesDataAndRepeats compares this copy
  // with such a second result.
  out->bytes.assign(reinterpret_cast<const char *>(builder.GetBufferPointer()),
                    builder.GetSize());
  quarvel::Verifier verifier(
      reinterpret_cast<const uint8_t *>(out->bytes.data()), out->bytes.size());
  ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
}

void SerializeFull(Serialized *out) {
  SerializeSchema(
      quarvel_test::ReadFile(SourceDir() + "/tests/schemas/bqvs_full.qvs"),
      out);
}

// An absent string becomes a visible marker instead of a null dereference, and it stays different
// from a string that is stored but empty, which gives "".
std::string Str(const quarvel::String *s) {
  return s ? s->str() : "<absent>";
}

std::string QualifiedName(const quarvel::Definition &def) {
  return def.defined_namespace->GetFullyQualifiedName(def.name);
}

// Whether a table stores the field of that vtable slot at all.
template <typename T> bool Stored(const T *table, quarvel::voffset_t slot) {
  // Looks at the vtable rather than the value, because an accessor returns the default both for a
  // field left out and for one stored with that value. The generated table types are viewed as
  // plain Table, whose offset lookup gives 0 for a slot that is not there.
  return reinterpret_cast<const quarvel::Table *>(table)
             ->GetOptionalFieldOffset(slot) != 0;
}

// "key=value,..." of a KeyValue vector, "" when absent.
std::string Attributes(
    const quarvel::Vector<quarvel::Offset<reflection::KeyValue>> *attrs) {
  std::string text;
  // A null vector and an empty one both end as "", so a test that must tell them apart checks
  // attributes() against nullptr itself.
  if (!attrs) return text;
  for (const auto *kv : *attrs) {
    if (!text.empty()) text += ",";
    text += Str(kv->key()) + "=" + Str(kv->value());
  }
  return text;
}

// The same text built from the model: declared attributes only.
std::string ModelAttributes(const quarvel::Definition &def,
                            const Parser &parser) {
  std::string text;
  for (const auto &kv : def.attributes.dict) {
    // A true entry in known_attributes_ marks an attribute to leave out. Field b of a.Root, for
    // instance, is required and yet lists only priority=3 in the buffer. The rest are joined in
    // the order of dict, so the buffer has to keep that order for the texts to match.
    if (parser.known_attributes_.at(kv.first)) continue;
    if (!text.empty()) text += ",";
    text += kv.first + "=" + kv.second->constant;
  }
  return text;
}

// ---- The buffer against the model, definition by definition ----

// The name of the definition a Type points at, via Schema's vectors.
std::string TargetName(const reflection::Schema &schema,
                       const reflection::Type &type, bool is_object) {
  // A negative index means that the type names no definition. The empty result then equals the
  // expected text of a model type with neither struct_def nor enum_def.
  if (type.index() < 0) return "";
  // The index does not say which vector it counts in, so the caller must. Index 1 is a.Vec3 among
  // the objects of the test schema and a.Pet among its enums.
  if (is_object) return Str(schema.objects()->Get(type.index())->name());
  return Str(schema.enums()->Get(type.index())->name());
}

void ExpectTypeMatches(const reflection::Schema &schema,
                       const reflection::Type &type, const quarvel::Type &model,
                       const std::string &where) {
  EXPECT_EQ(static_cast<int>(model.base_type),
            static_cast<int>(type.base_type()))
      << where;
  EXPECT_EQ(static_cast<int>(model.element), static_cast<int>(type.element()))
      << where;
  std::string expected;
  // A definition is compared by qualified name, not by position. For a vector the definition is
  // that of its elements: zs has base type Vector, element Obj and index 2, which leads to a.Z.
  if (model.struct_def) {
    expected = QualifiedName(*model.struct_def);
  } else if (model.enum_def) {
    expected = QualifiedName(*model.enum_def);
  }
  EXPECT_EQ(expected, TargetName(schema, type, model.struct_def != nullptr))
      << where;
}

void ExpectFieldMatches(const reflection::Schema &schema,
                        const reflection::Object &object,
                        const quarvel::FieldDef &model, size_t id,
                        const Parser &parser) {
  const std::string where = Str(object.name()) + "." + model.name;
  // The buffer sorts fields by name, so the field is looked up by its key, which can miss it if
  // that order is wrong. Its id keeps the position in the model instead: c has id 0 but is stored
  // fourth, after a, b and big.
  auto *field = object.fields()->LookupByKey(model.name.c_str());
  ASSERT_NE(nullptr, field) << where;
  EXPECT_EQ(id, field->id()) << where;
  EXPECT_EQ(model.value.offset, field->offset()) << where;
  EXPECT_EQ(model.deprecated, field->deprecated()) << where;
  EXPECT_EQ(model.required, field->required()) << where;
  EXPECT_EQ(model.key, field->key()) << where;
  EXPECT_EQ(ModelAttributes(model, parser), Attributes(field->attributes()))
      << where;
  ExpectTypeMatches(schema, *field->type(), model.value.type, where);
}

void ExpectObjectMatches(const reflection::Schema &schema,
                         const quarvel::StructDef &model,
                         const Parser &parser) {
  const std::string name = QualifiedName(model);
  auto *object = schema.objects()->LookupByKey(name.c_str());
  ASSERT_NE(nullptr, object) << name;
  // Comparing addresses proves that model.index is the position in the sorted vector, not the
  // order of declaration. b.A is declared first, for example, but has to end up with index 3.
  EXPECT_EQ(object, schema.objects()->Get(model.index)) << name;
  EXPECT_EQ(model.is_struct, object->is_struct()) << name;
  EXPECT_EQ(static_cast<int>(model.minalign), object->minalign()) << name;
  EXPECT_EQ(static_cast<int>(model.bytesize), object->bytesize()) << name;
  EXPECT_EQ(ModelAttributes(model, parser), Attributes(object->attributes()))
      << name;
  // With equal counts and each model field found by name, the buffer cannot hold an extra field.
  ASSERT_EQ(model.fields.vec.size(), object->fields()->size()) << name;
  for (size_t i = 0; i < model.fields.vec.size(); i++) {
    ExpectFieldMatches(schema, *object, *model.fields.vec[i], i, parser);
  }
}

void ExpectEnumMatches(const reflection::Schema &schema,
                       const quarvel::EnumDef &model, const Parser &parser) {
  const std::string name = QualifiedName(model);
  auto *e = schema.enums()->LookupByKey(name.c_str());
  ASSERT_NE(nullptr, e) << name;
  EXPECT_EQ(e, schema.enums()->Get(model.index)) << name;
  EXPECT_EQ(model.is_union, e->is_union()) << name;
  EXPECT_EQ(ModelAttributes(model, parser), Attributes(e->attributes()))
      << name;
  ExpectTypeMatches(schema, *e->underlying_type(), model.underlying_type,
                    name);
  ASSERT_EQ(model.values.vec.size(), e->values()->size()) << name;
  // Values are matched by position, unlike fields, so the buffer has to keep the model's order of
  // values.
  for (size_t i = 0; i < model.values.vec.size(); i++) {
    const auto &value = *model.values.vec[i];
    const auto *ev = e->values()->Get(i);
    EXPECT_EQ(value.name, Str(ev->name())) << name;
    EXPECT_EQ(value.value, ev->value()) << name;
    // Both sides fall back to the same marker, so a value without a member table, such as NONE of
    // a union, passes only if its object is missing from the buffer too.
    EXPECT_EQ(value.union_type ? QualifiedName(*value.union_type) : "<absent>",
              ev->object() ? Str(ev->object()->name()) : "<absent>")
        << name << "." << value.name;
  }
}

TEST(BinarySchemaTest, MatchesModel) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto &schema = *s.schema();
  // Equal counts here and a successful lookup of each model definition below together show that
  // the buffer has nothing missing and nothing added.
  ASSERT_EQ(s.parser.structs_.vec.size(), schema.objects()->size());
  ASSERT_EQ(s.parser.enums_.vec.size(), schema.enums()->size());
  for (const auto *def : s.parser.structs_.vec) {
    ExpectObjectMatches(schema, *def, s.parser);
  }
  for (const auto *def : s.parser.enums_.vec) {
    ExpectEnumMatches(schema, *def, s.parser);
  }
}

// ---- Written-down facts of the test schema ----

std::vector<std::string> Names(const reflection::Schema &schema, bool objects) {
  std::vector<std::string> names;
  if (objects) {
    for (const auto *o : *schema.objects()) names.push_back(Str(o->name()));
  } else {
    for (const auto *e : *schema.enums()) names.push_back(Str(e->name()));
  }
  return names;
}

TEST(BinarySchemaTest, SchemaTable) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto &schema = *s.schema();
  // The file identifier follows the four-byte root offset, so it fills bytes 4 to 7. It belongs to
  // the binary schema, whereas TSTS below is the identifier that the test schema declares for its
  // own data and is stored as a string.
  EXPECT_EQ("BQVS", s.bytes.substr(4, 4));
  EXPECT_TRUE(reflection::SchemaBufferHasIdentifier(s.bytes.data()));
  // b.A is declared first yet sorts last.
  EXPECT_EQ((std::vector<std::string>{"a.Root", "a.Vec3", "a.Z", "b.A"}),
            Names(schema, true));
  EXPECT_EQ((std::vector<std::string>{"a.Color", "a.Pet"}),
            Names(schema, false));
  ASSERT_NE(nullptr, schema.root_table());
  EXPECT_EQ("a.Root", Str(schema.root_table()->name()));
  EXPECT_EQ("TSTS", Str(schema.file_ident()));
  EXPECT_EQ("tst", Str(schema.file_ext()));
}

// One expected row for a field of a.Root. The rows are compared by position, so they must stand in
// the order in which the buffer stores the fields, sorted by name.
struct FieldFact {
  const char *name;
  int id;
  // The vtable offset follows from the id as 4 + 2 * id, past the vtable's two leading size
  // entries: id 9 gives 22.
  int offset;
  reflection::BaseType base_type;
  reflection::BaseType element;
  int index;  // into objects for Obj (and vectors of), else into enums
  // Integer and real defaults have separate fields, and the one that does not apply stays 0. An
  // unsigned 64-bit default keeps its bits in int64_t, so the largest ulong appears as -1, as in
  // the row for big.
  int64_t default_integer;
  double default_real;
  const char *attributes;
};

using namespace reflection;  // NOLINT: the BaseType_ names below
// A union takes two neighbouring ids, the type first: pet_type has 5 and pet has 6, both with
// index 1 for a.Pet. By name they sort the other way round.
const FieldFact kRootFields[] = {
    {"a", 1, 6, BaseType_Float, BaseType_None, -1, 0, 2.5, ""},
    {"b", 2, 8, BaseType_String, BaseType_None, -1, 0, 0, "priority=3"},
    {"big", 9, 22, BaseType_ULong, BaseType_None, -1, -1, 0, ""},
    {"c", 0, 4, BaseType_Int, BaseType_None, -1, 7, 0, ""},
    {"color", 4, 12, BaseType_UByte, BaseType_None, 0, 2, 0, ""},
    {"colors", 8, 20, BaseType_Vector, BaseType_UByte, 0, 0, 0, ""},
    {"old", 12, 28, BaseType_Short, BaseType_None, -1, 0, 0, ""},
    {"on", 11, 26, BaseType_Bool, BaseType_None, -1, 1, 0, ""},
    {"pet", 6, 16, BaseType_Union, BaseType_None, 1, 0, 0, ""},
    {"pet_type", 5, 14, BaseType_UType, BaseType_None, 1, 0, 0, ""},
    {"pos", 3, 10, BaseType_Obj, BaseType_None, 1, 0, 0, ""},
    {"small", 10, 24, BaseType_Long, BaseType_None, -1, -5, 0, ""},
    {"tagged", 13, 30, BaseType_Int, BaseType_None, -1, 0, 0, "flag=0"},
    {"zs", 7, 18, BaseType_Vector, BaseType_Obj, 2, 0, 0, ""},
};

TEST(BinarySchemaTest, TableFields) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto *root = s.schema()->root_table();
  EXPECT_EQ("priority=high", Attributes(root->attributes()));
  const auto &fields = *root->fields();
  ASSERT_EQ(sizeof(kRootFields) / sizeof(kRootFields[0]), fields.size());
  for (size_t i = 0; i < fields.size(); i++) {
    const FieldFact &f = kRootFields[i];
    const auto *field = fields.Get(i);
    EXPECT_EQ(f.name, Str(field->name()));
    EXPECT_EQ(f.id, field->id()) << f.name;
    EXPECT_EQ(f.offset, field->offset()) << f.name;
    EXPECT_EQ(f.base_type, field->type()->base_type()) << f.name;
    EXPECT_EQ(f.element, field->type()->element()) << f.name;
    EXPECT_EQ(f.index, field->type()->index()) << f.name;
    EXPECT_EQ(f.default_integer, field->default_integer()) << f.name;
    EXPECT_EQ(f.default_real, field->default_real()) << f.name;
    EXPECT_EQ(f.attributes, Attributes(field->attributes())) << f.name;
  }
  EXPECT_TRUE(fields.LookupByKey("b")->required());
  EXPECT_TRUE(fields.LookupByKey("old")->deprecated());
  auto *z = s.schema()->objects()->LookupByKey("a.Z");
  EXPECT_TRUE(z->fields()->LookupByKey("name")->key());
}

TEST(BinarySchemaTest, StructLayout) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto *vec3 = s.schema()->objects()->LookupByKey("a.Vec3");
  ASSERT_NE(nullptr, vec3);
  EXPECT_TRUE(vec3->is_struct());
  EXPECT_EQ(8, vec3->minalign());
  EXPECT_EQ(16, vec3->bytesize());
  const char *names[] = {"x", "y", "z"};
  // In a struct the offset is a byte position from the start of the struct, not a vtable slot, so
  // the first field has 0 where the first field of a table has 4.
  const int offsets[] = {0, 4, 8};
  for (int i = 0; i < 3; i++) {
    auto *field = vec3->fields()->LookupByKey(names[i]);
    ASSERT_NE(nullptr, field) << names[i];
    EXPECT_EQ(offsets[i], field->offset()) << names[i];
    EXPECT_EQ(i, field->id()) << names[i];
  }
  // A table's non-struct scalars record no size of their own.
  const auto *root = s.schema()->root_table();
  EXPECT_FALSE(root->is_struct());
  EXPECT_FALSE(Stored(root, Object::VT_IS_STRUCT));
}

TEST(BinarySchemaTest, EnumsAndUnions) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto *color = s.schema()->enums()->LookupByKey("a.Color");
  ASSERT_NE(nullptr, color);
  EXPECT_FALSE(color->is_union());
  EXPECT_EQ(BaseType_UByte, color->underlying_type()->base_type());
  EXPECT_EQ("flag=0", Attributes(color->attributes()));
  ASSERT_EQ(3u, color->values()->size());
  EXPECT_EQ(8, color->values()->LookupByKey(8)->value());
  EXPECT_EQ("Blue", Str(color->values()->LookupByKey(8)->name()));

  const auto *pet = s.schema()->enums()->LookupByKey("a.Pet");
  ASSERT_NE(nullptr, pet);
  EXPECT_TRUE(pet->is_union());
  EXPECT_EQ(BaseType_UType, pet->underlying_type()->base_type());
  // Compared with nullptr because Attributes() would give "" for an empty vector too.
  EXPECT_EQ(nullptr, pet->attributes());
  ASSERT_EQ(3u, pet->values()->size());
  EXPECT_EQ("NONE", Str(pet->values()->Get(0)->name()));
  EXPECT_EQ(nullptr, pet->values()->Get(0)->object());
  EXPECT_EQ("a.Z", Str(pet->values()->Get(1)->object()->name()));
  // The member object is the very Object of Schema.objects, not a copy.
  EXPECT_EQ(s.schema()->objects()->LookupByKey("b.A"),
            pet->values()->Get(2)->object());
}

// Defaults and empty values leave fields out of the buffer entirely.
TEST(BinarySchemaTest, DefaultsAreNotStored) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeFull(&s));
  const auto *field =
      s.schema()->objects()->LookupByKey("b.A")->fields()->LookupByKey("z");
  ASSERT_NE(nullptr, field);
  EXPECT_EQ(4, field->offset());
  const quarvel::voffset_t stored[] = {Field::VT_NAME, Field::VT_TYPE,
                                       Field::VT_OFFSET};
  const quarvel::voffset_t absent[] = {
      Field::VT_ID,       Field::VT_DEFAULT_INTEGER, Field::VT_DEFAULT_REAL,
      Field::VT_DEPRECATED, Field::VT_REQUIRED,      Field::VT_KEY,
      Field::VT_ATTRIBUTES};
  for (auto slot : stored) EXPECT_TRUE(Stored(field, slot)) << slot;
  for (auto slot : absent) EXPECT_FALSE(Stored(field, slot)) << slot;
  EXPECT_FALSE(Stored(field->type(), Type::VT_ELEMENT));
  // A type without a definition reads index -1, and that is the default left out here. So 0
  // remains free as a real position and gets stored, as CreateAddsLargestFirst relies on.
  EXPECT_FALSE(Stored(field->type(), Type::VT_INDEX));
  // A struct's first field has offset 0 and id 0: only name and type.
  const auto *x =
      s.schema()->objects()->LookupByKey("a.Vec3")->fields()->LookupByKey("x");
  EXPECT_FALSE(Stored(x, Field::VT_OFFSET));
  EXPECT_FALSE(Stored(x, Field::VT_ID));
}

TEST(BinarySchemaTest, NoRootTypeNoIdentifier) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeSchema("table T { x:int; }", &s));
  const auto &schema = *s.schema();
  EXPECT_EQ("BQVS", s.bytes.substr(4, 4));
  EXPECT_EQ(nullptr, schema.root_table());
  EXPECT_FALSE(Stored(&schema, Schema::VT_ROOT_TABLE));
  // Both strings are written even when empty.
  ASSERT_NE(nullptr, schema.file_ident());
  EXPECT_EQ("", schema.file_ident()->str());
  ASSERT_NE(nullptr, schema.file_ext());
  EXPECT_EQ("", schema.file_ext()->str());
  // An empty enums vector is still written, whereas a definition without attributes gets no vector
  // at all, as the last check shows.
  ASSERT_NE(nullptr, schema.enums());
  EXPECT_EQ(0u, schema.enums()->size());
  EXPECT_EQ(nullptr, schema.objects()->Get(0)->attributes());
}

// A parser that just built JSON data starts the binary schema afresh, and
// serializing again writes the same bytes.
TEST(BinarySchemaTest, ReplacesDataAndRepeats) {
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeSchema(
      "table T { x:int; } root_type T; file_identifier \"DATA\";", &s));
  // Parsing data fills the parser's own builder with a finished buffer of another kind. Had the
  // second serialization kept any of it, the bytes would differ from the first copy.
  ASSERT_TRUE(s.parser.Parse("{ x: 5 }")) << s.parser.error_;
  quarvel::WriteBinarySchema(&s.parser);
  const auto &builder = s.parser.builder_;
  EXPECT_EQ(s.bytes,
            std::string(reinterpret_cast<const char *>(
                            builder.GetBufferPointer()),
                        builder.GetSize()));
}

// ---- The reflection tables' own layout ----

// The slots of a finished table, ordered by where their data sits: the
// builder writes back to front, so the first field added sits last.
template <typename T>
std::vector<quarvel::voffset_t> AddOrder(const quarvel::QuarvelBuilder &qvb,
                                         quarvel::Offset<T> table,
                                         int slots) {
  // A table offset counts from the end of the buffer, so the address is the start of the written
  // bytes plus their size minus the offset. The buffer is not finished here, hence the current
  // pointer.
  auto *t = reinterpret_cast<const quarvel::Table *>(
      qvb.GetCurrentBufferPointer() + qvb.GetSize() - table.o);
  std::vector<std::pair<int, quarvel::voffset_t>> by_position;
  for (int i = 0; i < slots; i++) {
    auto slot = static_cast<quarvel::voffset_t>(4 + 2 * i);
    // The offset inside the table is negated so that sorting puts the highest, added first, in
    // front. For KeyValue the key lies at 4 and the value at 8, which gives -8 for slot 6, then -4
    // for slot 4. An absent slot would give 0 and sort last, wherever it belonged.
    by_position.push_back({-t->GetOptionalFieldOffset(slot), slot});
  }
  std::sort(by_position.begin(), by_position.end());
  std::vector<quarvel::voffset_t> order;
  for (auto &p : by_position) order.push_back(p.second);
  return order;
}

struct LayoutCase {
  const char *table;
  std::function<std::vector<quarvel::voffset_t>(quarvel::QuarvelBuilder &)>
      build;  // every field set to a value that is not its default
  // Larger fields come first, which keeps padding down, and among fields of one size the last
  // declared comes first. A Field thus starts with the 8-byte default_real and default_integer and
  // ends with the bools key, required and deprecated.
  std::vector<quarvel::voffset_t> expected;  // slots in order of adds
};

TEST(BinarySchemaTest, CreateAddsLargestFirst) {
  const LayoutCase cases[] = {
      {"Schema",
       [](quarvel::QuarvelBuilder &b) {
         // Strings, vectors and child tables are made before the table that refers to them, since
         // the builder cannot start one while a table is open. The same string serves for several
         // fields because only their positions are compared.
         auto s = b.CreateString("s");
         auto o = CreateObject(b, s, b.CreateVector<quarvel::Offset<Field>>(
                                         nullptr, 0));
         auto objects = b.CreateVector(&o, 1);
         auto enums = b.CreateVector<quarvel::Offset<Enum>>(nullptr, 0);
         return AddOrder(b, CreateSchema(b, objects, enums, s, s, o), 5);
       },
       {Schema::VT_ROOT_TABLE, Schema::VT_FILE_EXT, Schema::VT_FILE_IDENT,
        Schema::VT_ENUMS, Schema::VT_OBJECTS}},
      {"Object",
       [](quarvel::QuarvelBuilder &b) {
         auto s = b.CreateString("s");
         auto fields = b.CreateVector<quarvel::Offset<Field>>(nullptr, 0);
         auto attrs = b.CreateVector<quarvel::Offset<KeyValue>>(nullptr, 0);
         return AddOrder(b, CreateObject(b, s, fields, true, 2, 3, attrs), 6);
       },
       {Object::VT_ATTRIBUTES, Object::VT_BYTESIZE, Object::VT_MINALIGN,
        Object::VT_FIELDS, Object::VT_NAME, Object::VT_IS_STRUCT}},
      {"Field",
       [](quarvel::QuarvelBuilder &b) {
         auto s = b.CreateString("s");
         auto type = CreateType(b, BaseType_Int);
         auto attrs = b.CreateVector<quarvel::Offset<KeyValue>>(nullptr, 0);
         return AddOrder(b,
                         CreateField(b, s, type, 1, 2, 3, 4.0, true, true,
                                     true, attrs),
                         10);
       },
       {Field::VT_DEFAULT_REAL, Field::VT_DEFAULT_INTEGER,
        Field::VT_ATTRIBUTES, Field::VT_TYPE, Field::VT_NAME, Field::VT_OFFSET,
        Field::VT_ID, Field::VT_KEY, Field::VT_REQUIRED,
        Field::VT_DEPRECATED}},
      {"Enum",
       [](quarvel::QuarvelBuilder &b) {
         auto s = b.CreateString("s");
         auto values = b.CreateVector<quarvel::Offset<EnumVal>>(nullptr, 0);
         auto type = CreateType(b, BaseType_Int);
         auto attrs = b.CreateVector<quarvel::Offset<KeyValue>>(nullptr, 0);
         return AddOrder(b, CreateEnum(b, s, values, true, type, attrs), 5);
       },
       {Enum::VT_ATTRIBUTES, Enum::VT_UNDERLYING_TYPE, Enum::VT_VALUES,
        Enum::VT_NAME, Enum::VT_IS_UNION}},
      {"EnumVal",
       [](quarvel::QuarvelBuilder &b) {
         auto s = b.CreateString("s");
         auto o = CreateObject(b, s, b.CreateVector<quarvel::Offset<Field>>(
                                         nullptr, 0));
         return AddOrder(b, CreateEnumVal(b, s, 1, o), 3);
       },
       {EnumVal::VT_VALUE, EnumVal::VT_OBJECT, EnumVal::VT_NAME}},
      {"Type",
       [](quarvel::QuarvelBuilder &b) {
         return AddOrder(b, CreateType(b, BaseType_Vector, BaseType_Int, 0),
                         3);
       },
       {Type::VT_INDEX, Type::VT_ELEMENT, Type::VT_BASE_TYPE}},
      {"KeyValue",
       [](quarvel::QuarvelBuilder &b) {
         auto s = b.CreateString("s");
         return AddOrder(b, CreateKeyValue(b, s, s), 2);
       },
       {KeyValue::VT_VALUE, KeyValue::VT_KEY}},
  };
  for (const auto &c : cases) {
    quarvel::QuarvelBuilder builder;
    EXPECT_EQ(c.expected, c.build(builder)) << c.table;
  }
}

// ---- The committed header ----

TEST(BinarySchemaTest, GeneratedHeaderIsCurrent) {
  quarvel_test::TempDir dir;
  const std::string header = "/include/quarvel/reflection_generated.h";
  std::string output;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                   dir.path(),
                   "-c " + quarvel_test::ShellQuote(
                               SourceDir() + "/include/quarvel/reflection.qvs"),
                   &output))
      << output;
  const std::string generated = dir.Read("reflection_generated.h");
  // An empty result stops here, before the update branch below could overwrite the committed
  // header with it.
  ASSERT_FALSE(generated.empty());
  // When the variable is set, even to an empty value, the committed header is replaced and the
  // comparison skipped, so such a run passes without comparing anything.
  if (getenv("QUARVEL_UPDATE_GOLDEN")) {
    quarvel_test::WriteFile(SourceDir() + header, generated);
    return;
  }
  EXPECT_EQ(quarvel_test::ReadFile(SourceDir() + header), generated)
      << "regenerate with: quarvelc -c -o include/quarvel/ "
         "include/quarvel/reflection.qvs";
}

// The header is a runtime header: warning-free as C++11 to C++20, including
// the templates that only reading and verifying instantiate.
TEST(BinarySchemaTest, GeneratedHeaderCompilesEverywhere) {
  quarvel_test::TempDir dir;
  dir.Write("use.cpp", R"(#include "quarvel/reflection_generated.h"
bool Use(const void *buf, size_t len) {
  quarvel::Verifier verifier(static_cast<const uint8_t *>(buf), len);
  if (!reflection::VerifySchemaBuffer(verifier)) return false;
  const reflection::Schema *schema = reflection::GetSchema(buf);
  const reflection::Object *object = schema->objects()->LookupByKey("T");
  return object && object->fields()->LookupByKey("x") &&
         reflection::EnumNameBaseType(reflection::BaseType_Obj);
}
)");
  quarvel_test::ExpectCompilesInEveryStandard(
      dir, "-pedantic -fsyntax-only -I " +
               quarvel_test::ShellQuote(SourceDir() + "/include") + " " +
               quarvel_test::ShellQuote(dir.File("use.cpp")));
}

// ---- The command line ----

const char kSchemaWithExtension[] =
    "table T { x:int; }\nroot_type T;\nfile_extension \"x\";\n";

// The schema declares the extension x, yet the expected output is s.bqvs: file_extension does not
// rename the binary schema. These rows ask only for the file to exist; CliWritesSerializedSchema
// compares its contents.
const quarvel_test::CliCase kBinarySchemaCliCases[] = {
    {"SchemaBinaryWritesBqvs",
     {{"s.qvs", kSchemaWithExtension}},
     "--schema -b s.qvs",
     "",
     0,
     {{"s.bqvs", quarvel_test::kExists}}},
    {"SchemaBinaryIntoOutputPath",
     {{"s.qvs", kSchemaWithExtension}},
     "--schema -b -o out s.qvs",
     "",
     0,
     {{"out/s.bqvs", quarvel_test::kExists}}},
    {"SchemaBinaryWithoutRootType",
     {{"s.qvs", "table T { x:int; }\n"}},
     "--schema -b s.qvs",
     "",
     0,
     {{"s.bqvs", quarvel_test::kExists}}},
};
INSTANTIATE_TEST_SUITE_P(BinarySchema, CliTest,
                         ::testing::ValuesIn(kBinarySchemaCliCases),
                         quarvel_test::CliCaseName);

// The file holds what Serialize builds, with the schema's own extension
// kept in file_ext.
TEST(BinarySchemaTest, CliWritesSerializedSchema) {
  quarvel_test::TempDir dir;
  dir.Write("s.qvs", kSchemaWithExtension);
  std::string output;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(dir.path(), "--schema -b s.qvs",
                                         &output))
      << output;
  Serialized s;
  ASSERT_NO_FATAL_FAILURE(SerializeSchema(kSchemaWithExtension, &s));
  // The command reads s.qvs while SerializeSchema parses the same text as bqvs_test.qvs, so equal
  // bytes also show that the file name does not get into the binary schema.
  EXPECT_EQ(s.bytes, dir.Read("s.bqvs"));
  EXPECT_EQ("x", Str(s.schema()->file_ext()));
}

}  // namespace
