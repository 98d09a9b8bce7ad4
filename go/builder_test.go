package quarvel

import (
	"bytes"
	"encoding/hex"
	"math"
	"testing"
)

func hexBytes(t *testing.T, s string) []byte {
	t.Helper()
	b, err := hex.DecodeString(s)
	if err != nil {
		t.Fatal(err)
	}
	return b
}

// written returns what the builder holds so far, finished or not.
func written(b *Builder) []byte { return b.Bytes[b.head:] }

// A table of two slots, slot 0 an int 7, slot 1 absent.
func twoSlotTable(b *Builder) UOffsetT {
	b.StartObject(2)
	b.PrependInt32Slot(0, 7, 0)
	return b.EndObject()
}

func TestFinishedBytes(t *testing.T) {
	plain := "0c000000" + "0800" + "0800" + "0400" + "0000" + "08000000" + "07000000"
	cases := []struct {
		name   string
		finish func(b *Builder, root UOffsetT)
		want   string
	}{
		{"plain", (*Builder).Finish, plain},
		{"identifier", func(b *Builder, r UOffsetT) { b.FinishWithFileIdentifier(r, "BQVS") },
			"10000000" + "42515653" + "0800" + "0800" + "0400" + "0000" + "08000000" + "07000000"},
		// The size counts the bytes after the prefix.
		{"size prefix", (*Builder).FinishSizePrefixed,
			"14000000" + "0c000000" + "0800" + "0800" + "0400" + "0000" + "08000000" + "07000000"},
		{"size prefix and identifier",
			func(b *Builder, r UOffsetT) { b.FinishSizePrefixedWithFileIdentifier(r, "BQVS") },
			"18000000" + "10000000" + "42515653" + "0800" + "0800" + "0400" + "0000" + "08000000" + "07000000"},
	}
	for _, c := range cases {
		b := NewBuilder(0)
		c.finish(b, twoSlotTable(b))
		if got := b.FinishedBytes(); !bytes.Equal(got, hexBytes(t, c.want)) {
			t.Errorf("%s: got %x, want %s", c.name, got, c.want)
		}
	}
	b := NewBuilder(0)
	b.FinishSizePrefixedWithFileIdentifier(twoSlotTable(b), "BQVS")
	buf := b.FinishedBytes()
	if int(GetSizePrefix(buf)) != len(buf)-4 || !BufferHasIdentifier(buf[4:], "BQVS") {
		t.Errorf("size prefix %d, identifier %q", GetSizePrefix(buf), buf[8:12])
	}
	tab := &Table{Bytes: buf, Pos: 4 + GetUOffsetT(buf[4:])}
	if o := tab.Offset(4); o == 0 || tab.GetInt32(tab.Pos+UOffsetT(o)) != 7 {
		t.Errorf("size-prefixed root does not read back")
	}
}

func TestStrings(t *testing.T) {
	cases := []struct{ s, want string }{
		{"", "00000000" + "00000000"},
		{"abc", "03000000" + "61626300"},
		{"abcd", "04000000" + "61626364" + "00000000"},
	}
	for _, c := range cases {
		b := NewBuilder(0)
		b.CreateString(c.s)
		if got := written(b); !bytes.Equal(got, hexBytes(t, c.want)) {
			t.Errorf("%q: got %x, want %s", c.s, got, c.want)
		}
	}
}

// Tables of the same shape share the first vtable, through a negative
// soffset; a table of another shape gets its own.
func TestVtableSharing(t *testing.T) {
	b := NewBuilder(0)
	first := twoSlotTable(b)
	size := b.Offset()
	second := twoSlotTable(b)
	if b.Offset()-size != 8 {
		t.Errorf("second table took %d bytes, want 8 (soffset and int)", b.Offset()-size)
	}
	b.StartObject(3)
	b.PrependInt32Slot(0, 7, 0)
	b.EndObject()
	b.Finish(second)
	buf := b.FinishedBytes()
	at := func(off UOffsetT) UOffsetT { return UOffsetT(len(buf)) - off }
	soff := GetSOffsetT(buf[at(second):])
	if soff >= 0 || at(second)-UOffsetT(soff) != at(first)-UOffsetT(GetSOffsetT(buf[at(first):])) {
		t.Errorf("second table's soffset %d does not point at the first vtable", soff)
	}
	if len(b.vtables) != 2 {
		t.Errorf("%d vtables written, want 2", len(b.vtables))
	}
}

