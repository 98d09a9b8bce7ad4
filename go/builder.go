package quarvel

// Builder writes one buffer back to front: children first, then the tables
// that refer to them, and the root offset last. Offsets it hands out count
// from the end of the buffer, which never moves while the buffer grows.
//
// Alignment, vtable layout and vtable sharing follow the C++ builder step by
// step, so that the same sequence of calls yields the same bytes.
// Misuse (nesting, a field added twice, a table too large) panics.
type Builder struct {
	// Bytes[head:] holds what has been written so far.
	Bytes []byte

	head      UOffsetT
	minalign  int
	vtable    []UOffsetT // per slot: end-relative offset of the value, 0 = absent
	objectEnd UOffsetT   // size when the current table was started
	vtables   []UOffsetT // every vtable written, oldest first
	nested    bool
	finished  bool
	// forceDefaults writes scalar fields even when they equal the default.
	forceDefaults bool
}

// NewBuilder returns a builder whose store starts with initialSize bytes.
func NewBuilder(initialSize int) *Builder {
	if initialSize <= 0 {
		initialSize = 0
	}
	b := &Builder{Bytes: make([]byte, initialSize), minalign: 1}
	b.head = UOffsetT(initialSize)
	return b
}

// ForceDefaults sets whether scalar fields equal to their default are
// written anyway (readers then find them present). Reset keeps the setting.
func (b *Builder) ForceDefaults(force bool) {
	b.forceDefaults = force
}

// Reset forgets everything written but keeps the store.
func (b *Builder) Reset() {
	b.head = UOffsetT(len(b.Bytes))
	b.minalign = 1
	b.vtable = b.vtable[:0]
	b.vtables = b.vtables[:0]
	b.nested = false
	b.finished = false
}

// Offset returns the number of bytes written so far: the end-relative
// offset of the last object written.
func (b *Builder) Offset() UOffsetT {
	return UOffsetT(len(b.Bytes)) - b.head
}

// FinishedBytes returns the finished buffer.
func (b *Builder) FinishedBytes() []byte {
	if !b.finished {
		panic("quarvel: buffer is not finished")
	}
	return b.Bytes[b.head:]
}

// grow makes room for n more bytes in front of what is written; the bytes
// in use move to the end of a larger store.
func (b *Builder) grow(n int) {
	used := int(b.Offset())
	// Doubling: a buffer grown from small is copied and cleared about half
	// as much as growing by half would.
	size := 2 * len(b.Bytes)
	if size < used+n {
		size = used + n
	}
	size = (size + 7) &^ 7
	if size >= 0x7FFFFFFF {
		panic("quarvel: buffer reached 2^31 - 1 bytes")
	}
	bytes := make([]byte, size)
	copy(bytes[size-used:], b.Bytes[b.head:])
	b.Bytes = bytes
	b.head = UOffsetT(size - used)
}

// space reserves n bytes in front of what is written and returns them.
func (b *Builder) space(n int) []byte {
	if int(b.head) < n {
		b.grow(n)
	}
	b.head -= UOffsetT(n)
	return b.Bytes[b.head : int(b.head)+n]
}

// Pad writes n zero bytes.
func (b *Builder) Pad(n int) {
	s := b.space(n)
	for i := range s {
		s[i] = 0
	}
}

// paddingBytes is what makes size a multiple of align (a power of two).
func paddingBytes(size int, align int) int {
	return (^size + 1) & (align - 1)
}

// preAlign pads so that after n more bytes the size is a multiple of align.
// It leaves the buffer's alignment alone.
func (b *Builder) preAlign(n int, align int) {
	// Most values need none: skip the call that reserves nothing.
	if p := paddingBytes(int(b.Offset())+n, align); p > 0 {
		b.Pad(p)
	}
}

// Prep prepares to write an element of size bytes after additionalBytes
// more: it pads so that the element ends aligned, and raises the buffer's
// alignment to size.
func (b *Builder) Prep(size, additionalBytes int) {
	if size > b.minalign {
		b.minalign = size
	}
	b.preAlign(additionalBytes, size)
}

func (b *Builder) assertNotNested() {
	if b.nested {
		panic("quarvel: a table or vector is being built")
	}
}

