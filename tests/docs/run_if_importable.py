"""run_if_importable.py MODULES ARGS...: runs this interpreter with ARGS when
every module of the comma-separated MODULES imports, and otherwise exits 77,
which CTest reports as a skip, naming what is missing."""

import importlib.util
import os
import sys

missing = [name for name in sys.argv[1].split(",") if importlib.util.find_spec(name) is None]
if missing:
    print("not installed:", ", ".join(missing))
    sys.exit(77)
os.execv(sys.executable, [sys.executable] + sys.argv[2:])
