// Definitions in the empty namespace named like JavaScript's standard
// globals or PHP's built-in classes: the generated code loads, reads a
// buffer of `-b`, and leaves the globals it would have replaced working.

#include <string>

#include "test_util.h"

namespace {

using quarvel_test::HaveTool;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Both tests below read these values back, so a change here needs the same change in both scripts.
// In any_type, "TypeError" picks the union member that "any" holds, and the second entry of errors
// is left empty.
const char kData[] =
    R"({"math": {"x": 3, "mode": "Pretty"}, "errors": [{"code": -9}, {}],)"
    R"( "when": {"day": 12}, "any_type": "TypeError", "any": {"code": 7},)"
    R"( "named": {"size": 2}})";

// Leaves data.bin in dir, named after data.json, for the scripts to open by that name. It returns
// void because ASSERT_EQ can only be used in such a function.
void WriteBuffer(TempDir *dir) {
  dir->Write("data.json", kData);
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir->path(), "-b " + Schema("global_names.qvs") +
                                            " data.json", &out))
      << out;
}

// Run as page scripts share one global scope, the way a browser runs them.
TEST(GlobalNames, JavaScriptPageScriptKeepsTheGlobals) {
  if (!HaveTool("node")) GTEST_SKIP() << "node not installed";
  TempDir dir;
  WriteBuffer(&dir);
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "-s " + Schema("global_names.qvs"), &out))
      << out;
  // runInThisContext evaluates the generated text in the global scope, where require would give it
  // a module scope of its own. The runtime becomes a global first, since the script has no other
  // way to hand it over. The schema's types answer to Map_, JSON_ and TypeError_, so the last two
  // asserts reach the real Math, Map and JSON: 2 from floor(2.5) plus a map of size 1 gives 3.
  dir.Write("check.js", R"(
var assert = require('assert'), fs = require('fs'), vm = require('vm');
global.quarvel = require(process.argv[2]).quarvel;
vm.runInThisContext(fs.readFileSync('global_names_generated.js', 'utf8'));
var bb = new quarvel.ByteBuffer(new Uint8Array(fs.readFileSync('data.bin')));
var root = vm.runInThisContext('Map_').getRootAsMap_(bb);
assert.strictEqual(root.math().x(), 3);
assert.strictEqual(root.math().mode(), vm.runInThisContext('JSON_').Pretty);
assert.strictEqual(root.errors(0).code().toFloat64(), -9);
assert.strictEqual(root.when().day(), 12);
assert.strictEqual(root.any(new (vm.runInThisContext('TypeError_'))()).code().toFloat64(), 7);
assert.strictEqual(root.named().size(), 2);
assert.strictEqual(vm.runInThisContext('Math.floor(2.5) + new Map([[1, 2]]).size'), 3);
assert.strictEqual(vm.runInThisContext('JSON.stringify([1])'), '[1]');
console.log('ok');
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 node check.js " + ShellQuote(SourceDir() + "/js/quarvel.js"));
}

TEST(GlobalNames, PhpDeclaresEveryClass) {
  if (!HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  WriteBuffer(&dir);
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php " + Schema("global_names.qvs"), &out))
      << out;
  // Each class file is loaded up front, because declaring a name PHP already has is a fatal error.
  // Only Closure_ and TypeError_ carry the underscore here; the union constant stays
  // Closure_::TypeError. The last check creates PHP's own TypeError.
  dir.Write("check.php", R"(<?php
require $argv[1] . "/autoload.php";
foreach (array("Closure_", "Date", "JSON", "Map", "Math", "TypeError_",
               "RegGlobals/Set") as $class) {
    require "$class.php";
}
function check($cond) { if (!$cond) { throw new Exception("failed"); } }
$bb = \Ondrel\Quarvel\ByteBuffer::wrap(file_get_contents("data.bin"));
$root = Map::getRootAsMap($bb);
check($root->getMath()->getX() === 3);
check($root->getMath()->getMode() === JSON::Pretty);
check($root->getErrors(0)->getCode() === -9);
check($root->getWhen()->getDay() === 12);
check($root->getAnyType() === Closure_::TypeError);
check($root->getAny(new TypeError_())->getCode() === 7);
check($root->getNamed()->getSize() === 2);
check(new TypeError("x") instanceof Throwable);
echo "ok\n";
)");
  // The runtime's directory arrives as $argv[1], and the timeout ends a hung script.
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 php check.php " + ShellQuote(SourceDir() + "/php"));
}

}  // namespace
