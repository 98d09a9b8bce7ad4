// quarvel breaking: old/new schema pairs with their full report, and every
// pair the evolution check (--conform) rejects is reported as a binary
// break.

#include <gtest/gtest.h>

#include "quarvel/idl.h"
#include "test_util.h"
#include "tool/tool.h"

namespace {

// One row of the table that the Cases test runs. Each finding in expected spells out both
// positions, so a change in how the parser records where a field, type or value was declared
// breaks these rows just as a change of wording does.
struct BreakingCase {
  const char *name;
  const char *old_schema;
  const char *new_schema;
  // The report's lines without its summary, with the files named o and n.
  const char *expected;
  // Expected exit status, 1 as soon as one finding lists binary among its classes. The "deletion
  // and renames" row has two findings but expects 0, because both are json,source only.
  int status;  // with the default classes (binary)
};

// Positions are 1-based. In "table T { a:int; b:int; }" ten characters come before a, so a is at
// column 11 and b at column 18. Table ids follow declaration order, so putting x between a and b
// gives x id 1 and pushes b to id 2. A removed member has no place in the new file, so the finding
// points at the name of its type there, and a removed type gets "-". In the struct row, c moves
// from byte 8 to byte 4 because one 4-byte int before it is gone.
const BreakingCase kCases[] = {
    {"nothing changes", "table T { a:int; }\nroot_type T;\n",
     "table T { a:int; b:int; }\nroot_type T;\n", "", 0},
    {"field type and default",
     "table T {\n  a:int;\n  b:short = 1;\n}\n",
     "table T {\n  a:long;\n  b:short = 2;\n}\n",
     "o:2:3 -> n:2:3: binary,json,source: field-type-changed: T.a changed "
     "type from int to long\n"
     "o:3:3 -> n:3:3: binary,json: field-default-changed: T.b changed its "
     "default from 1 to 2\n",
     1},
    {"inserted field shifts ids", "table T { a:int; b:int; }",
     "table T { a:int; x:int; b:int; }",
     "o:1:18 -> n:1:25: binary: field-id-changed: T.b moved from id 1 to id "
     "2\n"
     "o:1:18 -> n:1:18: binary,json,source: field-renamed-to-another-type: "
     "T.x takes the slot of b\n",
     1},
    {"deletion and renames", "table T { a:int; b:int; c:int; }",
     "table T { a:int; bb:int; }",
     "o:1:18 -> n:1:18: json,source: field-renamed: T.b was renamed to bb\n"
     "o:1:25 -> n:1:7: json,source: field-removed: T.c was removed "
     "(deprecate it to keep its slot and old data)\n",
     0},
    {"rename to another type", "table T { a:int; }", "table T { b:long; }",
     "o:1:11 -> n:1:11: binary,json,source: field-renamed-to-another-type: "
     "T.a (int) was renamed to b of another type (long)\n",
     1},
    {"required and deprecated",
     "table T { s:string; d:int; }", "table T { s:string (required); d:int (deprecated); n:string (required); }",
     "o:1:11 -> n:1:11: binary,json: required-added: T.s became required\n"
     "o:1:21 -> n:1:32: json,source: field-deprecated: T.d was deprecated: "
     "its accessors and JSON name are gone\n"
     "o:1:7 -> n:1:52: binary,json: required-added: T.n is new and required\n",
     1},
    {"explicit ids swapped", "table T { a:int (id: 0); b:int (id: 1); }",
     "table T { a:int (id: 1); b:int (id: 0); }",
     "o:1:11 -> n:1:11: binary: field-id-changed: T.a moved from id 0 to id "
     "1\n"
     "o:1:26 -> n:1:26: binary: field-id-changed: T.b moved from id 1 to id "
     "0\n",
     1},
    {"struct layout", "struct S { a:int; b:int; c:int; }",
     "struct S { a:int; c:int; }",
     "o:1:19 -> n:1:8: binary,json,source: field-removed: S.b was removed\n"
     "o:1:26 -> n:1:19: binary: struct-field-moved: S.c moved from byte 8 to "
     "byte 4\n",
     1},
    {"struct grows by alignment", "struct S { a:int; }",
     "struct S (force_align: 8) { a:int; }",
     "o:1:8 -> n:1:8: binary,json: struct-size-changed: S is 8 bytes instead "
     "of 4\n",
     1},
    {"enum values", "enum E : byte { A, B, C, D }",
     "enum E : byte { A, X = 2, B = 5 }",
     "o:1:20 -> n:1:27: binary: enum-value-renumbered: enum value E.B changed "
     "from 1 to 5\n"
     "o:1:23 -> n:1:20: json,source: enum-value-renamed: enum value E.C was "
     "renamed to X\n"
     "o:1:26 -> n:1:6: json,source: enum-value-removed: enum value E.D (3) "
     "was removed\n",
     1},
    {"enum underlying type", "enum E : byte { A }", "enum E : short { A }",
     "o:1:6 -> n:1:6: binary,json,source: enum-type-changed: E changed its "
     "type from byte to short\n",
     1},
    {"union members",
     "table A {} table B {} table C {} union U { A, B, C }",
     "table A {} table B {} table C {} union U { A, C, B }",
     "o:1:47 -> n:1:50: binary,json: union-member-renumbered: union member "
     "U.B changed from 2 to 3\n"
     "o:1:50 -> n:1:47: binary,json: union-member-renumbered: union member "
     "U.C changed from 3 to 2\n",
     1},
    {"union member removed and type removed",
     "table A {} table B {} union U { A, B }", "table A {} union U { A }",
     "o:1:18 -> -: source: type-removed: table B was removed\n"
     "o:1:36 -> n:1:18: binary,json,source: union-member-removed: union "
     "member U.B (2) was removed\n",
     1},
    {"table becomes struct", "table P { x:int; }", "struct P { x:int; }",
     "o:1:7 -> n:1:8: binary,json,source: type-kind-changed: table P became a "
     "struct\n",
     1},
    {"root type and identifier",
     "table A {} table B {}\nroot_type A;\nfile_identifier \"AAAA\";\n",
     "table A {} table B {}\nroot_type B;\nfile_identifier \"BBBB\";\n",
     "o:2:11 -> n:2:11: binary,json: root-type-changed: the root type changed "
     "from A to B\n"
     "o:3:17 -> n:3:17: binary: file-identifier-changed: the file identifier "
     "changed from \"AAAA\" to \"BBBB\"\n",
     1},
    {"namespaced", "namespace x.y;\ntable T { a:int; }",
     "namespace x.y;\ntable T { a:uint; }",
     "o:2:11 -> n:2:11: binary,json,source: field-type-changed: T.a changed "
     "type from int to uint\n",
     1},
};

// Takes s by value and edits that copy, so the caller's string is untouched. The argument from
// must not be empty: an empty pattern matches at every position and the loop would never end.
std::string Replace(std::string s, const std::string &from,
                    const std::string &to) {
  // The search resumes after the inserted text, so a replacement that itself contains the pattern
  // is not replaced again.
  for (size_t at = s.find(from); at != std::string::npos;
       at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

TEST(BreakingTest, Cases) {
  quarvel_test::TempDir dir;
  // The names have no extension and the same two files are rewritten for each row, which keeps the
  // expected positions short once the directory is cut off.
  const std::string o = dir.path() + "/o", n = dir.path() + "/n";
  for (const BreakingCase &c : kCases) {
    quarvel_test::WriteFile(o, c.old_schema);
    quarvel_test::WriteFile(n, c.new_schema);
    // A new Io for each row keeps the text of one run out of the comparison for the next.
    quarvel_tool::Io io;
    int status = quarvel_tool::RunTool({"breaking", o, n}, &io);
    EXPECT_EQ(c.status, status) << c.name << "\n" << io.err;
    // The temporary directory differs from run to run, so both paths are cut down to o and n. The
    // colon is part of the pattern so that just the path in front of a position matches.
    std::string report = Replace(Replace(io.out, o + ":", "o:"), n + ":", "n:");
    // Drops the summary, which is the last line. The search starts at size() - 2 to step over the
    // final newline, finds the newline before the summary and keeps everything up to it:
    // "x\ny\nsum\n" has 8 characters, the match is at index 3, and the first 4 remain. A report
    // with nothing but a summary finds no match, and npos + 1 wraps to 0, which leaves an empty
    // string.
    std::string lines = report.substr(0, report.rfind('\n', report.size() - 2) + 1);
    if (report.find('\n') == report.size() - 1) lines = "";
    EXPECT_EQ(c.expected, lines) << c.name;

    // Everything the evolution check rejects is a binary break.
    quarvel::Parser was, now;
    // ASSERT rather than EXPECT, since comparing schemas that did not parse would mean nothing. A
    // failure here ends the whole test, so the later rows do not run.
    ASSERT_TRUE(was.Parse(c.old_schema) && now.Parse(c.new_schema)) << c.name;
    std::string difference;
    // The new schema goes first and the old one second, the reverse of the command line. The check
    // runs one way: a rejection must come with status 1, but a break that CheckEvolution accepts
    // is no failure.
    if (!quarvel::CheckEvolution(now, was, &difference)) {
      EXPECT_EQ(1, status) << c.name << ": " << difference;
    }
  }
}

// Renaming b to c with the same type gives exactly one finding, of the classes json and source.
// That single finding is enough to show how --classes picks the exit status: 1 when a listed class
// is among the finding's classes, 0 when none is, and 2 for a class name that is unknown or empty.
TEST(BreakingTest, ClassesAndJson) {
  quarvel_test::TempDir dir;
  const std::string o = dir.path() + "/o.qvs", n = dir.path() + "/n.qvs";
  quarvel_test::WriteFile(o, "table T { a:int; b:int; }");
  quarvel_test::WriteFile(n, "table T { a:int; c:int; }");
  struct Case {
    std::vector<std::string> extra;
    int status;
  } cases[] = {{{}, 0},
               {{"--classes", "binary"}, 0},
               {{"--classes", "json"}, 1},
               {{"--classes", "binary,source"}, 1},
               {{"--classes", "bin"}, 2},
               {{"--classes", ""}, 2}};
  for (const Case &c : cases) {
    std::vector<std::string> args = {"breaking", o, n};
    // The options follow the file names here but come before them in the --json run below, so both
    // orders are covered.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    quarvel_tool::Io io;
    // The label guards against the first row, whose extra list is empty: calling back() on an
    // empty vector is undefined.
    EXPECT_EQ(c.status, quarvel_tool::RunTool(args, &io))
        << (c.extra.empty() ? "" : c.extra.back());
  }
  quarvel_tool::Io io;
  EXPECT_EQ(1, quarvel_tool::RunTool({"breaking", "--json", "--classes",
                                      "json", o, n}, &io));
  // The output is compared whole, so key order, spacing and the final newline are all part of what
  // is tested. Both columns are 18 because c stands exactly where b stood.
  EXPECT_EQ("{\n  \"breaks\": 1,\n  \"findings\": [\n    {\"rule\": "
            "\"field-renamed\", \"classes\": [\"json\", \"source\"], "
            "\"message\": \"T.b was renamed to c\", \"old\": {\"file\": \"" +
                o + "\", \"line\": 1, \"column\": 18}, \"new\": {\"file\": \"" +
                n + "\", \"line\": 1, \"column\": 18}}\n  ]\n}\n",
            io.out);
  quarvel_tool::Io bad;
  // Overwrites the new schema with one that lacks a colon. The c is at column 18, and the token
  // found in place of the colon, int, is at column 20.
  quarvel_test::WriteFile(n, "table T { a:int; c int; }");
  // Status 2 keeps a schema that cannot be read apart from a comparison that found breaks, which
  // gives 1.
  EXPECT_EQ(2, quarvel_tool::RunTool({"breaking", o, n}, &bad));
  EXPECT_NE(std::string::npos, bad.err.find(n + ":1:20: error: "));
}

}  // namespace
