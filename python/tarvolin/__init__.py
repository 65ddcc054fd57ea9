"""tarvolin for NumPy: the lattice filter of the tarvolin plug-in in simulated
finite-precision arithmetic, hosted in the interpreter.

Quantizers are made from a SPEC string, as the command reads it
(``quantizer("fixed:32:30,rounding=floor")``), or by ``fixed()``,
``floating()``, ``trim()``, ``exact()`` and the presets ``q15()``, ``q31()``,
``half()``, ``bfloat16()``, ``single()`` and ``double()``; every function
that takes a quantizer takes a SPEC string too. ``call()`` is the plug-in's
own nine-input call; ``lattice()`` is the friendly form with defaults.

Linear prediction: ``lpc()`` finds a signal's reflection coefficients (frame
by frame if asked), ``reflection_to_polynomial()`` and
``polynomial_to_reflection()`` convert them, and ``lattice(k, x, frame=N)``
filters with one row of coefficients per frame of N samples.

Where the arithmetic overflows: ``lattice(..., trace=True)`` records, per
role, the first overflows and underflows with their sample, channel, stage,
path and operation (``TraceEvent``), as ``tarvolin filter --trace`` does.
"""

from __future__ import annotations

import ast
import functools
import inspect
import operator
import warnings
from typing import Any, Optional, Tuple, Union

import numpy as np
import numpy.typing

ArrayLike = numpy.typing.ArrayLike
QuantizerLike = Union["Quantizer", str]

from . import _core
from ._core import (
    PluginError,
    Quantizer,
    _live_host_counts,
    as_numeric as _as_numeric,
    as_quantizer as _as_quantizer,
)
from ._limit_cycles import limit_cycles
from ._lpc import LpcResult, lpc, polynomial_to_reflection, reflection_to_polynomial
from ._trace import TraceEvent, trace_of as _trace_of
from ._vectors import codes, values, vectors
from ._version import __version__
from .sweeps import SweepResult, sweep

__all__ = [
    "LatticeResult",
    "LpcResult",
    "PluginError",
    "Quantizer",
    "SweepResult",
    "TraceEvent",
    "__version__",
    "bfloat16",
    "call",
    "codes",
    "double",
    "exact",
    "fixed",
    "floating",
    "half",
    "lattice",
    "limit_cycles",
    "lpc",
    "polynomial_to_reflection",
    "q15",
    "q31",
    "quantizer",
    "reflection_to_polynomial",
    "single",
    "sweep",
    "trim",
    "values",
    "vectors",
]

PluginError.__module__ = __name__
Quantizer.__module__ = __name__


