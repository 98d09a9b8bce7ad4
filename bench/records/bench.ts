// TypeScript runtime benchmark on the shared records, beside JSON and the
// JavaScript runtime (js/quarvel.js) measured in the same run.
//
// usage: node bench.js RUNTIME.js GENERATED.js RECORDS.json RECORDS.bin [--check]
//
// RUNTIME.js and GENERATED.js are the JavaScript runtime and the records'
// generated JavaScript, the baseline. Prints one line per job: records/s,
// and the ratio to JSON.parse (reads), JSON.stringify (builds) and to the
// JavaScript runtime's same job. With --check it only confirms that the
// builder writes the bytes of RECORDS.bin and that the reader sees what the
// JSON holds.

import { readFileSync } from 'fs';
import { createRequire } from 'module';
import { resolve } from 'path';
import * as quarvel from 'quarvel-ts';
import { Batch, Item, Kind, Record, Vec3 } from './records_generated.js';

interface JsonItem { id: number; weight: number; slot: number }
interface JsonRecord {
  id: number; level: number; score: number; kind: keyof typeof Kind; name: string;
  pos: { x: number; y: number; z: number }; values: number[]; items: JsonItem[];
}

const argv = process.argv.slice(2);

function build(records: JsonRecord[]): Uint8Array {
  const b = new quarvel.Builder(1024);
  const offsets: quarvel.Offset[] = [];
  const items: quarvel.Offset[] = [];
  for (const r of records) {
    const name = b.createString(r.name);
    const values = Record.createValuesVector(b, r.values);
    items.length = 0;
    for (const it of r.items) items.push(Item.createItem(b, it.id, it.weight, it.slot));
    const itemsOff = Record.createItemsVector(b, items);
    offsets.push(Record.createRecord(b, BigInt(r.id), r.level, r.score, Kind[r.kind], name,
                                     r.pos, values, itemsOff));
  }
  const recs = Batch.createRecordsVector(b, offsets);
  Batch.finishBatchBuffer(b, Batch.createBatch(b, recs));
  return b.asUint8Array();
}

// Every field of every record, summed: integers and floats apart.
function read(bytes: Uint8Array): [number, number] {
  const batch = Batch.getRootAsBatch(new quarvel.ByteBuffer(bytes));
  let total = 0, floats = 0;
  const n = batch.recordsLength();
  const r = new Record(), p = new Vec3(), it = new Item();
  for (let i = 0; i < n; i++) {
    batch.records(i, r);
    total += Number(r.id()) + r.level() + r.kind() + (r.name() ?? '').length;
    floats += r.score();
    if (r.pos(p)) floats += p.x() + p.y() + p.z();
    const nv = r.valuesLength();
    for (let j = 0; j < nv; j++) total += r.values(j);
    const ni = r.itemsLength();
    for (let j = 0; j < ni; j++) {
      r.items(j, it);
      total += it.id() + it.slot();
      floats += it.weight();
    }
  }
  return [total, floats];
}

function expectedSums(records: JsonRecord[]): [number, number] {
  let total = 0, floats = 0;
  for (const r of records) {
    total += r.id + r.level + Kind[r.kind] + r.name.length;
    floats += r.score;
    floats += r.pos.x + r.pos.y + r.pos.z;
    for (const v of r.values) total += v;
    for (const it of r.items) {
      total += it.id + it.slot;
      floats += it.weight;
    }
  }
  return [total, floats];
}

// The JavaScript runtime's jobs, through its own benchmark's functions.
interface JsJobs { build(records: JsonRecord[]): Uint8Array; read(bytes: Uint8Array): unknown }

