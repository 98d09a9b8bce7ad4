package quarvel

import (
	"encoding/binary"
	"math"
)

// Wire types: forward offsets, the offset from a table to its vtable, and
// vtable entries.
type (
	UOffsetT = uint32
	SOffsetT = int32
	VOffsetT = uint16
)

// Sizes in bytes of the wire types.
const (
	SizeUOffsetT = 4
	SizeSOffsetT = 4
	SizeVOffsetT = 2
	// FileIdentifierLength is the length of a buffer's file identifier.
	FileIdentifierLength = 4
)

// Readers of little-endian values at the start of buf. A buf too short for
// the value panics, as slicing past the end does.

func GetByte(buf []byte) byte         { return buf[0] }
func GetBool(buf []byte) bool         { return buf[0] != 0 }
func GetInt8(buf []byte) int8         { return int8(buf[0]) }
func GetUint8(buf []byte) uint8       { return buf[0] }
func GetInt16(buf []byte) int16       { return int16(binary.LittleEndian.Uint16(buf)) }
func GetUint16(buf []byte) uint16     { return binary.LittleEndian.Uint16(buf) }
func GetInt32(buf []byte) int32       { return int32(binary.LittleEndian.Uint32(buf)) }
func GetUint32(buf []byte) uint32     { return binary.LittleEndian.Uint32(buf) }
func GetInt64(buf []byte) int64       { return int64(binary.LittleEndian.Uint64(buf)) }
func GetUint64(buf []byte) uint64     { return binary.LittleEndian.Uint64(buf) }
func GetFloat32(buf []byte) float32   { return math.Float32frombits(GetUint32(buf)) }
func GetFloat64(buf []byte) float64   { return math.Float64frombits(GetUint64(buf)) }
func GetUOffsetT(buf []byte) UOffsetT { return GetUint32(buf) }
func GetSOffsetT(buf []byte) SOffsetT { return GetInt32(buf) }
func GetVOffsetT(buf []byte) VOffsetT { return GetUint16(buf) }

// Writers of little-endian values at the start of buf.

func WriteByte(buf []byte, n byte) { buf[0] = n }
func WriteBool(buf []byte, b bool) {
	buf[0] = 0
	if b {
		buf[0] = 1
	}
}
func WriteInt8(buf []byte, n int8)         { buf[0] = byte(n) }
func WriteUint8(buf []byte, n uint8)       { buf[0] = n }
func WriteInt16(buf []byte, n int16)       { binary.LittleEndian.PutUint16(buf, uint16(n)) }
func WriteUint16(buf []byte, n uint16)     { binary.LittleEndian.PutUint16(buf, n) }
func WriteInt32(buf []byte, n int32)       { binary.LittleEndian.PutUint32(buf, uint32(n)) }
func WriteUint32(buf []byte, n uint32)     { binary.LittleEndian.PutUint32(buf, n) }
func WriteInt64(buf []byte, n int64)       { binary.LittleEndian.PutUint64(buf, uint64(n)) }
func WriteUint64(buf []byte, n uint64)     { binary.LittleEndian.PutUint64(buf, n) }
func WriteFloat32(buf []byte, n float32)   { WriteUint32(buf, math.Float32bits(n)) }
func WriteFloat64(buf []byte, n float64)   { WriteUint64(buf, math.Float64bits(n)) }
func WriteUOffsetT(buf []byte, n UOffsetT) { WriteUint32(buf, n) }
func WriteSOffsetT(buf []byte, n SOffsetT) { WriteInt32(buf, n) }
func WriteVOffsetT(buf []byte, n VOffsetT) { WriteUint16(buf, n) }

// BufferHasIdentifier tells whether bytes 4 to 7 of a finished buffer hold
// the file identifier id.
func BufferHasIdentifier(buf []byte, id string) bool {
	if len(buf) < SizeUOffsetT+FileIdentifierLength || len(id) < FileIdentifierLength {
		return false
	}
	return string(buf[SizeUOffsetT:SizeUOffsetT+FileIdentifierLength]) == id[:FileIdentifierLength]
}

// GetSizePrefix returns the size prefix of a size-prefixed buffer: the
// number of bytes after it.
func GetSizePrefix(buf []byte) UOffsetT {
	return GetUOffsetT(buf)
}
