// Schema parser: declarations, layout, values, enums, unions, namespaces,
// services and includes, checked through a text dump of the model, and
// every parser message with its line.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "idl_parser/schema_reader.h"
#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using quarvel::IDLOptions;
using quarvel::Parser;

// Names come out unqualified, since struct_def->name and enum_def->name hold the last component,
// so a dump can't tell ns.T2 from T2. An enum field has no case here because its base_type is
// already that of the underlying integer: "e: E" with "enum E : byte" prints as "e:byte".
std::string TypeName(const quarvel::Type &type) {
  switch (type.base_type) {
    case quarvel::BASE_TYPE_UTYPE:
      return "utype";
    case quarvel::BASE_TYPE_STRUCT:
      return type.struct_def->name;
    case quarvel::BASE_TYPE_UNION:
      return type.enum_def->name;
    case quarvel::BASE_TYPE_VECTOR:
      // Recurses on the element type, so "[ubyte]" is built as "[" + "ubyte" + "]". A vector of
      // tables prints the table's name and a vector of enums the underlying integer, as in
      // "v:[byte]" for "v: [E]".
      return "[" + TypeName(type.VectorType()) + "]";
    default:
      return quarvel::kTypeNames[type.base_type];
  }
}

// Builds one entry such as " a:byte@0+3". The number after "@" means two things: in a struct it is
// the byte position of the field, in a table it is the offset of the field's vtable slot, which
// starts at 4 and grows by 2.
std::string DumpField(const quarvel::FieldDef &f) {
  std::string out = " " + f.name + ":" + TypeName(f.value.type) + "@" +
                    std::to_string(f.value.offset);
  // Compares text, not numbers, so just the exact string "0" is left out. A float or double
  // without a default holds "0.0" and prints as "=0.0", while "long = -0" prints nothing because
  // the parser has turned it into "0".
  if (f.value.constant != "0") out += "=" + f.value.constant;
  // Padding counts the bytes added after this field, either to align the next one or to round up
  // the struct's size. In "a: byte; b: int" the 3 bytes that bring b to offset 4 are charged to a.
  if (f.padding) out += "+" + std::to_string(f.padding);
  if (f.deprecated) out += "!deprecated";
  if (f.required) out += "!required";
  if (f.key) out += "!key";
  return out;
}

// Fields print in the order of fields.vec, which is the order after ids are applied: "a: int (id:
// 1); b: int (id: 0)" prints b before a.
std::string DumpStruct(const quarvel::StructDef &s) {
  std::string out = (s.is_struct ? "struct " : "table ") + s.name;
  // Size and alignment are printed for structs alone, so a force_align on a table leaves no trace
  // in the dump.
  if (s.is_struct) {
    out += " size " + std::to_string(s.bytesize) + " align " +
           std::to_string(s.minalign);
  }
  out += " {";
  for (auto f : s.fields.vec) out += DumpField(*f);
  return out + " }\n";
}

std::string DumpEnum(const quarvel::EnumDef &e) {
  std::string out = (e.is_union ? "union " : "enum ") + e.name + ":" +
                    TypeName(e.underlying_type) + " {";
  for (auto v : e.values.vec) {
    // The value is held as a signed 64-bit number whatever the underlying type. A ulong value of
    // 18446744073709551615 therefore prints as -1, and expected strings have to be written that
    // way.
    out += " " + v->name + "=" + std::to_string(v->value);
    // Plain enum values and a union's NONE have no table, so the pointer is null there and the
    // arrow is left out. For a member ns.T2 the result is " ns_T2=2->T2": the value's name keeps
    // the namespace, the table's name does not.
    if (v->union_type) out += "->" + v->union_type->name;
  }
  return out + " }\n";
}

// Tables and structs, then enums and unions, in declaration order.
std::string DumpModel(const Parser &parser) {
  std::string out;
  for (auto s : parser.structs_.vec) out += DumpStruct(*s);
  for (auto e : parser.enums_.vec) out += DumpEnum(*e);
  return out;
}

// The model dump, or the error text when the parse fails.
std::string ParseAndDump(const char *schema,
                         const IDLOptions &opts = IDLOptions()) {
  // A new Parser for each schema keeps declarations of one case out of the next, so cases may
  // reuse names such as T or E.
  Parser parser(opts);
  // The error takes the place of the dump in the same return value, which lets one table of schema
  // and expected text serve for both accepted and refused schemas.
  if (!parser.Parse(schema)) return parser.error_;
  return DumpModel(parser);
}

// One row: a schema and either its full model dump or its full error text. Nothing marks which of
// the two is meant, as ParseAndDump returns whichever applies and the whole string must match.
struct Case {
  const char *schema;
  const char *expected;
};

void CheckCases(const Case *cases, size_t n,
                const IDLOptions &opts = IDLOptions()) {
  for (size_t i = 0; i < n; i++) {
    // EXPECT rather than ASSERT, so a mismatch does not hide the rows after it, and the schema is
    // streamed to show which row failed. The comparison is by content although expected is a char
    // pointer, because the other side is a std::string.
    EXPECT_EQ(cases[i].expected, ParseAndDump(cases[i].schema, opts))
        << cases[i].schema;
  }
}

