"""tarvolin for NumPy: the lattice filter of the tarvolin plug-in in simulated
finite-precision arithmetic, hosted in the interpreter.

Quantizers are made by fixed(), floating(), trim(), exact() or the presets
q15(), q31(), half(), bfloat16() and single(). call() is the plug-in's own
nine-input call; lattice() is the friendly form with defaults.
"""

import numpy as np

from _tarvolin import (
    PluginError,
    Quantizer,
    as_numeric as _as_numeric,
    bfloat16,
    call,
    exact,
    fixed,
    floating,
    half,
    q15,
    q31,
    single,
    trim,
)

__all__ = [
    "PluginError",
    "Quantizer",
    "LatticeResult",
    "bfloat16",
    "call",
    "exact",
    "fixed",
    "floating",
    "half",
    "lattice",
    "q15",
    "q31",
    "single",
    "trim",
]

PluginError.__module__ = __name__
Quantizer.__module__ = __name__


class LatticeResult:
    """What lattice() returns.

    y: the filtered data, shaped like x.
    states: the final states, one column per channel (None with history=True).
    history: with history=True, the first channel's states before the first
        sample and after every sample, one column each (otherwise None).
    counts: with history=True, how much the counters of the multiplicand,
        product and sum quantizers rose during each sample (otherwise None).
    multiplicand, product, sum: the quantizers the call used.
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
    if value is None:
        return exact()
    if not isinstance(value, Quantizer):
        raise TypeError(
            "%s must be a tarvolin quantizer or None, not %s" % (name, type(value).__name__))
    return value


def lattice(k, x, zi=None, multiplicand=None, product=None, sum=None, precision=None,
            history=False):
    """Runs the lattice with coefficients k over x (rows are samples, the other
    dimensions channels).

    zi: initial states, len(k)+1 rows and one column per channel; zeros by
        default.
    multiplicand, product, sum: the quantizers of the three arithmetic roles;
        exact by default.
    precision: raises the working precision to at least this many bits.
    history: True runs the plug-in's three-output mode (first channel only)
        and returns the state history and the per-sample counts.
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