func (b *Builder) assertNested() {
	if !b.nested {
		panic("quarvel: no table or vector is being built")
	}
}

// Place* write a value with no alignment; Prepend* align first.

func (b *Builder) PlaceBool(x bool)         { WriteBool(b.space(1), x) }
func (b *Builder) PlaceByte(x byte)         { WriteByte(b.space(1), x) }
func (b *Builder) PlaceInt8(x int8)         { WriteInt8(b.space(1), x) }
func (b *Builder) PlaceUint8(x uint8)       { WriteUint8(b.space(1), x) }
func (b *Builder) PlaceInt16(x int16)       { WriteInt16(b.space(2), x) }
func (b *Builder) PlaceUint16(x uint16)     { WriteUint16(b.space(2), x) }
func (b *Builder) PlaceInt32(x int32)       { WriteInt32(b.space(4), x) }
func (b *Builder) PlaceUint32(x uint32)     { WriteUint32(b.space(4), x) }
func (b *Builder) PlaceInt64(x int64)       { WriteInt64(b.space(8), x) }
func (b *Builder) PlaceUint64(x uint64)     { WriteUint64(b.space(8), x) }
func (b *Builder) PlaceFloat32(x float32)   { WriteFloat32(b.space(4), x) }
func (b *Builder) PlaceFloat64(x float64)   { WriteFloat64(b.space(8), x) }
func (b *Builder) PlaceVOffsetT(x VOffsetT) { WriteVOffsetT(b.space(2), x) }
func (b *Builder) PlaceSOffsetT(x SOffsetT) { WriteSOffsetT(b.space(4), x) }
func (b *Builder) PlaceUOffsetT(x UOffsetT) { WriteUOffsetT(b.space(4), x) }

func (b *Builder) PrependBool(x bool)       { b.Prep(1, 0); b.PlaceBool(x) }
func (b *Builder) PrependByte(x byte)       { b.Prep(1, 0); b.PlaceByte(x) }
func (b *Builder) PrependInt8(x int8)       { b.Prep(1, 0); b.PlaceInt8(x) }
func (b *Builder) PrependUint8(x uint8)     { b.Prep(1, 0); b.PlaceUint8(x) }
func (b *Builder) PrependInt16(x int16)     { b.Prep(2, 0); b.PlaceInt16(x) }
func (b *Builder) PrependUint16(x uint16)   { b.Prep(2, 0); b.PlaceUint16(x) }
func (b *Builder) PrependInt32(x int32)     { b.Prep(4, 0); b.PlaceInt32(x) }
func (b *Builder) PrependUint32(x uint32)   { b.Prep(4, 0); b.PlaceUint32(x) }
func (b *Builder) PrependInt64(x int64)     { b.Prep(8, 0); b.PlaceInt64(x) }
func (b *Builder) PrependUint64(x uint64)   { b.Prep(8, 0); b.PlaceUint64(x) }
func (b *Builder) PrependFloat32(x float32) { b.Prep(4, 0); b.PlaceFloat32(x) }
func (b *Builder) PrependFloat64(x float64) { b.Prep(8, 0); b.PlaceFloat64(x) }
func (b *Builder) PrependVOffsetT(x VOffsetT) {
	b.Prep(2, 0)
	b.PlaceVOffsetT(x)
}
func (b *Builder) PrependSOffsetT(x SOffsetT) {
	b.Prep(4, 0)
	b.PlaceSOffsetT(x)
}

// PrependUOffsetT writes a reference to the object at end-relative offset
// off, which must already be written.
func (b *Builder) PrependUOffsetT(off UOffsetT) {
	b.Prep(SizeUOffsetT, 0)
	if off == 0 || off > b.Offset() {
		panic("quarvel: reference to an object not yet written")
	}
	b.PlaceUOffsetT(b.Offset() - off + SizeUOffsetT)
}

// StartObject begins a table of numfields slots.
func (b *Builder) StartObject(numfields int) {
	b.assertNotNested()
	b.nested = true
	if cap(b.vtable) < numfields {
		b.vtable = make([]UOffsetT, numfields)
	} else {
		b.vtable = b.vtable[:numfields]
		for i := range b.vtable {
			b.vtable[i] = 0
		}
	}
	b.objectEnd = b.Offset()
}

