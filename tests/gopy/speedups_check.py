"""Runs the same random builder calls and the same reads, on sound and on
damaged buffers, through the pure-Python runtime and through the C
extension, and checks that bytes, results and errors agree step by step.

Usage: speedups_check.py [SEED], with the runtime and the built extension
on the path. Prints "ok speedups"; exits 1 on the first difference.
"""

import math
import random
import sys

import quarvel
from quarvel import builder as B
from quarvel import number_types as N
from quarvel import table as T

SCALARS = [("Bool", N.BoolFlags), ("Uint8", N.Uint8Flags),
           ("Uint16", N.Uint16Flags), ("Uint32", N.Uint32Flags),
           ("Uint64", N.Uint64Flags), ("Int8", N.Int8Flags),
           ("Int16", N.Int16Flags), ("Int32", N.Int32Flags),
           ("Int64", N.Int64Flags), ("Float32", N.Float32Flags),
           ("Float64", N.Float64Flags)]
ALL_FLAGS = [f for _, f in SCALARS] + [N.UOffsetTFlags, N.SOffsetTFlags,
                                       N.VOffsetTFlags]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def outcome(call):
    try:
        result = call()
    except Exception as e:  # the kind and text of an error must agree too
        return ("raised", type(e).__name__, str(e))
    if isinstance(result, float) and math.isnan(result):
        return ("nan",)
    return ("returned", type(result).__name__, result)


