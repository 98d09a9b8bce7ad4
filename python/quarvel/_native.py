"""Finds the optional C implementation of Table and Builder (_speedups).

It is used when it was built (setup.py builds it where a C compiler and the
Python headers are present) unless QUARVEL_PURE_PYTHON is set to anything
but "" or "0"; the pure-Python classes, which write and read the same bytes,
serve otherwise.
"""

import os


def _load():
    if os.environ.get("QUARVEL_PURE_PYTHON", "") not in ("", "0"):
        return None
    try:
        from . import _speedups
    except ImportError:
        return None
    return _speedups


speedups = _load()
