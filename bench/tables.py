#!/usr/bin/env python3
"""The Markdown tables of docs/performance.md, from tarvolin-bench's own JSON.

    build/bin/tarvolin-bench --benchmark_format=json > run1.json
    bench/tables.py run1.json [run2.json ...]

    build/bin/tarvolin-channel-bench --benchmark_format=json > channels.json
    bench/sweep_bench.py --json sweep.json
    bench/tables.py --scaling channels.json sweep.json

With --scaling, the Scaling section's tables: the channel split's speed-up
over one process for each channel count and job count, and the sweep's on
forked workers and on Dask.

Each cell shows one value per run, "run 1 / run 2 / ...", so that two pinned
runs can be set side by side as the doc does; with --repetitions, each
repetition of a --benchmark_repetitions run counts as a run of its own. Rows of
a format the table does not know are printed under their benchmark name; rows
missing from a run (a --benchmark_filter subset) show "-". The synthesis
library's rows (synthesis_<format>) get tables of their own.
"""

import argparse
import json
import sys

VARIANTS = "ABCDE"
HISTORY_VARIANTS = "AE"

# The benchmark's formats (bench/lattice_bench.cpp), in the doc's order: what
# the row computes, the kernel that takes it, its goal as a ratio to the MPFR
# lattice, whether the goal of 30 times the double lattice applies too, and its
# goal as a ratio to the hand-written lattice of its formats (int64 or double),
# where the row has one.
FORMATS = [
    ("fixed16_15_32_30", "fixed:16:15 / fixed:32:30 / fixed:32:30, 65 bits",
     "integer codes", 0.15, True, None),
    ("fixed16_15_24_22", "fixed:16:15 / fixed:24:22 / fixed:24:22, 53 bits",
     "integer codes", 0.15, True, None),
    ("binary16", "float:5:10 (binary16) everywhere, 53 bits", "doubles", 0.2, False, 1.3),
    ("bfloat16", "float:8:7 (bfloat16) everywhere, 53 bits", "doubles", 0.2, False, 1.3),
    ("binary16_11", "float:5:10 at a working precision of 11 bits", "doubles", 0.2, False, None),
    ("exact128", "exact, 128 bits", "two-word float", 0.5, False, None),
    ("trim40_65", "trim:40 everywhere, 65 bits", "two-word float", 0.5, False, None),
    ("formatless_fixed16_15_32_30", "the fixed 65-bit set without format descriptions",
     "general path", 1.5, False, None),
    ("q15_fixed16_15_32_30", "Q15 k and x: fixed:16:15 / fixed:32:30 / fixed:32:30, 65 bits",
     "integer codes", 0.15, True, 1.25),
    ("q15_q15_q31_q31", "Q15 k and x: q15 / q31 / q31, 53 bits", "integer codes", 0.15, True,
     1.25),
    ("q15_fixed16_15_32_29", "Q15 k and x: fixed:16:15 / fixed:32:29 / fixed:32:29, 53 bits",
     "integer codes", 0.15, True, 1.25),
    ("q15_saturating_fixed16_15_32_30",
     "Q15 k, x a third beyond Q15: fixed:16:15 / fixed:32:30 / fixed:32:30, 65 bits",
     "integer codes", 0.15, True, 1.25),
    ("q15_binary16", "Q15 k and x: float:5:10 everywhere, 53 bits", "doubles", 0.2, False, 1.3),
]
DOUBLE_LATTICE_GOAL = 30.0

# The benchmark's row prefix of each library, and its tables' title.
STRUCTURES = [("", None), ("synthesis_", "Synthesis lattice")]


def load_rows(path, repetition=None):
    """{(format, history, variant): counters} of one run, and its context; of
    one repetition alone when `repetition` is given."""
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    rows = {}
    for bench in run.get("benchmarks", []):
        if bench.get("run_type", "iteration") != "iteration":
            continue
        if repetition is not None and bench.get("repetition_index", 0) != repetition:
            continue
        # "fixed16_15_32_30_history/A/iterations:1/manual_time"
        parts = bench.get("run_name", bench["name"]).split("/")
        if len(parts) < 2 or parts[0] == "double":
            continue
        name, variant = parts[0], parts[1]
        history = name.endswith("_history")
        if history:
            name = name[: -len("_history")]
        # Repetitions of one row: keep the first, as a single run would.
        rows.setdefault((name, history, variant), bench)
    return rows, run.get("context", {})


