package quarvel

// Table is the read view of a table: the whole buffer and the position of
// the table's soffset. Generated accessors pass it offsets that are either
// relative to Pos (as the vtable stores them) or absolute, as each method
// states.
type Table struct {
	Bytes []byte
	Pos   UOffsetT
}

// Struct is the read view of a struct stored inline; Pos is its first byte.
type Struct struct {
	Table
}

// Offset returns the position of the field whose vtable entry is at byte
// vtableOffset, relative to Pos, or 0 when the table has no such field
// (absent, or written by an older schema with fewer slots).
func (t *Table) Offset(vtableOffset VOffsetT) VOffsetT {
	vtable := UOffsetT(SOffsetT(t.Pos) - t.GetSOffsetT(t.Pos))
	if vtableOffset < t.GetVOffsetT(vtable) {
		return t.GetVOffsetT(vtable + UOffsetT(vtableOffset))
	}
	return 0
}

// Indirect follows the uoffset at the absolute position off.
func (t *Table) Indirect(off UOffsetT) UOffsetT {
	return off + GetUOffsetT(t.Bytes[off:])
}

// ByteVector returns the bytes of the string or byte vector that the
// uoffset at the absolute position off refers to, without copying.
func (t *Table) ByteVector(off UOffsetT) []byte {
	off += GetUOffsetT(t.Bytes[off:])
	start := off + SizeUOffsetT
	end := start + GetUOffsetT(t.Bytes[off:])
	// Slicing may reach into the capacity beyond len: check against len,
	// so that a truncated buffer fails instead of reading past its end.
	if end < start || int(end) > len(t.Bytes) {
		panic("quarvel: vector runs past the end of the buffer")
	}
	return t.Bytes[start:end:end]
}

// String is ByteVector as a Go string (a copy).
func (t *Table) String(off UOffsetT) string {
	return string(t.ByteVector(off))
}

// VectorLen returns the element count of the vector whose uoffset is at
// off, relative to Pos.
func (t *Table) VectorLen(off UOffsetT) int {
	off += t.Pos
	off += GetUOffsetT(t.Bytes[off:])
	count := GetUOffsetT(t.Bytes[off:])
	// Every element takes at least one byte: a larger count is damage, and
	// would send a reader's loop far past the buffer.
	if uint64(count) > uint64(len(t.Bytes))-uint64(off)-SizeUOffsetT {
		panic("quarvel: vector runs past the end of the buffer")
	}
	return int(count)
}

// Vector returns the absolute position of the first element of the vector
// whose uoffset is at off, relative to Pos.
func (t *Table) Vector(off UOffsetT) UOffsetT {
	off += t.Pos
	x := off + GetUOffsetT(t.Bytes[off:])
	return x + SizeUOffsetT
}

// Union points t2 at the table that the union value at off, relative to
// Pos, refers to.
func (t *Table) Union(t2 *Table, off UOffsetT) {
	off += t.Pos
	t2.Pos = off + t.GetUOffsetT(off)
	t2.Bytes = t.Bytes
}

// Readers of values at absolute positions.

func (t *Table) GetBool(off UOffsetT) bool         { return GetBool(t.Bytes[off:]) }
func (t *Table) GetByte(off UOffsetT) byte         { return GetByte(t.Bytes[off:]) }
func (t *Table) GetInt8(off UOffsetT) int8         { return GetInt8(t.Bytes[off:]) }
func (t *Table) GetUint8(off UOffsetT) uint8       { return GetUint8(t.Bytes[off:]) }
func (t *Table) GetInt16(off UOffsetT) int16       { return GetInt16(t.Bytes[off:]) }
func (t *Table) GetUint16(off UOffsetT) uint16     { return GetUint16(t.Bytes[off:]) }
func (t *Table) GetInt32(off UOffsetT) int32       { return GetInt32(t.Bytes[off:]) }
func (t *Table) GetUint32(off UOffsetT) uint32     { return GetUint32(t.Bytes[off:]) }
func (t *Table) GetInt64(off UOffsetT) int64       { return GetInt64(t.Bytes[off:]) }
func (t *Table) GetUint64(off UOffsetT) uint64     { return GetUint64(t.Bytes[off:]) }
func (t *Table) GetFloat32(off UOffsetT) float32   { return GetFloat32(t.Bytes[off:]) }
func (t *Table) GetFloat64(off UOffsetT) float64   { return GetFloat64(t.Bytes[off:]) }
func (t *Table) GetUOffsetT(off UOffsetT) UOffsetT { return GetUOffsetT(t.Bytes[off:]) }
func (t *Table) GetSOffsetT(off UOffsetT) SOffsetT { return GetSOffsetT(t.Bytes[off:]) }
func (t *Table) GetVOffsetT(off UOffsetT) VOffsetT { return GetVOffsetT(t.Bytes[off:]) }

// Writers of values at absolute positions, for in-place mutation; each
// returns true.

func (t *Table) MutateBool(off UOffsetT, n bool) bool {
	WriteBool(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateByte(off UOffsetT, n byte) bool {
	WriteByte(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateInt8(off UOffsetT, n int8) bool {
	WriteInt8(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateUint8(off UOffsetT, n uint8) bool {
	WriteUint8(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateInt16(off UOffsetT, n int16) bool {
	WriteInt16(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateUint16(off UOffsetT, n uint16) bool {
	WriteUint16(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateInt32(off UOffsetT, n int32) bool {
	WriteInt32(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateUint32(off UOffsetT, n uint32) bool {
	WriteUint32(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateInt64(off UOffsetT, n int64) bool {
	WriteInt64(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateUint64(off UOffsetT, n uint64) bool {
	WriteUint64(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateFloat32(off UOffsetT, n float32) bool {
	WriteFloat32(t.Bytes[off:], n)
	return true
}
func (t *Table) MutateFloat64(off UOffsetT, n float64) bool {
	WriteFloat64(t.Bytes[off:], n)
	return true
}

// Writers of table fields by vtable slot. A field that is absent from the
// buffer has no room to be written: they return false and change nothing.

func (t *Table) slotPos(slot VOffsetT) (UOffsetT, bool) {
	o := t.Offset(slot)
	return t.Pos + UOffsetT(o), o != 0
}

func (t *Table) MutateBoolSlot(slot VOffsetT, n bool) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateBool(off, n)
}
func (t *Table) MutateByteSlot(slot VOffsetT, n byte) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateByte(off, n)
}
func (t *Table) MutateInt8Slot(slot VOffsetT, n int8) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateInt8(off, n)
}
func (t *Table) MutateUint8Slot(slot VOffsetT, n uint8) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateUint8(off, n)
}
func (t *Table) MutateInt16Slot(slot VOffsetT, n int16) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateInt16(off, n)
}
func (t *Table) MutateUint16Slot(slot VOffsetT, n uint16) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateUint16(off, n)
}
func (t *Table) MutateInt32Slot(slot VOffsetT, n int32) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateInt32(off, n)
}
func (t *Table) MutateUint32Slot(slot VOffsetT, n uint32) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateUint32(off, n)
}
func (t *Table) MutateInt64Slot(slot VOffsetT, n int64) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateInt64(off, n)
}
func (t *Table) MutateUint64Slot(slot VOffsetT, n uint64) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateUint64(off, n)
}
func (t *Table) MutateFloat32Slot(slot VOffsetT, n float32) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateFloat32(off, n)
}
func (t *Table) MutateFloat64Slot(slot VOffsetT, n float64) bool {
	off, ok := t.slotPos(slot)
	return ok && t.MutateFloat64(off, n)
}
