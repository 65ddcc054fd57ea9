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


def median_seconds(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    k, x = sweep_vowel.vowel_inputs()

    def sweep(**how):
        return tarvolin.sweep(k, x, **sweep_vowel.GRID, **sweep_vowel.GOAL, **how)

    points = len(sweep(jobs=1))
    one = median_seconds(lambda: sweep(jobs=1), arguments.repeats)
    eight = median_seconds(lambda: sweep(jobs=8), arguments.repeats)
    print(f"{points} points of the vowel sweep, median of {arguments.repeats} runs")
    print(f"  -j 1                      {one:8.3f} s")
    print(f"  -j 8                      {eight:8.3f} s   speed-up {one / eight:5.2f}x")

    try:
        import distributed
    except ImportError:
        print("  Dask: python3-distributed is not installed")
        return
    for workers in (2, 1):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                      scheduler_kwargs={"dashboard": False}) as cluster, \
                distributed.Client(cluster) as client:
            sweep(client=client)  # the workers import tarvolin once
            seconds = median_seconds(lambda: sweep(client=client), arguments.repeats)
        if workers == 2:
            print(f"  LocalCluster, 2 workers   {seconds:8.3f} s   speed-up {one / seconds:5.2f}x")
        else:
            overhead = (seconds - one) / points
            print(f"  LocalCluster, 1 worker    {seconds:8.3f} s   "
                  f"overhead {1000 * overhead:5.2f} ms per point")


if __name__ == "__main__":
    main()
