"""The points of ``tarvolin sweep --scheduler ADDRESS`` on a Dask cluster.

    /usr/bin/python3 -m tarvolin._cluster_sweep ADDRESS DIR

DIR holds what the command wrote: k.npy, x.npy and zi.npy, and specs.txt with
one line per point, its six SPECs separated by tabs. The measures of every
point, in grid order and in the engine's own encoding, go to DIR/measures.bin.
Exit status 1 with the message on stderr when a point fails or the cluster
cannot be reached.
"""

import sys
from pathlib import Path

import numpy as np

from . import _core
from .sweeps import _dask_rows


def main(argv):
    if len(argv) != 2:
        print("usage: python3 -m tarvolin._cluster_sweep ADDRESS DIR", file=sys.stderr)
        return 2
    address, directory = argv[0], Path(argv[1])
    try:
        import distributed
    except ImportError:
        print("tarvolin: --scheduler needs Dask distributed (Debian's python3-distributed)",
              file=sys.stderr)
        return 1
    k, x, zi = (np.load(directory / name) for name in ("k.npy", "x.npy", "zi.npy"))
    specs = [line.split("\t") for line in (directory / "specs.txt").read_text().splitlines()]
    try:
        inputs = _core._SweepInputs(k, x, zi)
        with distributed.Client(address, timeout="30s") as client:
            rows = _dask_rows(client, specs, inputs, k, x, zi)
    except _core.PluginError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print("tarvolin: --scheduler %s: %s" % (address, error), file=sys.stderr)
        return 1
    (directory / "measures.bin").write_bytes(
        b"".join(_core._sweep_encode(measures) for _, measures in rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
