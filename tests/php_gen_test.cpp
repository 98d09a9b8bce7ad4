// Tests of the PHP generator (`quarvelc --php`): golden files for the
// jsphp_* schemas, and generated code run under php with the runtime in
// php/ against buffers written by `quarvelc -b`.

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

using quarvel_test::ExpectGolden;
using quarvel_test::RunCommand;
using quarvel_test::RunQuarvelc;
using quarvel_test::Schema;
using quarvel_test::ShellQuote;
using quarvel_test::SourceDir;
using quarvel_test::TempDir;

// Checks both directions for a schema: the listed files must match their golden copies, and the
// file count must equal the list's length, so an extra output file fails as surely as a missing
// one.
TEST(PhpGen, GoldenFiles) {
  struct Case {
    const char *schema;
    // Paths under out/, which are also the paths of the golden copies under php/. The list has to
    // be complete, because its size is the expected file count.
    std::vector<std::string> files;
  } cases[] = {
      {"jsphp_robot.qvs",
       {"Gal/Arena/Color.php", "Gal/Arena/Flags.php", "Gal/Arena/Gear.php",
        "Gal/Arena/Point.php", "Gal/Arena/Anchor.php", "Gal/Arena/Blade.php",
        "Gal/Arena/Shield.php", "Gal/Arena/Robot.php"}},
      // The root namespace; the included enum is not written again.
      {"jsphp_plain.qvs", {"Level.php", "Cell.php", "Board.php"}},
      {"jsphp_nested.qvs", {"a/b/c/Tone.php", "a/b/c/Spot.php"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.schema);
    // A fresh directory per case keeps one schema's output out of the next one's file count.
    TempDir dir;
    std::string out;
    ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php -o out/ " + Schema(c.schema),
                             &out))
        << out;
    for (const auto &file : c.files) {
      ExpectGolden(dir.Read("out/" + file), "php/" + file);
    }
    // The pipeline's exit status is that of wc, so a zero status says little about find; the
    // printed count is the real check. wc ends its number with a newline, so the three files of
    // jsphp_plain.qvs are expected as "3\n".
    ASSERT_EQ(0, RunCommand("cd " + ShellQuote(dir.path()) +
                                " && find out -type f | wc -l",
                            &out));
    EXPECT_EQ(std::to_string(c.files.size()) + "\n", out) << "files written";
  }
}

TEST(PhpGen, RobotRunsUnderPhp) {
  if (!quarvel_test::HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  std::string out;
  // One run writes both the PHP classes and the binary buffer made from the JSON. Without -o they
  // land in the temporary directory, where the script below is pointed at them.
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php -b " + Schema("jsphp_robot.qvs") +
                                           " " + Schema("jsphp_robot.json"),
                           &out))
      << out;
  // The script gets three arguments in this order: the runtime directory, the directory of
  // generated classes, and the buffer. timeout turns a hang into a nonzero status, so the test
  // fails instead of blocking the suite.
  ASSERT_EQ(0, RunCommand("timeout 120 php " +
                              ShellQuote(SourceDir() +
                                         "/tests/jsphp/robot_check.php") +
                              " " + ShellQuote(SourceDir() + "/php") + " " +
                              ShellQuote(dir.path()) + " " +
                              ShellQuote(dir.File("jsphp_robot.rbt")),
                          &out))
      << out;
  // Searches for the line rather than comparing the whole output, so other text that php prints
  // does not fail the test.
  EXPECT_NE(std::string::npos, out.find("ok\n")) << out;
}

// Classes of the root namespace load without a namespace statement, refer
// to a struct of another namespace, and an enum whose values are not 0, 1,
// 2, ... still names them.
TEST(PhpGen, RootNamespaceRunsUnderPhp) {
  if (!quarvel_test::HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  std::string out;
  // Both schemas are named because output for an included schema is not written: jsphp_plain.qvs
  // alone would leave out a/b/c/Spot.php, which the script requires.
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php " + Schema("jsphp_nested.qvs") +
                                           " " + Schema("jsphp_plain.qvs"),
                           &out))
      << out;
  // The string is created before startBoard and just its offset is added to the table, while the
  // two structs are created between startBoard and endBoard. 65535 is the largest unsigned 16-bit
  // value and would come back as -1 from a signed read. The second board passes 0 for the spot and
  // the note; an absent struct then reads as 0, but an absent string as null.
  dir.Write("check.php", R"(<?php
require $argv[1] . "/autoload.php";
foreach (array("Level", "Cell", "Board", "a/b/c/Spot") as $class) {
    require "$class.php";
}
function check($cond) { if (!$cond) { throw new Exception("failed"); } }
$b = new \Ondrel\Quarvel\QuarvelBuilder();
$note = $b->createString("hi");
Board::startBoard($b);
Board::addNote($b, $note);
Board::addSpot($b, \a\b\c\Spot::createSpot($b, 42));
Board::addCell($b, Cell::createCell($b, 3, 65535));
Board::addOn($b, true);
Board::addLevel($b, Level::Low);
$b->finish(Board::endBoard($b));
$board = Board::getRootAsBoard($b->dataBuffer());
check($board->getCell()->GetRow() === 3);
check($board->getCell()->GetCol() === 65535);
check($board->getSpot()->GetV() === 42);
check($board->getLevel() === Level::Low && $board->getOn() === true);
check($board->getNote() === "hi");
check(Level::Name(-1) === "Low" && Level::Name(6) === "High");
$b = new \Ondrel\Quarvel\QuarvelBuilder();
$b->finish(Board::createBoard($b, Cell::createCell($b, 1, 2), Level::High,
                              false, 0, 0));
$board = Board::getRootAsBoard($b->dataBuffer());
check($board->getCell()->GetCol() === 2 && $board->getSpot() === 0);
check($board->getLevel() === Level::High && $board->getNote() === null);
echo "ok\n";
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 php check.php " + ShellQuote(SourceDir() + "/php"));
}