def cell(runs, key, counter, digits):
    values = []
    for rows in runs:
        bench = rows.get(key)
        values.append("-" if bench is None or counter not in bench
                      else f"{bench[counter]:.{digits}f}")
    return " / ".join(values)


def of_structure(name, prefix):
    """Whether a row name belongs to the library of `prefix`."""
    longest = max((p for p, _ in STRUCTURES if name.startswith(p)), key=len)
    return longest == prefix


def formats_present(runs, prefix):
    """The formats of one library's rows, each keyed by its row name."""
    named = [(prefix + f[0],) + f[1:] for f in FORMATS]
    known = [f for f in named if any(k[0] == f[0] for rows in runs for k in rows)]
    names = {f[0] for f in named}
    others = sorted({k[0] for rows in runs for k in rows if of_structure(k[0], prefix)} - names)
    return known + [(name, name, "?", None, False, None) for name in others]


def columns():
    return [(False, v) for v in VARIANTS] + [(True, v) for v in HISTORY_VARIANTS]


def header(first):
    names = [f"three-output {v}" if history else v for history, v in columns()]
    line = "| " + " | ".join(first + names) + " |"
    return line + "\n|" + "---|" * (len(first) + len(names))


def table(runs, prefix, titles, leading, counter, digits):
    """One row per format: its leading cells, then `counter` per variant column."""
    print(header(titles))
    for fmt in formats_present(runs, prefix):
        cells = [cell(runs, (fmt[0], history, v), counter, digits) for history, v in columns()]
        print("| " + " | ".join(leading(fmt) + cells) + " |")


def ratio_table(runs, prefix):
    table(runs, prefix, ["configuration (multiplicand / product / sum), working precision", "kernel",
                 "goal"],
          lambda f: [f[1], f[2], "-" if f[3] is None else str(f[3])], "ratio_to_mpfr", 3)


def double_table(runs, prefix):
    table(runs, prefix, ["configuration", "goal"],
          lambda f: [f[1], str(DOUBLE_LATTICE_GOAL) if f[4] else "-"], "ratio_to_double", 1)


def hand_written_table(runs, prefix):
    """The rows that have a hand-written lattice of their formats."""
    kept = [f for f in formats_present(runs, prefix) if f[5] is not None]
    print(header(["configuration", "goal"]))
    for fmt in kept:
        cells = [cell(runs, (fmt[0], history, v), "ratio_to_hand_written", 2)
                 for history, v in columns()]
        print("| " + " | ".join([fmt[1], str(fmt[5])] + cells) + " |")


def time_table(runs, prefix):
    table(runs, prefix, ["configuration", "double lattice (E)", "MPFR lattice (E)"],
          lambda f: [f[1]] + [cell(runs, (f[0], False, "E"), c, 2)
                              for c in ("double_ns", "mpfr_ns")],
          "ns_per_sample_stage", 2)


def allocation_table(runs, prefix):
    table(runs, prefix, ["configuration", "through operator new (A)", "through GMP (A)"],
          lambda f: [f[1]] + [cell(runs, (f[0], False, "A"), c, 0)
                              for c in ("cxx_allocations_per_call", "gmp_allocations_per_call")],
          "allocations_per_call", 0)


def checks(runs, contexts):
    """What the tables cannot show at a glance: bit-equality and missed goals."""
    goals = {prefix + f[0]: f for f in FORMATS for prefix, _ in STRUCTURES}
    for number, (rows, context) in enumerate(zip(runs, contexts), start=1):
        differ = sorted("/".join([k[0] + ("_history" if k[1] else ""), k[2]])
                        for k, b in rows.items()
                        if b.get("same_as_mpfr", 1.0) != 1.0
                        or b.get("same_as_hand_written", 1.0) != 1.0)
        missed = []
        for key, bench in sorted(rows.items()):
            known = goals.get(key[0])
            if known is None:
                continue
            if bench.get("ratio_to_mpfr", 0.0) > known[3]:
                missed.append(f"{key[0]}{'_history' if key[1] else ''}/{key[2]} "
                              f"{bench['ratio_to_mpfr']:.3f} of MPFR")
            if (known[5] is not None and not key[1]
                    and bench.get("ratio_to_hand_written", 0.0) > known[5]):
                missed.append(f"{key[0]}/{key[2]} "
                              f"{bench['ratio_to_hand_written']:.2f} of the hand-written lattice")
            if known[4] and bench.get("ratio_to_double", 0.0) > DOUBLE_LATTICE_GOAL:
                missed.append(f"{key[0]}{'_history' if key[1] else ''}/{key[2]} "
                              f"{bench['ratio_to_double']:.1f} times the double lattice")
        same = ("Y equals the MPFR and hand-written lattices' in every row" if not differ
                else "Y differs from a yardstick's in " + ", ".join(differ))
        goal = "every goal met" if not missed else "goals missed: " + "; ".join(missed)
        size = context.get("sizeof_number", "?")
        print(f"- run {number}: {len(rows)} rows, {same}; {goal}; sizeof_number {size}, "
              f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
              f"{context.get('date', '?')}")


