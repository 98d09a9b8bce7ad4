// JavaScript runtime benchmark on the shared records, beside JSON.
//
// usage: node bench.js RUNTIME.js GENERATED.js RECORDS.json RECORDS.bin [--check]
//
// Prints one line per job: records/s and the ratio to JSON.parse (reads) or
// JSON.stringify (builds) measured in the same run. With --check it only
// confirms that the builder writes the bytes of RECORDS.bin and that the
// reader sees what the JSON holds.
'use strict';
const fs = require('fs');

const argv = process.argv.slice(2);
global.quarvel = require(require('path').resolve(argv[0])).quarvel;
const Bench = require(require('path').resolve(argv[1])).Bench;
const B = Bench.Batch, R = Bench.Record, I = Bench.Item, V = Bench.Vec3;
const TWO32 = 0x100000000;

function build(records) {
  const b = new quarvel.Builder(1024);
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
    // The order quarvelc writes a table in: 8-byte values first, then 4, 2
    // and 1, each size from the highest slot down.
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
}

// Every field of every record, summed: integers and floats apart.
function read(bytes) {
  const batch = B.getRootAsBatch(new quarvel.ByteBuffer(bytes));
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
}

function expectedSums(records) {
  let total = 0, floats = 0;
  for (const r of records) {
    total += r.id + r.level + Bench.Kind[r.kind] + r.name.length;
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

// The best time of one call of each job. The jobs take turns, round after
// round, so that a change in the machine's load reaches each.
function bestTimes(jobs, rounds = 7, minSeconds = 0.15) {
  const best = jobs.map(() => Infinity);
  for (let k = 0; k < rounds; k++) {
    jobs.forEach((job, i) => {
      const start = process.hrtime.bigint();
      let n = 0, elapsed;
      do {
        job();
        n++;
        elapsed = Number(process.hrtime.bigint() - start) / 1e9;
      } while (elapsed < minSeconds);
      best[i] = Math.min(best[i], elapsed / n);
    });
  }
  return best;
}

function report(job, n, seconds, base, baseName) {
  let line = 'js'.padEnd(18) + ' ' + job.padEnd(14) + ' ' +
             (n / seconds).toFixed(0).padStart(10) + ' records/s';
  if (base !== undefined) {
    line += '  ' + (base / seconds).toFixed(2).padStart(5) + 'x ' + baseName;
  }
  console.log(line);
}

function main() {
  const text = fs.readFileSync(argv[2], 'utf8');
  const binary = new Uint8Array(fs.readFileSync(argv[3]));
  const records = JSON.parse(text).records;
  const built = build(records);
  if (Buffer.compare(Buffer.from(built), Buffer.from(binary)) != 0) {
    console.log('js: the builder\'s bytes differ from quarvelc -b\'s');
    return 1;
  }
  const got = read(binary), want = expectedSums(records);
  if (got[0] !== want[0] || got[1] !== want[1]) {
    console.log('js: the reader\'s sums differ from the JSON\'s');
    return 1;
  }
  if (argv.includes('--check')) {
    console.log('ok js records');
    return 0;
  }
  const batch = {records: records};
  const n = records.length;
  const [parse, write, buildTime, readTime] = bestTimes([
    () => JSON.parse(text), () => JSON.stringify(batch),
    () => build(records), () => read(binary)]);
  report('JSON.parse', n, parse);
  report('JSON.stringify', n, write);
  report('build', n, buildTime, write, 'JSON.stringify');
  report('read', n, readTime, parse, 'JSON.parse');
  return 0;
}

process.exitCode = main();
