"""Number-type flags: the width, packer and Python type of each scalar."""

from . import packer


class NumberFlags(object):
    __slots__ = ["bytewidth", "packer_type", "py_type", "name"]

    def __init__(self, name, packer_type, py_type):
        self.name = name
        self.packer_type = packer_type
        self.bytewidth = packer_type.size
        self.py_type = py_type


BoolFlags = NumberFlags("bool", packer.boolean, bool)
Uint8Flags = NumberFlags("uint8", packer.uint8, int)
Uint16Flags = NumberFlags("uint16", packer.uint16, int)
Uint32Flags = NumberFlags("uint32", packer.uint32, int)
Uint64Flags = NumberFlags("uint64", packer.uint64, int)
Int8Flags = NumberFlags("int8", packer.int8, int)
Int16Flags = NumberFlags("int16", packer.int16, int)
Int32Flags = NumberFlags("int32", packer.int32, int)
Int64Flags = NumberFlags("int64", packer.int64, int)
Float32Flags = NumberFlags("float32", packer.float32, float)
Float64Flags = NumberFlags("float64", packer.float64, float)

UOffsetTFlags = NumberFlags("uoffset", packer.uoffset, int)
SOffsetTFlags = NumberFlags("soffset", packer.soffset, int)
VOffsetTFlags = NumberFlags("voffset", packer.voffset, int)