function javaScriptJobs(): JsJobs {
  const require = createRequire(resolve('bench.js'));
  const g = globalThis as unknown as { quarvel: any };
  g.quarvel = require(resolve(argv[0])).quarvel;
  const Bench = require(resolve(argv[1])).Bench;
  const B = Bench.Batch, R = Bench.Record, I = Bench.Item, V = Bench.Vec3;
  const TWO32 = 0x100000000;
  return {
    build(records: JsonRecord[]): Uint8Array {
      const b = new g.quarvel.Builder(1024);
      const offsets = [];
      for (const r of records) {
        const name = b.createString(r.name);
        const values = R.createValuesVector(b, r.values);
        const items = [];
        for (const it of r.items) {
          I.startItem(b);
          I.addWeight(b, it.weight);
          I.addId(b, it.id);
          I.addSlot(b, it.slot);
          items.push(I.endItem(b));
        }
        const itemsOff = R.createItemsVector(b, items);
        R.startRecord(b);
        R.addScore(b, r.score);
        R.addId(b, b.createLong(r.id % TWO32, Math.floor(r.id / TWO32)));
        R.addItems(b, itemsOff);
        R.addValues(b, values);
        R.addPos(b, V.createVec3(b, r.pos.x, r.pos.y, r.pos.z));
        R.addName(b, name);
        R.addLevel(b, r.level);
        R.addKind(b, Bench.Kind[r.kind]);
        offsets.push(R.endRecord(b));
      }
      const recs = B.createRecordsVector(b, offsets);
      B.startBatch(b);
      B.addRecords(b, recs);
      B.finishBatchBuffer(b, B.endBatch(b));
      return b.asUint8Array();
    },
    read(bytes: Uint8Array): unknown {
      const batch = B.getRootAsBatch(new g.quarvel.ByteBuffer(bytes));
      let total = 0, floats = 0;
      const n = batch.recordsLength();
      const r = new R(), p = new V(), it = new I();
      for (let i = 0; i < n; i++) {
        batch.records(i, r);
        total += r.id().toFloat64() + r.level() + r.kind() + r.name().length;
        floats += r.score();
        r.pos(p);
        floats += p.x() + p.y() + p.z();
        const nv = r.valuesLength();
        for (let j = 0; j < nv; j++) total += r.values(j);
        const ni = r.itemsLength();
        for (let j = 0; j < ni; j++) {
          r.items(j, it);
          total += it.id() + it.slot();
          floats += it.weight();
        }
      }
      return [total, floats];
    },
  };
}

// The best time per call of each job, over rounds in which the jobs take
// turns, so that a busy machine slows them all alike.
function bestTimes(jobs: (() => unknown)[], rounds = 7, minSeconds = 0.1): number[] {
  const best = jobs.map(() => Infinity);
  for (let k = 0; k < rounds; k++) {
    jobs.forEach((job, j) => {
      const start = process.hrtime.bigint();
      let n = 0, elapsed;
      do {
        job();
        n++;
        elapsed = Number(process.hrtime.bigint() - start) / 1e9;
      } while (elapsed < minSeconds);
      best[j] = Math.min(best[j], elapsed / n);
    });
  }
  return best;
}

function report(job: string, n: number, seconds: number, ...bases: [number, string][]): void {
  let line = 'ts'.padEnd(18) + ' ' + job.padEnd(16) + ' ' +
             (n / seconds).toFixed(0).padStart(10) + ' records/s';
  for (const [base, name] of bases) {
    line += '  ' + (base / seconds).toFixed(2).padStart(5) + 'x ' + name;
  }
  console.log(line);
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function main(): number {
  const text = readFileSync(argv[2], 'utf8');
  const binary = new Uint8Array(readFileSync(argv[3]));
  const records: JsonRecord[] = JSON.parse(text).records;
  if (!sameBytes(build(records), binary)) {
    console.log('ts: the builder\'s bytes differ from quarvelc -b\'s');
    return 1;
  }
  const got = read(binary), want = expectedSums(records);
  if (got[0] !== want[0] || got[1] !== want[1] || !Batch.verifyBatchBuffer(binary)) {
    console.log('ts: the reader\'s sums differ from the JSON\'s');
    return 1;
  }
  if (argv.includes('--check')) {
    console.log('ok ts records');
    return 0;
  }
  const js = javaScriptJobs();
  const n = records.length;
  const batch = { records: records };
  const [parse, write, jsBuild, jsRead, tsBuild, tsRead, verify, both] = bestTimes([
    () => JSON.parse(text), () => JSON.stringify(batch), () => js.build(records),
    () => js.read(binary), () => build(records), () => read(binary),
    () => Batch.verifyBatchBuffer(binary), () => Batch.verifyBatchBuffer(binary) && read(binary),
  ]);
  report('JSON.parse', n, parse);
  report('JSON.stringify', n, write);
  report('js build', n, jsBuild);
  report('js read', n, jsRead);
  report('build', n, tsBuild, [write, 'JSON.stringify'], [jsBuild, 'js build']);
  report('read', n, tsRead, [parse, 'JSON.parse'], [jsRead, 'js read']);
  report('verify', n, verify, [parse, 'JSON.parse']);
  report('verify + read', n, both, [parse, 'JSON.parse']);
  return 0;
}

process.exitCode = main();