// Defaults are left out unless forced; NaN is always written, -0.0 never
// unless forced; a null offset is never written.
func TestDefaults(t *testing.T) {
	nan := float32(math.NaN())
	negZero := float32(math.Copysign(0, -1))
	cases := []struct {
		force bool
		add   func(b *Builder)
		slot0 bool
	}{
		{false, func(b *Builder) { b.PrependInt16Slot(0, 100, 100) }, false},
		{true, func(b *Builder) { b.PrependInt16Slot(0, 100, 100) }, true},
		{false, func(b *Builder) { b.PrependFloat32Slot(0, nan, nan) }, true},
		{false, func(b *Builder) { b.PrependFloat32Slot(0, negZero, 0) }, false},
		{true, func(b *Builder) { b.PrependFloat32Slot(0, negZero, 0) }, true},
		{true, func(b *Builder) { b.PrependUOffsetTSlot(0, 0, 0) }, false},
		{true, func(b *Builder) { b.PrependStructSlot(0, 0, 0) }, false},
	}
	for i, c := range cases {
		b := NewBuilder(0)
		b.ForceDefaults(c.force)
		b.StartObject(1)
		c.add(b)
		b.Finish(b.EndObject())
		buf := b.FinishedBytes()
		tab := &Table{Bytes: buf, Pos: GetUOffsetT(buf)}
		if got := tab.Offset(4) != 0; got != c.slot0 {
			t.Errorf("case %d: field present %v, want %v", i, got, c.slot0)
		}
	}
}

// An 8-byte scalar anywhere makes the whole buffer a multiple of 8 long.
func TestAlignment(t *testing.T) {
	b := NewBuilder(0)
	s := b.CreateString("x")
	b.StartObject(3)
	b.PrependByteSlot(0, 1, 0)
	b.PrependFloat64Slot(1, 2.5, 0)
	b.PrependUOffsetTSlot(2, s, 0)
	b.Finish(b.EndObject())
	buf := b.FinishedBytes()
	if len(buf)%8 != 0 {
		t.Errorf("buffer of %d bytes", len(buf))
	}
	tab := &Table{Bytes: buf, Pos: GetUOffsetT(buf)}
	if o := tab.Offset(6); (tab.Pos+UOffsetT(o))%8 != 0 || tab.GetFloat64(tab.Pos+UOffsetT(o)) != 2.5 {
		t.Errorf("double at %d", tab.Pos+UOffsetT(o))
	}
}

// A buffer stored as a vector of ubyte reads back as a buffer of its own.
func TestNestedBuffer(t *testing.T) {
	inner := NewBuilder(0)
	inner.FinishWithFileIdentifier(twoSlotTable(inner), "INNR")
	b := NewBuilder(0)
	v := b.CreateByteVector(inner.FinishedBytes())
	b.StartObject(1)
	b.PrependUOffsetTSlot(0, v, 0)
	b.Finish(b.EndObject())
	buf := b.FinishedBytes()
	outer := &Table{Bytes: buf, Pos: GetUOffsetT(buf)}
	nested := outer.ByteVector(outer.Pos + UOffsetT(outer.Offset(4)))
	if !bytes.Equal(nested, inner.FinishedBytes()) || !BufferHasIdentifier(nested, "INNR") {
		t.Fatalf("nested bytes %x", nested)
	}
	tab := &Table{Bytes: nested, Pos: GetUOffsetT(nested)}
	if tab.GetInt32(tab.Pos+UOffsetT(tab.Offset(4))) != 7 {
		t.Errorf("nested root does not read back")
	}
}

// Damaged offsets panic instead of reading past the buffer.
func TestCorruptReadsPanic(t *testing.T) {
	b := NewBuilder(0)
	s := b.CreateString("hello")
	b.StartObject(1)
	b.PrependUOffsetTSlot(0, s, 0)
	b.Finish(b.EndObject())
	good := b.FinishedBytes()
	stringAt := len(good) - 12 // length word of "hello"
	for _, c := range []struct {
		name string
		edit func(buf []byte) []byte
	}{
		{"string length", func(buf []byte) []byte { WriteUint32(buf[stringAt:], 0xFFFFFFF0); return buf }},
		{"truncated", func(buf []byte) []byte { return buf[:len(buf)-4] }},
		{"root offset", func(buf []byte) []byte { WriteUint32(buf, 0x7FFFFFFF); return buf }},
	} {
		buf := c.edit(append([]byte(nil), good...))
		func() {
			defer func() {
				if recover() == nil {
					t.Errorf("%s: read without panic", c.name)
				}
			}()
			tab := &Table{Bytes: buf, Pos: GetUOffsetT(buf)}
			tab.ByteVector(tab.Pos + UOffsetT(tab.Offset(4)))
		}()
	}
}
