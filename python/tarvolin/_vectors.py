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

    Signed fixed point gives int64 codes (``value * 2**F``, negative codes
    negative); unsigned fixed point and float formats give uint64 words (a
    float's ``sign | exponent | fraction`` bit pattern). Complex values give
    shape ``values.shape + (2,)``: the real part's code, then the imaginary
    part's. A value that is not one of the format's raises ValueError, as do
    formats without codes (exact, trim) or with words beyond 64 bits.
    """
    return _core.codes(values, _spec_of(spec, "spec"))


def values(codes: ArrayLike, spec: Union[str, "_core.Quantizer"]) -> np.ndarray:
    """The float64 values of integer `codes` of the format `spec`, exactly.

    Takes what :func:`codes` gives, and also a signed format's codes as
    unsigned W-bit words (as ``$readmemh`` reads them). For complex values
    convert the last axis's two parts: ``v[..., 0] + 1j * v[..., 1]``.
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
    """Writes the test vectors of one run into the directory `out`, whole.

    `k`, `x` and `zi` are rounded to `coefficients`, `input` and their rows'
    formats first; the files hold the codes of what the lattice was fed and
    computed (docs/hardware.md). Quantizers may be SPEC strings or quantizer
    objects, whose SPECs are used: the run has quantizers of its own, so the
    objects' counters do not move. One object given for two roles is one
    quantizer in the run. Returns the directory, the files written, the
    variant, the stage and sample counts and the largest change rounding
    made to k, x and zi. ValueError for a configuration without vectors,
    naming the role (a working precision that would round an exact product
    or sum first, a format without codes); tarvolin.PluginError from the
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