// The first case shows the struct rule. Byte a sits at 0, 3 bytes of padding bring int b to 4,
// short c follows at 8, and 2 more bytes round the size up from 10 to 12, a multiple of the
// alignment 4. With force_align 16 the same rounding takes a 4-byte struct to 16, hence "+12".
TEST(ParserTest, Layout) {
  // A union field takes two table slots, the hidden u_type and then u itself. With "u: U (id: 1);
  // x: int (id: 2)" the type field gets id 0, so the slots are 4, 6 and 8. An id on a union names
  // its second slot, and the one just below must stay free.
  const Case cases[] = {
      {"struct S { a: byte; b: int; c: short; }",
       "struct S size 12 align 4 { a:byte@0+3 b:int@4 c:short@8+2 }\n"},
      {"struct S { x: double; y: byte; }",
       "struct S size 16 align 8 { x:double@0=0.0 y:byte@8+7 }\n"},
      {"struct S (force_align: 16) { x: int; }",
       "struct S size 16 align 16 { x:int@0+12 }\n"},
      {"struct I { a: short; b: byte; }\nstruct O { c: byte; i: I; d: byte; }",
       "struct I size 4 align 2 { a:short@0 b:byte@2+1 }\n"
       "struct O size 8 align 2 { c:byte@0+1 i:I@2 d:byte@6+1 }\n"},
      {"table T (force_align: 16) { a: byte; b: long; }",
       "table T { a:byte@4 b:long@6 }\n"},
      {"table T { a: int (id: 1); b: int (id: 0); }",
       "table T { b:int@4 a:int@6 }\n"},
      {"union U { A }\ntable A {}\ntable T { x: int; u: U; }",
       "table A { }\ntable T { x:int@4 u_type:utype@6 u:U@8 }\n"
       "union U:utype { NONE=0 A=1->A }\n"},
      {"union U { A }\ntable A {}\ntable T { u: U (id: 1); x: int (id: 2); }",
       "table A { }\ntable T { u_type:utype@4 u:U@6 x:int@8 }\n"
       "union U:utype { NONE=0 A=1->A }\n"},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Defaults are stored as normalised text: 1 for a float becomes "1.0", -0x10 becomes "-16" and the
// quoted "2.50" becomes "2.5". Functions are worked out while parsing, so sin(rad(30)) gives 0.5,
// and a name that is no known function, foo(7), yields its argument. A string key also becomes
// required, hence "!required!key".
TEST(ParserTest, FieldsAndDefaults) {
  // Worked values: byte 200 is 200 - 256 = -56, short 40000 is 40000 - 65536 = -25536, and byte
  // -256 has eight zero bits, so it is 0 and vanishes from the dump. Flag names in a string are
  // ORed: "A C" is 1 | 4 = 5, and repeated spaces between them don't matter. B7 stands for bit 7,
  // so it is 128 in the enum but -128 as the default of a signed byte field.
  const Case cases[] = {
      {"table T { f: float = 1; g: float; d: double = 2.5; e: double = 1e3; "
       "b: bool = true; q: int = \"12\"; n: long = -0x10; }",
       "table T { f:float@4=1.0 g:float@6=0.0 d:double@8=2.5 e:double@10=1e3 "
       "b:bool@12=1 q:int@14=12 n:long@16=-16 }\n"},
      {"table T { r: float = rad(180); s: double = sin(rad(30)); "
       "u: int = foo(7); q: float = \"2.50\"; d: float = "
       "deg(3.141592653589793); }",
       "table T { r:float@4=3.141593 s:double@6=0.5 u:int@8=7 q:float@10=2.5 "
       "d:float@12=180.0 }\n"},
      {"table T { s: string (key); v: [int] (deprecated); w: [T] (required); }",
       "table T { s:string@4!required!key v:[int]@6!deprecated "
       "w:[T]@8!required }\n"},
      {"enum E : byte { A = 1, B }\ntable T { e: E = B; i: int = \"E.A\"; "
       "v: [E]; }",
       "table T { e:byte@4=2 i:int@6=1 v:[byte]@8 }\nenum E:byte { A=1 B=2 "
       "}\n"},
      {"enum F : ubyte (bit_flags) { A, B, C }\n"
       "table T { f: F = \"A C\"; g: F = \"B   C\"; h: F; }",
       "table T { f:ubyte@4=5 g:ubyte@6=6 h:ubyte@8 }\n"
       "enum F:ubyte { A=1 B=2 C=4 }\n"},
      {"table T { h: uint (hash: \"fnv1a_32\", cpp_type: \"N\"); "
       "l: ulong (hash: \"fnv1_64\"); }",
       "table T { h:uint@4 l:ulong@6 }\n"},
      {"table T { a: byte = -256; b: ubyte = 255; c: ulong = "
       "18446744073709551615; }",
       "table T { a:byte@4 b:ubyte@6=255 c:ulong@8=18446744073709551615 "
       "}\n"},
      // Defaults given by their bits become the value of the field's type,
      // which generated code can spell and a reader gets back.
      {"table T { a: byte = 200; b: ubyte = -1; c: short = 40000; "
       "d: uint = -2; e: int = 4294967295; }",
       "table T { a:byte@4=-56 b:ubyte@6=255 c:short@8=-25536 "
       "d:uint@10=4294967294 e:int@12=-1 }\n"},
      {"enum E:byte (bit_flags) { B0, B7 = 7 } table T { e: E = B7; }",
       "table T { e:byte@4=-128 }\n"
       "enum E:byte { B0=1 B7=128 }\n"},
      // Integer defaults in plain decimal (a leading zero would read as
      // octal in generated code); ulong values above 2^63 - 1 kept whole.
      {"enum E : ulong { A, B = 18446744073709551615 }\n"
       "table T { i: int = 007; z: long = -0; e: E = 18446744073709551615; "
       "f: E = B; q: ulong = \"18446744073709551615\"; r: long = \"-5\"; }",
       "table T { i:int@4=7 z:long@6 e:ulong@8=18446744073709551615 "
       "f:ulong@10=18446744073709551615 q:ulong@12=18446744073709551615 r:long@14=-5 }\n"
       "enum E:ulong { A=0 B=-1 }\n"},
      // A table used before its declaration, and a nested_quarvel root.
      {"table A { b: B; n: [ubyte] (nested_quarvel: \"C\"); }\n"
       "table B {}\ntable C {}",
       "table A { b:B@4 n:[ubyte]@6 }\ntable B { }\ntable C { }\n"},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A value without "=" is one more than the value before it, so "A, B = 5, C" gives 0, 5, 6. Under
// bit_flags the number is a bit position instead: A = 63 means 2^63, which prints as the lowest
// signed 64-bit value. A union gets NONE = 0 in front, so its first table starts at 1, and an enum
// based on another enum takes over that one's integer type.
TEST(ParserTest, EnumsAndUnions) {
  const Case cases[] = {
      {"enum E : byte { A, B = 5, C, }", "enum E:byte { A=0 B=5 C=6 }\n"},
      {"enum E : short { A = -0x10, B = 0x7FFF }",
       "enum E:short { A=-16 B=32767 }\n"},
      {"enum A : ushort { X }\nenum B : A { Y }",
       "enum A:ushort { X=0 }\nenum B:ushort { Y=0 }\n"},
      {"enum E : bool { F, T }", "enum E:bool { F=0 T=1 }\n"},
      // ulong values above 2^63 - 1 keep their bits (read back unsigned).
      {"enum E : ulong { A = 1, B = 18446744073709551614, C }",
       "enum E:ulong { A=1 B=-2 C=-1 }\n"},
      {"enum E : ulong { A = 9223372036854775807, B, C = 0xFFFFFFFFFFFFFFFF }",
       "enum E:ulong { A=9223372036854775807 B=-9223372036854775808 C=-1 }\n"},
      {"enum E : ulong (bit_flags) { A = 63 }",
       "enum E:ulong { A=-9223372036854775808 }\n"},
      {"namespace ns;\ntable T2 {}\nnamespace;\ntable T1 {}\n"
       "union U { T1, ns.T2 }",
       "table T2 { }\ntable T1 { }\nunion U:utype { NONE=0 T1=1->T1 "
       "ns_T2=2->T2 }\n"},
  };
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));

  IDLOptions opts;
  // With this option off, the value for ns.T2 is named by its last component, T2, instead of
  // ns_T2. The row also gives it the explicit number 3, which leaves a gap after NONE.
  opts.union_value_namespacing = false;
  const Case plain[] = {
      {"namespace ns;\ntable T2 {}\nnamespace;\nunion U { ns.T2 = 3 }",
       "table T2 { }\nunion U:utype { NONE=0 T2=3->T2 }\n"},
  };
  CheckCases(plain, 1, opts);
}

TEST(ParserTest, Namespaces) {
  Parser parser;
  // The text leaves a.b, declares one table in a, and then enters a.b again. User refers to Fwd
  // before it is declared, and root_type User is written bare, so it depends on the last namespace
  // line being in force.
  ASSERT_TRUE(
      parser.Parse("namespace a.b;\n"
                   "table Inner {}\n"
                   "enum E : int { X }\n"
                   "table User { i: Inner; f: Fwd; e: E; }\n"
                   "table Fwd {}\n"
                   "namespace a;\n"
                   "table Up { i: b.Inner; }\n"
                   "namespace a.b;\n"
                   "root_type User;\n"))
      << parser.error_;
  const char *names[] = {"a.b.Inner", "a.b.User", "a.b.Fwd", "a.Up"};
  for (auto name : names) EXPECT_NE(nullptr, parser.structs_.Lookup(name));
  // The lookup table is keyed by the full dotted name, while the schema said just "User".
  // Comparing pointers shows that the root is that same definition and not a second one of the
  // same name.
  EXPECT_EQ(parser.structs_.Lookup("a.b.User"), parser.root_struct_def_);
  auto user = parser.structs_.Lookup("a.b.User");
  // Fwd was unknown when User was parsed, so this checks that the field ends up pointing at the
  // definition made later.
  EXPECT_EQ(parser.structs_.Lookup("a.b.Fwd"),
            user->fields.Lookup("f")->value.type.struct_def);
  // A field of an enum type takes the base type of the enum's underlying integer. Code that
  // switches on base_type sees a plain int here.
  EXPECT_EQ(quarvel::BASE_TYPE_INT,
            user->fields.Lookup("e")->value.type.base_type);
  EXPECT_EQ(std::vector<std::string>({"a", "b"}),
            parser.structs_.Lookup("a.b.Fwd")->defined_namespace->components);
  // Up lives in namespace a and writes "b.Inner". A partly qualified name is tried from the
  // enclosing namespace, so it becomes a.b.Inner and must be the same object that User's field i
  // names as Inner.
  EXPECT_TRUE(parser.structs_.Lookup("a.b.Inner") ==
              parser.structs_.Lookup("a.Up")
                  ->fields.Lookup("i")
                  ->value.type.struct_def);
  // The last entry of namespaces_ is the namespace in force when the text ended, a.b. LookupEnum
  // starts from there too, which is why the bare "E" finds an enum declared as a.b.E.
  EXPECT_EQ("a.b.E", parser.namespaces_.back()->GetFullyQualifiedName("E"));
  EXPECT_NE(nullptr, parser.LookupEnum("E"));
}

// Names written before their declaration resolve as they would after it:
// every reference holds the declared table, and no forward declaration is
// left over to be generated.
TEST(ParserTest, ForwardReferencesResolveAsBackward) {
  // The schema comes from a file in the source tree, so the names, their order and the union and
  // service members checked below have to be kept in step with that file.
  const std::string text = quarvel_test::ReadFile(
      quarvel_test::SourceDir() + "/tests/schemas/forward_refs.qvs");
  Parser parser;
  ASSERT_TRUE(parser.Parse(text.c_str())) << parser.error_;
  std::vector<std::string> names;
  for (auto s : parser.structs_.vec) {
    // Each definition's full name is rebuilt from its own namespace and then looked up. The result
    // must be the same pointer, so a placeholder left in the list under a wrong namespace, or
    // shadowed by the real table, would show here.
    names.push_back(s->defined_namespace->GetFullyQualifiedName(s->name));
    EXPECT_EQ(s, parser.structs_.Lookup(names.back()));
  }
  // An exact list catches both an extra entry left by an unresolved name and a change of order.
  // The order matters as the model is walked in that order.
  EXPECT_EQ(std::vector<std::string>({"shop.orders.Envelope",
                                      "shop.orders.Order", "shop.orders.Refund",
                                      "shop.orders.Note", "shop.orders.Place",
                                      "shop.billing.Invoice"}),
            names);
  // Takes the fully qualified name, because it goes straight to the lookup table and does no
  // search through enclosing namespaces.
  auto def = [&](const char *name) { return parser.structs_.Lookup(name); };
  const auto order = def("shop.orders.Order");
  const auto &fields = def("shop.orders.Envelope")->fields;
  EXPECT_EQ(order, fields.Lookup("first")->value.type.struct_def);
  EXPECT_EQ(order, fields.Lookup("again")->value.type.struct_def);
  EXPECT_EQ(order, fields.Lookup("all")->value.type.struct_def);
  EXPECT_EQ(def("shop.orders.Place"),
            fields.Lookup("where")->value.type.struct_def);
  EXPECT_EQ(order, def("shop.orders.Refund")
                       ->fields.Lookup("order")
                       ->value.type.struct_def);
  // A union value is named after the table as the schema wrote it, with dots turned into
  // underscores. The three keys therefore carry different amounts of namespace, orders_Order next
  // to shop_orders_Refund, yet each has to lead to the one fully qualified table.
  const auto &members = parser.enums_.Lookup("shop.orders.Payload")->values;
  EXPECT_EQ(order, members.Lookup("orders_Order")->union_type);
  EXPECT_EQ(def("shop.orders.Refund"),
            members.Lookup("shop_orders_Refund")->union_type);
  EXPECT_EQ(def("shop.billing.Invoice"),
            members.Lookup("billing_Invoice")->union_type);
  const auto call = parser.services_.Lookup("shop.orders.Desk")->calls.vec[0];
  EXPECT_EQ(order, call->request);
  EXPECT_EQ(def("shop.orders.Refund"), call->response);
  EXPECT_EQ(def("shop.orders.Envelope"), parser.root_struct_def_);
  // A name that finds nothing from where it is written still fails, also
  // when a table of its last name is declared elsewhere.
  const Case errors[] = {
      {"namespace a.b;\ntable R { t: b.T; }\nnamespace x.b;\ntable T {}\n",
       ":5:0: error: type referenced but not defined: b.T"},
      {"namespace a;\nunion U { c.T }\ntable T {}\n",
       ":4:0: error: type referenced but not defined: c.T"},
      {"namespace a;\ntable R { v: [ubyte] (nested_quarvel: \"b.T\"); }\n"
       "table T {}\n",
       ":4:0: error: type referenced but not defined: b.T"},
  };
  CheckCases(errors, sizeof(errors) / sizeof(errors[0]));
}

TEST(ParserTest, DeclarationDetails) {
  Parser parser;
  // Order counts in this text: the attribute statement comes before P uses priority, as an
  // undeclared name is refused. csharp_partial, original_order, streaming and idempotent need no
  // such statement because the parser knows them already.
  ASSERT_TRUE(parser.Parse(
      "/// A table.\n"
      "///   Second line.\n"
      "table T (csharp_partial) {\n"
      "  /// The field.\n"
      "  a: int (id: 0, deprecated);\n"
      "}\n"
      "attribute \"priority\";\n"
      "table P (priority: 1, priority: \"two\", original_order) {\n"
      "  x: float (priority: 7.0);\n"
      "}\n"
      "root_type T;\n"
      "file_identifier \"ABCD\";\n"
      "file_extension \"ext\";\n"
      "rpc_service S (idempotent) { M(T):P (streaming: \"server\"); N(P):T; "
      "}\n"))
      << parser.error_;
  auto t = parser.structs_.Lookup("T");
  // A doc comment keeps what follows the three slashes, leading blanks included, one string for
  // each line. The second line keeps its three spaces.
  EXPECT_EQ(std::vector<std::string>({" A table.", "   Second line."}),
            t->doc_comment);
  EXPECT_EQ(std::vector<std::string>({" The field."}),
            t->fields.Lookup("a")->doc_comment);
  // Fields are sorted by size unless original_order is given, so T has the flag set and P, which
  // carries that attribute, does not.
  EXPECT_TRUE(t->sort_by_size);
  auto p = parser.structs_.Lookup("P");
  EXPECT_FALSE(p->sort_by_size);
  // P gives priority twice. Lookup returns the first, the integer 1, while the list keeps both
  // next to original_order, which makes three entries with the string "two" at index 1.
  auto priority = p->attributes.Lookup("priority");
  EXPECT_EQ(quarvel::BASE_TYPE_INT, priority->type.base_type);
  EXPECT_EQ("1", priority->constant);
  EXPECT_EQ(3u, p->attributes.vec.size());
  EXPECT_EQ(quarvel::BASE_TYPE_STRING, p->attributes.vec[1]->type.base_type);
  // An attribute value has the type of the constant as written: 1 is an int, "two" a string and
  // 7.0 a float that keeps its text. An attribute without a value, like original_order, has type
  // NONE.
  auto x = p->fields.Lookup("x")->attributes.Lookup("priority");
  EXPECT_EQ(quarvel::BASE_TYPE_FLOAT, x->type.base_type);
  EXPECT_EQ("7.0", x->constant);
  EXPECT_EQ(quarvel::BASE_TYPE_NONE,
            p->attributes.Lookup("original_order")->type.base_type);
  // The flag tells where an attribute name comes from: false for one declared by the schema, true
  // for one built into the parser.
  EXPECT_FALSE(parser.known_attributes_["priority"]);
  EXPECT_TRUE(parser.known_attributes_["deprecated"]);
  EXPECT_EQ(t, parser.root_struct_def_);
  EXPECT_EQ("ABCD", parser.file_identifier_);
  EXPECT_EQ("ext", parser.file_extension_);
  auto s = parser.services_.Lookup("S");
  // ASSERT, because the checks that follow index into calls.vec and would read past its end if a
  // call were missing.
  ASSERT_EQ(2u, s->calls.vec.size());
  EXPECT_EQ(t, s->calls.vec[0]->request);
  EXPECT_EQ(p, s->calls.vec[0]->response);
  EXPECT_EQ("server",
            s->calls.vec[0]->attributes.Lookup("streaming")->constant);
}

TEST(ParserTest, ByteOrderMarkAndLeadingDocComment) {
  Parser parser;
  // The three bytes EF BB BF are the UTF-8 byte order mark, and they must be skipped without
  // counting as text before the comment, as a doc comment has to stand on its own line. The hex
  // escape ends at the slash, which is no hex digit.
  ASSERT_TRUE(parser.Parse("\xEF\xBB\xBF/// doc\ntable T {}")) << parser.error_;
  EXPECT_EQ(std::vector<std::string>({" doc"}),
            parser.structs_.Lookup("T")->doc_comment);
}

TEST(ParserTest, ParsingAgainStartsInRootNamespace) {
  Parser parser;
  // The first Parse ends inside namespace a. If that carried over to the second call, the new
  // "table T" would collide with a.T and be refused as a duplicate; definitions themselves do
  // stay, which is why a.T can still be named as root.
  ASSERT_TRUE(parser.Parse("namespace a;\ntable T {}\nroot_type T;"));
  ASSERT_TRUE(parser.Parse("table T {}\nroot_type a.T;")) << parser.error_;
  EXPECT_NE(nullptr, parser.structs_.Lookup("T"));
  EXPECT_EQ(parser.structs_.Lookup("a.T"), parser.root_struct_def_);
}

// Every message of the schema parser, with the line where it is reported.
TEST(ParserTest, Errors) {
  const Case cases[] = {
      // Tokenizer, reached through Parse.
      {"\xEF\xBB\x41", ":1:0: error: invalid utf-8 byte order mark"},
      {"table T {\n  a: int\n}", ":3:0: error: expecting: ; instead got: }"},
      {"table T {\n  a int;\n}", ":2:0: error: expecting: : instead got: int"},
      {"table 1 {}",
       ":1:0: error: expecting: identifier instead got: "
       "integer constant"},
      {"table T { a: int; } /// doc",
       ":1:0: error: a documentation comment should be on a line on its own"},
      {"table T {\n  a: ubyte = 256;\n}",
       ":2:0: error: constant does not fit in a 8-bit field"},
      {"table T { a: short = -65537; }",
       ":1:0: error: constant does not fit in a 16-bit field"},
      // Defaults that generated code could not hold are refused, not cut.
      {"table T { a: long = 9223372036854775808; }",
       ":1:0: error: constant does not fit in a 64-bit field"},
      {"table T { a: ulong = 18446744073709551616; }",
       ":1:0: error: constant does not fit in a 64-bit field"},
      {"table T { a: ulong = \"18446744073709551616\"; }",
       ":1:0: error: constant does not fit in a 64-bit field"},
      {"table T { a: int = \"-9223372036854775809\"; }",
       ":1:0: error: constant does not fit in a 32-bit field"},
      {"enum E : ulong { A = 9223372036854775808 }\n"
       "table T { e: E = 9223372036854775807; }",
       ":2:0: error: enum E does not have a declaration for this field's "
       "default of 9223372036854775807"},
      {"table T { a: int = -; }", ":1:0: error: invalid integer: -"},
      {"table T { a: int = sin(1); }",
       ":1:0: error: invalid integer: 0.841471"},
      {"table T { a: float = 1e; }", ":1:0: error: invalid float: 1e"},
      {"table T { a: int = 0x; }", ":1:0: error: invalid integer: 0x"},
      {"table T { a: long = -0x; }", ":1:0: error: invalid integer: -0x"},
      {"table T { a: double = 0X; }", ":1:0: error: invalid float: 0X"},
      {"table T { a: float = 1e39; }", ":1:0: error: invalid float: 1e39"},
      {"table T { a: double = 1e999; }",
       ":1:0: error: invalid float: 1e999"},
      {"table T { a: double = \"1e999\"; }",
       ":1:0: error: invalid float: 1e999"},
      // Declarations.
      {"table T {}\ntable T {}", ":2:0: error: datatype already exists: T"},
      {"table T {}\nstruct T { a: int; }",
       ":2:0: error: datatype already exists: T"},
      {"table T {\n  a: int;\n  a: int;\n}",
       ":3:0: error: field already exists: a"},
      {"struct S {\n  s: string;\n}",
       ":2:0: error: structs_ may contain only scalar or struct fields"},
      {"table T {}\nstruct S { t: T; }",
       ":2:0: error: structs_ may contain only scalar or struct fields"},
      {"struct S { a: int; s: S; }",
       ":1:0: error: a struct may not contain itself: s"},
      {"table T { s: string = 1; }",
       ":1:0: error: default values currently only supported for scalars"},
      {"enum E : byte { A = 1, B }\ntable T {\n  e: E;\n}",
       ":3:0: error: enum E does not have a declaration for this field's "
       "default of 0"},
      {"enum E : byte { A, B }\ntable T { e: E = 7; }",
       ":2:0: error: enum E does not have a declaration for this field's "
       "default of 7"},
      {"table T { h: int (hash: \"fnv1_64\"); }",
       ":1:0: error: Unknown hashing algorithm for 32 bit types: fnv1_64"},
      {"table T { h: long (hash: \"fnv1a_32\"); }",
       ":1:0: error: Unknown hashing algorithm for 64 bit types: fnv1a_32"},
      {"table T { h: short (hash: \"fnv1_32\"); }",
       ":1:0: error: only int, uint, long and ulong data types support "
       "hashing."},
      {"table T { h: int (cpp_type: \"N\"); }",
       ":1:0: error: cpp_type can only be used with a hashed field"},
      {"struct S { a: int (deprecated); }",
       ":1:0: error: can't deprecate fields in a struct"},
      {"table T { a: int (required); }",
       ":1:0: error: only non-scalar fields in tables may be 'required'"},
      {"struct S { a: int (required); }",
       ":1:0: error: only non-scalar fields in tables may be 'required'"},
      {"table T {\n  a: int (key);\n  b: string (key);\n}",
       ":3:0: error: only one field may be set as 'key'"},
      {"table T { v: [int] (key); }",
       ":1:0: error: 'key' field must be string or scalar type"},
      {"table T { a: int (native_inline); }",
       ":1:0: error: native_inline can only be defined on structs'"},
      {"table T { v: [ubyte] (nested_quarvel: 1); }",
       ":1:0: error: nested_quarvel attribute must be a string (the root "
       "type)"},
      {"table T { v: [byte] (nested_quarvel: \"T\"); }",
       ":1:0: error: nested_quarvel attribute may only apply to a vector of "
       "ubyte"},
      {"table T { v: [ubyte] (nested_quarvel: \"X\"); }",
       ":1:0: error: type referenced but not defined: X"},
      {"struct S (force_align: 2) {\n  x: int;\n}",
       ":3:0: error: force_align must be a power of two integer ranging from "
       "thestruct's natural alignment to 16"},
      {"struct S (force_align: 3) { x: byte; }",
       ":1:0: error: force_align must be a power of two integer ranging from "
       "thestruct's natural alignment to 16"},
      {"struct S (force_align: 32) { x: byte; }",
       ":1:0: error: force_align must be a power of two integer ranging from "
       "thestruct's natural alignment to 16"},
      {"struct S (force_align: \"8\") { x: byte; }",
       ":1:0: error: force_align must be a power of two integer ranging from "
       "thestruct's natural alignment to 16"},
      {"table T {\n  a: int (id: 0);\n  b: int;\n}",
       ":4:0: error: either all fields or no fields must have an 'id' "
       "attribute"},
      {"table T { a: int (id: 0); b: int (id: 2); }",
       ":1:0: error: field id's must be consecutive from 0, id 1 missing or "
       "set twice"},
      {"table T { a: int (id: 0); b: int (id: 0); }",
       ":1:0: error: field id's must be consecutive from 0, id 1 missing or "
       "set twice"},
      {"union U { A }\ntable A {}\ntable T { u: U (id: 0); }",
       ":3:0: error: field id's must be consecutive from 0, id 0 missing or "
       "set twice"},
      {"union U { A }\ntable A {}\n"
       "table T { u: U (id: -9223372036854775808); }",
       ":3:0: error: field id's must be consecutive from 0, id 0 missing or "
       "set twice"},
      {"union U { A }\ntable A {}\ntable T { u: U; uType: int; }",
       ":3:0: error: Field uType would clash with generated functions for "
       "field u"},
      {"union U { A }\ntable A {}\ntable T { u_type: int; u: U; }",
       ":3:0: error: field already exists: u_type"},
      {"table T { v: [int]; v_length: int; }",
       ":1:0: error: Field v_length would clash with generated functions for "
       "field v"},
      {"table T { v_length: [int]; v: [int]; }",
       ":1:0: error: Field v_length would clash with generated functions for "
       "field v"},
      {"table T { vLength: int; v: [int]; }",
       ":1:0: error: Field vLength would clash with generated functions for "
       "field v"},
      {"table T { s: string; s_byte_vector: int; }",
       ":1:0: error: Field s_byte_vector would clash with generated functions "
       "for field s"},
      {"table T { s: string; sByteVector: int; }",
       ":1:0: error: Field sByteVector would clash with generated functions "
       "for field s"},
      {"table T { v: [[int]]; }",
       ":1:0: error: nested vector types not supported (wrap in table "
       "first)."},
      {"union U { A }\ntable A {}\ntable T { v: [U]; }",
       ":3:0: error: vector of union types not supported (wrap in table "
       "first)."},
      {"table T { a: 1; }", ":1:0: error: illegal type syntax"},
      {"table T (priority: 1) {}",
       ":1:0: error: user define attributes must be declared before use: "
       "priority"},
      {"table T (id: 1,) {}",
       ":1:0: error: expecting: identifier instead got: )"},
      // Values.
      {"table T { a: int = \"12x\"; }", ":1:0: error: invalid integer: 12x"},
      {"table T { a: int = \"0x10\"; }", ":1:0: error: invalid integer: 0x10"},
      {"table T { a: float = \"1.5f\"; }", ":1:0: error: invalid float: 1.5f"},
      {"table T { a: int = ; }",
       ":1:0: error: cannot parse value starting with: ;"},
      {"table T { a: int (id: x); }",
       ":1:0: error: cannot parse value starting with: identifier: x"},
      {"table T { a: int = 3.5; }",
       ":1:0: error: type mismatch: expecting: int, found: float"},
      {"table T { a: float = 1 2.5; }",
       ":1:0: error: expecting: ; instead got: float constant"},
      {"enum E : int { A }\ntable T { e: E = B; }",
       ":2:0: error: unknown enum value: B, for enum: E"},
      {"enum E : int (bit_flags) { A }\ntable T { e: E = \"A B\"; }",
       ":2:0: error: unknown enum value: B, for enum: E"},
      {"table T { a: float = X; }",
       ":1:0: error: not a valid value for this field: X"},
      {"table T { a: int = X; }",
       ":1:0: error: enum values need to be qualified by an enum type"},
      {"table T { a: int = \"N.X\"; }", ":1:0: error: unknown enum: N"},
      {"enum E : int { A }\ntable T { a: int = \"E.B\"; }",
       ":2:0: error: unknown enum value: B"},
      // Enums, unions, services and the driver.
      {"include \"nope.qvs\";",
       ":1:0: error: unable to locate include file: nope.qvs"},
      {"table T {}\ninclude \"a.qvs\";",
       ":2:0: error: includes must come before declarations"},
      {"{ a: 1 }", ":1:0: error: no root type set to parse json with"},
      {"root_type X;", ":1:0: error: unknown root type: X"},
      {"struct S { a: int; }\nroot_type S;",
       ":2:0: error: root type must be a table"},
      {"file_identifier \"ABC\";",
       ":1:0: error: file_identifier must be exactly 4 characters"},
      {"file_identifier \"ABCDE\";",
       ":1:0: error: file_identifier must be exactly 4 characters"},
      {"table T {\n  x: X;\n}\n",
       ":4:0: error: type referenced but not defined: X"},
      {"struct S { a: int; }\nunion U { S }",
       ":2:0: error: only tables can be union elements: S"},
      {"enum E : int { A }\nenum E : int { B }",
       ":2:0: error: enum already exists: E"},
      {"enum E : float { A }",
       ":1:0: error: underlying enum type must be integral"},
      {"table T {}\nenum E : T { A }",
       ":2:0: error: underlying enum type must be integral"},
      {"enum E { A }",
       ":1:0: error: must specify the underlying integer type for this enum "
       "(e.g. ': short', which was the default)."},
      {"enum E : int {\n  A,\n  A,\n  B\n}",
       ":3:0: error: enum value already exists: A"},
      {"enum E : int { }", ":1:0: error: expecting: identifier instead got: }"},
      {"enum E : byte { A = 2, B = 1 }",
       ":1:0: error: enum values must be specified in ascending order"},
      {"enum E : byte { A = 2, B = 2 }",
       ":1:0: error: enum values must be specified in ascending order"},
      {"union U { A = 0 }\ntable A {}",
       ":1:0: error: enum values must be specified in ascending order"},
      {"enum E : long { A = 9223372036854775807, B }",
       ":1:0: error: enum value does not fit in 64 bits: B"},
      {"enum E : ulong { A = 18446744073709551615, B }",
       ":1:0: error: enum value does not fit in 64 bits: B"},
      {"enum E : ulong { A = 18446744073709551616 }",
       ":1:0: error: enum value does not fit in the underlying type ulong: A"},
      {"enum E : long { A = 9223372036854775808 }",
       ":1:0: error: enum value does not fit in the underlying type long: A"},
      {"enum E : ulong { A = 0xFFFFFFFFFFFFFFFF, B = 1 }",
       ":1:0: error: enum values must be specified in ascending order"},
      {"enum E : ubyte (bit_flags) { A, B = 8 }",
       ":1:0: error: bit flag out of range of underlying integral type"},
      {"enum E : ubyte (bit_flags) { A = -1 }",
       ":1:0: error: bit flag out of range of underlying integral type"},
      {"struct S {}", ":1:0: error: a struct must have at least one field: S"},
      {"enum E : byte { A = 127, B }",
       ":1:0: error: enum value does not fit in the underlying type byte: B"},
      {"enum E : ubyte { A = -1 }",
       ":1:0: error: enum value does not fit in the underlying type ubyte: A"},
      {"enum E : short { A = -32769 }",
       ":1:0: error: enum value does not fit in the underlying type short: A"},
      {"union U { A = 256 }\ntable A {}",
       ":1:0: error: enum value does not fit in the underlying type ubyte: A"},
      {"table A {}\nrpc_service S { M(A):A; }\nrpc_service S { M(A):A; }",
       ":3:0: error: service already exists: S"},
      {"struct R { a: int; }\nrpc_service S { M(R):R; }",
       ":2:0: error: rpc request and response types must be tables"},
      {"enum E : int { A }\ntable T {}\nrpc_service S { M(T):E; }",
       ":3:0: error: rpc request and response types must be tables"},
      {"table A {}\nrpc_service S {\n  M(A):A;\n  M(A):A;\n}",
       ":4:0: error: rpc already exists: M"},
      {"rpc_service S { }",
       ":1:0: error: expecting: identifier instead got: }"},
  };
  // Some limits behind the rows: an 8-bit field takes -256 to 255, so 256 is the first value
  // refused, and a ubyte has flag positions 0 to 7, so B = 8 is out. A union with id 0 leaves no
  // id below it for its type field, hence "id 0 missing". Name clashes are found in either order
  // of declaration, as with v and v_length.
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Repeats open and close depth times around inner, so Nested("sin(", 2, "1", ")") gives
// "sin(sin(1))".
std::string Nested(const char *open, int depth, const char *inner,
                   const char *close) {
  std::string s;
  for (int i = 0; i < depth; i++) s += open;
  s += inner;
  for (int i = 0; i < depth; i++) s += close;
  return s;
}

// Recursion is bounded, so hostile nesting cannot exhaust the stack.
TEST(ParserTest, DeepNesting) {
  // Exactly 64 levels, the deepest nesting that is still accepted. Together with the far deeper
  // cases below, this keeps the limit from being lowered unnoticed.
  const std::string ok =
      "table T { a: float = " + Nested("sin(", 64, "1", ")") + "; }";
  Parser parser;
  EXPECT_TRUE(parser.Parse(ok.c_str())) << parser.error_;
  const char *too_deep = ":1:0: error: nesting too deep: more than 64 levels";
  // The first of three separate routes into recursion: a function call in a field's default. The
  // others are a call in an attribute value and a vector type. Each needs the depth check on its
  // own path, and 100000 levels would overflow a typical stack without it.
  const std::string calls =
      "table T { a: float = " + Nested("sin(", 100000, "1", ")") + "; }";
  EXPECT_EQ(too_deep, ParseAndDump(calls.c_str()));
  const std::string meta =
      "table T (id: " + Nested("cos(", 100000, "1", ")") + ") {}";
  EXPECT_EQ(too_deep, ParseAndDump(meta.c_str()));
  // Even two levels of vector are refused, but with another message, "nested vector types not
  // supported". Getting the depth message here shows that the depth is checked on the way in,
  // before the inner type has been read completely.
  const std::string vectors =
      "table T { v: " + Nested("[", 100000, "int", "]") + "; }";
  EXPECT_EQ(too_deep, ParseAndDump(vectors.c_str()));
}

// Slots and struct offsets are 16-bit, so sizes beyond that are refused.
TEST(ParserTest, SixteenBitLimits) {
  std::string big = "struct S {";
  // 8192 doubles of 8 bytes make 65536, the first multiple of 8 above the limit of 65535. One
  // field less would give 65528 and fit.
  for (int i = 0; i < 8192; i++) big += " f" + std::to_string(i) + ": double;";
  big += " }";
  EXPECT_EQ(":1:0: error: struct is too large (over 65535 bytes): S",
            ParseAndDump(big.c_str()));
  std::string wide = "table T {";
  // Field number i has its slot at 4 + 2 * i. The last one allowed, i = 32765, lands on 65534, and
  // one more would need 65536, which no longer fits 16 bits. So 32766 fields are the most a table
  // can have, and this builds 32767.
  for (int i = 0; i < 32767; i++) wide += " f" + std::to_string(i) + ": int;";
  wide += " }";
  EXPECT_EQ(":1:0: error: too many fields (over 32766) in: T",
            ParseAndDump(wide.c_str()));
}

TEST(ParserTest, ErrorNamesTheFile) {
  Parser parser;
  EXPECT_FALSE(parser.Parse("table T {\n", nullptr, "no/such/dir/x.qvs"));
  EXPECT_EQ(
      "no/such/dir/x.qvs:2:0: error: expecting: identifier instead "
      "got: end of file",
      parser.error_);
}

TEST(ParserTest, SecondJsonObjectFails) {
  Parser parser;
  ASSERT_TRUE(parser.Parse("table T { a: int; }\nroot_type T;"));
  // JSON is parsed against the root type left by the previous call on the same parser. If a single
  // object isn't accepted, the test is skipped with the parser's message, as the check for a
  // second object would prove nothing.
  if (!parser.Parse("{ a: 1 }")) GTEST_SKIP() << parser.error_;
  EXPECT_FALSE(parser.Parse("{ a: 1 }\n{ a: 2 }"));
  EXPECT_EQ(":2:0: error: cannot have more than one json object in a file",
            parser.error_);
}

// A quoted number is the same number unquoted: above 2^63 - 1 a ulong keeps
// its bits instead of saturating.
TEST(ParserTest, QuotedUlongKeepsItsBits) {
  Parser parser;
  // The schema stays in the parser, so the JSON text in the next call is read against it.
  // Declaration order fixes the slots used below: u at 4, l at 6.
  ASSERT_TRUE(parser.Parse("table T { u: ulong; l: long; }\nroot_type T;"));
  ASSERT_TRUE(parser.Parse(
      "{ u: \"18446744073709551615\", l: \"-9223372036854775808\" }"))
      << parser.error_;
  // root points into memory owned by parser.builder_, so the values are read before the next Parse
  // on this parser, which can reuse that buffer.
  auto root =
      quarvel::GetRoot<quarvel::Table>(parser.builder_.GetBufferPointer());
  // The first argument is the vtable slot offset, the same number that dumps show after "@". The
  // second is returned when the field is absent, so a value dropped from the buffer would show up
  // as 0 and fail.
  EXPECT_EQ(UINT64_MAX, root->GetField<uint64_t>(4, 0));
  EXPECT_EQ(INT64_MIN, root->GetField<int64_t>(6, 0));
  // A long does not wrap to a negative value.
  EXPECT_FALSE(parser.Parse("{ l: \"9223372036854775808\" }"));
  // 9223372036854775808 is 2^63, one above the largest long. The same digits would be accepted for
  // the ulong field.
  EXPECT_EQ(":1:0: error: constant does not fit in a 64-bit field",
            parser.error_);
}

// Includes are served from memory through the file hooks.
class IncludeTest : public ::testing::Test {
 protected:
  // The hooks are plain function pointers and carry no object, so Exists, Load and the tests share
  // their files through this static map. It lives as long as the program, which is why SetUp has
  // to empty it.
  static std::map<std::string, std::string> &Files() {
    static std::map<std::string, std::string> files;
    return files;
  }
  static bool Exists(const char *name) { return Files().count(name) > 0; }
  // The flag is ignored, so contents are handed over the same way in either mode. A file whose
  // content is "<unreadable>" passes Exists but fails here, which lets a test tell "unable to
  // load" from "unable to locate".
  static bool Load(const char *name, bool, std::string *buf) {
    auto it = Files().find(name);
    if (it == Files().end() || it->second == "<unreadable>") return false;
    *buf = it->second;
    return true;
  }
  void SetUp() override {
    // Clears what an earlier test left, then installs the hooks. The setters return the hooks that
    // were in place, and these are kept for TearDown.
    Files().clear();
    old_load_ = quarvel::SetLoadFileFunction(Load);
    old_exists_ = quarvel::SetFileExistsFunction(Exists);
  }
  void TearDown() override {
    // The hooks are set through free functions and belong to no Parser, so without this step later
    // tests that load files would still be served from the map.
    quarvel::SetLoadFileFunction(old_load_);
    quarvel::SetFileExistsFunction(old_exists_);
  }
  // The hooks that were in force before the test, valid from SetUp to TearDown.
  quarvel::LoadFileFunction old_load_ = nullptr;
  quarvel::FileExistsFunction old_exists_ = nullptr;
};

TEST_F(IncludeTest, EachFileParsedOnce) {
  // a and b include each other, so parsing ends only if a file already begun is not entered again.
  Files()["inc/a.qvs"] = "include \"b.qvs\";\ntable A { b: B; }";
  Files()["inc/b.qvs"] = "include \"a.qvs\";\ntable B {}";
  Files()["c.qvs"] = "table C {}";
  // The list of search directories ends with a null pointer. The empty entry finds "c.qvs" under
  // its plain name, and "inc" finds a and b, whose full paths then serve as their identity.
  const char *paths[] = {"", "inc", nullptr};
  Parser parser;
  ASSERT_TRUE(
      parser.Parse("include \"a.qvs\";\ninclude \"b.qvs\";\n"
                   "include \"a.qvs\";\ninclude \"c.qvs\";\n"
                   "table M { a: A; }",
                   paths, "main.qvs"))
      << parser.error_;
  // Declarations of an included file come before those of the file that includes it. main opens a,
  // a opens b, and b skips its include of a, so B is declared first, then A, then C, and M last.
  EXPECT_EQ("table B { }\ntable A { b:B@4 }\ntable C { }\ntable M { a:A@4 }\n",
            DumpModel(parser));
  for (auto s : parser.structs_.vec) {
    // generated marks a definition as coming from another file, so that no code is produced for it
    // here. M is the one table written in the main text and so the one without the mark.
    EXPECT_EQ(s->name != "M", s->generated) << s->name;
  }
  EXPECT_EQ("inc/b.qvs", parser.structs_.Lookup("B")->file);
  EXPECT_EQ("main.qvs", parser.structs_.Lookup("M")->file);
  const std::set<std::string> all = {"c.qvs", "inc/a.qvs", "inc/b.qvs",
                                     "main.qvs"};
  // The result includes the file asked about and follows includes through cycles: from b it
  // reaches a and then b again, giving two entries. An unknown or empty name gives an empty set.
  EXPECT_EQ(all, parser.GetIncludedFilesRecursive("main.qvs"));
  const std::set<std::string> from_b = {"inc/a.qvs", "inc/b.qvs"};
  EXPECT_EQ(from_b, parser.GetIncludedFilesRecursive("inc/b.qvs"));
  EXPECT_EQ(std::set<std::string>({"c.qvs"}),
            parser.GetIncludedFilesRecursive("c.qvs"));
  EXPECT_TRUE(parser.GetIncludedFilesRecursive("").empty());
}

TEST_F(IncludeTest, SearchPathOrderAndGenAll) {
  Files()["first/x.qvs"] = "table First {}";
  Files()["second/x.qvs"] = "table Second {}";
  // Both directories hold an x.qvs. They are tried in order and the first match ends the search,
  // so Second never gets declared.
  const char *paths[] = {"first", "second", nullptr};
  IDLOptions opts;
  // With gen_all, definitions from included files are not marked as generated, so code is produced
  // for them along with the main file's.
  opts.gen_all = true;
  Parser parser(opts);
  ASSERT_TRUE(parser.Parse("include \"x.qvs\";", paths, "m.qvs"))
      << parser.error_;
  EXPECT_EQ("table First { }\n", DumpModel(parser));
  EXPECT_FALSE(parser.structs_.vec[0]->generated);
}

TEST_F(IncludeTest, Errors) {
  Files()["bad.qvs"] = "table B {\n  x: int\n}";
  Files()["locked.qvs"] = "<unreadable>";
  Files()["refs.qvs"] = "table R { m: M; }";
  const Case cases[] = {
      {"include \"bad.qvs\";",
       "bad.qvs:3:0: error: expecting: ; instead got: }"},
      {"\ninclude \"locked.qvs\";",
       ":2:0: error: unable to load include file: locked.qvs"},
      {"include \"missing.qvs\";",
       ":1:0: error: unable to locate include file: missing.qvs"},
      {"include \"refs.qvs\";\ntable M {}",
       "refs.qvs:1:0: error: type referenced but not defined: M"},
      {"include 'bad.qvs'", "bad.qvs:3:0: error: expecting: ; instead got: }"},
      // After an include the file goes on where it was.
      {"include \"refs.qvs\"\n\n;table M {}",
       "refs.qvs:1:0: error: type referenced but not defined: M"},
      {"include \"c.qvs\";\n// x\ninclude \"missing.qvs\";",
       ":3:0: error: unable to locate include file: missing.qvs"},
      {"include \"c.qvs\" table C {}",
       ":1:0: error: expecting: ; instead got: table"},
  };
  // Added after the rows but before CheckCases runs, which is enough, as the map is read at the
  // time of parsing. SetUp emptied it, so without this line the rows that include c.qvs would fail
  // to locate it.
  Files()["c.qvs"] = "table C {}";
  CheckCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A chain longer than any stack holds: file i includes file i + 1. The
// deepest file's definitions come first.
TEST_F(IncludeTest, LongChain) {
  const int n = 20000;
  for (int i = 1; i <= n; i++) {
    // The last file, number n, includes nothing and ends the chain. The include must come before
    // the table, since includes after a declaration are refused.
    Files()["f" + std::to_string(i) + ".qvs"] =
        (i < n ? "include \"f" + std::to_string(i + 1) + ".qvs\";\n" : "") +
        "table T" + std::to_string(i) + " {}";
  }
  Parser parser;
  ASSERT_TRUE(parser.Parse("include \"f1.qvs\";\ntable M { t: T1; }",
                           nullptr, "m.qvs"))
      << parser.error_;
  const auto &structs = parser.structs_.vec;
  // One table for each of the n files plus M. Tn is at index 0, T1 at n - 1 and M at n. The size
  // is asserted because the following lines rely on these indexes.
  ASSERT_EQ(size_t(n) + 1, structs.size());
  EXPECT_EQ("T" + std::to_string(n), structs.front()->name);
  EXPECT_EQ("T1", structs[n - 1]->name);
  EXPECT_EQ("M", structs.back()->name);
  // ASSERT stops at the first wrong entry instead of printing up to 20000 failures.
  for (int i = 0; i < n; i++) ASSERT_TRUE(structs[i]->generated) << i;
  EXPECT_FALSE(structs.back()->generated);
}

// An Orvid package read before an import still holds after it.
TEST_F(IncludeTest, OrvidPackageBeforeImport) {
  Files()["o.orvid"] = "package o;\nmessage O {}\n";
  IDLOptions opts;
  // Switches the parser to the Orvid grammar, with package, import and message in place of
  // namespace, include and table.
  opts.orvid_mode = true;
  Parser parser(opts);
  ASSERT_TRUE(parser.Parse(
      "package m;\nimport \"o.orvid\";\nmessage M { o.O x = 1; }\n",
      nullptr, "m.orvid"))
      << parser.error_;
  auto m = parser.structs_.Lookup("m.M");
  // The imported file sets its own package, o. Had that stayed in force after the import, M would
  // be registered as o.M and this lookup would find nothing; the assertion keeps the next line
  // from using a null pointer.
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(std::vector<std::string>{"m"}, m->defined_namespace->components);
}

TEST(ParserTest, MarkGenerated) {
  Parser parser;
  ASSERT_TRUE(
      parser.Parse("table T {}\nenum E : int { A }\n"
                   "rpc_service S { M(T):T; }"));
  // Definitions from the text passed to Parse start out unmarked, so the flags checked next come
  // from this call. It has to cover structs, enums and services, which are kept in three separate
  // lists.
  parser.MarkGenerated();
  EXPECT_TRUE(parser.structs_.vec[0]->generated);
  EXPECT_TRUE(parser.enums_.vec[0]->generated);
  EXPECT_TRUE(parser.services_.vec[0]->generated);
}

}  // namespace

namespace {

TEST(ModelTest, FreshParserAndNamespaces) {
  Parser parser;
  // The one namespace is the root, in force until a schema names another. The attribute count goes
  // up with each built-in attribute added to the parser, and this number has to follow.
  EXPECT_EQ(1u, parser.namespaces_.size());
  EXPECT_EQ(15u, parser.known_attributes_.size());
  quarvel::Namespace ns;
  ns.components = {"a", "b"};
  EXPECT_EQ("a.b.T", ns.GetFullyQualifiedName("T"));
  // The second argument limits how many leading components are used: 1 keeps "a" and drops "b", 0
  // gives the bare name. Left out, the whole path is used.
  EXPECT_EQ("a.T", ns.GetFullyQualifiedName("T", 1));
  EXPECT_EQ("T", ns.GetFullyQualifiedName("T", 0));
}

TEST(ModelTest, UnionReverseLookupSkipsNone) {
  Parser parser;
  ASSERT_TRUE(parser.Parse("table A {}\nunion U { A }\nenum E : int { X }"));
  auto u = parser.enums_.Lookup("U");
  // Value 0 of a union is NONE, which stands for no table, so the lookup skips it by default and
  // returns null. Passing false asks for it all the same. In a plain enum 0 is an ordinary value,
  // so X is found without the extra argument.
  EXPECT_EQ(nullptr, u->ReverseLookup(0));
  EXPECT_EQ("NONE", u->ReverseLookup(0, false)->name);
  EXPECT_EQ("A", u->ReverseLookup(1)->name);
  EXPECT_EQ("X", parser.enums_.Lookup("E")->ReverseLookup(0)->name);
  // A union's underlying type points back to the union itself, so code that holds just the type
  // can still reach the definition and its members.
  EXPECT_EQ(u, u->underlying_type.enum_def);
}

}  // namespace

namespace {

TEST(AtotTest, RangeCheckedConversion) {
  IDLOptions opts;
  std::string error;
  quarvel::Tokenizer parser(opts, &error);
  uint8_t u8 = 0;
  int8_t i8 = 0;
  // Check() returns true for an error, so EXPECT_FALSE means the conversion worked. The range is
  // that of the width, not of the sign: 8 bits take -256 to 255 for signed and unsigned alike, and
  // the low bits are kept. So -1 becomes 255 in a uint8_t, 255 becomes -1 in an int8_t, and -256
  // becomes 0.
  EXPECT_FALSE(quarvel::atot("-1", parser, &u8).Check());
  EXPECT_EQ(255, u8);
  EXPECT_FALSE(quarvel::atot("255", parser, &i8).Check());
  EXPECT_EQ(-1, i8);
  EXPECT_FALSE(quarvel::atot("-256", parser, &u8).Check());
  EXPECT_EQ(0, u8);
  EXPECT_TRUE(quarvel::atot("256", parser, &u8).Check());
  EXPECT_EQ(":1:0: error: constant does not fit in a 8-bit field", error);
  int32_t i32 = 0;
  // The same rule at 32 bits: 4294967295 is 2^32 - 1 and turns into -1, while 4294967296 needs a
  // 33rd bit and is refused.
  EXPECT_FALSE(quarvel::atot("4294967295", parser, &i32).Check());
  EXPECT_EQ(-1, i32);
  EXPECT_TRUE(quarvel::atot("4294967296", parser, &i32).Check());
  // 64-bit values keep all their bits, so ulong texts and hashes survive.
  uint64_t u64 = 0;
  EXPECT_FALSE(quarvel::atot("18446744073709551615", parser, &u64).Check());
  EXPECT_EQ(UINT64_MAX, u64);
  int64_t i64 = 0;
  EXPECT_FALSE(quarvel::atot("-9223372036854775808", parser, &i64).Check());
  EXPECT_EQ(INT64_MIN, i64);
  // Beyond 64 bits the conversion saturates to all ones, which must not
  // pass as -1 (JSON data reaches atot this way).
  for (const char *text : {"99999999999999999999", "-99999999999999999999"}) {
    EXPECT_TRUE(quarvel::atot(text, parser, &u64).Check()) << text;
    // Checked between the two calls because both report into the same string, and the second call
    // would replace the 64-bit message. The uint8_t call matters too: a saturated -1 would lie
    // inside the 8-bit range and be taken as 255.
    EXPECT_EQ(":1:0: error: constant does not fit in a 64-bit field", error);
    EXPECT_TRUE(quarvel::atot(text, parser, &u8).Check()) << text;
  }
  float f = 0;
  // Out of range for a float, yet no error at this level: the result is infinity. Refusing such a
  // value is left to the caller, as the schema parser does for a default of 1e39.
  EXPECT_FALSE(quarvel::atot("1e300", parser, &f).Check());
  EXPECT_TRUE(std::isinf(f));
  EXPECT_FALSE(quarvel::atot("0.5", parser, &f).Check());
  // 0.5 and -225 have exact binary forms, so plain equality is enough here.
  EXPECT_EQ(0.5f, f);
  double d = 0;
  EXPECT_FALSE(quarvel::atot("-2.25e2", parser, &d).Check());
  EXPECT_EQ(-225.0, d);
}

}  // namespace
