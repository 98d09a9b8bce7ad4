// VerifierReport and quarvel verify: each kind of corruption is reported
// with its exact path, byte offset and reason.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "buffer_walk.h"
#include "quarvel/idl.h"
#include "generators.h"
#include "test_util.h"
#include "tool/tool.h"

namespace {

using quarvel::HexOffset;
using quarvel::Parser;
typedef std::vector<uint8_t> Bytes;

// The union has a single member, so a type byte of 5 names nothing in it. The other fields give
// the damage cases a string, a vector of scalars, a vector of tables and a plain child table to
// aim at.
const char kSchema[] = R"(
table Leaf { x:int; s:string; }
union Any { Leaf }
table Root { name:string; ints:[int]; leaves:[Leaf]; any:Any; kid:Leaf; }
root_type Root;
)";
// The damage cases rely on these lengths: "abc" puts the terminator of name 4 + 3 = 7 bytes after
// the start of its length, and the second leaf must exist for the path Root.leaves[1].s.
const char kJson[] = R"({name: "abc", ints: [1, 2, 3],
  leaves: [{x: 1, s: "p"}, {x: 2, s: "q"}], any_type: Leaf, any: {x: 3},
  kid: {x: 4}})";

class VerifyReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parser_.Parse(kSchema));
    // A second parser builds the data, so parser_ holds the schema alone when Report verifies with
    // it.
    Parser p;
    ASSERT_TRUE(p.Parse(kSchema) && p.Parse(kJson)) << p.error_;
    const uint8_t *b = p.builder_.GetBufferPointer();
    // The bytes belong to the builder inside p, which is destroyed when SetUp returns, so they are
    // copied out.
    sound_.assign(b, b + p.builder_.GetSize());
    quarvel::BufferWalk walk;
    quarvel::WalkBuffer(parser_, *parser_.root_struct_def_, sound_.data(),
                        sound_.size(), quarvel::BufferWalkOptions(), &walk);
    // Every offset the tests use comes from these spans, so the walk has to get through the
    // undamaged buffer first.
    ASSERT_FALSE(walk.fault.found);
    spans_ = walk.spans;
  }

  // Where the sound buffer holds the object of that kind and path.
  size_t At(const std::string &kind, const std::string &path) const {
    // Only the first path of a span is compared, and the first match wins. When nothing matches,
    // the test is marked as failed but carries on with offset 0.
    for (const auto &s : spans_) {
      if (s.kind == kind && s.paths[0] == path) return s.begin;
    }
    ADD_FAILURE() << kind << " " << path;
    return 0;
  }

  // Runs both verifiers over the same bytes and demands the same verdict from each, so every case
  // also checks that the report and the plain check agree.
  std::string Report(const Bytes &bytes) {
    // The spare byte keeps the allocation from having length zero; the verifiers are given the
    // size without it. An empty vector may have a null data pointer, which memcpy must not be
    // given.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
    quarvel::VerifierReport r;
    std::string error;
    bool ok = quarvel::VerifyBufferWithReport(parser_, copy.get(),
                                              bytes.size(), &r);
    EXPECT_EQ(ok, r.ok);
    EXPECT_EQ(ok, quarvel::VerifyBufferWithSchema(parser_, copy.get(),
                                                  bytes.size(), &error));
    return r.ToString();
  }

  // Copies the bytes because the position need not be aligned for a uint32_t. The caller must keep
  // at + 4 within the buffer.
  static void Put32(Bytes *b, size_t at, uint32_t v) {
    memcpy(b->data() + at, &v, 4);
  }

  Parser parser_;
  Bytes sound_;
  std::vector<quarvel::BufferSpan> spans_;
};

