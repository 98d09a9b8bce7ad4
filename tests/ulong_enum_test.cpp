// ulong enums with values above 2^63 - 1 (tests/schemas/ulong_enum.qvs)
// through the C#, Java, Python, PHP and JavaScript generators: the generated
// code is compiled and run against each runtime. A buffer holding Hi and Top
// must read back equal to the enum constants, an absent field must give its
// enum default, and fields set to their defaults must be left out.

#include <string>

#include "test_util.h"

namespace {

using quarvel_test::HaveTool;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Mark is left unset so that reading it gives the default. CreateHolder is called with no values,
// so its optional arguments supply the defaults, and the result must be as long as a Holder with
// no fields; only lengths are compared here. In all these programs the raw string ends at the
// first closing parenthesis directly followed by a double quote, so that pair must not occur
// inside one.
const char kCSharp[] = R"(using System;
using Quarvel;
using Wide;
public static class Check {
  static void Expect(bool ok, string what) {
    if (!ok) { Console.WriteLine("FAIL: " + what); Environment.Exit(1); }
  }
  static byte[] Empty() {
    var b = new QuarvelBuilder(1);
    Holder.StartHolder(b);
    b.Finish(Holder.EndHolder(b).Value);
    return b.SizedByteArray();
  }
  public static void Main() {
    var b = new QuarvelBuilder(1);
    Holder.StartHolder(b);
    Holder.AddSize(b, Big.Lo);
    Holder.AddPair(b, Flags.Top);
    Holder.AddLeast(b, Big.Hi);
    b.Finish(Holder.EndHolder(b).Value);
    var h = Holder.GetRootAsHolder(b.DataBuffer);
    Expect(h.Size == Big.Lo && h.Least == Big.Hi, "values read back");
    Expect((ulong)h.Least == ulong.MaxValue && h.Pair == Flags.Top, "bits");
    Expect(h.Mark == Flags.Top, "absent field");
    b = new QuarvelBuilder(1);
    b.Finish(Holder.CreateHolder(b).Value);
    Expect(b.SizedByteArray().Length == Empty().Length, "defaults left out");
    h = Holder.GetRootAsHolder(b.DataBuffer);
    Expect(h.Size == Big.Hi && h.Pair == (Flags.Low | Flags.Top), "defaults");
    Console.WriteLine("ok");
  }
}
)";

// Java has no unsigned long, so the value 2^64 - 1 reads as -1L. The second half sets each field
// to its default, Size to Hi, Mark to Top, Pair to Low | Top and Least to Lo, and expects the same
// bytes as a builder that set none. The public class must be called Check, as it is written to
// Check.java.
const char kJava[] = R"(import Wide.*;
import io.quarvel.*;
public class Check {
  static void expect(boolean ok, String what) {
    if (!ok) { System.out.println("FAIL: " + what); System.exit(1); }
  }
  public static void main(String[] args) {
    QuarvelBuilder b = new QuarvelBuilder(1);
    Holder.startHolder(b);
    Holder.addSize(b, Big.Lo);
    Holder.addPair(b, Flags.Top);
    Holder.addLeast(b, Big.Hi);
    b.finish(Holder.endHolder(b));
    Holder h = Holder.getRootAsHolder(b.dataBuffer());
    expect(h.size() == Big.Lo && h.least() == Big.Hi, "values read back");
    expect(h.least() == -1L && h.pair() == Flags.Top, "bits");
    expect(h.mark() == Flags.Top, "absent field");
    QuarvelBuilder e = new QuarvelBuilder(1);
    Holder.startHolder(e);
    e.finish(Holder.endHolder(e));
    b = new QuarvelBuilder(1);
    Holder.startHolder(b);
    Holder.addSize(b, Big.Hi);
    Holder.addMark(b, Flags.Top);
    Holder.addPair(b, Flags.Low | Flags.Top);
    Holder.addLeast(b, Big.Lo);
    b.finish(Holder.endHolder(b));
    expect(java.util.Arrays.equals(b.sizedByteArray(), e.sizedByteArray()),
           "defaults left out");
    System.out.println("ok");
  }
}
)";

