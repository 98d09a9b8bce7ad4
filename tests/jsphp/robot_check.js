// Runs generated JavaScript for tests/schemas/jsphp_robot.qvs against the
// tree's runtime. Usage: node robot_check.js RUNTIME GENERATED BINARY
// BINARY is what `quarvelc -b` wrote for tests/schemas/jsphp_robot.json.
// Prints "ok" on success; any failure exits non-zero with a message.
'use strict';
var assert = require('assert');
var fs = require('fs');

global.quarvel = require(process.argv[2]).quarvel;
var G = require(process.argv[3]).Gal.Arena;
// A fresh copy: typed-array views need an aligned, unshared buffer.
var expected = new Uint8Array(fs.readFileSync(process.argv[4]));

var SERIAL = 9007199254740993n;  // 2^53 + 1: not exact as a JS number
var BIG = 1152921504606846977n;  // 2^60 + 1
var STAMPS = [-9007199254740993n, 72057594037927937n];

// Writes the example in the order the JSON parser does: children as their
// fields are read (with the alignment it applies where it reads a struct),
// then the table's fields from 8-byte down to 1-byte ones, each size from
// the highest slot down.
function buildRobot(b) {
  var name = b.createString('Zeta-9 \u00fcnit');
  var nickname = b.createString('old');
  var inventory = G.Robot.createInventoryVector(b, [0, 7, 255]);
  G.Blade.startBlade(b);
  G.Blade.addSharpness(b, 9);
  var gear = G.Blade.endBlade(b);
  b.prep(4, 0);
  G.Robot.startPathVector(b, 2);
  G.Point.createPoint(b, 4, 5, 6);
  G.Point.createPoint(b, 1, 2, 3);
  var path = b.endVector();
  // Midi has Mini's shape: it shares Mini's vtable.
  var squad = G.Robot.createSquadVector(b, [member(b, 'Mini', 10),
                                            member(b, 'Maxi', 100),
                                            member(b, 'Midi', 20)]);
  var tags = G.Robot.createTagsVector(
      b, ['red', '', 'blue'].map(function(s) { return b.createString(s); }));
  var scores = G.Robot.createScoresVector(b, [-1, 2, 300000]);
  var stamps = G.Robot.createStampsVector(b, STAMPS.map(quarvel.Long.fromBigInt));
  var switches = G.Robot.createSwitchesVector(b, [true, false, true]);
  var palette = G.Robot.createPaletteVector(b, [G.Color.Blue, G.Color.Red]);
  b.prep(8, 0);
  G.Blade.startBlade(b);
  G.Blade.addSharpness(b, 3);
  var spare = G.Blade.endBlade(b);

  G.Robot.startRobot(b);
  G.Robot.addRatio(b, 0.25);
  G.Robot.addBig(b, quarvel.Long.fromBigInt(BIG));
  G.Robot.addSerial(b, quarvel.Long.fromBigInt(SERIAL));
  G.Robot.addRatio32(b, 0.5);
  G.Robot.addSpare(b, spare);
  G.Robot.addAnchor(b, G.Anchor.createAnchor(b, -3, 7, 8, 9, 12.5, true));
  G.Robot.addPalette(b, palette);
  G.Robot.addSwitches(b, switches);
  G.Robot.addStamps(b, stamps);
  G.Robot.addScores(b, scores);
  G.Robot.addTags(b, tags);
  G.Robot.addSquad(b, squad);
  G.Robot.addPath(b, path);
  G.Robot.addGear(b, gear);
  G.Robot.addInventory(b, inventory);
  b.addFieldOffset(4, nickname, 0);  // deprecated: no add method
  G.Robot.addName(b, name);
  G.Robot.addEnergy(b, 4000000000);
  G.Robot.addPos(b, G.Point.createPoint(b, 1.5, -2.0, 3.25));
  G.Robot.addHp(b, 250);
  G.Robot.addAlive(b, false);
  G.Robot.addGearType(b, G.Gear.Blade);
  G.Robot.addFlags(b, G.Flags.Fast | G.Flags.Flying);
  G.Robot.addColor(b, G.Color.Green);
  G.Robot.finishRobotBuffer(b, G.Robot.endRobot(b));
}