// Slot records that the value just written is the field of slot slotnum.
func (b *Builder) Slot(slotnum int) {
	if b.vtable[slotnum] != 0 {
		panic("quarvel: field added twice")
	}
	b.vtable[slotnum] = b.Offset()
}

// Prepend*Slot add a field of the current table; a value equal to the
// default is left out (unless defaults are forced), and readers return the
// default for it.

func (b *Builder) PrependBoolSlot(o int, x, d bool) {
	if x != d || b.forceDefaults {
		b.PrependBool(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependByteSlot(o int, x, d byte) {
	if x != d || b.forceDefaults {
		b.PrependByte(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependInt8Slot(o int, x, d int8) {
	if x != d || b.forceDefaults {
		b.PrependInt8(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependUint8Slot(o int, x, d uint8) {
	if x != d || b.forceDefaults {
		b.PrependUint8(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependInt16Slot(o int, x, d int16) {
	if x != d || b.forceDefaults {
		b.PrependInt16(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependUint16Slot(o int, x, d uint16) {
	if x != d || b.forceDefaults {
		b.PrependUint16(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependInt32Slot(o int, x, d int32) {
	if x != d || b.forceDefaults {
		b.PrependInt32(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependUint32Slot(o int, x, d uint32) {
	if x != d || b.forceDefaults {
		b.PrependUint32(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependInt64Slot(o int, x, d int64) {
	if x != d || b.forceDefaults {
		b.PrependInt64(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependUint64Slot(o int, x, d uint64) {
	if x != d || b.forceDefaults {
		b.PrependUint64(x)
		b.Slot(o)
	}
}

// Float fields compare as IEEE values: NaN is always written, -0.0 equals
// a default of 0.0 (and is left out unless defaults are forced).
func (b *Builder) PrependFloat32Slot(o int, x, d float32) {
	if x != d || b.forceDefaults {
		b.PrependFloat32(x)
		b.Slot(o)
	}
}
func (b *Builder) PrependFloat64Slot(o int, x, d float64) {
	if x != d || b.forceDefaults {
		b.PrependFloat64(x)
		b.Slot(o)
	}
}

// PrependUOffsetTSlot adds a reference to a string, vector or table; 0
// means none, and adds nothing even when defaults are forced.
func (b *Builder) PrependUOffsetTSlot(o int, x, d UOffsetT) {
	if x != d {
		b.PrependUOffsetT(x)
		b.Slot(o)
	}
}

// PrependStructSlot adds a struct that was written inline just before, so x
// must be the current offset.
func (b *Builder) PrependStructSlot(o int, x, d UOffsetT) {
	if x != d {
		if x != b.Offset() {
			panic("quarvel: struct must be written inline, right before it is added")
		}
		b.Slot(o)
	}
}

// EndObject ends the current table: it writes the table's soffset and its
// vtable, or, when an earlier vtable has the same bytes, points the table at
// that one instead. It returns the table's end-relative offset.
func (b *Builder) EndObject() UOffsetT {
	b.assertNested()
	b.PrependSOffsetT(0)
	tableLoc := b.Offset()
	b.writeVtableBody(tableLoc)
	vtUse := b.shareVtable(tableLoc)
	WriteSOffsetT(b.Bytes[len(b.Bytes)-int(tableLoc):], SOffsetT(vtUse)-SOffsetT(tableLoc))
	b.nested = false
	return tableLoc
}

// writeVtableBody writes the vtable of the table whose soffset is at
// tableLoc: every slot, then the table's inline size and the vtable's size.
func (b *Builder) writeVtableBody(tableLoc UOffsetT) {
	for i := len(b.vtable) - 1; i >= 0; i-- {
		var off VOffsetT
		if b.vtable[i] != 0 {
			off = VOffsetT(tableLoc - b.vtable[i])
		}
		b.PlaceVOffsetT(off)
	}
	objectSize := tableLoc - b.objectEnd
	if objectSize >= 0x10000 {
		panic("quarvel: table's inline data reached 65536 bytes")
	}
	b.PrependVOffsetT(VOffsetT(objectSize))
	b.PrependVOffsetT(VOffsetT(SizeVOffsetT * (len(b.vtable) + 2)))
}

// shareVtable looks for an earlier vtable with the same bytes as the one
// just written, oldest first. On a match the new one is dropped. It returns
// the end-relative offset of the vtable the table uses.
func (b *Builder) shareVtable(tableLoc UOffsetT) UOffsetT {
	vt := b.Bytes[b.head:]
	size := int(GetVOffsetT(vt))
	for _, old := range b.vtables {
		oldVt := b.Bytes[len(b.Bytes)-int(old):]
		if int(GetVOffsetT(oldVt)) == size && string(oldVt[:size]) == string(vt[:size]) {
			b.head += b.Offset() - tableLoc
			return old
		}
	}
	b.vtables = append(b.vtables, b.Offset())
	return b.Offset()
}

// StartVector begins a vector of numElems elements of elemSize bytes each,
// aligned to alignment; the caller then prepends the elements last to
// first and calls EndVector.
func (b *Builder) StartVector(elemSize, numElems, alignment int) UOffsetT {
	b.assertNotNested()
	b.nested = true
	b.preAlign(elemSize*numElems, SizeUint32)
	b.preAlign(elemSize*numElems, alignment)
	return b.Offset()
}

// EndVector writes the element count and returns the vector's offset.
func (b *Builder) EndVector(vectorNumElems int) UOffsetT {
	b.assertNested()
	b.nested = false
	b.PrependUint32(uint32(vectorNumElems))
	return b.Offset()
}

// SizeUint32 is the size of a vector's element count.
const SizeUint32 = 4

// CreateString writes a string: its length, its bytes and a 0 byte.
func (b *Builder) CreateString(s string) UOffsetT {
	// As CreateByteString, copying from the string itself rather than from
	// a []byte conversion, which would allocate.
	b.assertNotNested()
	b.preAlign(len(s)+1, SizeUOffsetT)
	b.PlaceByte(0)
	copy(b.space(len(s)), s)
	b.PrependUint32(uint32(len(s)))
	return b.Offset()
}

// CreateByteString writes bytes in the layout of a string.
func (b *Builder) CreateByteString(s []byte) UOffsetT {
	b.assertNotNested()
	b.preAlign(len(s)+1, SizeUOffsetT)
	b.PlaceByte(0)
	copy(b.space(len(s)), s)
	b.PrependUint32(uint32(len(s)))
	return b.Offset()
}

// CreateByteVector writes a vector of ubyte.
func (b *Builder) CreateByteVector(v []byte) UOffsetT {
	b.StartVector(1, len(v), 1)
	copy(b.space(len(v)), v)
	return b.EndVector(len(v))
}

// Finish ends the buffer with the root table's offset.
func (b *Builder) Finish(rootTable UOffsetT) {
	b.finish(rootTable, "", false)
}

// FinishWithFileIdentifier ends the buffer with the root table's offset
// followed by a 4-character file identifier.
func (b *Builder) FinishWithFileIdentifier(rootTable UOffsetT, id string) {
	checkFileIdentifier(id)
	b.finish(rootTable, id, false)
}

// FinishSizePrefixed is Finish with the buffer's size in front: a uoffset
// counting the bytes after it. Read such a buffer with GetSizePrefix and a
// root accessor at offset 4.
func (b *Builder) FinishSizePrefixed(rootTable UOffsetT) {
	b.finish(rootTable, "", true)
}

// FinishSizePrefixedWithFileIdentifier is FinishWithFileIdentifier with the
// size in front; the identifier is then at bytes 8 to 11.
func (b *Builder) FinishSizePrefixedWithFileIdentifier(rootTable UOffsetT, id string) {
	checkFileIdentifier(id)
	b.finish(rootTable, id, true)
}

func checkFileIdentifier(id string) {
	if len(id) != FileIdentifierLength {
		panic("quarvel: a file identifier has 4 characters")
	}
}

func (b *Builder) finish(rootTable UOffsetT, id string, sizePrefix bool) {
	b.assertNotNested()
	trailer := SizeUOffsetT + len(id)
	if sizePrefix {
		trailer += SizeUOffsetT
	}
	b.preAlign(trailer, b.minalign)
	copy(b.space(len(id)), id)
	b.PrependUOffsetT(rootTable)
	if sizePrefix {
		b.PrependUint32(b.Offset())
	}
	b.finished = true
}