// Python integers have no fixed width, so Hi must come back as exactly 2**64 - 1; a signed read
// would give -1 and fail. The generated Wide package is imported from the current directory, which
// the command puts on PYTHONPATH.
const char kPython[] = R"(import sys
import quarvel
from Wide.Big import Big
from Wide.Flags import Flags
from Wide import Holder as H

def expect(ok, what):
    if not ok:
        print("FAIL: " + what)
        sys.exit(1)

b = quarvel.Builder(0)
H.HolderStart(b)
H.HolderAddSize(b, Big.Lo)
H.HolderAddPair(b, Flags.Top)
H.HolderAddLeast(b, Big.Hi)
b.Finish(H.HolderEnd(b))
h = H.Holder.GetRootAsHolder(b.Output(), 0)
expect(h.Size() == Big.Lo and h.Least() == Big.Hi, "values read back")
expect(h.Least() == 2**64 - 1 and h.Pair() == Flags.Top, "bits")
expect(h.Mark() == Flags.Top, "absent field")
e = quarvel.Builder(0)
H.HolderStart(e)
e.Finish(H.HolderEnd(e))
b = quarvel.Builder(0)
H.HolderStart(b)
H.HolderAddSize(b, Big.Hi)
H.HolderAddMark(b, Flags.Top)
H.HolderAddPair(b, Flags.Low | Flags.Top)
H.HolderAddLeast(b, Big.Lo)
b.Finish(H.HolderEnd(b))
expect(b.Output() == e.Output(), "defaults left out")
print("ok")
)";

// The comparisons use ===, which also checks the type. PHP turns an integer literal too large for
// 64 signed bits into a float, so a constant written that way would not be identical to the
// integer read back. The first argument is the directory of the PHP runtime, while the generated
// classes are loaded relative to the current directory.
const char kPhp[] = R"(<?php
require $argv[1] . "/autoload.php";
foreach (array("Big", "Flags", "Holder") as $class) {
    require "Wide/$class.php";
}
use Wide\Big;
use Wide\Flags;
use Wide\Holder;
function expect($ok, $what) { if (!$ok) { echo "FAIL: $what\n"; exit(1); } }
$b = new \Ondrel\Quarvel\QuarvelBuilder();
Holder::startHolder($b);
Holder::addSize($b, Big::Lo);
Holder::addPair($b, Flags::Top);
Holder::addLeast($b, Big::Hi);
$b->finish(Holder::endHolder($b));
$h = Holder::getRootAsHolder($b->dataBuffer());
expect($h->getSize() === Big::Lo && $h->getLeast() === Big::Hi, "values");
expect($h->getPair() === Flags::Top, "bits");
expect(Flags::Name($h->getPair()) === "Top", "name");
expect($h->getMark() === Flags::Top, "absent field");
$e = new \Ondrel\Quarvel\QuarvelBuilder();
Holder::startHolder($e);
$e->finish(Holder::endHolder($e));
$b = new \Ondrel\Quarvel\QuarvelBuilder();
Holder::startHolder($b);
Holder::addSize($b, Big::Hi);
Holder::addMark($b, Flags::Top);
Holder::addPair($b, Flags::Low | Flags::Top);
Holder::addLeast($b, Big::Lo);
$b->finish(Holder::endHolder($b));
expect($b->sizedByteArray() === $e->sizedByteArray(), "defaults left out");
echo "ok\n";
)";

// JavaScript enum constants are numbers, which the runtime's Long gives
// with toFloat64 (signed): Hi is -1 there.
const char kJs[] = R"(var assert = require('assert');
global.quarvel = require(process.argv[2]).quarvel;
var W = require('./ulong_enum_generated.js').Wide;
var b = new quarvel.Builder();
W.Holder.startHolder(b);
W.Holder.addSize(b, b.createLong(1, 0));
W.Holder.addPair(b, b.createLong(0, -2147483648));
W.Holder.addLeast(b, b.createLong(-1, -1));
b.finish(W.Holder.endHolder(b));
var h = W.Holder.getRootAsHolder(b.dataBuffer());
assert.strictEqual(h.size().toFloat64(), W.Big.Lo);
assert.strictEqual(h.least().toFloat64(), W.Big.Hi);
assert.strictEqual(h.least().toBigInt(true), 2n ** 64n - 1n);
assert.strictEqual(h.pair().toFloat64(), W.Flags.Top);
// An absent 64-bit enum field reads as a Long like a present one, and
// its default is left out when written.
assert.strictEqual(h.mark().toFloat64(), W.Flags.Top);
var withDefault = new quarvel.Builder();
W.Holder.startHolder(withDefault);
W.Holder.addMark(withDefault, withDefault.createLong(0, -2147483648));
withDefault.finish(W.Holder.endHolder(withDefault));
var empty = new quarvel.Builder();
W.Holder.startHolder(empty);
empty.finish(W.Holder.endHolder(empty));
assert.deepStrictEqual(withDefault.asUint8Array(), empty.asUint8Array());
console.log('ok');
)";

