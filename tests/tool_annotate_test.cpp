// quarvel annotate and the buffer walk behind it: every byte of a sound
// buffer is accounted for exactly once with the values -t prints, and on
// damaged buffers the walk stays inside the buffer and finds a fault
// exactly when the boolean verifier rejects the buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "buffer_walk.h"
#include "quarvel/idl.h"
#include "generators.h"
#include "test_util.h"
#include "tool/tool.h"

namespace {

using quarvel::BufferSpan;
using quarvel::BufferWalk;
using quarvel::Parser;
typedef std::vector<uint8_t> Bytes;

const char kKindsSchema[] = R"(
namespace t;
enum Color : byte { Red, Green, Blue }
enum Big : ulong { Small = 1, Huge = 18446744073709551615 }
struct Inner { a:short; b:int; }
struct Outer { i:Inner; c:Color; d:double; }
table Leaf { x:int; s:string; }
table Other { y:long; }
union Any { Leaf, Other }
table Node {
  b:bool; i8:byte; u8:ubyte; i16:short = 5; u16:ushort; i32:int; u32:uint;
  i64:long; u64:ulong; f:float; d:double; color:Color = Green; big:Big = Small;
  name:string; pos:Outer; leaf:Leaf; any:Any;
  ints:[int]; floats:[double]; colors:[Color]; structs:[Outer];
  strings:[string]; leaves:[Leaf]; next:Node;
}
root_type Node;
)";

// The large unsigned values lie above the signed maximum of their width, so reading one as signed
// would print a negative number: u8 200 would show as -56. The fields with a declared default get
// a different value here, and the fractions are exact in binary, so no rounding enters the text.
const char kKindsJson[] = R"({
  b: true, i8: -8, u8: 200, i16: 300, u16: 65535, i32: -70000,
  u32: 4000000000, i64: -9000000000, u64: 18000000000000000000,
  f: 1.5, d: -2.125, color: Blue, big: Huge, name: "n\u00e9\t\"q\"",
  pos: {i: {a: 1, b: 2}, c: Red, d: 3.5}, leaf: {x: 4, s: "leaf"},
  any_type: Other, any: {y: 77}, ints: [1, -2, 3], floats: [0.25],
  colors: [Green, Blue], structs: [{i: {a: 9, b: 8}, c: Green, d: 1.0}],
  strings: ["a", "", "ccc"], leaves: [{x: 1}, {x: 2}, {s: "t"}],
  next: {next: {name: "deep"}}
})";

struct Built {
  // Holds the schema that the walk and the verifier both need, so it has to live as long as the
  // bytes are tested. Being a unique_ptr, it makes Built movable but not copyable.
  std::unique_ptr<Parser> parser;
  Bytes bytes;
  bool size_prefixed = false;
};

Built FromJson(const std::string &schema, const std::string &json,
               const char *include_dir = nullptr) {
  Built b;
  b.parser.reset(new Parser());
  const char *dirs[] = {include_dir, nullptr};
  // The schema has to be parsed first, since the JSON is read against its root type. EXPECT rather
  // than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(b.parser->Parse(schema.c_str(), include_dir ? dirs : nullptr) &&
              b.parser->Parse(json.c_str()))
      << b.parser->error_;
  const uint8_t *p = b.parser->builder_.GetBufferPointer();
  // Copied out, because p points into the builder, which belongs to the parser.
  b.bytes.assign(p, p + b.parser->builder_.GetSize());
  return b;
}