def value(rng, name):
    """Mostly values that fit, sometimes ones that do not, or of the other
    number kind, or not numbers at all."""
    r = rng.random()
    if name.startswith("Float"):
        if r < 0.6:
            return rng.choice([0.0, -0.0, 1.5, 0.1, 1e30, -2.75,
                               rng.uniform(-1e6, 1e6)])
        if r < 0.8:
            return rng.choice([float("nan"), float("inf"), 1e300, 7, True])
        return rng.choice(["x", None, 2 ** 70])
    if name == "Bool":
        return rng.choice([True, False, 0, 1, 2, None, "x"])
    bits = int(name[-2:]) if name[-2:].isdigit() else int(name[-1])
    signed = name.startswith("Int")
    low, high = ((-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed
                 else (0, (1 << bits) - 1))
    if r < 0.7:
        return rng.choice([0, 1, low, high, rng.randint(low, high)])
    if r < 0.9:
        return rng.choice([low - 1, high + 1, 2 ** 64, -(2 ** 63) - 1, True])
    return rng.choice([1.0, "7", None])


def random_op(rng, offsets):
    """One builder call, as (text, function of a builder)."""
    pick = rng.random()
    ref = rng.choice(offsets + [0, 1, 10 ** 6]) if offsets else rng.randint(0, 9)
    slot = rng.choice([0, 1, 2, 3, 5, -1, 9])
    if pick < 0.12:
        n = rng.randint(0, 5)
        return "StartObject(%d)" % n, lambda b: b.StartObject(n)
    if pick < 0.35:
        name, _ = rng.choice(SCALARS)
        x, d = value(rng, name), value(rng, name)
        if rng.random() < 0.3:
            d = x
        method = "Prepend%sSlot" % name
        return ("%s(%d, %r, %r)" % (method, slot, x, d),
                lambda b: getattr(b, method)(slot, x, d))
    if pick < 0.42:
        return ("PrependUOffsetTRelativeSlot(%d, %r, 0)" % (slot, ref),
                lambda b: b.PrependUOffsetTRelativeSlot(slot, ref, 0))
    if pick < 0.45:
        return ("PrependStructSlot(%d, Offset())" % slot,
                lambda b: b.PrependStructSlot(slot, b.Offset(), 0))
    if pick < 0.55:
        return "EndObject()", lambda b: b.EndObject()
    if pick < 0.60:
        size, n, align = rng.choice([1, 2, 4, 8]), rng.randint(0, 4), rng.choice([1, 4, 8])
        return ("StartVector(%d, %d, %d)" % (size, n, align),
                lambda b: b.StartVector(size, n, align))
    if pick < 0.68:
        name, _ = rng.choice(SCALARS)
        x = value(rng, name)
        method = "Prepend" + name
        return "%s(%r)" % (method, x), lambda b: getattr(b, method)(x)
    if pick < 0.72:
        return ("PrependUOffsetTRelative(%r)" % ref,
                lambda b: b.PrependUOffsetTRelative(ref))
    if pick < 0.76:
        n = rng.choice([0, 1, 3, 2 ** 32])
        return "EndVector(%d)" % n, lambda b: b.EndVector(n)
    if pick < 0.82:
        s = rng.choice(["", "abc", "Zoë-東京", b"\x00\xff", bytearray(b"xy"),
                        "x" * rng.randint(0, 40), "\ud800"])
        return "CreateString(%r)" % (s,), lambda b: b.CreateString(s)
    if pick < 0.85:
        data = bytes(rng.randint(0, 255) for _ in range(rng.randint(0, 9)))
        return ("CreateByteVector(%r)" % data,
                lambda b: b.CreateByteVector(data))
    if pick < 0.88:
        n = rng.randint(0, 9)
        return "Pad(%d)" % n, lambda b: b.Pad(n)
    if pick < 0.91:
        size, extra = rng.choice([1, 2, 4, 8]), rng.randint(0, 9)
        return "Prep(%d, %d)" % (size, extra), lambda b: b.Prep(size, extra)
    if pick < 0.93:
        name, flags = rng.choice(SCALARS)
        x = value(rng, name)
        return ("Place(%r, %sFlags)" % (x, name),
                lambda b: b.Place(x, flags))
    if pick < 0.95:
        force = rng.random() < 0.5
        return "ForceDefaults(%r)" % force, lambda b: b.ForceDefaults(force)
    if pick < 0.97:
        return "Output()", lambda b: b.Output()
    ident = rng.choice([None, "QRVL", b"ABCD", "toolong"])
    if rng.random() < 0.5:
        return ("Finish(%r, %r)" % (ref, ident),
                lambda b: b.Finish(ref, ident))
    return ("FinishSizePrefixed(%r, %r)" % (ref, ident),
            lambda b: b.FinishSizePrefixed(ref, ident))


def state(b):
    return (bytes(b.Bytes), b.head, b.minalign, b.nested, b.finished,
            b.force_defaults, list(b.vtables), b.Offset())


def check_builders(rng, case):
    size = rng.choice([0, 1, 16, 1024])
    pure, fast = B.PureBuilder(size), B.Builder(size)
    offsets = []
    log = []
    for _ in range(rng.randint(1, 60)):
        text, op = random_op(rng, offsets)
        log.append(text)
        want, got = outcome(lambda: op(pure)), outcome(lambda: op(fast))
        if want != got or state(pure) != state(fast):
            fail("builder case %d after %s:\n  pure %r\n  C    %r" %
                 (case, "; ".join(log), want, got))
        if want[0] == "returned" and type(want[2]) is int and want[2] > 0:
            offsets.append(want[2])
    return pure.Output() if pure.finished else None


def random_read(rng, n):
    at = rng.choice([0, 1, 4, n - 4, n - 1, n, n + 3, -1,
                     rng.randint(0, max(n - 1, 0))])
    pick = rng.random()
    if pick < 0.4:
        flags = rng.choice(ALL_FLAGS)
        return "Get(%s, %d)" % (flags.name, at), lambda t: t.Get(flags, at)
    if pick < 0.55:
        vo = rng.choice([4, 6, 8, 10, 0, -2, 70000])
        return "Offset(%d)" % vo, lambda t: t.Offset(vo)
    name = rng.choice(["Indirect", "String", "VectorLen", "Vector"])
    return "%s(%d)" % (name, at), lambda t: getattr(t, name)(at)


def check_tables(rng, buf, case):
    if rng.random() < 0.5:
        damaged = bytearray(buf)
        for _ in range(rng.randint(1, 4)):
            damaged[rng.randrange(len(damaged))] = rng.randrange(256)
        buf = bytes(damaged)
    if len(buf) >= 4 and rng.random() < 0.3:
        buf = buf[:rng.randrange(len(buf))]
    kind = rng.choice([bytes, bytearray, memoryview])
    data = kind(buf)
    pos = rng.choice([0, 4, 8, len(buf) - 4, rng.randint(0, len(buf) + 2)])
    pure, fast = T.PureTable(data, pos), T.Table(data, pos)
    for _ in range(20):
        text, read = random_read(rng, len(buf))
        want, got = outcome(lambda: read(pure)), outcome(lambda: read(fast))
        if want != got:
            fail("read case %d (%s of %d bytes, Pos %d) %s:\n  pure %r\n  C    %r"
                 % (case, kind.__name__, len(buf), pos, text, want, got))


def check_union():
    b = B.Builder(0)
    b.StartObject(1)
    b.PrependInt32Slot(0, 7, 0)
    inner = b.EndObject()
    b.StartObject(1)
    b.PrependUOffsetTRelativeSlot(0, inner, 0)
    b.Finish(b.EndObject())
    buf = b.Output()
    for cls in (T.PureTable, T.Table):
        root = cls(buf, B.GetSizePrefix(buf))
        for target in (T.PureTable(b"", 0), T.Table(b"", 0)):
            root.Union(target, root.Offset(4))
            if target.Get(N.Int32Flags, target.Pos + target.Offset(4)) != 7:
                fail("Union of %s into %s" % (cls.__name__,
                                              type(target).__name__))


def check_store_resized_outside():
    """Bytes is the live store: emptied from outside, the next write raises
    (as the pure builder's does) instead of writing past it."""
    for cls in (B.PureBuilder, B.Builder):
        b = cls(16)
        b.Bytes.clear()
        try:
            b.PrependInt32(1)
        except Exception:
            continue
        fail("%s wrote into a store emptied from outside" % cls.__name__)


def main(argv):
    if quarvel.implementation() != "c":
        fail("the C extension is not in use")
    seed = int(argv[1]) if len(argv) > 1 else 20261225
    rng = random.Random(seed)
    for case in range(400):
        buf = check_builders(rng, case)
        if buf:
            check_tables(rng, buf, case)
    check_union()
    check_store_resized_outside()
    print("ok speedups")


if __name__ == "__main__":
    main(sys.argv)
