// Tests of the JavaScript generator (`quarvelc -s`): golden files for the
// jsphp_* schemas, the make rule, and generated code run under node with
// the runtime in js/ against buffers written by `quarvelc -b`.

#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "quarvel/idl.h"
#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

const char kExportsMarker[] = "// Exports for Node.js and RequireJS\n";

TEST(JsGen, GoldenFiles) {
  struct Case {
    const char *schema, *flags, *output;
  } cases[] = {
      // Namespaces, every field kind, union, identifier, mutators.
      {"jsphp_robot.qvs", "--gen-mutable", "jsphp_robot_generated.js"},
      // Root namespace: statements and exports; an include's namespaces.
      {"jsphp_plain.qvs", "", "jsphp_plain_generated.js"},
      // a.b.c declares a, a.b and a.b.c.
      {"jsphp_nested.qvs", "", "jsphp_nested_generated.js"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.schema);
    TempDir dir;
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(),
                             std::string("-s ") + c.flags + " " + Schema(c.schema),
                             &out))
        << out;
    ExpectGolden(dir.Read(c.output), std::string("js/") + c.output);
  }
}

TEST(JsGen, NoJsExportsDropsTheBlock) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-s --no-js-exports " +
                                           Schema("jsphp_plain.qvs"),
                           &out))
      << out;
  std::string full = quarvel_test::ReadFile(
      SourceDir() + "/tests/golden/js/jsphp_plain_generated.js");
  size_t exports = full.find(kExportsMarker);
  ASSERT_NE(std::string::npos, exports);
  EXPECT_EQ(full.substr(0, exports),
            dir.Read("jsphp_plain_generated.js"));
}

TEST(JsGen, NothingNewWritesNoFile) {
  TempDir dir;
  dir.Write("only_include.qvs", "include \"jsphp_nested.qvs\";\n");
  dir.Write("empty.qvs", "// nothing here\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(),
                           "-s -I " + ShellQuote(SourceDir() + "/tests/schemas") +
                               " only_include.qvs empty.qvs",
                           &out))
      << out;
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("only_include_generated.js")));
  EXPECT_FALSE(quarvel_test::PathExists(dir.File("empty_generated.js")));
}

TEST(JsGen, MakeRuleNamesTheFileAndEveryInclude) {
  std::string dir = SourceDir() + "/tests/schemas/";
  std::string file = dir + "jsphp_plain.qvs";
  quarvel_test::TempDir out_dir;
  std::string out;
  ASSERT_EQ(0, quarvel_test::RunQuarvelc(
                   out_dir.path(),
                   "-s -M -o out/ " + quarvel_test::ShellQuote(file), &out))
      << out;
  EXPECT_EQ(quarvel::WordWrap("out/jsphp_plain_generated.js: " + dir +
                                  "jsphp_nested.qvs " + file,
                              80, " ", " \\") +
                "\n",
            out);
}

// Generated code builds the example byte for byte as `quarvelc -b` does,
// reads that buffer back, mutates it, and fails cleanly on corrupt copies.
TEST(JsGen, RobotRunsUnderNode) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-s --gen-mutable -b " +
                                           Schema("jsphp_robot.qvs") + " " +
                                           Schema("jsphp_robot.json"),
                           &out))
      << out;
  ASSERT_EQ(0, RunCommand("timeout 120 node " +
                              ShellQuote(SourceDir() +
                                         "/tests/jsphp/robot_check.js") +
                              " " + ShellQuote(SourceDir() + "/js/quarvel.js") +
                              " " + ShellQuote(dir.File("jsphp_robot_generated.js")) +
                              " " + ShellQuote(dir.File("jsphp_robot.rbt")),
                          &out))
      << out;
  EXPECT_NE(std::string::npos, out.find("ok\n")) << out;
}

