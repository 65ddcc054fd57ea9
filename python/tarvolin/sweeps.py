"""Design sweeps: the lattice over a grid of number formats.

A point is one whole call on the same k, x and zi with one assignment of the
six quantizer SPECs; each is measured against one exact reference (every
quantizer exact at 256 bits) computed once for the inputs. The grid, the
measures and the goal search are the ones of ``tarvolin sweep``.

Points run in worker processes forked from this one (``jobs``), or on a Dask
cluster (``client``). Never in threads: the plug-in keeps process-wide state
(its quantizer slots, the number library's defaults) for the length of a call.
"""

from __future__ import annotations

import threading
from concurrent.futures import CancelledError
from typing import Any, Iterable, Mapping, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core

__all__ = ["SweepResult", "sweep"]

QuantizerLike = Union["_core.Quantizer", str]

ROLES = ("q4", "q5", "q6", "multiplicand", "product", "sum")
_STATISTICS = ("calls", "overflows", "underflows", "min", "max")

# One plug-in call at a time in a process, whatever threads a Dask worker runs:
# a worker of several threads gives the same records, its points one after
# another; one thread a worker is what scales.
_call_lock = threading.Lock()


def _variable_text(name, values):
    """A --vary text for the C++ grid: NAME=A..B:STEP or NAME=V1,V2,..."""
    if not isinstance(name, str):
        raise TypeError("vary names must be strings, not %s" % type(name).__name__)
    if isinstance(values, str):
        return "%s=%s" % (name, values)
    if isinstance(values, range):
        if len(values) == 0:
            return "%s=%d..%d" % (name, values.start, values.start - 1)
        if values.step > 0:
            return "%s=%d..%d:%d" % (name, values.start, values[-1], values.step)
    texts = []
    for value in values:
        if isinstance(value, (bool, np.bool_)):
            raise TypeError("vary[\"%s\"]: %r is neither an integer nor a word" % (name, value))
        if isinstance(value, (int, np.integer)):
            texts.append(str(int(value)))
        elif isinstance(value, str):
            if "," in value:
                raise ValueError("vary[\"%s\"]: %r may not hold a comma" % (name, value))
            texts.append(value)
        else:
            raise TypeError("vary[\"%s\"]: %r is neither an integer nor a word" % (name, value))
    return "%s=%s" % (name, ",".join(texts))


def _spec_text(value, role):
    if value is None:
        return "exact"
    if isinstance(value, str):
        return value
    if isinstance(value, _core.Quantizer):
        return value.spec
    raise TypeError("%s must be a SPEC template string or a tarvolin quantizer, not %s"
                    % (role, type(value).__name__))


def _dtype(plan):
    """The record layout: the point, its variables, its SPECs and its measures."""
    fields = [("point", np.int64)]
    for v, name in enumerate(plan.variables):
        values = [plan.values(p)[v] for p in range(len(plan))]
        numeric = all(text.lstrip("-").isdigit() for text in values)
        fields.append((name, np.int64 if numeric else "U%d" % max(map(len, values))))
    width = max(len(s) for p in range(len(plan)) for s in plan.described(p))
    fields += [(role, "U%d" % width) for role in ROLES]
    fields += [("total_bits", np.int64), ("snr_db", np.float64), ("max_abs_error", np.float64),
               ("rms_error", np.float64), ("overflows", np.int64), ("underflows", np.int64),
               ("seconds", np.float64)]
    for role in ROLES:
        for statistic in _STATISTICS:
            kind = np.float64 if statistic in ("min", "max") else np.int64
            fields.append(("%s_%s" % (role, statistic), kind))
    return np.dtype(fields)


def _records(plan, rows):
    records = np.zeros(len(rows), dtype=_dtype(plan))
    for r, (point, measures) in enumerate(rows):
        snr, max_error, rms, overflows, underflows, seconds, roles = measures
        record = [point]
        record += plan.values(point)
        record += plan.described(point)
        record += [plan.total_bits(point), snr, max_error, rms, overflows, underflows, seconds]
        for statistics in roles:
            record += list(statistics)
        records[r] = tuple(record)
    return records


