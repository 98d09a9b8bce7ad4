// Damaged buffers: every truncation of a sound buffer fails verification;
// after any byte flip (and after random damage) the verifier either
// refuses the buffer or every field of it reads without an error, and
// reading a refused buffer anyway ends with nothing but the runtime's
// RangeError. Usage: node damage_check.js robot|edge|inventory BINARY

import * as quarvel from 'quarvel-ts';
import * as R from './jsphp_robot_generated.js';
import * as E from './ts_edge_generated.js';
import * as I from './inventory_generated.js';
import { expectEq, fail, readBytes, run } from './check.js';

// Reads every field of a buffer into one text.
type Walk = (bb: quarvel.ByteBuffer) => string;

function each<T>(length: number, get: (i: number) => T): string {
  let text = '';
  for (let i = 0; i < length; i++) text += String(get(i)) + ',';
  return text;
}

function point(p: R.Point | null): string {
  return p === null ? '-' : [p.x(), p.y(), p.z()].join(' ');
}

function walkRobot(r: R.Robot): string {
  const gear = r.gear();
  const anchor = r.anchor();
  return [
    point(r.pos()), r.hp(), r.energy(), r.name(), each(r.inventoryLength(), (i) => r.inventory(i)),
    r.inventoryArray()?.join(), r.color(), r.flags(), r.gearType(),
    gear instanceof R.Blade ? gear.sharpness() : gear instanceof R.Shield ? gear.strength() : '-',
    each(r.pathLength(), (i) => point(r.path(i))), each(r.squadLength(), (i) => walkRobot(r.squad(i))),
    each(r.tagsLength(), (i) => r.tags(i)), r.serial(), r.big(), r.ratio(), r.alive(),
    each(r.scoresLength(), (i) => r.scores(i)), r.scoresArray()?.join(),
    each(r.stampsLength(), (i) => r.stamps(i)), r.stampsArray()?.join(),
    each(r.switchesLength(), (i) => r.switches(i)), each(r.paletteLength(), (i) => r.palette(i)),
    r.paletteArray()?.join(),
    anchor === null ? '-' : [anchor.tag(), point(anchor.where()), anchor.weight(), anchor.locked()].join(),
    r.spare()?.sharpness(), r.ratio32(), r.huge(),
  ].join(';');
}

function walkLeaf(l: E.Leaf): string {
  return l.label() + ':' + l.weight();
}

function walkHolder(h: E.Holder): string {
  const part = h.part();
  const inner = h.innerNestedRoot();
  return [
    h.i64Min(), h.i64Max(), h.u64Max(), h.i32Min(), h.u32Max(), h.i16Min(), h.u16Max(),
    h.i8Min(), h.u8Max(), h.f32(), h.f64(), h.empty(), h.absent(),
    each(h.noIntsLength(), (i) => h.noInts(i)), h.noIntsArray()?.join(),
    each(h.noNamesLength(), (i) => h.noNames(i)), h.partType(),
    part instanceof E.Leaf ? walkLeaf(part)
        : part instanceof E.Twig ? each(part.leavesLength(), (i) => walkLeaf(part.leaves(i))) : '-',
    each(h.innerLength(), (i) => h.inner(i)), inner === null ? '-' : walkLeaf(inner),
    h.spot()?.v(), h.tone(), h.kind(), h.wide(), h.function_(), h.bb_(),
    each(h.stampsLength(), (i) => h.stamps(i)), h.stampsArray()?.join(),
    each(h.othersLength(), (i) => walkHolder(h.others(i))),
  ].join(';');
}

function walkItem(item: I.Item): string {
  const bin = item.location();
  const details = item.details();
  return [
    item.sku(), item.name(), item.quantity(), item.price(), item.condition(),
    bin === null ? '-' : [bin.aisle(), bin.shelf(), bin.slot()].join(),
    each(item.tagsLength(), (i) => item.tags(i)), item.detailsType(),
    details instanceof I.Tool ? details.voltage()
        : details instanceof I.Fabric
            ? each(details.colorsLength(), (i) => details.colors(i)) + details.widthCm() : '-',
  ].join(';');
}

function walkInventory(inv: I.Inventory): string {
  return [
    inv.warehouse(), each(inv.itemsLength(), (i) => walkItem(inv.items(i))),
    each(inv.restockDaysLength(), (i) => inv.restockDays(i)), inv.restockDaysArray()?.join(),
  ].join(';');
}

const kinds: { [kind: string]: { verify: (bytes: Uint8Array) => boolean; walk: Walk } } = {
  robot: { verify: (b) => R.Robot.verifyRobotBuffer(b), walk: (bb) => walkRobot(R.Robot.getRootAsRobot(bb)) },
  edge: { verify: (b) => E.Holder.verifyHolderBuffer(b), walk: (bb) => walkHolder(E.Holder.getRootAsHolder(bb)) },
  inventory: {
    verify: (b) => I.Inventory.verifyInventoryBuffer(b),
    walk: (bb) => walkInventory(I.Inventory.getRootAsInventory(bb)),
  },
};

// Verification decides; a refused buffer may still be read, up to a
// RangeError of the runtime.
function checkDamaged(kind: { verify: (bytes: Uint8Array) => boolean; walk: Walk },
                      bytes: Uint8Array, what: string): boolean {
  const ok = kind.verify(bytes);
  try {
    kind.walk(new quarvel.ByteBuffer(bytes));
  } catch (e) {
    if (ok) fail(what + ': verified, but reading it threw ' + String(e));
    if (!(e instanceof RangeError && e.message.startsWith('quarvel: '))) {
      fail(what + ': reading threw ' + String(e));
    }
  }
  return ok;
}

// A small deterministic generator of damage.
function xorshift(seed: number): () => number {
  let x = seed;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
}

run(() => {
  const kind = kinds[process.argv[2]];
  const sound = readBytes(process.argv[3]);
  expectEq(checkDamaged(kind, sound, 'sound buffer'), true, 'sound buffer verified');
  for (let size = 0; size < sound.length; size++) {
    if (checkDamaged(kind, sound.slice(0, size), 'truncated to ' + size)) {
      fail('truncated to ' + size + ' bytes: verified');
    }
  }
  for (let i = 0; i < sound.length; i++) {
    for (const mask of [0x01, 0x02, 0x08, 0x20, 0x80, 0xff]) {
      const damaged = sound.slice();
      damaged[i] ^= mask;
      checkDamaged(kind, damaged, 'byte ' + i + ' ^ ' + mask);
    }
  }
  const random = xorshift(0x9e3779b9);
  for (let round = 0; round < 20000; round++) {
    const damaged = sound.slice();
    for (let k = 1 + (random() % 4); k > 0; k--) damaged[random() % damaged.length] = random() & 0xff;
    checkDamaged(kind, damaged, 'random damage, round ' + round);
  }
});