// 64-bit defaults at the edges of PHP's integers: -2^63 reads as an integer
// (its plain literal is a float), and the builder compares a value with a
// default as the integer the reader returns, so it skips a value equal to
// the default and writes one next to it.
TEST(PhpGen, SixtyFourBitDefaultsAtTheEdges) {
  if (!quarvel_test::HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  // The defaults are -2^63, 2^64-1 and 2^63. PHP integers are signed 64-bit, so the two unsigned
  // ones read back as the same bits: -1 and PHP_INT_MIN.
  dir.Write("edge.qvs", R"(enum Low : long { Min = -9223372036854775808, Zero = 0 }
table Edge {
  lo: long = -9223372036854775808;
  top: ulong = 18446744073709551615;
  half: ulong = 9223372036854775808;
  low: Low = Min;
}
root_type Edge;
)");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php edge.qvs", &out)) << out;
  // The slots 4, 6, 8 and 10 belong to lo, top, half and low in declaration order, and __offset
  // gives 0 for a field that was not written. The neighbours matter: as a float, PHP_INT_MIN + 1
  // rounds to -2^63, so a float comparison would take it for the default and drop it. The strict
  // === also rejects a float where an integer is due.
  dir.Write("check.php", R"(<?php
require $argv[1] . "/autoload.php";
require "Low.php";
require "Edge.php";
function check($cond, $what) {
    if (!$cond) { throw new Exception("failed: $what"); }
}
// Each field's slot is written or not.
function written($lo, $top, $half, $low) {
    $b = new \Ondrel\Quarvel\QuarvelBuilder();
    Edge::startEdge($b);
    Edge::addLo($b, $lo);
    Edge::addTop($b, $top);
    Edge::addHalf($b, $half);
    Edge::addLow($b, $low);
    $b->finish(Edge::endEdge($b));
    $e = Edge::getRootAsEdge($b->dataBuffer());
    check($e->getLo() === $lo && $e->getTop() === $top &&
          $e->getHalf() === $half && $e->getLow() === $low, "read back");
    $o = array();
    foreach (array(4, 6, 8, 10) as $slot) {
        $o[] = $e->__offset($slot) != 0;
    }
    return $o;
}
$b = new \Ondrel\Quarvel\QuarvelBuilder();
Edge::startEdge($b);
$b->finish(Edge::endEdge($b));
$e = Edge::getRootAsEdge($b->dataBuffer());
check($e->getLo() === PHP_INT_MIN, "long default");
check($e->getTop() === -1, "ulong default 2^64-1");
check($e->getHalf() === PHP_INT_MIN, "ulong default 2^63");
check(Low::Min === PHP_INT_MIN && $e->getLow() === Low::Min, "enum default");
check(Low::Name(PHP_INT_MIN) === "Min", "enum name");
check(written(PHP_INT_MIN, -1, PHP_INT_MIN, Low::Min) ===
      array(false, false, false, false), "defaults skipped");
check(written(PHP_INT_MIN + 1, -2, PHP_INT_MIN + 1, Low::Zero) ===
      array(true, true, true, true), "others written");
echo "ok\n";
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 php check.php " + ShellQuote(SourceDir() + "/php"));
}