// Two tables that share one vtable and one string, built by hand.
Built SharedObjects(bool size_prefixed) {
  Built b;
  b.parser.reset(new Parser());
  EXPECT_TRUE(b.parser->Parse(
      "table Pair { a:string; b:string; }\n"
      "table Two { first:Pair; second:Pair; }\nroot_type Two;\n"));
  quarvel::QuarvelBuilder qvb;
  auto s = qvb.CreateSharedString("same");
  // The sharing test rests on this: a second string object would split the four paths between two
  // spans.
  EXPECT_EQ(s.o, qvb.CreateSharedString("same").o);
  quarvel::uoffset_t pairs[2];
  for (auto &p : pairs) {
    auto start = qvb.StartTable();
    // Fields are addressed by their vtable offset: 4 is the first field and 6 the second, here a
    // and b. The string was created before the table was started, and the two Pair tables are
    // likewise finished before Two begins.
    qvb.AddOffset(4, s);
    qvb.AddOffset(6, s);
    p = qvb.EndTable(start, 2);
  }
  auto start = qvb.StartTable();
  qvb.AddOffset(4, quarvel::Offset<void>(pairs[0]));
  qvb.AddOffset(6, quarvel::Offset<void>(pairs[1]));
  qvb.Finish(qvb.EndTable(start, 2), nullptr, size_prefixed);
  b.bytes.assign(qvb.GetBufferPointer(), qvb.GetBufferPointer() + qvb.GetSize());
  b.size_prefixed = size_prefixed;
  return b;
}

std::vector<Built> SoundBuffers() {
  std::vector<Built> all;
  const std::string dir = quarvel_test::SourceDir() + "/examples/";
  all.push_back(FromJson(quarvel_test::ReadFile(dir + "inventory.qvs"),
                         quarvel_test::ReadFile(dir + "inventory.json"),
                         dir.c_str()));
  all.push_back(FromJson(kKindsSchema, kKindsJson));
  all.push_back(SharedObjects(false));
  all.push_back(SharedObjects(true));
  return all;
}

// Walks an exactly sized heap copy, so that a sanitizer build catches any
// read past the end.
BufferWalk Walk(const Built &b, const Bytes &bytes, bool spans = true) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  quarvel::BufferWalkOptions options;
  options.size_prefixed = b.size_prefixed;
  options.spans = spans;
  BufferWalk walk;
  // The schema must name a root_type, as its definition is dereferenced here. The copy is freed on
  // return, so the results must not point into it.
  quarvel::WalkBuffer(*b.parser, *b.parser->root_struct_def_, copy.get(),
                      bytes.size(), options, &walk);
  return walk;
}

void ExpectExactCover(const BufferWalk &walk, size_t size) {
  // Next byte not yet covered. Spans of 4 and 2 bytes move it from 0 to 4 to 6, so the next one
  // must begin at 6: a later start is a gap and an earlier one an overlap. The final comparison
  // catches a missing tail.
  size_t at = 0;
  for (const BufferSpan &s : walk.spans) {
    ASSERT_EQ(at, s.begin) << s.kind << " " << (s.paths.empty() ? "" : s.paths[0]);
    ASSERT_GT(s.size, 0u);
    at += s.size;
  }
  EXPECT_EQ(size, at);
}

bool Verifies(const Built &b, const Bytes &bytes) {
  // The verifier is given the buffer without its prefix, while the walk gets all of it. A buffer
  // shorter than the prefix counts as rejected, which also keeps the subtraction below from
  // wrapping. The prefix value plays no part in this verdict, so a wrong value alone must not be a
  // fault for the walk either.
  size_t skip = b.size_prefixed ? 4 : 0;
  if (bytes.size() < skip) return false;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  std::string error;
  return quarvel::VerifyBufferWithSchema(*b.parser, copy.get() + skip,
                                         bytes.size() - skip, &error);
}

const BufferSpan *Find(const BufferWalk &w, const std::string &kind,
                       const std::string &path) {
  // A shared span is found under each of its paths. The result points into w and is null when
  // nothing matches, so callers assert on it before use.
  for (const BufferSpan &s : w.spans) {
    for (const auto &p : s.paths) {
      if (s.kind == kind && p == path) return &s;
    }
  }
  return nullptr;
}

