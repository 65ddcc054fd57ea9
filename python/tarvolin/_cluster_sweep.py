"""The points of ``tarvolin sweep --scheduler ADDRESS`` on a Dask cluster.

    /usr/bin/python3 -m tarvolin._cluster_sweep ADDRESS DIR SECONDS

DIR holds what the command wrote: k.npy, x.npy and zi.npy, structure.txt with
the lattice's name ("analysis" or "synthesis"), specs.txt with one line per
point, its six SPECs separated by tabs, and names.txt with each point's name
for messages ("point 3 (W=7)"). SECONDS bounds the wait for the
scheduler. The measures of every point, in grid order and in the engine's own
encoding, go to DIR/measures.bin.

Every failure is one line on stderr: exit status 2 when the scheduler cannot
be reached, 1 when a point fails or the cluster cannot run the points.
"""

import sys
from pathlib import Path

import numpy as np

from . import _core
from .sweeps import _dask_rows


def main(argv):
    if len(argv) != 3:
        print("usage: python3 -m tarvolin._cluster_sweep ADDRESS DIR SECONDS", file=sys.stderr)
        return 2
    address, directory, seconds = argv[0], Path(argv[1]), float(argv[2])
    where = "tarvolin: --scheduler %s: " % address
    try:
        import distributed
    except ImportError:
        print("tarvolin: --scheduler needs Dask distributed (Debian's python3-distributed)",
              file=sys.stderr)
        return 1
    k, x, zi = (np.load(directory / name) for name in ("k.npy", "x.npy", "zi.npy"))
    specs = [line.split("\t") for line in (directory / "specs.txt").read_text().splitlines()]
    names = (directory / "names.txt").read_text().splitlines()
    structure = (directory / "structure.txt").read_text().strip()
    try:
        inputs = _core._SweepInputs(k, x, zi, structure=structure)
        inputs.reference  # inputs the plug-in rejects fail here, before the cluster is asked
    except _core.PluginError as error:
        print(error, file=sys.stderr)
        return 1
    try:
        client = distributed.Client(address, timeout="%gs" % seconds)
    except (OSError, ValueError) as error:
        print(where + "cannot reach the scheduler (%s)" % error, file=sys.stderr)
        return 2
    try:
        with client:
            rows = _dask_rows(client, specs, names, inputs, k, x, zi)
    except _core.PluginError as error:
        print(error, file=sys.stderr)
        return 1
    except RuntimeError as error:
        print(where + str(error), file=sys.stderr)
        return 1
    except Exception as error:  # whatever else the cluster says, in one line
        print(where + "%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    (directory / "measures.bin").write_bytes(
        b"".join(_core._sweep_encode(measures) for _, measures in rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
