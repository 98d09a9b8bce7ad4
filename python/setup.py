"""Builds the runtime's optional C extension, quarvel._speedups.

The extension takes over the hot paths of Table and Builder; where no C
compiler or no Python headers (Debian: python3-dev) are at hand the build
skips it and the pure-Python runtime, which reads and writes the same bytes,
does the work. The project's metadata lives in pyproject.toml where there
is one; this file adds only the extension.
"""

from setuptools import Extension, setup

setup(
    ext_modules=[
        Extension("quarvel._speedups", ["quarvel/_speedups.c"],
                  optional=True),
    ],
)
