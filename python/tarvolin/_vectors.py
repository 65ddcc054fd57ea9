"""Test vectors for hardware: :func:`vectors` writes the directory that
`tarvolin vectors` writes (the same host function), and :func:`codes` and
:func:`values` convert between a format's values and its integer codes."""

from __future__ import annotations

from typing import Any, Dict, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core

__all__ = ["codes", "values", "vectors"]

_ROLES = ("q4", "q5", "q6", "multiplicand", "product", "sum")


def _spec_of(value: Union[str, "_core.Quantizer"], name: str) -> str:
    if isinstance(value, str):
        return value
    if isinstance(value, _core.Quantizer):
        return value.spec
    raise TypeError(f"{name} must be a SPEC string or a tarvolin quantizer, "
                    f"not {type(value).__name__}")


def codes(values: ArrayLike, spec: Union[str, "_core.Quantizer"]) -> np.ndarray:
    """The integer codes of `values`, each a value of the format `spec`.

    Parameters
    ----------
    values : array_like
        Real or complex values of the format (round them first: a value that
        is not one of the format's raises ValueError).
    spec : str or Quantizer
        A fixed or float format; exact, trim and words beyond 64 bits have no
        codes (ValueError).

    Returns
    -------
    numpy.ndarray
        Signed fixed point: int64 codes ``value * 2**F``, negative codes
        negative. Unsigned fixed point and float formats: uint64 words (a
        float's ``sign | exponent | fraction`` bit pattern, NaN as the quiet
        NaN of its sign). Complex values give shape ``values.shape + (2,)``:
        the real part's code, then the imaginary part's.
    """
    return _core.codes(values, _spec_of(spec, "spec"))


def values(codes: ArrayLike, spec: Union[str, "_core.Quantizer"]) -> np.ndarray:
    """The values of integer `codes` of the format `spec`, exactly.

    Parameters
    ----------
    codes : array_like of integers
        What :func:`codes` gives; a signed format's codes may also be given as
        unsigned W-bit words (as ``$readmemh`` reads them). A code beyond the
        word raises ValueError.
    spec : str or Quantizer
        A fixed or float format, as for :func:`codes`.

    Returns
    -------
    numpy.ndarray
        float64 values of the codes' shape. For complex values convert the
        last axis's two parts: ``v[..., 0] + 1j * v[..., 1]``.
    """
    return _core.values(codes, _spec_of(spec, "spec"))


def vectors(k: ArrayLike, x: ArrayLike, zi: Optional[ArrayLike] = None, *,
            coefficients: Union[str, "_core.Quantizer"],
            input: Union[str, "_core.Quantizer"],
            multiplicand: Union[str, "_core.Quantizer"],
            product: Union[str, "_core.Quantizer"],
            sum: Union[str, "_core.Quantizer"],
            q4: Union[str, "_core.Quantizer"] = "exact",
            q5: Union[str, "_core.Quantizer"] = "exact",
            q6: Union[str, "_core.Quantizer"] = "exact",
            structure: str = "analysis", frame: Optional[int] = None, ops: int = 0,
            radix: str = "hex", history: bool = False, out: str) -> Dict[str, Any]:
    """Writes the test vectors of one run into the directory `out`, whole,
    as ``tarvolin vectors`` does (docs/hardware.md).

    Parameters
    ----------
    k, x, zi : array_like
        The coefficients (with `frame`, one row per frame), one channel of
        samples and the M + 1 initial states (default zeros), real or complex.
        They are rounded to `coefficients`, `input` and their rows' formats
        first: the files hold the codes of what the lattice was fed.
    coefficients, input, multiplicand, product, sum, q4, q5, q6 : str or Quantizer
        Formats as SPECs or quantizer objects, whose SPECs are used: the run
        has quantizers of its own, so the objects' counters do not move. One
        object given for two roles is one quantizer in the run.
    structure : str
        ``"analysis"`` or ``"synthesis"``.
    frame : int, optional
        Samples per frame of coefficients; the states carry across frames.
    ops : int
        Write ``ops.txt``, every quantized value of the first `ops` samples.
    radix : str
        ``"hex"`` (``.hex`` files) or ``"bin"`` (``.bin``).
    history : bool
        Write ``history.hex``, the states after each sample.
    out : str
        The directory; nothing is left there when anything fails.

    Returns
    -------
    dict
        ``directory``, ``files`` (manifest.json first), ``variant``,
        ``stages``, ``samples`` and the largest change rounding made:
        ``coefficient_change``, ``input_change``, ``state_change``.

    Raises ValueError for a configuration without vectors, naming the role: a
    working precision that would round an exact product or sum before its
    quantizer does, or a format without codes; tarvolin.PluginError from the
    plug-in.
    """
    given = dict(q4=q4, q5=q5, q6=q6, multiplicand=multiplicand, product=product, sum=sum)
    roles = []
    for index, name in enumerate(_ROLES):
        value = given[name]
        earlier = next((other for other in _ROLES[:index]
                        if not isinstance(value, str) and given[other] is value), None)
        roles.append(f"same:{earlier}" if earlier else _spec_of(value, name))
    return _core.write_vectors(
        k, x, zi, _spec_of(coefficients, "coefficients"), _spec_of(input, "input"), roles,
        structure, frame, ops, radix, history, str(out))
