"""Test-session setup. The helpers shared by the test files live in the package
tests/support (see its __init__.py for what is where); this makes it importable
whatever import mode pytest runs in."""
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
if _HERE not in sys.path:
    sys.path.insert(0, _HERE)
