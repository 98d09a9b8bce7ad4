<?php
// Runs generated PHP for tests/schemas/jsphp_robot.qvs against the tree's
// runtime. Usage: php robot_check.php RUNTIME_DIR GENERATED_DIR BINARY
// BINARY is what `quarvelc -b` wrote for tests/schemas/jsphp_robot.json.
// Prints "ok" on success; any failure exits non-zero with a message.

use Gal\Arena\Anchor;
use Gal\Arena\Blade;
use Gal\Arena\Color;
use Gal\Arena\Flags;
use Gal\Arena\Gear;
use Gal\Arena\Point;
use Gal\Arena\Robot;
use Ondrel\Quarvel\ByteBuffer;
use Ondrel\Quarvel\QuarvelBuilder;

require $argv[1] . "/autoload.php";
$generated = $argv[2];
spl_autoload_register(function ($class) use ($generated) {
    require $generated . "/" . str_replace("\\", "/", $class) . ".php";
});
// Warnings and notices are failures too.
set_error_handler(function ($no, $str) {
    throw new ErrorException($str, 0, $no);
});
$expected = file_get_contents($argv[3]);

const SERIAL = 9007199254740993;  // 2^53 + 1
const BIG = 1152921504606846977;  // 2^60 + 1
const STAMPS = array(-9007199254740993, 72057594037927937);

function check($cond, $what)
{
    if (!$cond) {
        throw new Exception("check failed: $what");
    }
}

function same($actual, $expected, $what)
{
    check($actual === $expected, $what . ": got " . var_export($actual, true) .
          ", want " . var_export($expected, true));
}

function member(QuarvelBuilder $b, $name, $hp)
{
    $s = $b->createString($name);
    Robot::startRobot($b);
    Robot::addName($b, $s);
    Robot::addHp($b, $hp);
    return Robot::endRobot($b);
}

// Writes the example in the order the JSON parser does: children as their
// fields are read (with the alignment it applies where it reads a struct),
// then the table's fields from 8-byte down to 1-byte ones, each size from
// the highest slot down.
function buildRobot(QuarvelBuilder $b)
{
    $name = $b->createString("Zeta-9 \u{fc}nit");
    $nickname = $b->createString("old");
    $inventory = Robot::createInventoryVector($b, array(0, 7, 255));
    Blade::startBlade($b);
    Blade::addSharpness($b, 9);
    $gear = Blade::endBlade($b);
    $b->prep(4, 0);
    Robot::startPathVector($b, 2);
    Point::createPoint($b, 4, 5, 6);
    Point::createPoint($b, 1, 2, 3);
    $path = $b->endVector();
    $squad = Robot::createSquadVector(
        $b, array(member($b, "Mini", 10), member($b, "Maxi", 100),
                  member($b, "Midi", 20)));  // shares Mini's vtable
    $tags = array();
    foreach (array("red", "", "blue") as $tag) {
        $tags[] = $b->createString($tag);
    }
    $tags = Robot::createTagsVector($b, $tags);
    $scores = Robot::createScoresVector($b, array(-1, 2, 300000));
    $stamps = Robot::createStampsVector($b, STAMPS);
    $switches = Robot::createSwitchesVector($b, array(true, false, true));
    $palette = Robot::createPaletteVector($b, array(Color::Blue, Color::Red));
    $b->prep(8, 0);
    Blade::startBlade($b);
    Blade::addSharpness($b, 3);
    $spare = Blade::endBlade($b);

    Robot::startRobot($b);
    Robot::addRatio($b, 0.25);
    Robot::addBig($b, BIG);
    Robot::addSerial($b, SERIAL);
    Robot::addRatio32($b, 0.5);
    Robot::addSpare($b, $spare);
    Robot::addAnchor($b, Anchor::createAnchor($b, -3, 7, 8, 9, 12.5, true));
    Robot::addPalette($b, $palette);
    Robot::addSwitches($b, $switches);
    Robot::addStamps($b, $stamps);
    Robot::addScores($b, $scores);
    Robot::addTags($b, $tags);
    Robot::addSquad($b, $squad);
    Robot::addPath($b, $path);
    Robot::addGear($b, $gear);
    Robot::addInventory($b, $inventory);
    $b->addOffsetX(4, $nickname, 0);  // deprecated: no add method
    Robot::addName($b, $name);
    Robot::addEnergy($b, 4000000000);
    Robot::addPos($b, Point::createPoint($b, 1.5, -2.0, 3.25));
    Robot::addHp($b, 250);
    Robot::addAlive($b, false);
    Robot::addGearType($b, Gear::Blade);
    Robot::addFlags($b, Flags::Fast | Flags::Flying);
    Robot::addColor($b, Color::Green);
    Robot::finishRobotBuffer($b, Robot::endRobot($b));
}

