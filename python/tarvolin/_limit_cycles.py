"""Zero-input limit cycles of the synthesis lattice, found exactly."""

from __future__ import annotations

from typing import Any, Dict, List, Optional

import numpy as np
import numpy.typing

from . import _core
from .sweeps import QuantizerLike, _spec_text

_ROLES = ("q4", "q5", "q6", "multiplicand", "product", "sum")


def limit_cycles(k: numpy.typing.ArrayLike, multiplicand: QuantizerLike = "exact",
                 product: QuantizerLike = "exact", sum: QuantizerLike = "exact",
                 zi: Optional[numpy.typing.ArrayLike] = None, trials: Optional[int] = None,
                 seed: int = 0, samples: int = 10000, q4: QuantizerLike = "exact",
                 q5: QuantizerLike = "exact", q6: QuantizerLike = "exact") -> List[Dict[str, Any]]:
    """Runs the synthesis lattice on zero input from each start until its state
    vector repeats exactly, as ``tarvolin limit-cycles`` does.

    Parameters
    ----------
    k : array_like
        The reflection coefficients, real or complex.
    multiplicand, product, sum, q4, q5, q6 : str or Quantizer
        The formats as SPECs (or quantizers standing for their SPEC). The sum
        format's values must be doubles: fixed point up to 53 bits, or float
        within double's format.
    zi : array_like, optional
        The starts, one a column of M + 1 rows (the last passes through).
    trials : int, optional
        Instead of zi: this many random starts, every state a code of the
        fixed-point sum format drawn uniformly from ``seed``.
    seed : int, optional
        The seed of the random starts; the same seed gives the same starts.
    samples : int, optional
        How many samples to run from each start at most.

    Returns
    -------
    list of dict
        One record a start, the fields of ``limit_cycles.json``: ``start``,
        ``zi`` (its column), ``outcome`` ("decays", "limit-cycle" or
        "undecided"), ``start_sample`` S, ``period`` P, ``peak`` (the largest
        ``abs(y)`` over one period) and ``peak_lsbs`` (in LSBs of a fixed-point sum
        format); None where a field does not apply.

    Raises
    ------
    ValueError
        A wrong argument, named; tarvolin.PluginError for the plug-in's error.
    """
    values = {"q4": q4, "q5": q5, "q6": q6, "multiplicand": multiplicand, "product": product,
              "sum": sum}
    specs = [_spec_text(values[role], role) for role in _ROLES]
    names = [role + "=" for role in _ROLES]
    if trials is not None and (isinstance(trials, bool) or not isinstance(trials, int)):
        raise TypeError("trials must be an integer, not %s" % type(trials).__name__)
    for name, value in (("seed", seed), ("samples", samples)):
        if isinstance(value, bool) or not isinstance(value, int) or value < 0:
            raise ValueError("%s must be a nonnegative integer, got %r" % (name, value))
    starts, outcomes = _core._limit_cycles(k, zi, specs, names, trials, seed, samples)
    starts = np.asarray(starts).reshape(starts.shape[0], -1)
    fields = ("outcome", "start_sample", "period", "peak", "peak_lsbs")
    return [dict({"start": index, "zi": starts[:, index].copy()}, **dict(zip(fields, outcome)))
            for index, outcome in enumerate(outcomes)]
