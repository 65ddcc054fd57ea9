"""`tarvolin filter` as a whole process against tarvolin-plain-filter, the
plain program that reads the same .npy files, runs the hand-written int64
lattice and writes Y.

    /usr/bin/python3 bench/whole_process_bench.py [--build build] [--repeats N]
        [--samples N] [--json FILE]

Q15 coefficients in [-0.6, 0.6] and Q15 samples in [-0.5, 0.5] (seed 2024),
real and complex (complex coefficients with complex data), through 0, 1 and
16 stages, with q15 multiplicands and q31 products and sums. Each figure is
the best wall time of N runs of the process; every run's Y is checked bit for
bit against the plain program's. The ratio is the command's time over the
plain program's (goal: at most 1.3).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

STAGES = (0, 1, 16)
QUANTIZERS = ["--multiplicand", "q15", "--product", "q31", "--sum", "q31"]


def q15(values):
    # + 0.0 turns rounding's -0.0 into the +0.0 that an integer code stands for.
    return np.round(values * 32768.0) / 32768.0 + 0.0


def inputs(directory, samples, stages, complex_):
    rng = np.random.default_rng(2024)

    def draw(low, high, n):
        values = q15(rng.uniform(low, high, n))
        return values + 1j * q15(rng.uniform(low, high, n)) if complex_ else values

    k = directory / f"k_{stages}_{int(complex_)}.npy"
    x = directory / f"x_{int(complex_)}.npy"
    np.save(k, draw(-0.6, 0.6, stages) if stages else np.zeros(0, complex if complex_ else float))
    if not x.exists():
        np.save(x, draw(-0.5, 0.5, samples))
    return k, x


def best_seconds(command, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build tree (default build)")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--samples", type=int, default=2**21)
    parser.add_argument("--json", help="write the figures here as well")
    arguments = parser.parse_args()
    bin_dir = Path(arguments.build) / "bin"
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        directory = Path(scratch)
        for complex_ in (False, True):
            for stages in STAGES:
                k, x = inputs(directory, arguments.samples, stages, complex_)
                out = directory / "out"
                plain_y = directory / "plain_y.npy"
                command = [str(bin_dir / "tarvolin"), "filter", "-k", str(k), "-x", str(x),
                           *QUANTIZERS, "-n", "1", "-q", "-o", str(out)]
                plain = [str(bin_dir / "tarvolin-plain-filter"), str(k), str(x), str(plain_y)]
                command_s = best_seconds(command, arguments.repeats)
                plain_s = best_seconds(plain, arguments.repeats)
                same = np.load(out / "y.npy").tobytes() == np.load(plain_y).tobytes()
                rows.append(dict(data="complex" if complex_ else "real", stages=stages,
                                 command_ms=command_s * 1e3, plain_ms=plain_s * 1e3,
                                 ratio=command_s / plain_s, same_y=same))
    load = os.getloadavg()[0]
    print(f"{arguments.samples} samples, best of {arguments.repeats} runs, "
          f"load average {load:.1f}")
    print("| data | M | tarvolin filter | plain | ratio | same Y |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print(f"| {r['data']} | {r['stages']} | {r['command_ms']:.0f} ms | {r['plain_ms']:.0f} ms "
              f"| {r['ratio']:.2f} | {'yes' if r['same_y'] else 'NO'} |")
    if arguments.json:
        Path(arguments.json).write_text(json.dumps(dict(
            samples=arguments.samples, repeats=arguments.repeats, load=load,
            cpus=os.cpu_count(), rows=rows), indent=1) + "\n")
    return 0 if all(r["same_y"] for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
