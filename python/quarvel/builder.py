"""Builder, which writes one buffer back to front.

Children are written first, then the tables that refer to them, and the
root offset last. Offsets handed out count from the end of the buffer, which
never moves while the buffer grows. Alignment, vtable layout and vtable
sharing follow the C++ builder step by step, so that the same calls give
the same bytes. Misuse raises BuilderError.
"""

from . import _native
from . import encode
from . import number_types as N
from . import packer
from . import table

FILE_IDENTIFIER_LENGTH = 4
_MAX_BUFFER_SIZE = 0x7FFFFFFF


class BuilderError(Exception):
    """A builder used out of order, or a limit of the format reached."""


def _padding_bytes(size, align):
    """The bytes that make size a multiple of align (a power of two)."""
    return (~size + 1) & (align - 1)


class Builder(object):
    def __init__(self, initialSize=1024):
        self.Bytes = bytearray(initialSize)
        self.head = initialSize
        self.minalign = 1
        self.current_vtable = None
        self.object_end = 0
        self.vtables = []
        self.nested = False
        self.finished = False
        self.force_defaults = False

    def ForceDefaults(self, forceDefaults):
        """Sets whether scalar fields equal to their default are written
        anyway (readers then find them present)."""
        self.force_defaults = bool(forceDefaults)

    def Offset(self):
        """Bytes written so far: the end-relative offset of the last
        object written."""
        return len(self.Bytes) - self.head

    def Output(self):
        """The finished buffer, as bytes."""
        if not self.finished:
            raise BuilderError("quarvel: buffer is not finished")
        return bytes(self.Bytes[self.head:])

    def _grow(self, n):
        used = self.Offset()
        size = max(len(self.Bytes) + len(self.Bytes) // 2, used + n)
        size = (size + 7) & ~7
        if size >= _MAX_BUFFER_SIZE:
            raise BuilderError("quarvel: buffer reached 2^31 - 1 bytes")
        grown = bytearray(size)
        grown[size - used:] = self.Bytes[self.head:]
        self.Bytes = grown
        self.head = size - used

    def _space(self, n):
        """Reserves n bytes in front of what is written; returns where."""
        if self.head < n:
            self._grow(n)
        self.head -= n
        return self.head

    def Pad(self, n):
        """Writes n zero bytes."""
        at = self._space(n)
        self.Bytes[at:at + n] = bytes(n)

    def _pre_align(self, n, align):
        """Pads so that after n more bytes the size is a multiple of align;
        the buffer's alignment is left alone."""
        self.Pad(_padding_bytes(self.Offset() + n, align))

    def Prep(self, size, additionalBytes):
        """Pads so that an element of size bytes written after
        additionalBytes more ends aligned; raises the buffer's alignment."""
        if size > self.minalign:
            self.minalign = size
        # _pre_align in line; no padding writes nothing.
        n = _padding_bytes(len(self.Bytes) - self.head + additionalBytes, size)
        if n:
            self.Pad(n)

    def _not_nested(self):
        if self.nested:
            raise BuilderError("quarvel: a table or vector is being built")

    def _nested(self):
        if not self.nested:
            raise BuilderError("quarvel: no table or vector is being built")

    def Place(self, x, flags):
        """Writes a scalar without aligning."""
        at = self._space(flags.bytewidth)
        # Inside the buffer: _space made room, so encode.Write's check holds.
        flags.packer_type.pack_into(self.Bytes, at, x)

    def Prepend(self, flags, x):
        """Aligns to the scalar's size, then writes it."""
        self.Prep(flags.bytewidth, 0)
        self.Place(x, flags)

    def PrependBool(self, x): self.Prepend(N.BoolFlags, x)
    def PrependUint8(self, x): self.Prepend(N.Uint8Flags, x)
    def PrependUint16(self, x): self.Prepend(N.Uint16Flags, x)
    def PrependUint32(self, x): self.Prepend(N.Uint32Flags, x)
    def PrependUint64(self, x): self.Prepend(N.Uint64Flags, x)
    def PrependInt8(self, x): self.Prepend(N.Int8Flags, x)
    def PrependInt16(self, x): self.Prepend(N.Int16Flags, x)
    def PrependInt32(self, x): self.Prepend(N.Int32Flags, x)
    def PrependInt64(self, x): self.Prepend(N.Int64Flags, x)
    def PrependFloat32(self, x): self.Prepend(N.Float32Flags, x)
    def PrependFloat64(self, x): self.Prepend(N.Float64Flags, x)
    PrependByte = PrependUint8

    def PrependUOffsetTRelative(self, off):
        """Writes a reference to the object at end-relative offset off,
        which must already be written."""
        self.Prep(N.UOffsetTFlags.bytewidth, 0)
        if off <= 0 or off > self.Offset():
            raise BuilderError("quarvel: reference to an object not yet written")
        self.Place(self.Offset() - off + 4, N.UOffsetTFlags)

    # ---- Tables ----

    def StartObject(self, numfields):
        """Begins a table of numfields slots."""
        self._not_nested()
        self.nested = True
        self.current_vtable = [0] * numfields
        self.object_end = self.Offset()

    def Slot(self, slotnum):
        """Records that the value just written is the field of slot
        slotnum."""
        if self.current_vtable[slotnum] != 0:
            raise BuilderError("quarvel: field added twice")
        self.current_vtable[slotnum] = self.Offset()

    def PrependSlot(self, flags, o, x, d):
        """Adds a scalar field; a value equal to the default is left out
        unless defaults are forced. Floats compare at their stored width, as
        IEEE values."""
        if flags.py_type is float:
            x = flags.packer_type.unpack(flags.packer_type.pack(x))[0]
            d = flags.packer_type.unpack(flags.packer_type.pack(d))[0]
        if x != d or self.force_defaults:
            self.Prepend(flags, x)
            self.Slot(o)

    def PrependBoolSlot(self, *a): self.PrependSlot(N.BoolFlags, *a)
    def PrependUint8Slot(self, *a): self.PrependSlot(N.Uint8Flags, *a)
    def PrependUint16Slot(self, *a): self.PrependSlot(N.Uint16Flags, *a)
    def PrependUint32Slot(self, *a): self.PrependSlot(N.Uint32Flags, *a)
    def PrependUint64Slot(self, *a): self.PrependSlot(N.Uint64Flags, *a)
    def PrependInt8Slot(self, *a): self.PrependSlot(N.Int8Flags, *a)
    def PrependInt16Slot(self, *a): self.PrependSlot(N.Int16Flags, *a)
    def PrependInt32Slot(self, *a): self.PrependSlot(N.Int32Flags, *a)
    def PrependInt64Slot(self, *a): self.PrependSlot(N.Int64Flags, *a)
    def PrependFloat32Slot(self, *a): self.PrependSlot(N.Float32Flags, *a)
    def PrependFloat64Slot(self, *a): self.PrependSlot(N.Float64Flags, *a)
    PrependByteSlot = PrependUint8Slot

    def PrependUOffsetTRelativeSlot(self, o, x, d):
        """Adds a reference to a string, vector or table; 0 means none, and
        adds nothing even when defaults are forced."""
        if x != d:
            self.PrependUOffsetTRelative(x)
            self.Slot(o)

    def PrependStructSlot(self, o, x, d):
        """Adds a struct written inline just before: x must be the current
        offset."""
        if x != d:
            if x != self.Offset():
                raise BuilderError(
                    "quarvel: struct must be written inline, right before "
                    "it is added")
            self.Slot(o)

    def EndObject(self):
        """Ends the current table: writes its soffset and vtable, or points
        it at an earlier vtable with the same bytes. Returns its offset."""
        self._nested()
        self.Prepend(N.SOffsetTFlags, 0)
        table_loc = self.Offset()
        self._write_vtable_body(table_loc)
        vt_use = self._share_vtable(table_loc)
        encode.Write(packer.soffset, self.Bytes, len(self.Bytes) - table_loc,
                     vt_use - table_loc)
        self.nested = False
        self.current_vtable = None
        return table_loc

    def _write_vtable_body(self, table_loc):
        for off in reversed(self.current_vtable):
            self.Place(table_loc - off if off else 0, N.VOffsetTFlags)
        object_size = table_loc - self.object_end
        if object_size >= 0x10000:
            raise BuilderError("quarvel: table's inline data reached 65536 bytes")
        self.Prepend(N.VOffsetTFlags, object_size)
        self.Prepend(N.VOffsetTFlags, 2 * (len(self.current_vtable) + 2))

    def _share_vtable(self, table_loc):
        """Looks for an earlier vtable with the same bytes, oldest first; on
        a match the new one is dropped. Returns the vtable's offset."""
        size = encode.Get(packer.voffset, self.Bytes, self.head)
        new = self.Bytes[self.head:self.head + size]
        for old in self.vtables:
            at = len(self.Bytes) - old
            if (encode.Get(packer.voffset, self.Bytes, at) == size and
                    self.Bytes[at:at + size] == new):
                self.head += self.Offset() - table_loc
                return old
        self.vtables.append(self.Offset())
        return self.Offset()

    # ---- Vectors and strings ----

    def StartVector(self, elemSize, numElems, alignment):
        """Begins a vector; the caller prepends the elements last to first,
        then calls EndVector."""
        self._not_nested()
        self.nested = True
        self._pre_align(elemSize * numElems, 4)
        self._pre_align(elemSize * numElems, alignment)
        return self.Offset()

    def EndVector(self, vectorNumElems):
        """Writes the element count; returns the vector's offset."""
        self._nested()
        self.nested = False
        self.PrependUint32(vectorNumElems)
        return self.Offset()

    def CreateString(self, s, encoding="utf-8"):
        """Writes a string (text or bytes): length, bytes and a 0 byte."""
        self._not_nested()
        data = s.encode(encoding) if isinstance(s, str) else bytes(s)
        self._pre_align(len(data) + 1, 4)
        self.Pad(1)
        at = self._space(len(data))
        self.Bytes[at:at + len(data)] = data
        self.PrependUint32(len(data))
        return self.Offset()

    def CreateByteVector(self, data):
        """Writes a vector of ubyte."""
        self.StartVector(1, len(data), 1)
        at = self._space(len(data))
        self.Bytes[at:at + len(data)] = bytes(data)
        return self.EndVector(len(data))

    def Finish(self, rootTable, file_identifier=None):
        """Ends the buffer with the root table's offset, after an optional
        4-character file identifier."""
        return self._finish(rootTable, file_identifier, False)

    def FinishSizePrefixed(self, rootTable, file_identifier=None):
        """Finish with the buffer's size in front: a uoffset counting the
        bytes after it. Read the root of such a buffer at offset 4."""
        return self._finish(rootTable, file_identifier, True)

    def _finish(self, rootTable, file_identifier, size_prefix):
        self._not_nested()
        ident = b""
        if file_identifier is not None:
            ident = (file_identifier.encode("ascii")
                     if isinstance(file_identifier, str) else file_identifier)
            if len(ident) != FILE_IDENTIFIER_LENGTH:
                raise BuilderError("quarvel: a file identifier has 4 characters")
        trailer = 4 + len(ident) + (4 if size_prefix else 0)
        self._pre_align(trailer, self.minalign)
        at = self._space(len(ident))
        self.Bytes[at:at + len(ident)] = ident
        self.PrependUOffsetTRelative(rootTable)
        if size_prefix:
            self.PrependUint32(self.Offset())
        self.finished = True
        return self.head


def GetSizePrefix(buf):
    """The size prefix of a size-prefixed buffer: the bytes after it."""
    return encode.Get(packer.uoffset, buf, 0)


# The C implementation, when built, takes the name; PureBuilder stays the
# pure one (the C methods hand it whatever leaves their fast paths).
PureBuilder = Builder
if _native.speedups is not None:
    _native.speedups.setup(
        (N.BoolFlags, N.Uint8Flags, N.Uint16Flags, N.Uint32Flags,
         N.Uint64Flags, N.Int8Flags, N.Int16Flags, N.Int32Flags,
         N.Int64Flags, N.Float32Flags, N.Float64Flags, N.UOffsetTFlags,
         N.SOffsetTFlags, N.VOffsetTFlags),
        encode.BufferError, BuilderError, table.PureTable, PureBuilder)
    Builder = _native.speedups.Builder