function checkBytes($expected)
{
    $b = new QuarvelBuilder(1);  // the size is only a hint
    buildRobot($b);
    $built = $b->sizedByteArray();
    for ($i = 0; $i < max(strlen($built), strlen($expected)); $i++) {
        check(@$built[$i] === @$expected[$i],
              "byte $i of " . strlen($expected) . " differs");
    }
    // A second buffer from a cleared builder shares nothing with the first.
    $b->clear();
    buildRobot($b);
    check($b->sizedByteArray() === $expected, "rebuilt after clear");
}

function checkPoint($p, $x, $y, $z, $what)
{
    same(array($p->GetX(), $p->GetY(), $p->GetZ()), array($x, $y, $z), $what);
}

function checkRobot($bytes)
{
    $bb = ByteBuffer::wrap($bytes);
    check(Robot::RobotBufferHasIdentifier($bb), "identifier");
    same(Robot::RobotIdentifier(), "ROBO", "identifier text");
    same(Robot::RobotExtension(), "rbt", "extension");
    $r = Robot::getRootAsRobot($bb);
    checkPoint($r->getPos(), 1.5, -2.0, 3.25, "pos");
    same($r->getHp(), 250, "hp");
    same($r->getEnergy(), 4000000000, "energy");
    same($r->getName(), "Zeta-9 \u{fc}nit", "name");
    same($r->getInventoryBytes(), "\x00\x07\xff", "inventory bytes");
    same($r->getInventory(2), 255, "inventory[2]");
    same($r->getColor(), Color::Green, "color");
    same(Color::Name($r->getColor()), "Green", "color name");
    same(Flags::Name(Flags::Flying), "Flying", "flag name");
    same($r->getFlags(), Flags::Fast | Flags::Flying, "flags");
    same($r->getGearType(), Gear::Blade, "gear type");
    same($r->getGear(new Blade())->getSharpness(), 9, "gear");
    same($r->getPathLength(), 2, "path length");
    checkPoint($r->getPath(1), 4.0, 5.0, 6.0, "path[1]");
    same($r->getSquadLength(), 3, "squad length");
    same($r->getSquad(0)->getName(), "Mini", "squad[0] name");
    same($r->getSquad(0)->getHp(), 10, "squad[0] hp");
    same($r->getSquad(1)->getHp(), 100, "squad[1] hp (default)");
    same($r->getSquad(1)->getPos(), 0, "squad[1] pos (absent)");
    same($r->getSquad(2)->getHp(), 20, "squad[2] hp");
    check($bb->getInt($r->getSquad(2)->bb_pos) < 0, "shared vtable");
    same(array($r->getTags(0), $r->getTags(1), $r->getTags(2)),
         array("red", "", "blue"), "tags");
    same($r->getSerial(), SERIAL, "serial");
    same($r->getBig(), BIG, "big");
    same($r->getRatio(), 0.25, "ratio");
    same($r->getAlive(), false, "alive");
    same(array($r->getScores(0), $r->getScores(1), $r->getScores(2)),
         array(-1, 2, 300000), "scores");
    same(array($r->getStamps(0), $r->getStamps(1)), STAMPS, "stamps");
    same(array($r->getSwitches(0), $r->getSwitches(1), $r->getSwitches(2)),
         array(true, false, true), "switches");
    same(array($r->getPalette(0), $r->getPalette(1)), array(2, 0), "palette");
    $a = $r->getAnchor();
    same(array($a->GetTag(), $a->GetWeight(), $a->GetLocked()),
         array(-3, 12.5, true), "anchor");
    checkPoint($a->getWhere(), 7.0, 8.0, 9.0, "anchor where");
    same($r->getSpare()->getSharpness(), 3, "spare (default)");
    same($r->getRatio32(), 0.5, "ratio32");
}

