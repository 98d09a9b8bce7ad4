// The runtime without generated code: the builder's reference layouts byte
// for byte, shared vtables and strings, forced defaults, misuse refused;
// strings encoded and decoded as TextEncoder and TextDecoder do, for random
// text and random bytes. Usage: node runtime_check.js

import * as quarvel from 'quarvel-ts';
import { expectEq, expectList, expectSameBytes, fail, run } from './check.js';

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => (b < 16 ? '0' : '') + b.toString(16)).join('');
}

function twoSlotTable(identifier?: string, sizePrefix = false): string {
  const b = new quarvel.Builder(16);
  b.startObject(2);
  b.addFieldInt32(0, 7, 0);
  b.finish(b.endObject(), identifier, sizePrefix);
  return hex(b.asUint8Array());
}

function checkLayouts(): void {
  expectEq(twoSlotTable(), '0c000000080008000400000008000000' + '07000000', 'two-slot table');
  expectEq(twoSlotTable('BQVS'), '1000000042515653080008000400000008000000' + '07000000',
           'with identifier');
  expectEq(twoSlotTable(undefined, true), '140000000c000000080008000400000008000000' + '07000000',
           'with size prefix');
  const b = new quarvel.Builder(8);
  b.createString('abc');
  b.createString('');
  b.finish(b.createString('abc'));
  const strings = hex(b.asUint8Array());
  expectEq(strings.slice(8), '03000000616263000000000000000000' + '0300000061626300', 'strings');
  b.clear();
  const shared = b.createSharedString('abc');
  expectEq(b.createSharedString('abc'), shared, 'shared string reused');
  expectEq(b.offset(), 8, 'shared string written once');
}

// Whether the one field of the table was written.
function written(b: quarvel.Builder, table: quarvel.Offset): boolean {
  b.finish(table);
  const bb = b.dataBuffer();
  return bb.__offset(bb.capacity() - table, 4) !== 0;
}

function checkDefaultsAndSharing(): void {
  const b = new quarvel.Builder();
  b.startObject(1);
  b.addFieldFloat32(0, NaN, NaN);
  expectEq(written(b, b.endObject()), true, 'NaN is written');
  b.clear();
  b.startObject(1);
  b.addFieldFloat64(0, -0, 0);
  expectEq(written(b, b.endObject()), false, '-0 equals the default');
  b.clear();
  b.forceDefaults(true);
  b.startObject(1);
  b.addFieldInt16(0, 5, 5);
  expectEq(written(b, b.endObject()), true, 'forced default');
  b.forceDefaults(false);
  b.clear();
  // Two slots: the second table starts aligned, so nothing pads it.
  b.startObject(2);
  b.addFieldInt32(0, 1, 0);
  const first = b.endObject();
  b.startObject(2);
  b.addFieldInt32(0, 2, 0);
  const second = b.endObject();
  b.finish(second);
  const bb = b.dataBuffer();
  const at = (t: number) => bb.capacity() - t;
  expectEq(at(second) - bb.readInt32(at(second)), at(first) - bb.readInt32(at(first)),
           'equal vtables shared');
}

function expectBuilderError(f: () => void, what: string): void {
  try {
    f();
  } catch (e) {
    if (e instanceof quarvel.BuilderError) return;
    fail(what + ': threw ' + String(e));
  }
  fail(what + ': did not throw');
}

function checkMisuse(): void {
  const cases: [string, (b: quarvel.Builder) => void][] = [
    ['table inside a table', (b) => { b.startObject(1); b.startObject(1); }],
    ['string inside a vector', (b) => { b.startVector(1, 1, 1); b.createString('x'); }],
    ['field added twice', (b) => { b.startObject(1); b.addFieldInt8(0, 1, 0); b.addFieldInt8(0, 2, 0); }],
    ['field beyond the slots', (b) => { b.startObject(1); b.addFieldInt8(1, 1, 0); }],
    ['missing required field', (b) => { b.startObject(1); b.requiredField(b.endObject(), 4); }],
    ['identifier of 3 characters', (b) => { b.startObject(0); b.finish(b.endObject(), 'ABC'); }],
    ['offset to nothing', (b) => { b.startObject(1); b.addFieldOffset(0, 64); }],
    ['unfinished buffer', (b) => { b.asUint8Array(); }],
  ];
  for (const [what, f] of cases) expectBuilderError(() => f(new quarvel.Builder()), what);
}

function xorshift(seed: number): () => number {
  let x = seed;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
}

// Code units of every UTF-8 length, and both halves of surrogate pairs,
// alone or paired.
const UNITS = [0x41, 0x7f, 0xe9, 0x7ff, 0x800, 0x6771, 0xfffd, 0xd83d, 0xde00, 0xdbff, 0xdfff];

function checkStrings(): void {
  const random = xorshift(12345);
  for (let round = 0; round < 3000; round++) {
    let text = '';
    for (let n = random() % 40; n > 0; n--) text += String.fromCharCode(UNITS[random() % UNITS.length]);
    const b = new quarvel.Builder();
    b.finish(b.createString(text));
    const bb = b.dataBuffer();
    const bytes = bb.__stringBytes(0);
    expectSameBytes(bytes, quarvel.encodeUtf8(text), 'encoding of ' + JSON.stringify(text));
    expectEq(bb.__string(0), quarvel.decodeUtf8(bytes), 'decoding of ' + JSON.stringify(text));
    // Any bytes at all read as TextDecoder reads them.
    const junk = new Uint8Array(random() % 34);
    for (let i = 0; i < junk.length; i++) junk[i] = random() & 0xff;
    b.clear();
    b.finish(b.createString(junk));
    expectEq(b.dataBuffer().__string(0), quarvel.decodeUtf8(junk), 'decoding of ' + hex(junk));
  }
  expectList(Array.from(quarvel.encodeUtf8('\ud800')), [0xef, 0xbf, 0xbd], 'lone surrogate');
}

run(() => {
  checkLayouts();
  checkDefaultsAndSharing();
  checkMisuse();
  checkStrings();
});
