"""The 64-point vowel sweep of examples/sweep_vowel.py, timed in one process:
forked workers (-j 8) and a 2-worker Dask LocalCluster on loopback against one
worker (-j 1), and Dask's overhead per point.

    PYTHONPATH=build/python /usr/bin/python3 bench/sweep_bench.py [--repeats N]

Each figure is the median of N runs. The overhead per point is the cluster's
time for the sweep on one worker process, less the -j 1 time, over the points.
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

import tarvolin

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))
import sweep_vowel  # noqa: E402


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    k, x = sweep_vowel.vowel_inputs()

    def sweep(**how):
        return tarvolin.sweep(k, x, **sweep_vowel.GRID, **sweep_vowel.GOAL, **how)

    ways = {"-j 1": dict(jobs=1), "-j 8": dict(jobs=8)}
    clusters = []
    try:
        import distributed
    except ImportError:
        print("Dask: python3-distributed is not installed; forked workers only")
    else:
        for workers in (2, 1):
            cluster = distributed.LocalCluster(
                n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False})
            client = distributed.Client(cluster)
            clusters.append((client, cluster))
            ways["LocalCluster, %d worker%s" % (workers, "s" if workers > 1 else "")] = dict(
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
    print(f"{points} points of the vowel sweep, median of {arguments.repeats} rounds")
    for name, value in median.items():
        line = f"  {name:24s} {value:8.3f} s   speed-up over -j 1 {one / value:5.2f}x"
        if name == "LocalCluster, 1 worker":
            line += f"   overhead {1000 * (value - one) / points:6.2f} ms per point"
        print(line)


if __name__ == "__main__":
    main()
