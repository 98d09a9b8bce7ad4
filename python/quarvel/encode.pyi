from struct import Struct
from typing import Any, Union

_Buffer = Union[bytes, bytearray, memoryview]

class BufferError(ValueError): ...

def Get(packer_type: Struct, buf: _Buffer, head: int) -> Any: ...
def Write(packer_type: Struct, buf: Union[bytearray, memoryview], head: int,
          n: Union[int, float, bool]) -> None: ...