def _signature_of(function):
    """The signature that pybind11 writes as the first line of a compiled
    function's docstring, which ``inspect`` cannot read by itself."""
    line = function.__doc__.split("\n", 1)[0]
    tree = ast.parse("def " + line.replace("tarvolin._core.", "") + ": pass")
    arguments = tree.body[0].args

    def annotation(node):
        return None if node is None else ast.unparse(node)

    def parameter(node, kind, default=inspect.Parameter.empty):
        return inspect.Parameter(node.arg, kind, default=default,
                                 annotation=annotation(node.annotation) or inspect.Parameter.empty)

    positional = arguments.posonlyargs + arguments.args
    defaults = [inspect.Parameter.empty] * (len(positional) - len(arguments.defaults)) + [
        ast.literal_eval(d) for d in arguments.defaults]
    parameters = [parameter(a, inspect.Parameter.POSITIONAL_OR_KEYWORD, d)
                  for a, d in zip(positional, defaults)]
    parameters += [parameter(a, inspect.Parameter.KEYWORD_ONLY,
                             inspect.Parameter.empty if d is None else ast.literal_eval(d))
                   for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return inspect.Signature(parameters, return_annotation=annotation(tree.body[0].returns))


def _with_signature(function):
    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        return function(*args, **kwargs)

    wrapper.__signature__ = _signature_of(function)
    wrapper.__module__ = __name__
    return wrapper


quantizer = _with_signature(_core.quantizer)
fixed = _with_signature(_core.fixed)
floating = _with_signature(_core.floating)
trim = _with_signature(_core.trim)
exact = _with_signature(_core.exact)
q15 = _with_signature(_core.q15)
q31 = _with_signature(_core.q31)
half = _with_signature(_core.half)
bfloat16 = _with_signature(_core.bfloat16)
single = _with_signature(_core.single)
double = _with_signature(_core.double)


class LatticeResult:
    """What :func:`lattice` returns.

    Attributes
    ----------
    y : numpy.ndarray
        The filtered data, shaped like `x`.
    states : numpy.ndarray or None
        The final states, one column per channel (None with ``history=True``).
    history : numpy.ndarray or None
        With ``history=True``, the first channel's states before the first
        sample and after every sample, one column each (otherwise None).
    counts : numpy.ndarray or None
        With ``history=True``, how much the counters of the multiplicand,
        product and sum quantizers rose during each sample (otherwise None).
    zf : numpy.ndarray
        The final states in the shape of `zi` (by default x's shape with the
        sample axis replaced by ``len(k) + 1``, as SciPy's lfilter has its
        states). With ``history=True`` only the first channel moved on; the
        other channels keep their initial states.
    multiplicand, product, sum : Quantizer
        The quantizers the call used.
    coefficients : Quantizer or None
        With ``coefficients=``, the quantizer that rounded k before the call
        (its statistics are those of the rounding); otherwise None.
    coefficient_change : float or None
        The largest change of a coefficient by that rounding.
    coefficients_stable : bool or None
        Whether every rounded ``|k| < 1`` (the condition for a stable
        synthesis lattice of them).
    trace : dict or None
        With ``trace=True``, ``{"multiplicand": [...], "product": [...],
        "sum": [...]}``: each role's first overflows and underflows (up to
        `trace_limit` of each kind) as :class:`TraceEvent` records in the order
        the lattice computed them, channel by channel (otherwise None).

    Notes
    -----
    The result unpacks as ``y, zf = tarvolin.lattice(...)``.
    """

    __slots__ = ("y", "states", "history", "counts", "zf", "multiplicand", "product", "sum",
                 "trace", "coefficients", "coefficient_change", "coefficients_stable")

    def __init__(self, y, states, history, counts, multiplicand, product, sum, zf=None,
                 trace=None, rounding=(None, None, None)):
        self.y = y
        self.states = states
        self.history = history
        self.counts = counts
        self.zf = zf
        self.multiplicand = multiplicand
        self.product = product
        self.sum = sum
        self.trace = trace
        self.coefficients, self.coefficient_change, self.coefficients_stable = rounding

    def __iter__(self):
        return iter((self.y, self.zf))

    def __repr__(self):
        def shape(array):
            return "None" if array is None else "array%s" % (array.shape,)

        return "LatticeResult(y=%s, zf=%s, history=%s, counts=%s)" % (
            shape(self.y),
            shape(self.zf),
            shape(self.history),
            shape(self.counts),
        )


_CALL_SIGNATURE = inspect.Signature(
    [inspect.Parameter(name, inspect.Parameter.POSITIONAL_OR_KEYWORD, annotation="ArrayLike")
     for name in ("k", "x", "zi")]
    + [inspect.Parameter(name, inspect.Parameter.POSITIONAL_OR_KEYWORD, annotation="QuantizerLike")
       for name in ("q4", "q5", "q6", "multiplicand", "product", "sum")]
    + [inspect.Parameter("nargout", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=2,
                         annotation="int")],
    return_annotation="Tuple[numpy.ndarray, ...]")


def call(*args: Any, **kwargs: Any) -> Tuple[np.ndarray, ...]:
    try:
        bound = _CALL_SIGNATURE.bind(*args, **kwargs)
    except TypeError as error:
        raise TypeError(
            "call() takes the plug-in's nine inputs: k (the lattice coefficients), x (the "
            "data), zi (the initial states), q4, q5, q6 (quantizers that only raise the "
            "working precision), multiplicand, product and sum (the quantizers of the "
            "arithmetic), then nargout=2; %s" % error) from None
    return _core.call(*bound.args, **bound.kwargs)


call.__signature__ = _CALL_SIGNATURE
# pybind11 puts its own signature line first; the one above is the readable one.
call.__doc__ = _core.call.__doc__.split("\n\n", 1)[-1]


def _quantizer_or_exact(value, name):
    return exact() if value is None else _as_quantizer(value, name)


def _check_finite(name, array):
    if array.dtype.kind in "fc" and not np.all(np.isfinite(array)):
        warnings.warn("%s holds NaN or infinity; the quantizers pass them on by their own "
                      "rules (see Quantizer)" % name, RuntimeWarning, stacklevel=3)


def _sample_axis(axis, ndim):
    if isinstance(axis, (bool, np.bool_)):
        raise TypeError("axis must be an integer, not bool")
    try:
        axis = operator.index(axis)
    except TypeError:
        raise TypeError("axis must be an integer, not %s" % type(axis).__name__) from None
    if not -max(ndim, 1) <= axis < max(ndim, 1):
        raise np.AxisError(axis, max(ndim, 1))
    return axis % max(ndim, 1)


def lattice(k: ArrayLike, x: ArrayLike, zi: Optional[ArrayLike] = None,
            multiplicand: Optional[QuantizerLike] = None,
            product: Optional[QuantizerLike] = None, sum: Optional[QuantizerLike] = None,
            precision: Optional[int] = None, history: bool = False, axis: int = 0,
            frame: Optional[int] = None, jobs: Optional[int] = None, trace: bool = False,
            trace_limit: Optional[int] = None, structure: str = "analysis",
            coefficients: Optional[QuantizerLike] = None) -> LatticeResult:
    """Runs the lattice with coefficients `k` over `x`.

    Parameters
    ----------
    k : array_like
        The reflection coefficients, real or complex; with `frame`, one row of
        coefficients per frame (frames x M).
    x : array_like
        The data: samples along `axis`, every other dimension a channel.
    zi : array_like, optional
        Initial states: x's shape with the sample axis replaced by
        ``M + 1`` (M coefficients), or the plug-in's own form of ``M + 1``
        rows and one column per channel; zeros by default.
    multiplicand, product, sum : Quantizer or str, optional
        The quantizers of the three arithmetic roles, or SPEC strings for new
        ones; exact by default.
    precision : int, optional
        Raises the working precision to at least this many bits.
    history : bool, optional
        True runs the plug-in's three-output mode (first channel only) and
        returns the state history and the per-sample counts; with more than
        one channel it warns that the others are not filtered.
    axis : int, optional
        The sample axis of `x`: 0, the plug-in's own convention, by default;
        -1 for data shaped as SciPy shapes it.
    frame : int, optional
        Filters frame by frame: frame i is samples ``i*frame ...`` of `x`,
        filtered by one plug-in call with row i of `k` that starts from the
        states the previous frame ended with. `k` needs
        ``ceil(samples / frame)`` rows. Bit for bit the calls chained by hand.
    jobs : int, optional
        Splits the channels across this many worker processes (0: one per
        core), each filtering a block of them in one call; y, zf and every
        quantizer's statistics are bit for bit those of one call. Not with
        `history` or `frame`.
    trace : bool, optional
        True records where the multiplicand, product and sum quantizers
        overflow and underflow (``result.trace``, see :class:`TraceEvent`).
        The outputs and the quantizers' statistics are those of an untraced
        call, but the call takes the plug-in's general path, which is slower
        than its fast kernels. With `frame`, each event also names its frame
        and its sample within the frame. With `jobs`, the traced call runs in this process, as
        ``filter --trace -j`` runs it.
    trace_limit : int, optional
        With ``trace=True``, how many overflows and how many underflows to
        keep per role, the first ones: 1000 by default, 0 for none.
    structure : str, optional
        ``"analysis"`` (the default), the prediction-error lattice, or
        ``"synthesis"``, its all-pole inverse: for each sample ``f = x``,
        then for i = M-1 down to 0 ``f = f - k[i]*s[i]`` and
        ``g[i+1] = s[i] + conj(k[i])*f``, then ``s[0] = y = f``. With the
        same k and zi it gives back the x whose residual it filters, exactly
        in exact arithmetic. Each structure has its own plug-in library;
        every other argument works the same for both.
    coefficients : Quantizer or str, optional
        The coefficient format: k is rounded with this quantizer before the
        call (a complex k part by part), as ``lpc(quantize=)`` and ``tarvolin
        filter --coefficient-format`` round it; see ``result.coefficients``.

    Returns
    -------
    LatticeResult
        The outputs and the quantizers used; unpacks as ``y, zf``.

    Raises
    ------
    TypeError, ValueError
        For an argument of the wrong type or value, naming it.
    PluginError
        For what the plug-in refuses, with its message.

    Warns
    -----
    RuntimeWarning
        When `k`, `x` or `zi` hold NaN or infinity, and when ``history=True``
        is given more than one channel.

    Examples
    --------
    >>> import tarvolin
    >>> y, zf = tarvolin.lattice([0.5], [1.0, 0.0, 0.0], product="q15", sum="q15")
    >>> y.shape, zf.shape
    ((3,), (2,))

    The first overflow of the sum quantizer, at the backward sum
    0.9 + 0.5 * 0.5 of sample 1:

    >>> result = tarvolin.lattice([0.5], [0.9, 0.5], sum="q15", trace=True)
    >>> event = result.trace["sum"][0]
    >>> event.sample, event.stage, event.path, event.before, event.kind
    (1, 0, 'backward', 1.15, 'overflow')

    The synthesis lattice undoes the analysis lattice:

    >>> residual, zf = tarvolin.lattice([0.5, -0.25], [1.0, 0.5, 0.25])
    >>> x, _ = tarvolin.lattice([0.5, -0.25], residual, structure="synthesis")
    >>> x.tolist()
    [1.0, 0.5, 0.25]
    """
    for name, flag in (("history", history), ("trace", trace)):
        if not isinstance(flag, (bool, np.bool_)):
            raise TypeError("%s must be True or False, not %s" % (name, type(flag).__name__))
    if trace_limit is not None and not trace:
        raise ValueError("trace_limit needs trace=True")
    k = _as_numeric(k, "k")
    rounding = (None, None, None)
    if coefficients is not None:
        rounder = _as_quantizer(coefficients, "coefficients")
        rounded, change, stable = _core._round_coefficients(k, rounder)
        k = rounded.reshape(k.shape, order="F")
        rounding = (rounder, change, stable)
    x = _as_numeric(x, "x")
    axis = _sample_axis(axis, x.ndim)
    samples = np.moveaxis(x, axis, 0) if x.ndim > 0 else x
    if frame is None:
        order = k.size
        if k.ndim >= 2 and sorted(k.shape)[-2] > 1:
            warnings.warn("k has shape %s and no frame=; it is read as one column of %d "
                          "coefficients (frame=N filters with one row of k per frame of N "
                          "samples)" % (k.shape, k.size), RuntimeWarning, stacklevel=2)
    elif k.ndim != 2:
        raise ValueError("with frame, k must have one row of coefficients per frame "
                         "(frames x M), got shape %s" % (k.shape,))
    else:
        order = k.shape[1]
    channel_shape = samples.shape[1:]
    channels = int(np.prod(channel_shape, dtype=np.int64))
    # zi and zf in x's shape with the sample axis holding the states, or as given.
    states_shape = x.shape[:axis] + (order + 1,) + x.shape[axis + 1:] if x.ndim else (order + 1,)
    if zi is None:
        zi = np.zeros((order + 1, channels))
        shaped = True
    else:
        zi = _as_numeric(zi, "zi")
        shaped = zi.shape == states_shape
        if shaped:
            zi = np.moveaxis(zi, axis, 0).reshape((order + 1, channels), order="F")
    for name, value in (("k", k), ("x", x), ("zi", zi)):
        _check_finite(name, value)
    if history and channels > 1:
        warnings.warn("history=True filters only the first of the %d channels of x; the others "
                      "come back as zeros" % channels, RuntimeWarning, stacklevel=2)
    roles = [
        _quantizer_or_exact(multiplicand, "multiplicand"),
        _quantizer_or_exact(product, "product"),
        _quantizer_or_exact(sum, "sum"),
    ]
    working = exact(precision=precision)
    inputs = (k, samples, zi, working, exact(), exact(), *roles)
    nargout = 3 if history else 2
    if jobs is not None and (frame is not None or history):
        raise ValueError("jobs splits channels of one call; it does not go with %s"
                         % ("frame" if frame is not None else "history=True"))
    if jobs is not None:
        if isinstance(jobs, bool) or not isinstance(jobs, (int, np.integer)) or jobs < 0:
            raise ValueError("jobs must be a non-negative integer, not %r" % (jobs,))
    recorded = None
    if trace:
        # One watched call: the observer follows the calls of this process.
        outputs, recorded = _core.call_traced(
            *inputs, nargout=nargout, limit=1000 if trace_limit is None else trace_limit,
            frame=0 if frame is None else frame, structure=structure)
    elif jobs is not None:
        outputs = _core._call_channels(k, samples, zi, list(inputs[3:]), nargout, int(jobs),
                                       structure)
    elif frame is None:
        outputs = _core.call(*inputs, nargout=nargout, structure=structure)
    else:
        outputs = _core.call_framewise(*inputs, frame=frame, nargout=nargout,
                                       structure=structure)
    y = outputs[0].reshape(samples.shape, order="F")
    if x.ndim > 0:
        y = np.moveaxis(y, 0, axis)
    if history:
        # The first channel ends where its history ends; the others never moved.
        final = np.array(zi, dtype=np.result_type(zi, outputs[1]))
        columns = final.reshape((order + 1, -1), order="F")
        columns[:, 0] = outputs[1][:, -1]
        final = columns.reshape(final.shape, order="F")
    else:
        final = outputs[1]
    if shaped:
        zf = final.reshape((order + 1,) + channel_shape, order="F")
        zf = np.moveaxis(zf, 0, axis) if x.ndim > 0 else zf.reshape(order + 1)
    else:
        zf = final
    traced = None
    if recorded is not None:
        traced = _trace_of(recorded, ("multiplicand", "product", "sum"), channel_shape)
    if history:
        return LatticeResult(y, None, outputs[1], outputs[2], *roles, zf=zf, trace=traced,
                             rounding=rounding)
    return LatticeResult(y, outputs[1], None, None, *roles, zf=zf, trace=traced,
                         rounding=rounding)
