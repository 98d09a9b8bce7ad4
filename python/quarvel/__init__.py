"""Python runtime of Quarvel buffers.

Generated modules use its submodules by name: table (the read view),
encode and packer (little-endian reads and writes), number_types (the
number-type flags) and builder (Builder, which writes buffers back to front
exactly as the C++ builder does).
"""

from . import packer
from . import number_types
from . import encode
from . import table
from . import builder
from .builder import Builder
from .table import Table
