"""Python runtime of Quarvel buffers.

Generated modules use its submodules by name: table (the read view),
encode and packer (little-endian reads and writes), number_types (the
number-type flags) and builder (Builder, which writes buffers back to front
exactly as the C++ builder does).
"""

import pkgutil

# Generated packages of a schema namespace that starts with "quarvel" live
# in another directory under the same name: look for subpackages there too.
# (Put first on sys.path, such a directory hides this package: keep schema
# namespaces out of "quarvel".)
__path__ = pkgutil.extend_path(__path__, __name__)

from . import packer
from . import number_types
from . import encode
from . import table
from . import builder
from .builder import Builder
from .table import Table


def implementation():
    """"c" when the C extension runs Table and Builder, else "pure"."""
    return "c" if table.Table is not table.PureTable else "pure"
