"""Writes the benchmark records as JSON: the same records for every language.

usage: make_records.py OUT.json [COUNT]

The values come from a fixed linear congruential generator, so every run and
every machine gets the same file. Ids need more than 32 bits but stay below
2^53, so every language's JSON parser reads them exactly; scores print with
17 significant digits; the struct's floats are multiples of 1/16, exact in a
float, so no parser rounds them differently.
"""

import json
import sys

NAMES = ["Zoë", "Ångström", "Łukasz", "Søren", "東京", "Ñandú", "Μαρία",
         "Čapek", "Grüße", "Дмитрий"]
KINDS = ["Idle", "Active", "Suspended", "Closed"]


class Lcg(object):
    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 6364136223846793005 +
                      1442695040888963407) % (1 << 64)
        return (self.state >> 33) % bound


def record(rng, i):
    values = [rng.next(1 << 32) - (1 << 31) for _ in range(rng.next(9))]
    items = [{"id": rng.next(1 << 32), "weight": rng.next(4096) / 16.0,
              "slot": rng.next(256)} for _ in range(rng.next(5))]
    # Every fourth level and kind is left at its default.
    level = 100 if i % 4 == 0 else rng.next(60000) - 30000
    kind = KINDS[1] if i % 4 == 1 else KINDS[rng.next(4)]
    return {
        "id": (1 << 40) + i * 104729 + rng.next(1 << 20),
        "level": level,
        "score": float("%.17g" % ((rng.next(1 << 30) + 1) / 7.0e5)),
        "kind": kind,
        "name": "%s-%d" % (NAMES[rng.next(len(NAMES))], i),
        "pos": {"x": (rng.next(1 << 16) - (1 << 15)) / 16.0,
                "y": (rng.next(1 << 16) - (1 << 15)) / 16.0,
                "z": (rng.next(1 << 16) - (1 << 15)) / 16.0},
        "values": values,
        "items": items,
    }


def main(argv):
    count = int(argv[2]) if len(argv) > 2 else 28600
    rng = Lcg(20261225)
    batch = {"records": [record(rng, i) for i in range(count)]}
    with open(argv[1], "w", encoding="utf-8") as out:
        json.dump(batch, out, ensure_ascii=False, separators=(",", ":"))
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
