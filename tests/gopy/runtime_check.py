"""Checks the bytes the Python runtime's Builder writes (finishing with and
without identifier and size prefix, strings, vtable sharing, defaults,
alignment, nested buffers) and that damaged buffers raise BufferError.

Usage: runtime_check.py, with the runtime on the path. Prints "ok runtime";
exits 1 on the first failure.
"""

import struct
import sys

import quarvel
from quarvel import builder as B
from quarvel.table import Table

VTABLE_AND_TABLE = "0800" "0800" "0400" "0000" "08000000" "07000000"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def two_slot_table(b):
    """A table of two slots: slot 0 an int 7, slot 1 absent."""
    b.StartObject(2)
    b.PrependInt32Slot(0, 7, 0)
    return b.EndObject()


def root(buf, at=0):
    return Table(buf, at + struct.unpack_from("<I", buf, at)[0])


def check_finish():
    cases = [
        (lambda b, r: b.Finish(r), "0c000000" + VTABLE_AND_TABLE),
        (lambda b, r: b.Finish(r, "BQVS"),
         "10000000" "42515653" + VTABLE_AND_TABLE),
        (lambda b, r: b.FinishSizePrefixed(r),
         "14000000" "0c000000" + VTABLE_AND_TABLE),
        (lambda b, r: b.FinishSizePrefixed(r, "BQVS"),
         "18000000" "10000000" "42515653" + VTABLE_AND_TABLE),
    ]
    for i, (finish, want) in enumerate(cases):
        b = quarvel.Builder(0)
        finish(b, two_slot_table(b))
        if b.Output().hex() != want:
            fail("finish case %d: %s, want %s" % (i, b.Output().hex(), want))
    buf = b.Output()
    tab = root(buf, 4)
    if (B.GetSizePrefix(buf) != len(buf) - 4 or
            tab.Get(quarvel.number_types.Int32Flags,
                    tab.Pos + tab.Offset(4)) != 7):
        fail("size-prefixed buffer does not read back")


def check_strings():
    for s, want in (("", "00000000" "00000000"), ("abc", "03000000" "61626300"),
                    (b"abcd", "04000000" "61626364" "00000000")):
        b = quarvel.Builder(0)
        b.CreateString(s)
        got = bytes(b.Bytes[b.head:]).hex()
        if got != want:
            fail("string %r: %s, want %s" % (s, got, want))


def check_vtable_sharing():
    b = quarvel.Builder(0)
    first = two_slot_table(b)
    size = b.Offset()
    second = two_slot_table(b)
    if b.Offset() - size != 8 or len(b.vtables) != 1:
        fail("second table of the same shape wrote its own vtable")
    b.Finish(second)
    buf = b.Output()
    t1, t2 = len(buf) - first, len(buf) - second
    s1, s2 = (struct.unpack_from("<i", buf, t)[0] for t in (t1, t2))
    if s2 >= 0 or t2 - s2 != t1 - s1:
        fail("second table's soffset %d misses the shared vtable" % s2)


def field_present(force, add):
    b = quarvel.Builder(0)
    b.ForceDefaults(force)
    b.StartObject(1)
    add(b)
    b.Finish(b.EndObject())
    return root(b.Output()).Offset(4) != 0


def check_defaults():
    nan = float("nan")
    cases = [
        (False, lambda b: b.PrependInt16Slot(0, 100, 100), False),
        (True, lambda b: b.PrependInt16Slot(0, 100, 100), True),
        (False, lambda b: b.PrependBoolSlot(0, True, 1), False),
        (False, lambda b: b.PrependFloat32Slot(0, nan, nan), True),
        (False, lambda b: b.PrependFloat32Slot(0, -0.0, 0.0), False),
        (True, lambda b: b.PrependFloat32Slot(0, -0.0, 0.0), True),
        (False, lambda b: b.PrependFloat32Slot(0, 0.1, 0.1), False),
        (True, lambda b: b.PrependUOffsetTRelativeSlot(0, 0, 0), False),
        (True, lambda b: b.PrependStructSlot(0, 0, 0), False),
    ]
    for i, (force, add, want) in enumerate(cases):
        if field_present(force, add) != want:
            fail("defaults case %d: present %s" % (i, not want))


def check_alignment():
    b = quarvel.Builder(0)
    s = b.CreateString("x")
    b.StartObject(3)
    b.PrependUint8Slot(0, 1, 0)
    b.PrependFloat64Slot(1, 2.5, 0)
    b.PrependUOffsetTRelativeSlot(2, s, 0)
    b.Finish(b.EndObject())
    buf = b.Output()
    tab = root(buf)
    at = tab.Pos + tab.Offset(6)
    if len(buf) % 8 or at % 8 or tab.Get(quarvel.number_types.Float64Flags,
                                         at) != 2.5:
        fail("buffer of %d bytes, double at %d" % (len(buf), at))


def check_nested_buffer():
    inner = quarvel.Builder(0)
    inner.Finish(two_slot_table(inner), "INNR")
    b = quarvel.Builder(0)
    v = b.CreateByteVector(inner.Output())
    b.StartObject(1)
    b.PrependUOffsetTRelativeSlot(0, v, 0)
    b.Finish(b.EndObject())
    buf = b.Output()
    outer = root(buf)
    start = outer.Vector(outer.Offset(4))
    n = outer.VectorLen(outer.Offset(4))
    if buf[start:start + n] != inner.Output():
        fail("nested bytes differ")
    tab = root(buf, start)  # offsets in the nested buffer are relative
    if tab.Get(quarvel.number_types.Int32Flags, tab.Pos + tab.Offset(4)) != 7:
        fail("nested root does not read back")


def check_corrupt_reads():
    b = quarvel.Builder(0)
    s = b.CreateString("hello")
    b.StartObject(1)
    b.PrependUOffsetTRelativeSlot(0, s, 0)
    b.Finish(b.EndObject())
    good = b.Output()
    count_at = len(good) - 12

    def long_string(buf):
        struct.pack_into("<I", buf, count_at, 0xFFFFFFF0)
        return buf

    def far_root(buf):
        struct.pack_into("<I", buf, 0, 0x7FFFFFFF)
        return buf

    for name, edit in (("string length", long_string),
                       ("truncated", lambda buf: buf[:-4]),
                       ("root offset", far_root)):
        buf = edit(bytearray(good))
        try:
            tab = root(buf)
            tab.String(tab.Pos + tab.Offset(4))
        except quarvel.encode.BufferError:
            continue
        fail("%s: read without error" % name)


def main():
    check_finish()
    check_strings()
    check_vtable_sharing()
    check_defaults()
    check_alignment()
    check_nested_buffer()
    check_corrupt_reads()
    print("ok runtime")


if __name__ == "__main__":
    main()
