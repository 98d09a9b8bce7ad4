# The project is described in pyproject.toml; this file declares what
# pyproject.toml cannot express: the optional C extension quarvel._speedups,
# which takes over the hot paths of Table and Builder. Where no C compiler or
# no Python headers (Debian: python3-dev) are at hand the build skips it, and
# the pure-Python runtime, which reads and writes the same bytes, does the
# work.
from setuptools import Extension, setup

setup(
    ext_modules=[
        Extension("quarvel._speedups", ["quarvel/_speedups.c"], optional=True),
    ],
)
