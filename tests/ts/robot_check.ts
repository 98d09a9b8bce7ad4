// Generated TypeScript for tests/schemas/jsphp_robot.qvs (with
// --gen-mutable): builds the example byte for byte as `quarvelc -b` does,
// reads that buffer back field by field, and mutates it in place.
// Usage: node robot_check.js ROBOT_BINARY

import * as quarvel from 'quarvel-ts';
import * as G from './jsphp_robot_generated.js';
import { expectEq, expectList, expectRangeError, expectSameBytes, readBytes, run } from './check.js';

const SERIAL = 9007199254740993n;  // 2^53 + 1: not exact as a number
const BIG = 1152921504606846977n;  // 2^60 + 1
const STAMPS = [-9007199254740993n, 72057594037927937n];

function member(b: quarvel.Builder, name: string, hp: number): quarvel.Offset {
  const s = b.createString(name);
  G.Robot.startRobot(b);
  G.Robot.addName(b, s);
  G.Robot.addHp(b, hp);
  return G.Robot.endRobot(b);
}

// The order of quarvelc -b: children as their fields are read (with the
// alignment it applies where it reads a struct), then the table's fields
// from 8-byte down to 1-byte ones, each size from the highest slot down.
function buildRobot(b: quarvel.Builder): void {
  const name = b.createString('Zeta-9 \u00fcnit');
  const nickname = b.createString('old');
  const inventory = G.Robot.createInventoryVector(b, [0, 7, 255]);
  const gear = G.Blade.createBlade(b, 9);
  b.prep(4, 0);
  const path = G.Robot.createPathVector(b, [{ x: 1, y: 2, z: 3 }, { x: 4, y: 5, z: 6 }]);
  // Midi has Mini's shape: it shares Mini's vtable.
  const squad = G.Robot.createSquadVector(
      b, [member(b, 'Mini', 10), member(b, 'Maxi', 100), member(b, 'Midi', 20)]);
  const tags = G.Robot.createTagsVector(b, ['red', '', 'blue'].map((s) => b.createString(s)));
  const scores = G.Robot.createScoresVector(b, new Int32Array([-1, 2, 300000]));
  const stamps = G.Robot.createStampsVector(b, STAMPS);
  const switches = G.Robot.createSwitchesVector(b, [true, false, true]);
  const palette = G.Robot.createPaletteVector(b, [G.Color.Blue, G.Color.Red]);
  b.prep(8, 0);
  const spare = G.Blade.createBlade(b, 3);

  G.Robot.startRobot(b);
  G.Robot.addRatio(b, 0.25);
  G.Robot.addBig(b, BIG);
  G.Robot.addSerial(b, SERIAL);
  G.Robot.addRatio32(b, 0.5);
  G.Robot.addSpare(b, spare);
  G.Robot.addAnchor(b, G.Anchor.pack(b, { tag: -3, where: { x: 7, y: 8, z: 9 }, weight: 12.5, locked: true }));
  G.Robot.addPalette(b, palette);
  G.Robot.addSwitches(b, switches);
  G.Robot.addStamps(b, stamps);
  G.Robot.addScores(b, scores);
  G.Robot.addTags(b, tags);
  G.Robot.addSquad(b, squad);
  G.Robot.addPath(b, path);
  G.Robot.addGear(b, gear);
  G.Robot.addInventory(b, inventory);
  b.addFieldOffset(4, nickname);  // deprecated: no add method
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

function checkBytes(expected: Uint8Array): void {
  const b = new quarvel.Builder(1);  // tiny, so the store grows many times
  buildRobot(b);
  expectSameBytes(b.asUint8Array(), expected, 'built robot');
  // A second buffer from a cleared builder shares nothing with the first.
  b.clear();
  buildRobot(b);
  expectSameBytes(b.asUint8Array(), expected, 'robot built after clear');
}

function checkPoint(p: G.Point | null, x: number, y: number, z: number, what: string): void {
  expectList(p === null ? [] : [p.x(), p.y(), p.z()], [x, y, z], what);
}

function checkRobot(bb: quarvel.ByteBuffer): G.Robot {
  expectEq(G.Robot.bufferHasIdentifier(bb), true, 'identifier');
  expectEq(G.Robot.verifyRobotBuffer(bb), true, 'verified');
  const r = G.Robot.getRootAsRobot(bb);
  checkPoint(r.pos(), 1.5, -2.0, 3.25, 'pos');
  expectEq(r.hp(), 250, 'hp');
  expectEq(r.energy(), 4000000000, 'energy');
  expectEq(r.name(), 'Zeta-9 \u00fcnit', 'name');
  expectList(r.inventoryArray() ?? [], [0, 7, 255], 'inventory');
  expectEq(r.inventory(2), 255, 'inventory(2)');
  expectRangeError(() => r.inventory(3), 'inventory(3)');
  expectRangeError(() => r.inventory(-1), 'inventory(-1)');
  expectEq(r.color(), G.Color.Green, 'color');
  expectEq(r.flags(), G.Flags.Fast | G.Flags.Flying, 'flags');
  expectEq(r.gearType(), G.Gear.Blade, 'gear type');
  const gear = r.gear();
  expectEq(gear instanceof G.Blade ? gear.sharpness() : -1, 9, 'gear');
  expectEq(r.pathLength(), 2, 'path length');
  checkPoint(r.path(1), 4, 5, 6, 'path(1)');
  expectList([0, 1, 2].map((i) => r.squad(i).name()), ['Mini', 'Maxi', 'Midi'], 'squad names');
  expectList([0, 1, 2].map((i) => r.squad(i).hp()), [10, 100, 20], 'squad hp (100: default)');
  expectEq(r.squad(1).pos(), null, 'absent struct');
  expectEq(bb.readInt32(r.squad(2).bb_pos) < 0, true, 'a shared vtable lies after the table');
  expectList([0, 1, 2].map((i) => r.tags(i)), ['red', '', 'blue'], 'tags');
  expectEq(r.serial(), SERIAL, 'serial');
  expectEq(r.big(), BIG, 'big');
  expectEq(r.ratio(), 0.25, 'ratio');
  expectEq(r.alive(), false, 'alive');
  expectList(r.scoresArray() ?? [], [-1, 2, 300000], 'scores');
  expectList(r.stampsArray() ?? [], STAMPS, 'stamps');
  expectList([0, 1, 2].map((i) => r.switches(i)), [true, false, true], 'switches');
  expectList(r.paletteArray() ?? [], [G.Color.Blue, G.Color.Red], 'palette');
  const a = r.anchor();
  expectList(a === null ? [] : [a.tag(), a.weight(), a.locked()], [-3, 12.5, true], 'anchor');
  checkPoint(a && a.where(), 7, 8, 9, 'anchor.where');
  expectEq(r.spare()?.sharpness(), 3, 'spare (written as the default)');
  expectEq(r.ratio32(), 0.5, 'ratio32');
  expectEq(r.huge(), 18446744073709551615n, 'huge (default above 2^63)');
  return r;
}

function checkMutation(bytes: Uint8Array): void {
  const r = G.Robot.getRootAsRobot(new quarvel.ByteBuffer(bytes));
  expectEq(r.mutateHp(7), true, 'present field mutated');
  expectEq(r.hp(), 7, 'mutated hp');
  expectEq(r.mutateHuge(1n), false, 'absent field not mutated');
  expectEq(r.huge(), 18446744073709551615n, 'absent field unchanged');
  expectEq(r.mutateBig(18446744073709551615n), true, 'ulong mutated');
  expectEq(r.big(), 18446744073709551615n, 'mutated ulong');
  const pos = r.pos();
  expectEq(pos !== null && pos.mutateY(0.75), true, 'struct field mutated');
  checkPoint(r.pos(), 1.5, 0.75, 3.25, 'mutated pos');
}

run(() => {
  const expected = readBytes(process.argv[2]);
  checkBytes(expected);
  checkRobot(new quarvel.ByteBuffer(expected));
  checkMutation(expected.slice());
  // A view into a larger array, at an odd byte: the vectors are copied.
  const shifted = new Uint8Array(expected.length + 1);
  shifted.set(expected, 1);
  checkRobot(new quarvel.ByteBuffer(shifted.subarray(1)));
});
