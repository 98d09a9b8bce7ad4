# The project is described in pyproject.toml; this file is where a compiled
# extension would be declared (setup(ext_modules=[...])), which
# pyproject.toml cannot express.
from setuptools import setup

setup()