TEST(AnnotateTest, SoundBuffersAreCoveredOnceWithNothingUnexplained) {
  for (const Built &b : SoundBuffers()) {
    BufferWalk walk = Walk(b, b.bytes);
    EXPECT_FALSE(walk.fault.found) << walk.fault.reason;
    EXPECT_TRUE(walk.overlaps.empty());
    ExpectExactCover(walk, b.bytes.size());
    for (const BufferSpan &s : walk.spans) {
      // Spans of these two kinds would still pass the exact cover check, so they are ruled out
      // separately.
      EXPECT_NE("unreferenced", s.kind) << s.begin;
      EXPECT_NE("unknown", s.kind) << s.begin;
    }
  }
}

TEST(AnnotateTest, ValuesAreThoseTextOutputPrints) {
  Built b = FromJson(kKindsSchema, kKindsJson);
  std::string text;
  ASSERT_TRUE(quarvel::GenerateText(*b.parser, b.bytes.data(), &text));
  BufferWalk walk = Walk(b, b.bytes);
  size_t checked = 0;
  for (const BufferSpan &s : walk.spans) {
    if (s.kind != "field" && s.kind != "element" && s.kind != "string") continue;
    const std::string &path = s.paths[0];
    // Node.structs[0].i.a gives "a", looked up as "a: 9"; Node.colors[1] gives "colors[1]", whose
    // bracket marks an element, so just "Blue" is looked up. This shows that the value occurs
    // somewhere in the text, not where, hence the exact cases further down.
    std::string name = path.substr(path.rfind('.') + 1);
    std::string expect = name.find('[') == std::string::npos
                             ? name + ": " + s.value
                             : s.value;
    EXPECT_NE(std::string::npos, text.find(expect)) << path << " " << expect;
    checked++;
  }
  // Guards against the filter above skipping so much that the loop proves nothing.
  EXPECT_GT(checked, 30u);
  // A few spelled out, as -t writes them.
  struct { const char *kind, *path, *value; } cases[] = {
      {"field", "Node.u64", "18000000000000000000"},
      {"field", "Node.big", "Huge"},
      {"field", "Node.f", "1.5"},
      {"field", "Node.any_type", "Other"},
      {"field", "Node.b", "true"},
      {"element", "Node.colors[1]", "Blue"},
      {"field", "Node.structs[0].i.a", "9"},
      {"field", "Node.any.y", "77"},
  };
  for (const auto &c : cases) {
    const BufferSpan *s = Find(walk, c.kind, c.path);
    ASSERT_TRUE(s) << c.path;
    EXPECT_EQ(c.value, s->value) << c.path;
  }
  const BufferSpan *name = Find(walk, "string", "Node.name");
  ASSERT_TRUE(name);
  EXPECT_EQ("\"n\\u00E9\\t\\\"q\\\"\"", name->value);
}

TEST(AnnotateTest, SharedObjectsAreShownOnceWithEveryPath) {
  for (bool prefixed : {false, true}) {
    Built b = SharedObjects(prefixed);
    BufferWalk walk = Walk(b, b.bytes);
    const BufferSpan *s = Find(walk, "string", "Two.first.a");
    ASSERT_TRUE(s);
    EXPECT_EQ((std::vector<std::string>{"Two.first.a", "Two.first.b",
                                        "Two.second.a", "Two.second.b"}),
              s->paths);
    const BufferSpan *vt = Find(walk, "vtable", "Two.first");
    ASSERT_TRUE(vt);
    // Two and Pair have the same layout, so all three tables share it.
    EXPECT_EQ((std::vector<std::string>{"Two", "Two.first", "Two.second"}),
              vt->paths);
    EXPECT_EQ(prefixed, Find(walk, "size prefix", "Two") != nullptr);
  }
}

