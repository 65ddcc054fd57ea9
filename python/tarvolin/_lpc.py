"""Linear prediction for the lattice: lpc() and the conversions between
reflection coefficients and the prediction-error polynomial, computed by the
host library that `tarvolin lpc` and `tarvolin convert` use too."""

from __future__ import annotations

import operator
import warnings
from typing import Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core

__all__ = ["LpcResult", "lpc", "polynomial_to_reflection", "reflection_to_polynomial"]


class LpcResult:
    """What :func:`lpc` returns.

    Attributes
    ----------
    k : numpy.ndarray
        The reflection coefficients in the lattice's sign convention: shape
        ``(order,)``, or ``(frames, order)`` with framing. Rounded when `lpc`
        was given a quantizer.
    a : numpy.ndarray
        The prediction-error polynomial of `k`, ``a[..., 0] == 1``: shape
        ``(order + 1,)`` or ``(frames, order + 1)``.
    gain_db : float or numpy.ndarray
        The prediction gain ``10 log10(r[0] / E)`` of each frame, E the power
        of the error that `a` leaves: a float, or shape ``(frames,)``.
    stable : bool or numpy.ndarray
        Whether every coefficient of the frame has magnitude below 1.
    change : float or None
        With a quantizer, the largest change of a coefficient by rounding.
    order, window, frame, hop
        The analysis: frame and hop are None without framing.
    """

    __slots__ = ("k", "a", "gain_db", "stable", "change", "order", "window", "frame", "hop")

    def __init__(self, k, a, gain_db, stable, change, order, window, frame, hop):
        self.k = k
        self.a = a
        self.gain_db = gain_db
        self.stable = stable
        self.change = change
        self.order = order
        self.window = window
        self.frame = frame
        self.hop = hop

    def __repr__(self):
        framing = "" if self.frame is None else ", frame=%d, hop=%d" % (self.frame, self.hop)
        return "LpcResult(k=array%s, order=%d, window=%r%s)" % (
            self.k.shape, self.order, self.window, framing)


def _count(value, name, low):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    if value < low:
        raise ValueError("%s must be at least %d, got %d" % (name, low, value))
    return value


def _real_vector(x, name):
    array = _core.as_numeric(x, name)
    if array.dtype.kind == "c":
        raise TypeError("%s must be real, not complex" % name)
    if array.ndim > 1 and sum(size != 1 for size in array.shape) > 1:
        raise ValueError("%s must be one channel (a vector), got shape %s" % (name, array.shape))
    return np.ascontiguousarray(array.reshape(-1), dtype=np.float64)


def lpc(x: ArrayLike, order: int, window: str = "rect", frame: Optional[int] = None,
        hop: Optional[int] = None,
        quantize: Optional[Union[_core.Quantizer, str]] = None) -> LpcResult:
    """Reflection coefficients of a signal by the autocorrelation method.

    Each frame is windowed, its autocorrelation ``r[0..order]`` taken with
    zeros outside the frame, and Levinson-Durbin gives the reflection
    coefficients in the lattice's own sign convention: ``lattice(k, x)`` is
    the prediction-error filter ``A(z) = a[0] + a[1] z^-1 + ...`` and outputs
    the prediction error.

    Parameters
    ----------
    x : array_like
        The signal: one real channel.
    order : int
        The number of reflection coefficients M, at least 1.
    window : {"rect", "hamming", "hann"}, optional
        The symmetric window on each frame (``numpy.hamming``,
        ``numpy.hanning``); rect by default, so that the coefficients are
        exactly the autocorrelation method's.
    frame : int, optional
        Frame length N: frame i covers samples ``i*hop ... i*hop+N-1`` (zeros
        past the end), and there are ``ceil(len(x) / hop)`` frames, so that
        ``lattice(result.k, x, frame=hop)`` gives frame i's coefficients to
        samples ``i*hop ... (i+1)*hop-1``. None: one frame, the whole signal.
    hop : int, optional
        Samples from one frame to the next, 1 to `frame`; `frame` by default.
    quantize : Quantizer or str, optional
        Rounds the coefficients with this quantizer (or a new one of this
        SPEC), as the plug-in would round a value; a, gain_db and stable then
        follow the rounded k, and the quantizer counts the coefficients.

    Returns
    -------
    LpcResult
        k, a, gain_db, stable and, with `quantize`, the largest change.

    Notes
    -----
    A silent frame gets k = 0 and a gain of 0 dB. A coefficient of magnitude
    1 or more ends the recursion of its frame (the later ones are 0) and
    marks the frame not stable.

    Examples
    --------
    >>> import tarvolin
    >>> result = tarvolin.lpc([1.0, 1.0], 1)
    >>> float(result.k[0]), float(result.a[1])
    (-0.5, -0.5)
    """
    samples = _real_vector(x, "x")
    order = _count(order, "order", 1)
    if not isinstance(window, str):
        raise TypeError("window must be a string, not %s" % type(window).__name__)
    if frame is None:
        if hop is not None:
            raise ValueError("hop needs frame")
        frame_length, hop_length = 0, 0
    else:
        frame_length = _count(frame, "frame", 1)
        hop_length = frame_length if hop is None else _count(hop, "hop", 1)
    quantizer = None if quantize is None else _core.as_quantizer(quantize, "quantize")
    found = _core.lpc_analysis(samples, order, window, frame_length, hop_length, quantizer)
    if found["order_reaches_frame"]:
        warnings.warn("order %d is not below the %s (%d samples): the lags from %d on see no "
                      "pair of samples, so their autocorrelation is zero"
                      % (order, "frame length" if frame is not None else "signal's length",
                         frame_length or len(samples), frame_length or len(samples)),
                      RuntimeWarning, stacklevel=2)
    if frame is None:
        return LpcResult(found["k"][0], found["a"][0], float(found["gain_db"][0]),
                         bool(found["stable"][0]), found["change"], order, window, None, None)
    return LpcResult(found["k"], found["a"], found["gain_db"], found["stable"], found["change"],
                     order, window, frame_length, hop_length)