def channel_table(path):
    """One row per channel count: ms per call and speed-up at each job count."""
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    cells = {}
    for bench in run.get("benchmarks", []):
        # "channelsAcrossWorkers/channels:64/jobs:15/min_time:1.000/manual_time"
        fields = dict(part.split(":", 1) for part in bench["name"].split("/") if ":" in part)
        if "channels" in fields and "jobs" in fields:
            cells[(int(fields["channels"]), int(fields["jobs"]))] = bench
    channels = sorted({c for c, _ in cells})
    jobs = sorted({j for _, j in cells})
    print("| channels | " + " | ".join(f"-j {j}" for j in jobs) + " |")
    print("|" + "---|" * (len(jobs) + 1))
    for c in channels:
        row = []
        for j in jobs:
            bench = cells.get((c, j))
            row.append("-" if bench is None else
                       f"{bench['real_time']:.0f} ms, {bench.get('speedup', 0.0):.2f}x")
        print(f"| {c} | " + " | ".join(row) + " |")
    context = run.get("context", {})
    print()
    print(f"- {context.get('num_cpus', '?')} CPUs, load average "
          f"{' / '.join(f'{v:.1f}' for v in context.get('load_avg', [])) or '?'}, "
          f"{context.get('date', '?')}")


def sweep_table(path):
    """Seconds and speed-up over -j 1 for every way the sweep ran."""
    with open(path, encoding="utf-8") as f:
        run = json.load(f)["sweep"]
    seconds = run["seconds"]
    one = seconds["-j 1"]
    print(f"| {run['points']} points, {run.get('samples', '?')} samples | seconds | "
          f"speed-up over -j 1 |")
    print("|---|---|---|")
    for name, value in seconds.items():
        print(f"| {name} | {value:.3f} | {one / value:.2f}x |")
    print()
    overhead = run.get("overhead_ms_per_point")
    print(f"- median of {run['repeats']} rounds, load average {run['load']:.1f}"
          + ("" if overhead is None else f"; Dask's overhead {overhead:.2f} ms per point"))


def scaling(paths):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            is_sweep = "sweep" in json.load(f)
        print("#### " + ("Sweep" if is_sweep else "Channel split (ms per call, speed-up)"))
        print()
        (sweep_table if is_sweep else channel_table)(path)
        print()
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="+", help="tarvolin-bench --benchmark_format=json output")
    parser.add_argument("--repetitions", type=int, default=None, metavar="N",
                        help="each file holds N repetitions (--benchmark_repetitions=N): "
                             "show each as a run")
    parser.add_argument("--scaling", action="store_true",
                        help="the runs are tarvolin-channel-bench and sweep_bench.py output")
    args = parser.parse_args(argv)
    if args.scaling:
        return scaling(args.runs)
    repetitions = [None] if args.repetitions is None else range(args.repetitions)
    loaded = [load_rows(path, r) for path in args.runs for r in repetitions]
    runs = [rows for rows, _ in loaded]
    contexts = [context for _, context in loaded]
    sections = [
        ("Ratio to the MPFR lattice", ratio_table),
        ("Ratio to the hand-written lattice", hand_written_table),
        ("Times the double lattice", double_table),
        ("ns per sample-stage", time_table),
        ("Heap blocks per call", allocation_table),
    ]
    for prefix, structure in STRUCTURES:
        if not any(of_structure(k[0], prefix) for rows in runs for k in rows):
            continue
        for title, make_table in sections:
            # The hand-written lattices are analysis lattices.
            if structure is not None and make_table is hand_written_table:
                continue
            if structure is not None:
                title = f"{structure}: {title[0].lower()}{title[1:]}"
            print(f"#### {title}" + (" (run " + " / ".join(str(i + 1) for i in range(len(runs)))
                                     + ")" if len(runs) > 1 else ""))
            print()
            make_table(runs, prefix)
            print()
    checks(runs, contexts)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
