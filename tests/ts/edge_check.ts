// Generated TypeScript for tests/schemas/ts_edge.qvs: a `quarvelc -b`
// buffer of extremes read back field by field and built again byte for
// byte; NaN, -0 and defaults through the builder; the verifier's limits.
// Usage: node edge_check.js EDGE_BINARY

import * as quarvel from 'quarvel-ts';
import * as E from './ts_edge_generated.js';
import * as N from './jsphp_nested_generated.js';
import { expectEq, expectList, expectRangeError, expectSameBytes, readBytes, run } from './check.js';

const U64_MAX = 2n ** 64n - 1n;

function checkExtremes(h: E.Holder): void {
  expectEq(h.i64Min(), -(2n ** 63n), 'i64_min');
  expectEq(h.i64Max(), 2n ** 63n - 1n, 'i64_max');
  expectEq(h.u64Max(), U64_MAX, 'u64_max');
  expectList([h.i32Min(), h.u32Max(), h.i16Min(), h.u16Max(), h.i8Min(), h.u8Max()],
             [-2147483648, 4294967295, -32768, 65535, -128, 255], 'narrow extremes');
  expectEq(h.f32(), -0, 'f32 (-0 differs from the default 1)');
  expectEq(h.f64(), Infinity, 'f64');
  expectEq(h.empty(), '', 'empty string');
  expectEq(h.absent(), null, 'absent string');
  expectEq(h.noIntsLength(), 0, 'empty vector');
  expectEq(h.noIntsArray()?.length, 0, 'empty vector view');
  expectRangeError(() => h.noInts(0), 'element of an empty vector');
  expectEq(h.noNamesLength(), 0, 'empty vector of strings');
  expectList(h.stampsArray() ?? [], [0n, U64_MAX], 'ulong vector');
  expectEq(h.stamps(1), U64_MAX, 'ulong element');
}

function checkUnionAndNesting(h: E.Holder): void {
  expectEq(h.partType(), E.Part.Twig, 'union type');
  const twig = h.part();
  if (!(twig instanceof E.Twig)) throw new Error('union member is not a Twig');
  expectList([0, 1].map((i) => twig.leaves(i).label()), ['a', ''], 'leaf labels');
  expectList([0, 1].map((i) => twig.leaves(i).weight()), [1.5, -2.5], 'leaf weights');
  const inner = h.innerNestedRoot();
  expectList(inner === null ? [] : [inner.label(), inner.weight()], ['inside', 2.25], 'nested root');
  expectEq(h.spot()?.v(), -7, 'included struct');
  expectEq(h.tone(), N.Tone.Dark, 'included enum');
  expectEq(h.kind(), E.Kind.Top, 'enum');
  expectEq(h.wide(), E.Wide.Low | E.Wide.High, '64-bit flags');
  expectEq(h.function_(), 7, 'escaped name, default');
  expectEq(h.bb_(), 3, 'escaped internal name');
  expectEq(h.others(0).kind(), E.Kind.Zero, 'nested table enum');
  expectEq(h.others(0).others(0).othersLength(), 0, 'innermost table');
  expectEq(h.othersLength(), 1, 'tables');
}

// The order of quarvelc -b: children as the parser meets them, then the
// table through createHolder.
function buildEdge(b: quarvel.Builder): void {
  const empty = b.createString('');
  const noInts = E.Holder.createNoIntsVector(b, []);
  const noNames = E.Holder.createNoNamesVector(b, []);
  const leafA = E.Leaf.createLeaf(b, b.createString('a'), 1.5);
  const leafB = E.Leaf.createLeaf(b, b.createString(''), -2.5);
  const twig = E.Twig.createTwig(b, E.Twig.createLeavesVector(b, [leafA, leafB]));
  const inner = E.Holder.createInnerVector(b, nestedLeaf());
  const stamps = E.Holder.createStampsVector(b, [0n, U64_MAX]);
  const innermost = E.Holder.createOthersVector(b, [emptyHolder(b)]);
  const other = holder(b, { kind: E.Kind.Zero, others: innermost });
  const others = E.Holder.createOthersVector(b, [other]);
  const root = E.Holder.createHolder(
      b, -(2n ** 63n), 2n ** 63n - 1n, U64_MAX, -2147483648, 4294967295, -32768, 65535,
      -128, 255, -0, Infinity, empty, 0, noInts, noNames, E.Part.Twig, twig, inner,
      { v: -7 }, N.Tone.Dark, E.Kind.Top, E.Wide.Low | E.Wide.High, 7, 3, stamps, others);
  E.Holder.finishHolderBuffer(b, root);
}