// One language: what must be installed, how to generate its code, and the program to run against
// that code.
struct LanguageCase {
  // Names are separated by exactly one space, since HaveTools would look up an empty name between
  // two.
  const char *tools;  // all must be installed
  // Goes to quarvelc in front of the schema, and also labels the case in traces and skip messages.
  const char *flag;
  // Written beside the generated code, so the command can name both by relative paths.
  const char *program_file;
  const char *program;
  const char *command;  // @SRC@ is the source directory
};

// Commands run in the temporary directory, where Wide/ is the generated code. The C# and Java
// compilers treat warnings as errors, so generated code that merely warns fails too. The mark is
// replaced by a path already quoted for the shell, so it must stand outside quotes; the wildcards
// after it still expand.
const LanguageCase kCases[] = {
    {"mcs mono", "-n", "Check.cs", kCSharp,
     "mcs -warn:4 -warnaserror+ -out:check.exe @SRC@/csharp/*.cs Wide/*.cs "
     "Check.cs && mono check.exe"},
    {"javac java", "-j", "Check.java", kJava,
     "javac -Xlint:all -Werror -d classes @SRC@/java/io/quarvel/*.java "
     "Wide/*.java Check.java && java -cp classes Check"},
    {"python3", "-p", "check.py", kPython,
     "PYTHONPATH=@SRC@/python:. python3 check.py"},
    {"php", "--php", "check.php", kPhp, "php check.php @SRC@/php"},
    {"node", "-s", "check.js", kJs, "node check.js @SRC@/js/quarvel.js"},
};

// Takes the list apart at the spaces. For "mcs mono" the first turn checks characters 0 to 2 and
// moves start to 4; the second finds no space, takes the rest up to 8 and moves start to 9, which
// ends the loop. An empty list counts as installed.
bool HaveTools(const std::string &tools) {
  size_t start = 0;
  while (start < tools.size()) {
    size_t end = tools.find(' ', start);
    if (end == std::string::npos) end = tools.size();
    if (!HaveTool(tools.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

TEST(UlongEnumTest, GeneratedCodeReadsAndWritesTopValues) {
  const std::string schema =
      ShellQuote(SourceDir() + "/tests/schemas/ulong_enum.qvs");
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.flag);
    // A missing tool passes over this language alone; GTEST_SKIP would return from the test and
    // drop the languages after it.
    if (!HaveTools(c.tools)) {
      std::printf("skipping %s: %s not installed\n", c.flag, c.tools);
      continue;
    }
    // A new directory for each language keeps generated files from mixing, as several languages
    // use the same Wide directory name.
    TempDir dir;
    std::string output;
    // Without generated code there is nothing to compile, so a failure here ends the whole test,
    // whereas the expectations below let the next language run.
    ASSERT_EQ(0, RunQuarvelc(dir.path(), std::string(c.flag) + " " + schema,
                             &output))
        << output;
    dir.Write(c.program_file, c.program);
    std::string command = c.command;
    // Replaces the 5 characters of the mark until none is left. The search restarts from the
    // beginning each time, so it ends only if the source path does not contain the mark itself.
    for (size_t at; (at = command.find("@SRC@")) != std::string::npos;) {
      command.replace(at, 5, ShellQuote(SourceDir()));
    }
    // The command is quoted a second time to pass as one argument to the inner shell. That puts
    // the whole chain, compiling and running, under the 120 second limit; timeout by itself would
    // cover only the part before the first &&.
    EXPECT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                                " && timeout 120 sh -c " + ShellQuote(command),
                            &output))
        << output;
    // A compiler or runtime that succeeds but adds text to the captured output fails here as well.
    EXPECT_EQ("ok\n", output);
  }
}

}  // namespace
