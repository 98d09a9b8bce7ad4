"""Table, the read view of a table or struct in a buffer."""

from . import _native
from . import encode
from . import number_types as N
from . import packer

# The reads below check bounds as encode.Get does, in line: a call less
# per value read.
_soffset = packer.soffset.unpack_from
_voffset = packer.voffset.unpack_from
_uoffset = packer.uoffset.unpack_from


class Table(object):
    """The buffer and the position of a table (its soffset) or struct.

    Offsets passed in are relative to Pos where the vtable gives them
    (Offset results) and absolute otherwise, as each method states.
    """

    __slots__ = ("Bytes", "Pos")

    def __init__(self, buf, pos):
        self.Bytes = buf
        self.Pos = pos

    def Get(self, flags, off):
        """The scalar of type flags at the absolute position off."""
        p = flags.packer_type
        buf = self.Bytes
        if not (off < 0 or off + p.size > len(buf)):
            return flags.py_type(p.unpack_from(buf, off)[0])
        return flags.py_type(encode.Get(p, buf, off))

    def Offset(self, vtableOffset):
        """The position of the field whose vtable entry is at byte
        vtableOffset, relative to Pos; 0 when the table lacks it."""
        buf = self.Bytes
        pos = self.Pos
        n = len(buf)
        if not (pos < 0 or pos + 4 > n):
            vtable = pos - _soffset(buf, pos)[0]
            if not (vtable < 0 or vtable + 2 > n):
                if not vtableOffset < _voffset(buf, vtable)[0]:
                    return 0
                at = vtable + vtableOffset
                if not (at < 0 or at + 2 > n):
                    return _voffset(buf, at)[0]
        # Outside the buffer: the checked reads raise.
        vtable = self.Pos - self.Get(N.SOffsetTFlags, self.Pos)
        vtableEnd = self.Get(N.VOffsetTFlags, vtable)
        if vtableOffset < vtableEnd:
            return self.Get(N.VOffsetTFlags, vtable + vtableOffset)
        return 0

    def Indirect(self, off):
        """Follows the uoffset at the absolute position off."""
        buf = self.Bytes
        if not (off < 0 or off + 4 > len(buf)):
            return off + _uoffset(buf, off)[0]
        return off + self.Get(N.UOffsetTFlags, off)

    def String(self, off):
        """The bytes of the string whose uoffset is at the absolute
        position off."""
        off += self.Get(N.UOffsetTFlags, off)
        length = self.Get(N.UOffsetTFlags, off)
        start = off + N.UOffsetTFlags.bytewidth
        if start + length > len(self.Bytes):
            raise encode.BufferError("quarvel: string runs past the buffer")
        return bytes(self.Bytes[start:start + length])

    def VectorLen(self, off):
        """The element count of the vector whose uoffset is at off,
        relative to Pos."""
        off += self.Pos
        off += self.Get(N.UOffsetTFlags, off)
        count = self.Get(N.UOffsetTFlags, off)
        # Every element takes at least one byte: a larger count is damage,
        # and would send a reader's loop far past the buffer.
        if count > len(self.Bytes) - off - N.UOffsetTFlags.bytewidth:
            raise encode.BufferError("quarvel: vector runs past the buffer")
        return count

    def Vector(self, off):
        """The absolute position of the first element of the vector whose
        uoffset is at off, relative to Pos."""
        off += self.Pos
        buf = self.Bytes
        if not (off < 0 or off + 4 > len(buf)):
            return off + _uoffset(buf, off)[0] + 4
        return off + self.Get(N.UOffsetTFlags, off) + N.UOffsetTFlags.bytewidth

    def Union(self, t2, off):
        """Points the view t2 at the table the union value at off, relative
        to Pos, refers to."""
        off += self.Pos
        t2.Pos = off + self.Get(N.UOffsetTFlags, off)
        t2.Bytes = self.Bytes


# The C implementation, when built, takes the name; PureTable stays the
# pure one (the C methods hand it whatever leaves their fast paths).
PureTable = Table
if _native.speedups is not None:
    Table = _native.speedups.Table
