"""tarvolin for NumPy: the lattice filter of the tarvolin plug-in in simulated
finite-precision arithmetic, hosted in the interpreter.

Quantizers are made from a SPEC string, as the command reads it
(``quantizer("fixed:32:30,rounding=floor")``), or by ``fixed()``,
``floating()``, ``trim()``, ``exact()`` and the presets ``q15()``, ``q31()``,
``half()``, ``bfloat16()``, ``single()`` and ``double()``; every function
that takes a quantizer takes a SPEC string too. ``call()`` is the plug-in's
own nine-input call; ``lattice()`` is the friendly form with defaults.
"""

import numpy as np

from ._core import (
    PluginError,
    Quantizer,
    as_numeric as _as_numeric,
    as_quantizer as _as_quantizer,
    bfloat16,
    call,
    double,
    exact,
    fixed,
    floating,
    half,
    q15,
    q31,
    quantizer,
    single,
    trim,
)
from ._version import __version__

__all__ = [
    "LatticeResult",
    "PluginError",
    "Quantizer",
    "__version__",
    "bfloat16",
    "call",
    "double",
    "exact",
    "fixed",
    "floating",
    "half",
    "lattice",
    "q15",
    "q31",
    "quantizer",
    "single",
    "trim",
]

PluginError.__module__ = __name__
Quantizer.__module__ = __name__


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
    multiplicand, product, sum : Quantizer
        The quantizers the call used.
    """

    __slots__ = ("y", "states", "history", "counts", "multiplicand", "product", "sum")

    def __init__(self, y, states, history, counts, multiplicand, product, sum):
        self.y = y
        self.states = states
        self.history = history
        self.counts = counts
        self.multiplicand = multiplicand
        self.product = product
        self.sum = sum

    def __repr__(self):
        def shape(array):
            return "None" if array is None else "array%s" % (array.shape,)

        return "LatticeResult(y=%s, states=%s, history=%s, counts=%s)" % (
            shape(self.y),
            shape(self.states),
            shape(self.history),
            shape(self.counts),
        )


def _quantizer_or_exact(value, name):
    return exact() if value is None else _as_quantizer(value, name)


def lattice(k, x, zi=None, multiplicand=None, product=None, sum=None, precision=None,
            history=False):
    """Runs the lattice with coefficients `k` over `x`.

    Parameters
    ----------
    k : array_like
        The reflection coefficients, real or complex.
    x : array_like
        The data: rows are samples, the other dimensions channels.
    zi : array_like, optional
        Initial states, ``len(k) + 1`` rows and one column per channel; zeros
        by default.
    multiplicand, product, sum : Quantizer or str, optional
        The quantizers of the three arithmetic roles, or SPEC strings for new
        ones; exact by default.
    precision : int, optional
        Raises the working precision to at least this many bits.
    history : bool, optional
        True runs the plug-in's three-output mode (first channel only) and
        returns the state history and the per-sample counts.

    Returns
    -------
    LatticeResult
        The outputs and the quantizers used.

    Raises
    ------
    TypeError, ValueError
        For an argument of the wrong type or value, naming it.
    PluginError
        For what the plug-in refuses, with its message.

    Examples
    --------
    >>> import tarvolin
    >>> run = tarvolin.lattice([0.5], [1.0, 0.0, 0.0], product="q15", sum="q15")
    >>> run.y.shape
    (3,)
    """
    if not isinstance(history, (bool, np.bool_)):
        raise TypeError("history must be True or False, not %s" % type(history).__name__)
    k = _as_numeric(k, "k")
    x = _as_numeric(x, "x")
    if zi is None:
        channels = int(np.prod(x.shape[1:], dtype=np.int64))
        zi = np.zeros((k.size + 1, channels))
    roles = [
        _quantizer_or_exact(multiplicand, "multiplicand"),
        _quantizer_or_exact(product, "product"),
        _quantizer_or_exact(sum, "sum"),
    ]
    working = exact(precision=precision)
    outputs = call(k, x, zi, working, exact(), exact(), *roles, nargout=3 if history else 2)
    y = outputs[0].reshape(x.shape, order="F")
    if history:
        return LatticeResult(y, None, outputs[1], outputs[2], *roles)
    return LatticeResult(y, outputs[1], None, None, *roles)
