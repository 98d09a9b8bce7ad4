"""Python runtime benchmark on the shared records, beside json.

usage: bench.py RECORDS.json RECORDS.bin [--check]

Needs the runtime and the modules quarvelc -p generates for records.qvs on
PYTHONPATH. Prints one line per job: records/s and the ratio to json.loads
(reads) or json.dumps (builds) measured in the same run. With --check it
only confirms that the builder writes the bytes of RECORDS.bin and that the
reader sees what the JSON holds.
"""

import json
import sys
import time

import quarvel
from Bench import Batch as B
from Bench import Item as I
from Bench import Record as R
from Bench import Vec3 as V

KINDS = {"Idle": 0, "Active": 1, "Suspended": 2, "Closed": 3}


def build(records):
    b = quarvel.Builder(1024)
    offsets = []
    for r in records:
        name = b.CreateString(r["name"])
        values = r["values"]
        R.RecordStartValuesVector(b, len(values))
        for v in reversed(values):
            b.PrependInt32(v)
        values_off = b.EndVector(len(values))
        items = []
        for it in r["items"]:
            I.ItemStart(b)
            I.ItemAddWeight(b, it["weight"])
            I.ItemAddId(b, it["id"])
            I.ItemAddSlot(b, it["slot"])
            items.append(I.ItemEnd(b))
        R.RecordStartItemsVector(b, len(items))
        for o in reversed(items):
            b.PrependUOffsetTRelative(o)
        items_off = b.EndVector(len(items))
        # The order quarvelc writes a table in: 8-byte values first, then
        # 4, 2 and 1, each size from the highest slot down.
        R.RecordStart(b)
        R.RecordAddScore(b, r["score"])
        R.RecordAddId(b, r["id"])
        R.RecordAddItems(b, items_off)
        R.RecordAddValues(b, values_off)
        pos = r["pos"]
        R.RecordAddPos(b, V.CreateVec3(b, pos["x"], pos["y"], pos["z"]))
        R.RecordAddName(b, name)
        R.RecordAddLevel(b, r["level"])
        R.RecordAddKind(b, KINDS[r["kind"]])
        offsets.append(R.RecordEnd(b))
    B.BatchStartRecordsVector(b, len(offsets))
    for o in reversed(offsets):
        b.PrependUOffsetTRelative(o)
    records_off = b.EndVector(len(offsets))
    B.BatchStart(b)
    B.BatchAddRecords(b, records_off)
    b.Finish(B.BatchEnd(b))
    return b.Output()


def read(buf):
    """Every field of every record, summed: integers exactly, floats apart."""
    batch = B.Batch.GetRootAsBatch(buf, 0)
    total = 0
    floats = 0.0
    for i in range(batch.RecordsLength()):
        r = batch.Records(i)
        total += r.Id() + r.Level() + r.Kind() + len(r.Name())
        floats += r.Score()
        p = r.Pos()
        floats += p.X() + p.Y() + p.Z()
        for j in range(r.ValuesLength()):
            total += r.Values(j)
        for j in range(r.ItemsLength()):
            it = r.Items(j)
            total += it.Id() + it.Slot()
            floats += it.Weight()
    return total, floats


def expected_sums(records):
    """What read returns, from the parsed JSON."""
    total = 0
    floats = 0.0
    for r in records:
        total += (r["id"] + r["level"] + KINDS[r["kind"]] +
                  len(r["name"].encode("utf-8")))
        floats += r["score"]
        p = r["pos"]
        floats += p["x"] + p["y"] + p["z"]
        for v in r["values"]:
            total += v
        for it in r["items"]:
            total += it["id"] + it["slot"]
            floats += it["weight"]
    return total, floats


def best_times(jobs, rounds=7, min_seconds=0.15):
    """The best time of one call of each job. The jobs take turns, round
    after round, so that a change in the machine's load reaches each."""
    best = [float("inf")] * len(jobs)
    for _ in range(rounds):
        for k, job in enumerate(jobs):
            start = time.perf_counter()
            n = 0
            while True:
                job()
                n += 1
                elapsed = time.perf_counter() - start
                if elapsed >= min_seconds:
                    break
            best[k] = min(best[k], elapsed / n)
    return best


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    with open(argv[2], "rb") as f:
        binary = f.read()
    records = json.loads(text)["records"]
    built = build(records)
    if built != binary:
        print("python: the builder's bytes differ from quarvelc -b's")
        return 1
    if read(binary) != expected_sums(records):
        print("python: the reader's sums differ from the JSON's")
        return 1
    if "--check" in argv:
        print("ok python records (%s runtime)" % quarvel.implementation())
        return 0
    lang = "python (%s)" % quarvel.implementation()
    batch = {"records": records}
    parse, write, built, read_ = best_times([
        lambda: json.loads(text), lambda: json.dumps(batch),
        lambda: build(records), lambda: read(binary)])
    n = len(records)
    report(lang, "json.loads", n, parse)
    report(lang, "json.dumps", n, write)
    report(lang, "build", n, built, write, "json.dumps")
    report(lang, "read", n, read_, parse, "json.loads")
    return 0


def report(lang, job, n, seconds, base=None, base_name=None):
    line = "%-18s %-14s %10.0f records/s" % (lang, job, n / seconds)
    if base is not None:
        line += "  %5.2fx %s" % (base / seconds, base_name)
    print(line)
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
