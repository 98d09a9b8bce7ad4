from struct import Struct
from typing import Type, Union

class NumberFlags:
    bytewidth: int
    packer_type: Struct
    py_type: Type[Union[int, float, bool]]
    name: str
    def __init__(self, name: str, packer_type: Struct,
                 py_type: Type[Union[int, float, bool]]) -> None: ...

BoolFlags: NumberFlags
Uint8Flags: NumberFlags
Uint16Flags: NumberFlags
Uint32Flags: NumberFlags
Uint64Flags: NumberFlags
Int8Flags: NumberFlags
Int16Flags: NumberFlags
Int32Flags: NumberFlags
Int64Flags: NumberFlags
Float32Flags: NumberFlags
Float64Flags: NumberFlags
UOffsetTFlags: NumberFlags
SOffsetTFlags: NumberFlags
VOffsetTFlags: NumberFlags