class SweepResult:
    """What :func:`sweep` returns.

    Attributes
    ----------
    records : numpy.ndarray
        A structured array, one record per point run, in grid order: ``point``,
        one field per variable, each role's full SPEC (``q4`` ... ``sum``, as
        ``--stats`` writes it), ``total_bits``, ``snr_db``, ``max_abs_error``,
        ``rms_error``, ``overflows``, ``underflows``, ``seconds`` and per role
        ``<role>_calls``, ``_overflows``, ``_underflows``, ``_min``, ``_max``
        (NaN for a quantizer that saw nothing).
    best : numpy.void or None
        The record of the cheapest point meeting the goal, if a goal was set
        and a point met it.
    target_snr, no_overflow : the goal.
    bisected : bool
        Whether the goal was searched by bisection instead of running every point.
    size : int
        The number of points of the grid.
    """

    def __init__(self, records, best, target_snr, no_overflow, bisected, size):
        self.records = records
        self.best = None if best is None else records[best]
        self.target_snr = target_snr
        self.no_overflow = no_overflow
        self.bisected = bisected
        self.size = size

    def __len__(self):
        return len(self.records)

    def __repr__(self):
        best = "none" if self.best is None else "point %d" % self.best["point"]
        return "SweepResult(%d of %d points%s, best: %s)" % (
            len(self.records), self.size, ", bisected" if self.bisected else "", best)

    def to_pandas(self):
        """The records as a pandas DataFrame (pandas is needed for this alone)."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError("to_pandas() needs pandas, which is not installed") from error
        return pandas.DataFrame.from_records(self.records)

    def plot(self, axes=None):
        """SNR against total bits, with the target line and the cheapest front
        marked, and the overflows of each point. Returns the matplotlib figure."""
        import matplotlib.pyplot as plt

        if axes is None:
            figure, axes = plt.subplots(2, 1, figsize=(8, 7), sharex=True,
                                        gridspec_kw={"height_ratios": [3, 1]})
        else:
            figure = axes[0].figure
        top, bottom = axes
        r = self.records
        bits = r["total_bits"]
        snr = np.where(np.isfinite(r["snr_db"]), r["snr_db"], np.nan)
        clean = r["overflows"] == 0
        top.scatter(bits[clean], snr[clean], s=18, label="no overflow")
        top.scatter(bits[~clean], snr[~clean], s=18, marker="x", label="overflows")
        # The cheapest front: the best SNR for at most this many bits, among the
        # points without overflow when the goal asks for none.
        order = np.lexsort((-snr, bits))
        front_bits, front_snr, best_so_far = [], [], -np.inf
        for i in order:
            if self.no_overflow and not clean[i]:
                continue
            if np.isfinite(snr[i]) and snr[i] > best_so_far:
                best_so_far = snr[i]
                front_bits.append(bits[i])
                front_snr.append(snr[i])
        top.step(front_bits, front_snr, where="post", color="0.4", linewidth=1,
                 label="cheapest front")
        if self.target_snr is not None:
            top.axhline(self.target_snr, color="tab:red", linestyle="--", linewidth=1,
                        label="target %.4g dB" % self.target_snr)
        if self.best is not None:
            top.scatter([self.best["total_bits"]], [self.best["snr_db"]], s=120,
                        facecolors="none", edgecolors="tab:red", linewidths=2,
                        label="cheapest meeting the goal")
        top.set_ylabel("SNR (dB)")
        top.legend(loc="lower right", fontsize="small")
        top.grid(True, alpha=0.3)
        bottom.bar(bits, r["overflows"], width=0.8, color="tab:orange")
        bottom.set_ylabel("overflows")
        bottom.set_xlabel("total bits of the six formats")
        bottom.grid(True, alpha=0.3)
        figure.tight_layout()
        return figure


def _dask_points(bundle, chunk, names):
    """Points on a Dask worker: `bundle` is (k, x, zi, reference) as scattered,
    `chunk` the points' SPECs and `names` theirs for messages; returns their
    measures."""
    # Arrays that arrive over the network may sit at any byte offset.
    k, x, zi, reference = (np.require(a, requirements="A") for a in bundle)
    with _call_lock:
        inputs = _core._SweepInputs(k, x, zi, reference)
        return [_core._sweep_point(inputs, specs, name) for specs, name in zip(chunk, names)]


def _dask_rows(client, specs, names, inputs, k, x, zi):
    """Every point's measures, in order; `specs` holds each point's six SPECs,
    `names` each point's name for messages ("point 3 (W=7)").

    A worker that cannot import tarvolin, and inputs lost with the worker
    that held them, are a RuntimeError of one line."""
    # The inputs travel once: one scattered object that every task refers to.
    [bundle] = client.scatter([(k, x, zi, inputs.reference)], broadcast=True, hash=False)
    # A few tasks per worker, so that the scheduler's cost per task is shared
    # by several points; each takes every n-th point, so that cheap and costly
    # points (narrow and wide formats) mix in every task and the workers finish
    # together.
    workers = max(1, len(client.scheduler_info()["workers"]))
    count = min(len(specs), 8 * workers)
    chunks = [range(first, len(specs), count) for first in range(count)]
    futures = []
    try:
        for chunk in chunks:
            futures.append(client.submit(_dask_points, bundle, [specs[p] for p in chunk],
                                         [names[p] for p in chunk], pure=False))
        parts = client.gather(futures)
    except BaseException as error:
        # What is left of a failed run stops at once. After a whole run the
        # futures are only let go: the cluster forgets them with their last
        # reference, where cancelling waits a second for the scheduler.
        client.cancel(futures + [bundle])
        if isinstance(error, ImportError):
            raise RuntimeError("a Dask worker cannot import tarvolin (%s): every worker's "
                               "Python needs the package" % error) from error
        if isinstance(error, CancelledError):
            raise RuntimeError("the cluster cancelled the points: a worker that held the "
                               "inputs died and no other had them; start the workers again "
                               "and rerun") from error
        raise
    measures = [None] * len(specs)
    for chunk, part in zip(chunks, parts):
        for point, measured in zip(chunk, part):
            measures[point] = measured
    return list(enumerate(measures))


def sweep(k: ArrayLike, x: ArrayLike, zi: Optional[ArrayLike] = None,
          q4: QuantizerLike = "exact", q5: QuantizerLike = "exact", q6: QuantizerLike = "exact",
          multiplicand: QuantizerLike = "exact", product: QuantizerLike = "exact",
          sum: QuantizerLike = "exact",
          vary: Optional[Mapping[str, Union[str, Iterable[Any]]]] = None,
          target_snr: Optional[float] = None, no_overflow: bool = False, bisect: bool = False,
          jobs: Optional[int] = None, client: Any = None) -> SweepResult:
    """Runs the lattice once for every point of a grid of quantizer SPECs.

    Parameters
    ----------
    k, x, zi : array_like
        As for :func:`tarvolin.lattice`; zi defaults to zeros.
    q4, q5, q6, multiplicand, product, sum : str or Quantizer
        SPEC templates: braces hold integer expressions of the variables
        (``"fixed:{W}:{W-1}"``, ``"fixed:{2*W}:{2*W-2}"``) or a word variable
        (``"fixed:16:15,rounding={R}"``); ``same:ROLE`` as on the command line.
        A quantizer stands for its SPEC.
    vary : dict, optional
        Each variable's values: a range, a list of integers or words, or a
        string as ``--vary`` takes it (``"8..24:2"``). Several variables make
        a Cartesian grid, the first changing slowest.
    target_snr : float, optional
        Goal: an SNR of at least this many dB.
    no_overflow : bool, optional
        Goal: no overflow in any quantizer.
    bisect : bool, optional
        Search for the goal by bisection (one variable whose points grow in
        total bits; the goal is taken to hold from some point on).
    jobs : int, optional
        Worker processes forked from this one; all cores by default.
    client : distributed.Client, optional
        Run the points on this Dask cluster instead (its workers import
        tarvolin). The inputs are scattered to the workers once.

    Returns
    -------
    SweepResult

    Raises
    ------
    ValueError
        For a bad grid, naming the variable (``vary["W"]: empty range``) or
        the first bad point's variable values; for a k with several rows and
        columns, or an x without samples.
    PluginError
        When a point fails: the point and its variable values, then the
        plug-in's message or that its SNR is not a number.
    """
    names = ["q4=", "q5=", "q6=", "multiplicand=", "product=", "sum="]
    templates = [_spec_text(value, role) for value, role in
                 zip((q4, q5, q6, multiplicand, product, sum), ROLES)]
    variables = [_variable_text(name, values) for name, values in (vary or {}).items()]
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, (int, np.integer))
                             or jobs < 1):
        raise ValueError("jobs must be a positive integer, not %r" % (jobs,))
    if bisect and client is not None:
        raise ValueError("bisect runs in worker processes, not with a Dask client")
    plan = _core._sweep_plan(names, templates, variables)

    k = _core.as_numeric(k, "k")
    x = _core.as_numeric(x, "x")
    if np.count_nonzero(np.array(k.shape) > 1) > 1:
        # The plug-in would read a matrix as one long lattice, column after column.
        raise ValueError("k: sweep takes one set of coefficients (a vector); got %s (framewise "
                         "coefficients, one row per frame, are filtered by lattice(k, x, "
                         "frame=N); sweep does not take them yet)"
                         % "x".join(map(str, k.shape)))
    if x.size == 0:
        raise ValueError("x: no samples")
    if zi is None:
        channels = int(np.prod(x.shape[1:], dtype=np.int64))
        zi = np.zeros((k.size + 1, channels))
    zi = _core.as_numeric(zi, "zi")
    inputs = _core._SweepInputs(k, x, zi)

    if client is None:
        rows, best, bisected = _core._sweep_run(plan, inputs, int(jobs or 0), target_snr,
                                                bool(no_overflow), bool(bisect))
    else:
        rows = _dask_rows(client, [plan.specs(p) for p in range(len(plan))],
                          [plan.name(p) for p in range(len(plan))], inputs, k, x, zi)
        bisected = False
        best = None
        if target_snr is not None or no_overflow:
            best = _core._sweep_cheapest(plan, rows, target_snr, bool(no_overflow))
    return SweepResult(_records(plan, rows), best, target_snr, bool(no_overflow), bisected,
                       len(plan))
