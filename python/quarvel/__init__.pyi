# Type declarations of the runtime's public API (PEP 561; see py.typed).
from . import builder as builder
from . import encode as encode
from . import number_types as number_types
from . import packer as packer
from . import table as table
from .builder import Builder as Builder
from .table import Table as Table

def implementation() -> str: ...