TEST_F(VerifyReportTest, EachCorruptionHasItsPathOffsetAndReason) {
  const size_t len = sound_.size();
  const std::string end = HexOffset(len);
  const size_t ints = At("vector", "Root.ints");
  const size_t name = At("string", "Root.name");
  // The "offset" span is the place where the reference is stored, while "string", "vector" and
  // "table" spans are the objects themselves. Damage here redirects the reference and leaves the
  // string intact.
  const size_t leaf1_s = At("offset", "Root.leaves[1].s");
  const size_t any_type = At("field", "Root.any_type");
  const size_t kid = At("table", "Root.kid");
  // Expected ends are worked out from the damage: 1000 ints end at ints + 4 + 4000, the 4 being
  // the length prefix. A count of 0x20000000 is 536870912, which at 4 bytes each makes 2^31 bytes.
  // A table's vtable offset is signed and subtracted, so 0x80000000 stands for -2^31 and moves the
  // vtable up to kid + 0x80000000.
  struct Case {
    const char *what;
    std::function<void(Bytes *)> damage;
    std::string expected;
  } cases[] = {
      {"sound", [](Bytes *) {}, "ok"},
      {"too short for a root offset", [](Bytes *b) { b->resize(2); },
       "Root at 0x0: the buffer of 2 bytes has no room for a root offset"},
      {"root offset past the end", [&](Bytes *b) { Put32(b, 0, uint32_t(len)); },
       "Root at 0x0: root offset " + HexOffset(len) +
           " is past the buffer end " + end},
      {"vector past the end", [&](Bytes *b) { Put32(b, ints, 1000); },
       "Root.ints at " + HexOffset(ints) + ": vector end " +
           HexOffset(ints + 4 + 4000) + " is past the buffer end " + end},
      {"vector too large", [&](Bytes *b) { Put32(b, ints, 0x20000000); },
       "Root.ints at " + HexOffset(ints) +
           ": vector of 536870912 elements of 4 bytes is too large"},
      {"string past the end", [&](Bytes *b) { Put32(b, name, 5000); },
       "Root.name at " + HexOffset(name) + ": string end " +
           HexOffset(name + 4 + 5000) + " is past the buffer end " + end},
      {"string unterminated", [&](Bytes *b) { (*b)[name + 7] = 'x'; },
       "Root.name at " + HexOffset(name + 7) +
           ": string is not zero-terminated (byte 0x78)"},
      {"string offset past the end",
       [&](Bytes *b) { Put32(b, leaf1_s, 0x10000); },
       "Root.leaves[1].s at " + HexOffset(leaf1_s) + ": string at " +
           HexOffset(leaf1_s + 0x10000) + " is past the buffer end " + end},
      {"union type of no member", [&](Bytes *b) { (*b)[any_type] = 5; },
       "Root.any_type at " + HexOffset(any_type) +
           ": union type 5 names no member of Any"},
      {"vtable outside", [&](Bytes *b) { Put32(b, kid, 0x80000000u); },
       "Root.kid at " + HexOffset(kid) + ": vtable at " +
           HexOffset(kid + 0x80000000u) + " is outside the buffer"},
  };
  for (const Case &c : cases) {
    // Each case damages its own copy, so one corruption cannot hide or alter the report of the
    // next.
    Bytes b = sound_;
    c.damage(&b);
    EXPECT_EQ(c.expected, Report(b)) << c.what;
  }
}

TEST_F(VerifyReportTest, CommandReportsEveryBufferAndFailsOnAny) {
  quarvel_test::TempDir dir;
  const std::string d = dir.path() + "/";
  quarvel_test::WriteFile(d + "s.qvs", kSchema);
  quarvel_test::WriteFile(d + "good.bin", std::string(sound_.begin(), sound_.end()));
  // Two bytes cannot hold the 4-byte root offset, which gives the same reason as the short case
  // above.
  quarvel_test::WriteFile(d + "bad.bin", std::string(sound_.begin(), sound_.begin() + 2));
  quarvel_tool::Io io;
  // One bad buffer is enough for exit code 1, yet the good one still gets its line, in the order
  // of the arguments.
  EXPECT_EQ(1, quarvel_tool::RunTool({"verify", d + "s.qvs", d + "good.bin",
                                      d + "bad.bin"}, &io));
  EXPECT_EQ(d + "good.bin: ok\n" + d +
                "bad.bin: Root at 0x0: the buffer of 2 bytes has no room for "
                "a root offset\n",
            io.out);
  quarvel_tool::Io ok;
  EXPECT_EQ(0, quarvel_tool::RunTool({"verify", d + "s.qvs", d + "good.bin"}, &ok));
  // A file that cannot be read gives 2 rather than 1, so scripts can tell it from a corrupt
  // buffer, and the message goes to err instead of out.
  quarvel_tool::Io missing;
  EXPECT_EQ(2, quarvel_tool::RunTool({"verify", d + "s.qvs", d + "none.bin"},
                                     &missing));
  EXPECT_EQ("quarvel verify: error: unable to read " + d +
                "none.bin: No such file or directory\n",
            missing.err);
}

}  // namespace