def _each_row(values, name, convert, width_change):
    array = _core.as_numeric(values, name)
    if array.dtype.kind == "c":
        raise TypeError("%s must be real, not complex" % name)
    if array.ndim == 0:
        array = array.reshape(1)
    count = int(np.prod(array.shape[:-1], dtype=np.int64))
    rows = np.ascontiguousarray(array, dtype=np.float64).reshape(count, array.shape[-1])
    converted = []
    for i, row in enumerate(rows):
        try:
            converted.append(convert(row))
        except ValueError as error:
            where = "" if array.ndim == 1 else "row %d: " % i
            raise ValueError("%s: %s%s" % (name, where, error)) from None
    width = len(converted[0]) if converted else max(array.shape[-1] + width_change, 0)
    return np.array(converted, dtype=np.float64).reshape(array.shape[:-1] + (width,))


def reflection_to_polynomial(k: ArrayLike) -> np.ndarray:
    """The prediction-error polynomial of reflection coefficients (step-up).

    ``A_(i+1)(z) = A_i(z) + k_i z^-(i+1) A_i(1/z)``, starting from
    ``A_0 = 1``: the transfer function of the lattice with these
    coefficients.

    Parameters
    ----------
    k : array_like
        Real reflection coefficients along the last axis; every other axis
        holds separate sets (frames).

    Returns
    -------
    numpy.ndarray
        `a`, with ``a[..., 0] == 1`` and one more value than `k` on the last
        axis.

    Examples
    --------
    >>> import tarvolin
    >>> tarvolin.reflection_to_polynomial([0.5, -0.25]).tolist()
    [1.0, 0.375, -0.25]
    """
    return _each_row(k, "k", _core.reflection_to_polynomial, 1)


def polynomial_to_reflection(a: ArrayLike) -> np.ndarray:
    """The reflection coefficients of a prediction-error polynomial
    (step-down), the inverse of :func:`reflection_to_polynomial`.

    Parameters
    ----------
    a : array_like
        Real polynomials along the last axis, each with ``a[0] == 1``; every
        other axis holds separate polynomials.

    Returns
    -------
    numpy.ndarray
        `k`, one value fewer than `a` on the last axis.

    Raises
    ------
    ValueError
        When ``a[0]`` is not 1, or the step-down meets ``|k| >= 1`` (the
        polynomial is not minimum phase): the message names the stage and,
        for several polynomials, the row.

    Examples
    --------
    >>> import tarvolin
    >>> tarvolin.polynomial_to_reflection([1.0, 0.375, -0.25]).tolist()
    [0.5, -0.25]
    """
    return _each_row(a, "a", _core.polynomial_to_reflection, -1)