// toArray() against the values the accessors return: keys in declaration
// order, the deprecated field left out, PHP types as the accessors'.
function checkArray($bytes)
{
    $blade = function ($sharpness) {
        return array("sharpness" => $sharpness);
    };
    $member = function ($name, $hp) {
        return array(
            "pos" => null, "hp" => $hp, "energy" => 0, "name" => $name,
            "inventory" => null, "color" => Color::Blue, "flags" => 3,
            "gear_type" => 0, "gear" => null, "path" => null, "squad" => null,
            "tags" => null, "serial" => 4294967297, "big" => 0, "ratio" => 0.5,
            "alive" => true, "scores" => null, "stamps" => null,
            "switches" => null, "palette" => null, "anchor" => null,
            "spare" => null, "ratio32" => 0.0, "huge" => -1);
    };
    $point = function ($x, $y, $z) {
        return array("x" => $x, "y" => $y, "z" => $z);
    };
    $want = array(
        "pos" => $point(1.5, -2.0, 3.25), "hp" => 250, "energy" => 4000000000,
        "name" => "Zeta-9 \u{fc}nit", "inventory" => array(0, 7, 255),
        "color" => Color::Green, "flags" => Flags::Fast | Flags::Flying,
        "gear_type" => Gear::Blade, "gear" => $blade(9),
        "path" => array($point(1.0, 2.0, 3.0), $point(4.0, 5.0, 6.0)),
        "squad" => array($member("Mini", 10), $member("Maxi", 100),
                         $member("Midi", 20)),
        "tags" => array("red", "", "blue"), "serial" => SERIAL, "big" => BIG,
        "ratio" => 0.25, "alive" => false, "scores" => array(-1, 2, 300000),
        "stamps" => STAMPS, "switches" => array(true, false, true),
        "palette" => array(Color::Blue, Color::Red),
        "anchor" => array("tag" => -3, "where" => $point(7.0, 8.0, 9.0),
                          "weight" => 12.5, "locked" => true),
        "spare" => $blade(3), "ratio32" => 0.5, "huge" => -1);
    $r = Robot::getRootAsRobot(ByteBuffer::wrap($bytes));
    same($r->toArray(), $want, "toArray");
    same($r->getAnchor()->toArray(), $want["anchor"], "struct toArray");
    same(iterator_to_array($r->getSquadArrays()), $want["squad"], "squad arrays");
    same($r->getSquad(0)->toArray(), $want["squad"][0], "toArray of squad[0]");

    // Writes reach what toArray() reads after them.
    $bb = ByteBuffer::wrap($bytes);
    $r = Robot::getRootAsRobot($bb);
    $r->toArray();
    $bb->putShort($r->bb_pos + $r->__offset(6), -8);
    $bb->putInt($r->__vector($r->__offset(38)) + 4, -9);
    same(array($r->toArray()["hp"], $r->toArray()["scores"]),
         array(-8, array(-1, -9, 300000)), "toArray after writes");
    $bb->putUshort($r->bb_pos - $bb->getInt($r->bb_pos) + 6, 0);
    same($r->toArray()["hp"], 100, "toArray after a vtable entry is cleared");
}

// Squads of squads, each member shared three times over (offsets only
// point forward, so sharing is the only way to loop): toArray() reads each
// member wherever it is referred to, up to its limits.
function checkArrayLimits()
{
    $b = new QuarvelBuilder();
    $squad = member($b, "leaf", 1);
    for ($level = 0; $level < 8; $level++) {
        $name = $b->createString("l$level");
        $members = Robot::createSquadVector($b, array($squad, $squad, $squad));
        Robot::startRobot($b);
        Robot::addName($b, $name);
        Robot::addSquad($b, $members);
        $squad = Robot::endRobot($b);
    }
    Robot::finishRobotBuffer($b, $squad);
    $r = Robot::getRootAsRobot($b->dataBuffer());
    $a = $r->toArray();
    for ($level = 7; $level >= 0; $level--) {
        same(array($a["name"], count($a["squad"])), array("l$level", 3), "level $level");
        $a = $a["squad"][2];
    }
    same($a["name"], "leaf", "leaf");
    $tables = (3 ** 9 - 1) / 2;
    $r->toArray(9, $tables);
    $limits = array(array(8, $tables, "deeper"), array(9, $tables - 1, "more"));
    foreach ($limits as list($depth, $most, $what)) {
        try {
            $r->toArray($depth, $most);
            check(false, "toArray($depth, $most) throws");
        } catch (\OutOfRangeException $e) {
            check(strpos($e->getMessage(), $what) !== false, $e->getMessage());
        }
    }
}

function checkDefaults()
{
    $b = new QuarvelBuilder();
    $name = $b->createString("x");
    Robot::startRobot($b);
    Robot::addName($b, $name);
    Robot::finishRobotBuffer($b, Robot::endRobot($b));
    $r = Robot::getRootAsRobot($b->dataBuffer());
    $a = $r->toArray();
    same(array($a["hp"], $a["color"], $a["flags"], $a["serial"], $a["alive"],
               $a["gear"], $a["tags"], $a["inventory"], $a["huge"], $a["pos"]),
         array(100, Color::Blue, 3, 4294967297, true, null, null, null, -1,
               null),
         "toArray defaults");
    same(iterator_to_array($r->getSquadArrays()), array(), "no squad");
    same(array($r->getHp(), $r->getColor(), $r->getFlags(), $r->getSerial(),
               $r->getAlive(), $r->getGear(new Blade()), $r->getTagsLength(),
               $r->getInventoryBytes(), $r->getHuge()),
         array(100, Color::Blue, 3, 4294967297, true, null, 0, null, -1),
         "defaults");
    try {
        Color::Name(7);
        check(false, "Name of an unknown value throws");
    } catch (\Exception $e) {
    }
    $b = new QuarvelBuilder();
    Robot::startRobot($b);
    try {
        Robot::endRobot($b);
        check(false, "a missing required field throws");
    } catch (\LogicException $e) {
        check(strpos($e->getMessage(), "field 10 must be set") !== false,
              "required message");
    }
}