function member(b, name, hp) {
  var s = b.createString(name);
  G.Robot.startRobot(b);
  G.Robot.addName(b, s);
  G.Robot.addHp(b, hp);
  return G.Robot.endRobot(b);
}

function checkBytes() {
  var b = new quarvel.Builder(1);  // tiny, so the store grows many times
  buildRobot(b);
  var built = b.asUint8Array();
  for (var i = 0; i < Math.max(built.length, expected.length); i++) {
    assert.strictEqual(built[i], expected[i],
                       'byte ' + i + ' of ' + expected.length + ' differs');
  }
  // A second buffer from a cleared builder shares nothing with the first.
  b.clear();
  buildRobot(b);
  assert.deepStrictEqual(b.asUint8Array(), expected);
}

function checkPoint(p, x, y, z) {
  assert.deepStrictEqual([p.x(), p.y(), p.z()], [x, y, z]);
}

function checkRobot(bb) {
  assert.ok(G.Robot.bufferHasIdentifier(bb));
  var r = G.Robot.getRootAsRobot(bb);
  checkPoint(r.pos(), 1.5, -2.0, 3.25);
  assert.strictEqual(r.hp(), 250);
  assert.strictEqual(r.energy(), 4000000000);
  assert.strictEqual(r.name(), 'Zeta-9 \u00fcnit');
  assert.deepStrictEqual(Array.from(r.name(quarvel.Encoding.UTF8_BYTES)),
                         Array.from(Buffer.from('Zeta-9 \u00fcnit')));
  assert.deepStrictEqual(Array.from(r.inventoryArray()), [0, 7, 255]);
  assert.strictEqual(r.inventory(2), 255);
  assert.strictEqual(r.color(), G.Color.Green);
  assert.strictEqual(r.flags(), G.Flags.Fast | G.Flags.Flying);
  assert.strictEqual(r.gearType(), G.Gear.Blade);
  assert.strictEqual(r.gear(new G.Blade()).sharpness(), 9);
  assert.strictEqual(r.pathLength(), 2);
  checkPoint(r.path(1), 4, 5, 6);
  assert.strictEqual(r.squadLength(), 3);
  assert.strictEqual(r.squad(0).name(), 'Mini');
  assert.strictEqual(r.squad(0).hp(), 10);
  assert.strictEqual(r.squad(1).hp(), 100);  // absent: the default
  assert.strictEqual(r.squad(1).pos(), null);
  assert.strictEqual(r.squad(2).hp(), 20);
  var midi = r.squad(2).bb_pos;
  assert.ok(bb.readInt32(midi) < 0, 'a shared vtable lies after the table');
  assert.deepStrictEqual([0, 1, 2].map(function(i) { return r.tags(i); }),
                         ['red', '', 'blue']);
  assert.strictEqual(r.serial().toBigInt(), SERIAL);
  assert.strictEqual(r.big().toBigInt(true), BIG);
  assert.strictEqual(r.ratio(), 0.25);
  assert.strictEqual(r.alive(), false);
  assert.deepStrictEqual(Array.from(r.scoresArray()), [-1, 2, 300000]);
  assert.strictEqual(r.stamps(0).toBigInt(), STAMPS[0]);
  assert.strictEqual(r.stamps(1).toBigInt(), STAMPS[1]);
  assert.deepStrictEqual([r.switches(0), r.switches(1), r.switches(2)],
                         [true, false, true]);
  assert.deepStrictEqual(Array.from(r.paletteArray()), [2, 0]);
  var a = r.anchor();
  assert.deepStrictEqual([a.tag(), a.weight(), a.locked()], [-3, 12.5, true]);
  checkPoint(a.where(), 7, 8, 9);
  assert.strictEqual(r.spare().sharpness(), 3);  // written as the default
  assert.strictEqual(r.ratio32(), 0.5);
  return r;
}