// A signed type's top-bit flag (byte flags 1 << 7) is declared as the
// number its reader gets, so the two compare equal, stored or defaulted,
// and the flag's name is found from what is read.
TEST(PhpGen, TopBitFlagEqualsWhatIsRead) {
  if (!quarvel_test::HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  // With bit_flags the 7 is a bit number: 1 << 7 is 128, which a signed byte holds as -128. The
  // field top gets the flag as its default, while other has none and must store it.
  dir.Write("flags.qvs",
            "enum Top : byte (bit_flags) { Bit0, Bit7 = 7 }\n"
            "table T { top: Top = Bit7; other: Top; }\nroot_type T;\n");
  std::string out;
  ASSERT_EQ(0, RunQuarvelc(dir.path(), "--php flags.qvs", &out)) << out;
  // Leaves top unset and stores other, so one value comes from the default and the other from the
  // buffer. A constant declared as 128 would fail both strict comparisons with -128.
  dir.Write("check.php", R"(<?php
require $argv[1] . "/autoload.php";
require "Top.php";
require "T.php";
$b = new \Ondrel\Quarvel\QuarvelBuilder();
T::startT($b);
T::addOther($b, Top::Bit7);
$b->finish(T::endT($b));
$t = T::getRootAsT($b->dataBuffer());
if ($t->getTop() !== Top::Bit7 || $t->getOther() !== Top::Bit7 ||
    Top::Name($t->getOther()) !== "Bit7") {
    throw new Exception("failed");
}
echo "ok\n";
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(), "timeout 60 php check.php " + ShellQuote(SourceDir() + "/php"));
}

// The runtime's builder writes the reference layouts byte for byte: the
// two-slot table alone, with an identifier and with a size prefix; strings;
// NaN and forced defaults are written.
TEST(PhpGen, RuntimeBuilderBytes) {
  if (!quarvel_test::HaveTool("php")) GTEST_SKIP() << "php not installed";
  TempDir dir;
  // The plain bytes read as root offset 12, then a vtable at 4 (length 8, table size 8, first
  // field at 4, second 0 for absent), then the table at 12, whose 8 points back to the vtable, and
  // the value 7. The identifier adds four bytes and makes the root offset 16; the prefix 0x14
  // counts the 20 bytes after it. The builder fills from the end, hence the later empty string
  // comes first, slot0 subtracts an offset from the capacity, and longs adds single values in
  // reverse. NaN differs even from itself, so it is written despite a NaN default.
  dir.Write("bytes.php", R"(<?php
require $argv[1] . "/autoload.php";
use \Ondrel\Quarvel\QuarvelBuilder;
function check($cond, $what) {
    if (!$cond) { throw new Exception("failed: $what"); }
}
function table($ident, $prefix) {
    $b = new QuarvelBuilder(16);
    $b->startObject(2);
    $b->addIntX(0, 7, 0);
    $b->finish($b->endObject(), $ident, $prefix);
    return bin2hex($b->sizedByteArray());
}
check(table(null, false) ===
      "0c000000080008000400000008000000" . "07000000", "plain");
check(table("BQVS", false) ===
      "1000000042515653080008000400000008000000" . "07000000", "identifier");
check(table(null, true) ===
      "140000000c000000080008000400000008000000" . "07000000", "size prefix");
$b = new QuarvelBuilder(8);
$b->createString("abc");
check(bin2hex($b->sizedByteArray()) === "0300000061626300", "abc");
$b->createString("");
check(bin2hex($b->sizedByteArray()) === "00000000000000000300000061626300",
      "empty string");
$b = new QuarvelBuilder();
$b->startObject(1);
$b->addFloatX(0, NAN, NAN);
$nan = $b->endObject();
$b->forceDefaults(true);
$b->startObject(1);
$b->addFloatX(0, 0.0, 0.0);
$forced = $b->endObject();
function slot0($b, $table) {
    $pos = $b->bb->capacity() - $table;
    return $b->bb->getUshort($pos - $b->bb->getInt($pos) + 4);
}
check(slot0($b, $nan) === 4 && slot0($b, $forced) === 4, "NaN and forced");
// Packed elements write what adding them one by one writes, and align the
// buffer as that would: not at all when there are none.
function longs($values, $packed) {
    $b = new QuarvelBuilder(16);
    $b->startVector(8, count($values), 8);
    if ($packed) {
        $b->addPacked(pack("P*", ...$values), 8);
    } else {
        foreach (array_reverse($values) as $v) {
            $b->addLong($v);
        }
    }
    $v = $b->endVector();
    $b->startObject(2);
    $b->addOffsetX(0, $v, 0);
    $b->addIntX(1, 3, 0);  // leaves the end 8-aligned only if unpadded
    $b->finish($b->endObject());
    return bin2hex($b->sizedByteArray());
}
foreach (array(array(), array(5), array(-1, 7, 1 << 40)) as $values) {
    check(longs($values, true) === longs($values, false),
          "packed " . count($values));
}
echo "ok\n";
)");
  quarvel_test::ExpectPrintsOk(
      dir.path(),
      "timeout 60 php bytes.php " + ShellQuote(SourceDir() + "/php"));
}

}  // namespace