// Definitions of the root namespace are exported statements; a struct
// field at offset 0 reads back.
TEST(JsGen, RootNamespaceRunsUnderNode) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-s " + Schema("jsphp_plain.qvs"), &out))
      << out;
  dir.Write("check.js", R"(
var assert = require('assert');
global.quarvel = require(process.argv[2]).quarvel;
var g = require('./jsphp_plain_generated.js');
var b = new quarvel.Builder();
var note = b.createString('hi');
g.Board.startBoard(b);
g.Board.addNote(b, note);
g.Board.addCell(b, g.Cell.createCell(b, 3, 65535));
g.Board.addOn(b, true);
g.Board.addLevel(b, g.Level.High);
b.finish(g.Board.endBoard(b));
var board = g.Board.getRootAsBoard(b.dataBuffer());
assert.deepStrictEqual([board.cell().row(), board.cell().col()], [3, 65535]);
assert.deepStrictEqual([board.level(), board.on(), board.note()],
                       [g.Level.High, true, 'hi']);
assert.strictEqual(g.a.b.c.Tone, undefined);  // declared by the include
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node check.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

// A signed type's top-bit flag (byte flags 1 << 7) is declared as the
// number its reader gets, so the two compare equal, stored or defaulted.
TEST(JsGen, TopBitFlagEqualsWhatIsRead) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  dir.Write("flags.qvs",
            "enum Top : byte (bit_flags) { Bit0, Bit7 = 7 }\n"
            "table T { top: Top = Bit7; other: Top; }\nroot_type T;\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-s flags.qvs", &out)) << out;
  dir.Write("check.js", R"(
var assert = require('assert');
global.quarvel = require(process.argv[2]).quarvel;
var g = require('./flags_generated.js');
var b = new quarvel.Builder();
g.T.startT(b);
g.T.addOther(b, g.Top.Bit7);
b.finish(g.T.endT(b));
var t = g.T.getRootAsT(b.dataBuffer());
assert.deepStrictEqual([t.top(), t.other()], [g.Top.Bit7, g.Top.Bit7]);
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node check.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

// The runtime's builder writes the reference layouts byte for byte: the
// two-slot table alone, with an identifier and with a size prefix; strings;
// NaN and forced defaults are written.
TEST(JsGen, RuntimeBuilderBytes) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  dir.Write("bytes.js", R"(
var assert = require('assert');
var quarvel = require(process.argv[2]).quarvel;
function hex(b) { return Buffer.from(b.asUint8Array()).toString('hex'); }
function table(ident, prefix) {
  var b = new quarvel.Builder(16);
  b.startObject(2);
  b.addFieldInt32(0, 7, 0);
  b.finish(b.endObject(), ident, prefix);
  return hex(b);
}
assert.strictEqual(table(), '0c000000080008000400000008000000' + '07000000');
assert.strictEqual(table('BQVS'),
                   '1000000042515653080008000400000008000000' + '07000000');
assert.strictEqual(table(undefined, true),
                   '140000000c000000080008000400000008000000' + '07000000');
var b = new quarvel.Builder(8);
b.createString('abc');
assert.strictEqual(hex(b), '0300000061626300');
b.createString('');
assert.strictEqual(hex(b), '00000000000000000300000061626300');
b = new quarvel.Builder();
b.startObject(1);
b.addFieldFloat32(0, NaN, NaN);
var nan = b.endObject();
b.forceDefaults(true);
b.startObject(1);
b.addFieldFloat32(0, 0, 0);
var forced = b.endObject();
function slot0(table) {
  var pos = b.bb.capacity() - table;
  return b.bb.readUint16(pos - b.bb.readInt32(pos) + 4);
}
assert.deepStrictEqual([slot0(nan), slot0(forced)], [4, 4]);
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node bytes.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

// 64-bit values as bigint beside Long: a bigint field writes the bytes of
// the same value as a Long (a default compared as a Long), and the bigint
// reads and writes cover both ends of the signed and unsigned ranges.
TEST(JsGen, RuntimeBigIntMatchesLong) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  dir.Write("bigint.js", R"(
var assert = require('assert');
var quarvel = require(process.argv[2]).quarvel;
function table(value, default_value) {
  var b = new quarvel.Builder(16);
  b.startObject(1);
  b.addFieldInt64(0, value, default_value);
  b.finish(b.endObject());
  return Buffer.from(b.asUint8Array()).toString('hex');
}
var cases = [[-2n, 0n], [2n ** 63n, 5n], [2n ** 64n - 1n, 0n], [7n, 7n]];
for (var [value, default_value] of cases) {
  assert.strictEqual(table(value, default_value),
                     table(quarvel.Long.fromBigInt(value),
                           quarvel.Long.fromBigInt(default_value)));
  assert.strictEqual(table(value, quarvel.Long.fromBigInt(default_value)),
                     table(value, default_value));
}
assert.ok(table(7n, 7n).length < table(7n, 0n).length);  // default left out
var bb = quarvel.ByteBuffer.allocate(8);
var values = [[-(2n ** 63n), 2n ** 63n], [-1n, 2n ** 64n - 1n], [5n, 5n]];
for (var [signed, unsigned] of values) {
  bb.writeBigInt64(0, signed);
  assert.deepStrictEqual([bb.readBigInt64(0), bb.readBigUint64(0)],
                         [signed, unsigned]);
  bb.writeBigUint64(0, unsigned);
  assert.ok(bb.readInt64(0).equals(quarvel.Long.fromBigInt(signed)));
  bb.writeInt64(0, signed);  // a bigint through the Long write
  assert.strictEqual(bb.readBigUint64(0), unsigned);
}
assert.throws(function() { bb.readBigInt64(1); }, RangeError);
assert.throws(function() { bb.writeBigUint64(-1, 0n); }, RangeError);
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node bigint.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

// Strings: the builder's own UTF-8 encoding and the reader's own decoding
// of short text against TextEncoder and TextDecoder, on random text with
// lone surrogates and random bytes that are not well-formed UTF-8; through
// the builder and __string for the lengths around the switch to them.
TEST(JsGen, RuntimeStringsMatchTextEncoding) {
  if (!quarvel_test::HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  dir.Write("strings.js", R"(
var assert = require('assert');
var quarvel = require(process.argv[2]).quarvel;
var seed = 7;
function rnd(n) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; }
var kinds = [function() { return rnd(0x80); }, function() { return rnd(0x800); },
             function() { return 0xD800 + rnd(0x800); }, function() { return rnd(0x10000); },
             function() { return 0xDC00 + rnd(0x400); }];
function text(length) {
  var s = '';
  for (var i = 0; i < length; i++) s += String.fromCharCode(kinds[rnd(5)]());
  return s;
}
var encoder = new TextEncoder(), decoder = new TextDecoder();
for (var k = 0; k < 20000; k++) {
  var s = text(rnd(12));
  var want = encoder.encode(s);
  var got = new Uint8Array(quarvel.utf8Length_(s));
  quarvel.utf8Encode_(s, got, 0);
  assert.deepStrictEqual(got, want, JSON.stringify(s));
  var bytes = new Uint8Array(rnd(10));
  for (var i = 0; i < bytes.length; i++) {
    bytes[i] = [rnd(256), 0x80 + rnd(64), 0xC0 + rnd(64)][rnd(3)];
  }
  assert.strictEqual(quarvel.utf8Decode_(bytes, 0, bytes.length), decoder.decode(bytes));
  assert.strictEqual(quarvel.utf8Decode_(want, 0, want.length), decoder.decode(want));
}
// A table holding s as its one field: the buffer and the string's offset.
function stored(s) {
  var b = new quarvel.Builder(1);
  var string = b.createString(s);
  b.startObject(1);
  b.addFieldOffset(0, string, 0);
  b.finish(b.endObject());
  var bb = new quarvel.ByteBuffer(b.asUint8Array());
  var root = bb.readInt32(0);
  return {bb: bb, at: root + bb.__offset(root, 4)};
}
for (var length of [0, 63, 64, 65, 200]) {
  var s = text(length);
  var t = stored(s);
  assert.deepStrictEqual(t.bb.__string(t.at, quarvel.Encoding.UTF8_BYTES), encoder.encode(s));
  assert.strictEqual(t.bb.__string(t.at), decoder.decode(encoder.encode(s)));
}
// A leading U+FEFF is text, not a byte order mark, at every length.
for (var length of [0, 10, 100]) {
  var s = '\ufeff' + 'x'.repeat(length);
  var t = stored(s);
  assert.strictEqual(t.bb.__string(t.at), s);
}
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node strings.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

}  // namespace
