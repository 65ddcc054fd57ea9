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


_FRAME_FIELDS = [("segmental_snr_db", np.float64), ("worst_frame", np.int64),
                 ("worst_frame_start", np.int64), ("worst_frame_snr_db", np.float64)]


def _dtype(plan, framed, limit_cycles):
    """The record layout: the point, its variables, its SPECs and its measures
    (framewise, the frame measures after the SNR)."""
    fields = [("point", np.int64)]
    for v, name in enumerate(plan.variables):
        values = [plan.values(p)[v] for p in range(len(plan))]
        numeric = all(text.lstrip("-").isdigit() for text in values)
        fields.append((name, np.int64 if numeric else "U%d" % max(map(len, values))))
    width = max(len(s) for p in range(len(plan))
                for s in plan.described(p) + [plan.coefficient_described(p)])
    fields += [(role, "U%d" % width) for role in ROLES + ("coefficient",)]
    fields += [("total_bits", np.int64), ("cost", np.int64), ("cost_multipliers", np.int64),
               ("cost_adders", np.int64), ("cost_registers", np.int64), ("cost_kind", "U5"),
               ("pareto", np.bool_), ("snr_db", np.float64)]
    if framed:
        fields += _FRAME_FIELDS
    fields += [("max_abs_error", np.float64), ("rms_error", np.float64),
               ("overflows", np.int64), ("underflows", np.int64), ("seconds", np.float64)]
    for role in ROLES + ("coefficient",):
        for statistic in _STATISTICS:
            kind = np.float64 if statistic in ("min", "max") else np.int64
            fields.append(("%s_%s" % (role, statistic), kind))
    fields += [("coefficient_largest_change", np.float64), ("coefficient_stable", np.bool_)]
    if limit_cycles:
        fields.append(("ringing_starts", np.int64))
    return np.dtype(fields)


def _records(plan, rows, hop=None, limit_cycles=False):
    """The records of the rows; `hop` (samples per row of k) when framewise."""
    records = np.zeros(len(rows), dtype=_dtype(plan, hop is not None, limit_cycles))
    front = plan.front(rows)
    for r, (point, measures) in enumerate(rows):
        snr, max_error, rms, overflows, underflows, seconds, roles = measures[:7]
        segmental, worst, worst_snr, ringing = measures[7:11]
        coefficient, largest_change, stable = measures[11:14]
        record = [point]
        record += plan.values(point)
        record += plan.described(point) + [plan.coefficient_described(point)]
        record += [plan.total_bits(point), *plan.cost(point), plan.cost_kind, front[r], snr]
        if hop is not None:
            record += [segmental, worst, worst * hop, worst_snr]
        record += [max_error, rms, overflows, underflows, seconds]
        for statistics in roles:
            record += list(statistics)
        record += list(coefficient) + [largest_change, stable]
        if limit_cycles:
            record.append(ringing)
        records[r] = tuple(record)
    return records


def _label(record, variables):
    """A point as report.html labels it: its values, and its overflows if any."""
    text = ", ".join("%s=%s" % (name, record[name]) for name in variables)
    text = text or "point %d" % record["point"]
    if record["overflows"]:
        text += " (%d ovf)" % record["overflows"]
    return text