function nestedLeaf(): Uint8Array {
  const b = new quarvel.Builder();
  b.finish(E.Leaf.createLeaf(b, b.createString('inside'), 2.25));
  return b.asUint8Array();
}

interface Some {
  kind?: E.Kind;
  others?: quarvel.Offset;
  f32?: number;
  f64?: number;
}

// A Holder with every field at its default but those given.
function holder(b: quarvel.Builder, s: Some): quarvel.Offset {
  return E.Holder.createHolder(
      b, 0n, 0n, 0n, 0, 0, 0, 0, 0, 0, s.f32 ?? 1, s.f64 ?? 0, 0, 0, 0, 0, E.Part.NONE, 0, 0,
      null, N.Tone.Light, s.kind ?? E.Kind.delete_, E.Wide.High, 7, 0, 0, s.others ?? 0);
}

function emptyHolder(b: quarvel.Builder): quarvel.Offset {
  return holder(b, {});
}

// NaN never equals a default, so it is written; -0 equals a default of 0.
function checkFloats(): void {
  const b = new quarvel.Builder();
  b.finish(holder(b, { f32: NaN, f64: NaN }));
  const nan = E.Holder.getRootAsHolder(b.dataBuffer());
  expectList([Number.isNaN(nan.f32()), Number.isNaN(nan.f64())], [true, true], 'NaN');
  b.clear();
  b.finish(holder(b, { f64: -0 }));
  const bytes = b.asUint8Array();
  b.clear();
  b.finish(emptyHolder(b));
  expectSameBytes(bytes, b.asUint8Array(), '-0 is left out like the default');
}

function checkLimits(bytes: Uint8Array): void {
  const v = new quarvel.Verifier(bytes);
  expectEq(v.buffer('EDGE', E.Holder.verify), true, 'verified');
  const tables = v.tableCount();
  expectEq(tables, 7, 'tables (the nested root counts)');
  expectEq(E.Holder.verifyHolderBuffer(bytes, { maxTables: tables }), true, 'at the table limit');
  expectEq(E.Holder.verifyHolderBuffer(bytes, { maxTables: tables - 1 }), false, 'over the table limit');
  expectEq(E.Holder.verifyHolderBuffer(bytes, { maxDepth: 3 }), true, 'at the depth limit');
  expectEq(E.Holder.verifyHolderBuffer(bytes, { maxDepth: 2 }), false, 'over the depth limit');
  expectEq(new quarvel.Verifier(bytes).buffer('EDGF', E.Holder.verify), false, 'other identifier');
  // An unknown union member cannot be checked: refused.
  const h = E.Holder.getRootAsHolder(new quarvel.ByteBuffer(bytes));
  const damaged = bytes.slice();
  const typeAt = h.bb_pos + h.bb.__offset(h.bb_pos, 34);
  damaged[typeAt] = 3;
  expectEq(E.Holder.verifyHolderBuffer(damaged), false, 'unknown union type');
  expectEq(E.Holder.getRootAsHolder(new quarvel.ByteBuffer(damaged)).part(), null, 'unknown member');
}

run(() => {
  const expected = readBytes(process.argv[2]);
  const bb = new quarvel.ByteBuffer(expected);
  expectEq(E.Holder.verifyHolderBuffer(bb), true, 'verified');
  const h = E.Holder.getRootAsHolder(bb);
  checkExtremes(h);
  checkUnionAndNesting(h);
  const b = new quarvel.Builder();
  buildEdge(b);
  expectSameBytes(b.asUint8Array(), expected, 'built edge cases');
  checkFloats();
  checkLimits(expected);
});