function checkDefaults() {
  var b = new quarvel.Builder();
  var name = b.createString('x');
  G.Robot.startRobot(b);
  G.Robot.addName(b, name);
  G.Robot.finishRobotBuffer(b, G.Robot.endRobot(b));
  var r = G.Robot.getRootAsRobot(b.dataBuffer());
  assert.strictEqual(r.hp(), 100);
  assert.strictEqual(r.color(), G.Color.Blue);
  assert.strictEqual(r.flags(), 3);
  assert.strictEqual(r.serial().toBigInt(), 4294967297n);
  assert.strictEqual(r.alive(), true);
  assert.strictEqual(r.huge().toBigInt(true), 2n ** 64n - 1n);
  assert.strictEqual(r.gear(new G.Blade()), null);
  assert.strictEqual(r.tagsLength(), 0);
  assert.strictEqual(r.scoresArray(), null);
  assert.strictEqual(r.mutate_hp(5), false);  // absent: nothing to change
  G.Robot.startRobot(b = new quarvel.Builder());
  assert.throws(function() { G.Robot.endRobot(b); }, /field 10 must be set/);
}

function checkMutation() {
  var bb = new quarvel.ByteBuffer(new Uint8Array(expected));
  var r = G.Robot.getRootAsRobot(bb);
  assert.ok(r.mutate_hp(-7));
  assert.ok(r.mutate_color(G.Color.Red));
  assert.ok(r.mutate_alive(true));
  assert.ok(r.mutate_serial(quarvel.Long.fromBigInt(-SERIAL)));
  assert.ok(r.anchor().mutate_weight(-0.5));
  assert.ok(r.pos().mutate_z(11));
  assert.strictEqual(r.spare().mutate_sharpness(4), false);
  r = G.Robot.getRootAsRobot(bb);
  assert.deepStrictEqual([r.hp(), r.color(), r.alive()], [-7, 0, true]);
  assert.strictEqual(r.serial().toBigInt(), -SERIAL);
  assert.strictEqual(r.anchor().weight(), -0.5);
  checkPoint(r.pos(), 1.5, -2.0, 11);
}

// Reads every field, following every reference.
function walk(r, depth) {
  var t = r.pos();
  if (t) t.x() + t.y() + t.z();
  r.hp(); r.energy(); r.name(); r.color(); r.flags(); r.gearType();
  r.serial(); r.big(); r.ratio(); r.alive(); r.ratio32();
  var g = r.gear(new G.Blade());
  if (g) g.sharpness();
  var n, i;
  for (n = r.inventoryLength(), i = 0; i < n; i++) r.inventory(i);
  for (n = r.pathLength(), i = 0; i < n; i++) r.path(i).y();
  for (n = r.squadLength(), i = 0; i < n; i++) walk(r.squad(i), depth + 1);
  for (n = r.tagsLength(), i = 0; i < n; i++) r.tags(i);
  for (n = r.scoresLength(), i = 0; i < n; i++) r.scores(i);
  for (n = r.stampsLength(), i = 0; i < n; i++) r.stamps(i);
  for (n = r.switchesLength(), i = 0; i < n; i++) r.switches(i);
  for (n = r.paletteLength(), i = 0; i < n; i++) r.palette(i);
  r.inventoryArray(); r.scoresArray(); r.switchesArray(); r.paletteArray();
  var a = r.anchor();
  if (a) a.where().z() + a.weight() + a.tag();
  var s = r.spare();
  if (s) s.sharpness();
}

// Truncated and byte-flipped copies either read or throw; none may hang.
function checkCorrupt() {
  var failed = 0, total = 0;
  function attempt(bytes) {
    total++;
    try {
      walk(G.Robot.getRootAsRobot(new quarvel.ByteBuffer(bytes)), 0);
    } catch (e) {
      if (!(e instanceof Error)) throw e;
      failed++;
    }
  }
  for (var len = 0; len < expected.length; len++) {
    attempt(new Uint8Array(expected.subarray(0, len)));
  }
  for (var i = 0; i < expected.length; i++) {
    var copy = new Uint8Array(expected);
    copy[i] ^= 0xff;
    attempt(copy);
  }
  assert.ok(failed >= expected.length, 'every truncated copy must fail');
  return failed + ' of ' + total + ' corrupt copies failed';
}

checkBytes();
checkRobot(new quarvel.ByteBuffer(expected));
checkDefaults();
checkMutation();
console.log(checkCorrupt());
console.log('ok');