function checkMutation($bytes)
{
    $bb = ByteBuffer::wrap($bytes);
    $r = Robot::getRootAsRobot($bb);
    $bb->putShort($r->bb_pos + $r->__offset(6), -7);
    $bb->putLong($r->bb_pos + $r->__offset(30), -SERIAL);
    $bb->putDouble($r->getAnchor()->bb_pos + 16, -0.5);
    $r = Robot::getRootAsRobot($bb);
    same(array($r->getHp(), $r->getSerial(), $r->getAnchor()->GetWeight()),
         array(-7, -SERIAL, -0.5), "mutated");

    // Objects that read before a write see it: a field, a vector's element,
    // a vtable entry cleared (the field reads as absent); and a table moved
    // by its position reads the new table.
    $bb = ByteBuffer::wrap($bytes);
    $r = Robot::getRootAsRobot($bb);
    same(array($r->getHp(), $r->getScores(1)), array(250, 2), "before writes");
    $bb->putShort($r->bb_pos + $r->__offset(6), -8);
    $bb->putInt($r->__vector($r->__offset(38)) + 4, 9);
    same(array($r->getHp(), $r->getScores(1)), array(-8, 9), "after writes");
    $bb->putUshort($r->bb_pos - $bb->getInt($r->bb_pos) + 6, 0);
    same($r->getHp(), 100, "after its vtable entry is cleared");
    $squad = $r->getSquad(0);
    same($squad->getHp(), 10, "squad[0] hp");
    $squad->bb_pos = $r->getSquad(1)->bb_pos;  // another vtable
    same(array($squad->getHp(), $squad->getName()), array(100, "Maxi"),
         "moved to squad[1]");
}

// Reads every field, following every reference.
function walk(Robot $r)
{
    $p = $r->getPos();
    if ($p) {
        $p->GetX() + $p->GetY() + $p->GetZ();
    }
    $r->getHp(); $r->getEnergy(); $r->getName(); $r->getColor();
    $r->getFlags(); $r->getGearType(); $r->getSerial(); $r->getBig();
    $r->getRatio(); $r->getAlive(); $r->getRatio32();
    $g = $r->getGear(new Blade());
    if ($g) {
        $g->getSharpness();
    }
    $r->getInventoryBytes();
    for ($i = 0; $i < $r->getInventoryLength(); $i++) $r->getInventory($i);
    for ($i = 0; $i < $r->getPathLength(); $i++) $r->getPath($i)->GetY();
    for ($i = 0; $i < $r->getSquadLength(); $i++) walk($r->getSquad($i));
    for ($i = 0; $i < $r->getTagsLength(); $i++) $r->getTags($i);
    for ($i = 0; $i < $r->getScoresLength(); $i++) $r->getScores($i);
    for ($i = 0; $i < $r->getStampsLength(); $i++) $r->getStamps($i);
    for ($i = 0; $i < $r->getSwitchesLength(); $i++) $r->getSwitches($i);
    for ($i = 0; $i < $r->getPaletteLength(); $i++) $r->getPalette($i);
    $a = $r->getAnchor();
    if ($a) {
        $a->getWhere()->GetZ() + $a->GetWeight() + $a->GetTag();
    }
    $s = $r->getSpare();
    if ($s) {
        $s->getSharpness();
    }
}

// Truncated and byte-flipped copies either read or throw; none may hang.
// toArray() of one throws \OutOfRangeException or reads what it holds.
function checkCorrupt($bytes)
{
    $failed = 0;
    $total = 0;
    $attempt = function ($copy) use (&$failed, &$total) {
        $total++;
        try {
            walk(Robot::getRootAsRobot(ByteBuffer::wrap($copy)));
        } catch (\Throwable $e) {
            $failed++;
        }
        try {
            Robot::getRootAsRobot(ByteBuffer::wrap($copy))->toArray();
        } catch (\OutOfRangeException $e) {
        }
    };
    for ($len = 0; $len < strlen($bytes); $len++) {
        $attempt(substr($bytes, 0, $len));
    }
    for ($i = 0; $i < strlen($bytes); $i++) {
        $copy = $bytes;
        $copy[$i] = chr(ord($copy[$i]) ^ 0xff);
        $attempt($copy);
    }
    check($failed >= strlen($bytes), "every truncated copy must fail");
    return "$failed of $total corrupt copies failed";
}

checkBytes($expected);
checkRobot($expected);
checkDefaults();
checkMutation($expected);
checkArray($expected);
checkArrayLimits();
echo checkCorrupt($expected), "\n";
echo "ok\n";