class SweepResult:
    """What :func:`sweep` returns.

    Attributes
    ----------
    records : numpy.ndarray
        A structured array, one record per point run, in grid order: ``point``,
        one field per variable, each role's full SPEC (``q4`` ... ``sum``, as
        ``--stats`` writes it) and the coefficient format's (``coefficient``,
        empty without one), ``total_bits``, the hardware cost in full-adder
        cells (``cost`` and its parts ``cost_multipliers``, ``cost_adders``,
        ``cost_registers``) or with ``cost="yosys"`` yosys's cell count (the
        parts 0), ``cost_kind`` (``"model"`` or ``"yosys"``), ``pareto`` (on
        the front of SNR against cost),
        ``snr_db``, ``max_abs_error``, ``rms_error``, ``overflows``,
        ``underflows``, ``seconds``, per role and for ``coefficient``
        ``<role>_calls``, ``_overflows``, ``_underflows``, ``_min``, ``_max``
        (NaN for a quantizer that saw nothing), coefficient_largest_change
        and coefficient_stable (every rounded ``abs(k) < 1``). Framewise,
        ``segmental_snr_db``, ``worst_frame``, ``worst_frame_start`` and
        ``worst_frame_snr_db`` follow ``snr_db``; with ``no_limit_cycles``,
        ``ringing_starts``: how many of the check's starts ring.
    best : numpy.void or None
        The record of the cheapest point meeting the goal, if a goal was set
        and a point met it.
    target_snr, no_overflow, no_limit_cycles, minimize : the goal (minimize:
        "bits" or "cost").
    variables : list of str
        The variables' names, in the grid's order.
    bisected : bool
        Whether the goal was searched by bisection instead of running every point.
    size : int
        The number of points of the grid.
    structure : str
        The lattice the points ran: ``"analysis"`` or ``"synthesis"``.
    """

    def __init__(self, records, best, target_snr, no_overflow, bisected, size,
                 no_limit_cycles=False, minimize="bits", variables=(), structure="analysis"):
        self.records = records
        self.best = None if best is None else records[best]
        self.target_snr = target_snr
        self.no_overflow = no_overflow
        self.minimize = minimize
        self.variables = list(variables)
        self.no_limit_cycles = no_limit_cycles
        self.bisected = bisected
        self.size = size
        self.structure = structure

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
        marked, and the overflows of each point; each point is labelled with
        its variable values and overflows, as report.html labels it. Returns
        the matplotlib figure."""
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
        for i, record in enumerate(r):
            if np.isfinite(snr[i]):
                top.annotate(_label(record, self.variables), (bits[i], snr[i]),
                             textcoords="offset points", xytext=(4, 4 if i % 2 == 0 else -10),
                             fontsize="x-small")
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


def _dask_points(bundle, chunk, names, structure, coefficients):
    """Points on a Dask worker: `bundle` is (k, x, zi, reference, frame) as
    scattered, `chunk` the points' SPECs, `names` theirs for messages,
    `structure` the lattice they run and `coefficients` their coefficient
    formats (None for none); returns their measures."""
    # Arrays that arrive over the network may sit at any byte offset.
    k, x, zi, reference = (np.require(a, requirements="A") for a in bundle[:4])
    frame = bundle[4] if len(bundle) > 4 else 0
    with _call_lock:
        inputs = _core._SweepInputs(k, x, zi, reference, frame, structure)
        return [_core._sweep_point(inputs, specs, name, rounding)
                for specs, name, rounding in zip(chunk, names, coefficients)]


def _dask_rows(client, specs, names, inputs, k, x, zi, frame=0, coefficients=None):
    """Every point's measures, in order; `specs` holds each point's six SPECs,
    `names` each point's name for messages ("point 3 (W=7)"), `coefficients`
    each point's coefficient format (None: k as given).

    A worker that cannot import tarvolin, and inputs lost with the worker
    that held them, are a RuntimeError of one line."""
    # The inputs travel once: one scattered object that every task refers to.
    [bundle] = client.scatter([(k, x, zi, inputs.reference, frame)], broadcast=True, hash=False)
    # A few tasks per worker, so that the scheduler's cost per task is shared
    # by several points; each takes every n-th point, so that cheap and costly
    # points (narrow and wide formats) mix in every task and the workers finish
    # together.
    if coefficients is None:
        coefficients = [None] * len(specs)
    workers = max(1, len(client.scheduler_info()["workers"]))
    count = min(len(specs), 8 * workers)
    chunks = [range(first, len(specs), count) for first in range(count)]
    futures = []
    try:
        for chunk in chunks:
            futures.append(client.submit(_dask_points, bundle, [specs[p] for p in chunk],
                                         [names[p] for p in chunk], inputs.structure,
                                         [coefficients[p] for p in chunk], pure=False))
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
          jobs: Optional[int] = None, client: Any = None, frame: Optional[int] = None,
          hop: Optional[int] = None, snr: str = "overall",
          reference: Optional[ArrayLike] = None, no_limit_cycles: bool = False,
          trials: int = 8, structure: str = "analysis",
          coefficients: Optional[QuantizerLike] = None,
          minimize: Optional[str] = None, cost: str = "model") -> SweepResult:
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
    coefficients : str or Quantizer, optional
        A SPEC template of the coefficient format: k is rounded with it before
        each point's call (the reference keeps k as given), as
        ``--coefficient-format`` does; its word length adds to the total bits.
    minimize : str, optional
        What the goal keeps low: "bits" (total bits) or "cost" (the hardware
        cost in full-adder cells); "cost" by default with `coefficients`,
        "bits" without.
    cost : str, optional
        What the cost counts: ``"model"`` (full-adder cells, the default) or
        ``"yosys"``: the cells yosys synthesizes (``synth; stat``) for the
        lattice :func:`tarvolin.rtl` generates from the point's formats (the
        coefficient format, multiplicand, product and sum, the samples in the
        sum format), each distinct design once, in ``jobs`` workers. It needs
        `coefficients`, fixed-point formats and yosys on PATH. Not with a
        Dask client.
    jobs : int, optional
        Worker processes forked from this one; all cores by default.
    no_limit_cycles : bool, optional
        Goal: no zero-input limit cycle in the synthesis lattice with the
        point's formats, from ``trials`` random starts (seed 0) as
        :func:`tarvolin.limit_cycles` finds them; a point whose decoder rings
        is left out of the goal. Not with a Dask client.
    trials : int, optional
        The random starts of that check.
    client : distributed.Client, optional
        Run the points on this Dask cluster instead (its workers import
        tarvolin). The inputs are scattered to the workers once.
    frame, hop : int, optional
        Framewise: k holds one row of coefficients per frame, as
        ``lpc(x, frame=frame, hop=hop)`` returns them; row i filters samples
        ``i*hop ... (i+1)*hop-1`` (hop defaults to frame), every point as
        ``lattice(k, x, frame=hop)`` with the states carried. The records then
        add ``segmental_snr_db``, ``worst_frame``, ``worst_frame_start`` and
        ``worst_frame_snr_db`` over frames of hop samples.
    snr : str, optional
        The SNR that target_snr reads: ``"overall"`` (the default),
        ``"segmental"`` or ``"worst-frame"`` (with frame).
    reference : array_like, optional
        Measure every point against this signal (x's shape: for an LPC round
        trip, the original) instead of the exact run.
    structure : str, optional
        The lattice every point and the reference run: ``"analysis"`` (the
        default) or ``"synthesis"``, as for :func:`tarvolin.lattice`.

    Returns
    -------
    SweepResult

    Raises
    ------
    ValueError
        For a bad grid, naming the variable (``vary["W"]: empty range``) or
        the first bad point's variable values; for a k with several rows and
        columns, or an x without samples; with ``cost="yosys"``, for a point
        whose formats the generator refuses, naming the point and the role.
    RuntimeError
        With ``cost="yosys"``, when yosys is not on PATH or fails.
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
    if no_limit_cycles and client is not None:
        raise ValueError("no_limit_cycles runs in worker processes, not with a Dask client")
    if isinstance(trials, bool) or not isinstance(trials, (int, np.integer)) or trials < 1:
        raise ValueError("trials must be a positive integer, not %r" % (trials,))
    if snr not in ("overall", "segmental", "worst-frame"):
        raise ValueError("snr must be \"overall\", \"segmental\" or \"worst-frame\", not %r"
                         % (snr,))
    row_length = _row_length(frame, hop)
    if row_length is None and snr != "overall":
        raise ValueError("snr=%r: frames are measured only with frame=" % snr)
    coefficient_template = (None if coefficients is None
                            else _spec_text(coefficients, "coefficients"))
    if minimize is None:
        minimize = "bits" if coefficients is None else "cost"
    if minimize not in ("bits", "cost"):
        raise ValueError("minimize must be \"bits\" or \"cost\", not %r" % (minimize,))
    plan = _core._sweep_plan(names, templates, variables, coefficient_template)

    k = _core.as_numeric(k, "k")
    x = _core.as_numeric(x, "x")
    if row_length is None and np.count_nonzero(np.array(k.shape) > 1) > 1:
        # The plug-in would read a matrix as one long lattice, column after column.
        raise ValueError("k: a matrix of %s coefficients needs frame=N (one row per frame, as "
                         "lpc(x, frame=N) returns them); without it sweep takes one set (a "
                         "vector)" % "x".join(map(str, k.shape)))
    if row_length is not None and k.ndim != 2:
        raise ValueError("with frame, k must have one row of coefficients per frame "
                         "(frames x M), got shape %s" % (k.shape,))
    if x.size == 0:
        raise ValueError("x: no samples")
    if zi is None:
        channels = int(np.prod(x.shape[1:], dtype=np.int64))
        zi = np.zeros(((k.shape[1] if row_length else k.size) + 1, channels))
    zi = _core.as_numeric(zi, "zi")
    if reference is not None:
        reference = _core.as_numeric(reference, "reference")
        if reference.size != x.size or reference.shape[:1] != x.shape[:1]:
            raise ValueError("reference: shape %s, but y has x's shape, %s"
                             % (reference.shape, x.shape))
        reference = reference.reshape(x.shape)
    inputs = _core._SweepInputs(k, x, zi, reference, row_length or 0, structure)
    if cost == "yosys" and client is not None:
        raise ValueError("cost=\"yosys\" runs yosys in worker processes, not with a Dask client")
    if cost == "yosys" and coefficients is None:
        raise ValueError("cost=\"yosys\" needs coefficients=: the hardware multiplies by the "
                         "coefficients' codes, so they need a fixed-point format")
    plan.set_costs(inputs, cost, int(jobs or 0))

    if client is None:
        rows, best, bisected = _core._sweep_run(plan, inputs, int(jobs or 0), target_snr,
                                                bool(no_overflow), bool(bisect), snr,
                                                bool(no_limit_cycles), int(trials), minimize)
    else:
        points = range(len(plan))
        rows = _dask_rows(client, [plan.specs(p) for p in points],
                          [plan.name(p) for p in points], inputs, k, x, zi, row_length or 0,
                          [plan.coefficient_spec(p) for p in points])
        bisected = False
        best = None
        if target_snr is not None or no_overflow:
            best = _core._sweep_cheapest(plan, rows, target_snr, bool(no_overflow), snr,
                                         minimize)
    return SweepResult(_records(plan, rows, row_length, bool(no_limit_cycles)), best, target_snr,
                       bool(no_overflow), bisected, len(plan), bool(no_limit_cycles), minimize,
                       plan.variables, inputs.structure)


def _row_length(frame, hop):
    """Samples per row of framewise k: hop, or frame without one; None without frame."""
    def count(value, name):
        if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)) \
                or value < 1:
            raise ValueError("%s must be a positive number of samples, not %r" % (name, value))
        return int(value)
    if frame is None:
        if hop is not None:
            raise ValueError("hop needs frame")
        return None
    frame = count(frame, "frame")
    if hop is None:
        return frame
    hop = count(hop, "hop")
    if hop > frame:
        raise ValueError("hop (%d) may not exceed frame (%d)" % (hop, frame))
    return hop
