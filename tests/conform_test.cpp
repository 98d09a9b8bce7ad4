// Schema evolution check: pairs of old and new schemas and the first
// difference reported.

#include <gtest/gtest.h>

#include "quarvel/idl.h"

namespace {

// Parses an old and a new schema for each table row and compares the first difference reported by
// CheckEvolution with the expected message. The rows cover both sides: changes that keep existing
// data readable, such as appending a field, and changes that move or reinterpret it.
struct ConformCase {
  const char *name;
  const char *base;
  const char *evolved;
  const char *expected;  // "" when the new schema conforms
};

// Positions decide most rows. Inserting x between a and b moves b from slot 1 to slot 2, and
// dropping b from the struct moves c from byte 8 to byte 4. A new name in an unchanged position
// and type is accepted.
const ConformCase kConformCases[] = {
    {"field added at the end", "table T { a:int; }",
     "table T { a:int; b:int; }", ""},
    {"field inserted shifts slots", "table T { a:int; b:int; }",
     "table T { a:int; x:int; b:int; }", "offsets differ for field: b"},
    {"default changed", "table T { a:int = 0; }", "table T { a:int = 1; }",
     "defaults differ for field: a"},
    {"hex and decimal defaults are equal", "table T { a:int = 0x10; }",
     "table T { a:int = 16; }", ""},
    {"float defaults 1 and 1.0 are equal", "table T { a:float = 1; }",
     "table T { a:float = 1.0; }", ""},
    {"scalar type changed", "table T { a:int; }", "table T { a:long; }",
     "types differ for field: a"},
    {"table moved to another namespace keeps its name",
     "namespace x; table U {} namespace y; table T { u:x.U; }",
     "namespace z; table U {} namespace y; table T { u:z.U; }", ""},
    {"pure rename", "table T { a:int; }", "table T { b:int; }", ""},
    {"rename with type change", "table T { a:int; }", "table T { b:long; }",
     "field renamed to different type: b"},
    {"field deleted", "table T { a:int; b:int; }", "table T { a:int; }", ""},
    {"table deleted", "table T { a:int; } table U {}", "table U {}", ""},
    {"enum value renumbered", "enum E:byte { A, B }", "enum E:byte { A, B = 5 }",
     "values differ for enum: B"},
    {"enum value renamed", "enum E:byte { A, B }", "enum E:byte { A, C }", ""},
    {"int becomes enum of int", "table T { a:int; }",
     "enum E:int { X } table T { a:E; }", "types differ for field: a"},
    {"struct field removed shifts offsets",
     "struct S { a:int; b:int; c:int; } table T { s:S; }",
     "struct S { a:int; c:int; } table T { s:S; }",
     "offsets differ for field: c"},
};

TEST(ConformTest, Cases) {
  for (const auto &c : kConformCases) {
    quarvel::Parser base;
    // Each side has its own parser, so both may declare the same names. A schema that fails to
    // parse ends the whole test, while a wrong difference only marks its row.
    ASSERT_TRUE(base.Parse(c.base)) << c.name << ": " << base.error_;
    quarvel::Parser evolved;
    ASSERT_TRUE(evolved.Parse(c.evolved)) << c.name << ": " << evolved.error_;
    std::string difference;
    // The new schema goes first and the old one second; swapped, an appended field would be seen
    // as a deleted one.
    bool conforms = quarvel::CheckEvolution(evolved, base, &difference);
    EXPECT_EQ(c.expected, difference) << c.name;
    // The return value and the message must agree: true exactly when no difference was written.
    EXPECT_EQ(difference.empty(), conforms) << c.name;
  }
}

}  // namespace
