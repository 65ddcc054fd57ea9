"""A 256-point sweep of the main job's vowel, timed in one process: forked
workers (-j 1/4/8/15) and Dask LocalClusters of single-threaded worker
processes on loopback (15 workers, and 1 for the overhead per point).

    PYTHONPATH=build/python /usr/bin/python3 bench/sweep_bench.py [--repeats N]
        [--samples N] [--json FILE]

The vowel is repeated to --samples samples (32000 by default, eight times its
length), so that a point takes about as long as a real recording's would and
the fixed costs (forking, the exact reference) weigh as they would there.
Each figure is the median of N runs. The overhead per point is the one-worker
cluster's time for the sweep, less the -j 1 time, over the points. With
--json the medians go to FILE too, for bench/tables.py.
"""

import argparse
import json
import os
import statistics
import sys
import time
from pathlib import Path

import numpy as np

import tarvolin

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))
import sweep_vowel  # noqa: E402

# The vowel sweep's grid with the product's rounding as a third variable:
# 16 x 4 x 4 points.
GRID = dict(sweep_vowel.GRID,
            product="fixed:{2*W}:{2*W-2},rounding={R}",
            vary=dict(sweep_vowel.GRID["vary"], R=["nearest", "convergent", "floor", "zero"]))
JOBS = (1, 4, 8, 15)
CLUSTER_WORKERS = (15, 1)


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--samples", type=int, default=32000)
    parser.add_argument("--json", help="write the medians here as well")
    arguments = parser.parse_args()
    k, vowel = sweep_vowel.vowel_inputs()
    x = np.resize(vowel, arguments.samples)

    def sweep(**how):
        return tarvolin.sweep(k, x, **GRID, **sweep_vowel.GOAL, **how)

    ways = {f"-j {jobs}": dict(jobs=jobs) for jobs in JOBS}
    clusters = []
    try:
        import distributed
    except ImportError:
        print("Dask: python3-distributed is not installed; forked workers only")
    else:
        for workers in CLUSTER_WORKERS:
            cluster = distributed.LocalCluster(
                n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False})
            client = distributed.Client(cluster)
            clusters.append((client, cluster))
            ways[f"LocalCluster, {workers} worker{'s' if workers > 1 else ''}"] = dict(
                client=client)
    try:
        points = len(sweep(jobs=1))
        for how in ways.values():
            sweep(**how)  # the workers import tarvolin once
        # Round after round of every way, so that a change in the machine's load
        # falls on all of them alike.
        times = {name: [] for name in ways}
        for _ in range(arguments.repeats):
            for name, how in ways.items():
                times[name].append(seconds(lambda: sweep(**how)))
    finally:
        for client, cluster in clusters:
            client.close()
            cluster.close()

    median = {name: statistics.median(values) for name, values in times.items()}
    one = median["-j 1"]
    overhead = None
    print(f"{points} points of the vowel sweep on {x.size} samples, median of "
          f"{arguments.repeats} rounds, load average {os.getloadavg()[0]:.1f}")
    for name, value in median.items():
        line = f"  {name:24s} {value:8.3f} s   speed-up over -j 1 {one / value:5.2f}x"
        if name == "LocalCluster, 1 worker":
            overhead = 1000 * (value - one) / points
            line += f"   overhead {overhead:6.2f} ms per point"
        print(line)
    if arguments.json:
        with open(arguments.json, "w", encoding="utf-8") as f:
            json.dump({"sweep": {"points": points, "samples": x.size, "repeats": arguments.repeats,
                                 "load": os.getloadavg()[0], "seconds": median,
                                 "overhead_ms_per_point": overhead}}, f, indent=1)


if __name__ == "__main__":
    main()