// Every truncation and many byte flips: the walk never reads outside the
// buffer (ASan), covers it exactly, and finds a fault exactly when the
// boolean verifier rejects it.
TEST(AnnotateTest, DamagedBuffersAgreeWithTheVerifier) {
  // The fixed seed makes a failing case come back on the next run of the same build.
  std::mt19937 rng(7);
  for (const Built &b : SoundBuffers()) {
    std::vector<Bytes> damaged;
    for (size_t n = 0; n < b.bytes.size(); n++) {
      damaged.emplace_back(b.bytes.begin(), b.bytes.begin() + n);
    }
    for (int i = 0; i < 3000; i++) {
      Bytes d = b.bytes;
      // One to three bit flips. Two may hit the same bit and cancel out, which does no harm: the
      // test compares two verdicts and does not assume a rejection.
      int flips = 1 + static_cast<int>(rng() % 3);
      for (int f = 0; f < flips; f++) {
        d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      if (rng() % 4 == 0) d[rng() % d.size()] = 0xFF;
      damaged.push_back(d);
    }
    for (const Bytes &d : damaged) {
      BufferWalk walk = Walk(b, d);
      ExpectExactCover(walk, d.size());
      ASSERT_EQ(!Verifies(b, d), walk.fault.found)
          << d.size() << " " << walk.fault.path << ": " << walk.fault.reason;
      if (walk.fault.found) {
        // The fault lies on a byte of the buffer, but where there is none.
        if (walk.fault.offset >= d.size()) {
          EXPECT_NE(std::string::npos, walk.fault.reason.find("no room"));
        }
        // Leaving out the spans must not change which fault is reported.
        EXPECT_EQ(walk.fault.reason, Walk(b, d, false).fault.reason);
      }
    }
  }
}

TEST(AnnotateTest, CommandPrintsTextAndJsonAndMarksTheFault) {
  quarvel_test::TempDir dir;
  Built b = FromJson(kKindsSchema, kKindsJson);
  quarvel_test::WriteFile(dir.path() + "/k.qvs", kKindsSchema);
  std::string bytes(b.bytes.begin(), b.bytes.end());
  quarvel_test::WriteFile(dir.path() + "/k.bin", bytes);
  quarvel_test::WriteFile(dir.path() + "/cut.bin", bytes.substr(0, bytes.size() - 9));
  const std::string k = dir.path() + "/k.qvs";
  quarvel_tool::Io io;
  // The exit code is 0 for a sound buffer, 1 when a fault is found and 2 for a wrong command line.
  EXPECT_EQ(0, quarvel_tool::RunTool({"annotate", k, dir.path() + "/k.bin"}, &io));
  EXPECT_NE(std::string::npos, io.out.find("field        Node.i32"));
  // Bytes are shown in buffer order, least significant first: -70000 is 0xFFFEEE90.
  EXPECT_NE(std::string::npos, io.out.find("[90 ee fe ff] -70000"));
  EXPECT_NE(std::string::npos, io.out.find("sound buffer\n"));
  EXPECT_EQ("", io.err);

  quarvel_tool::Io cut;
  EXPECT_EQ(1, quarvel_tool::RunTool({"annotate", k, dir.path() + "/cut.bin"}, &cut));
  size_t mark = cut.out.find(">>> fault: ");
  ASSERT_NE(std::string::npos, mark);
  EXPECT_NE(std::string::npos, cut.out.find("first fault: "));

  quarvel_tool::Io json;
  EXPECT_EQ(1, quarvel_tool::RunTool(
                   {"annotate", "--json", k, dir.path() + "/cut.bin"}, &json));
  EXPECT_EQ(0u, json.out.find("{\n  \"file\": "));
  // The path is left open after the root's name, so a fault at any depth below Node matches.
  EXPECT_NE(std::string::npos, json.out.find("\"fault\": {\"path\": \"Node"));

  quarvel_tool::Io bad;
  EXPECT_EQ(2, quarvel_tool::RunTool({"annotate", k}, &bad));
  EXPECT_EQ(2, quarvel_tool::RunTool({"annotate", "--root", "Nope", k,
                                      dir.path() + "/k.bin"}, &bad));
  EXPECT_NE(std::string::npos, bad.err.find("no table named Nope"));
}

}  // namespace
