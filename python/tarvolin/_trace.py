"""The record of one overflow or underflow that ``lattice(trace=True)`` found."""

from typing import NamedTuple, Optional

import numpy as np

__all__ = ["TraceEvent"]


class TraceEvent(NamedTuple):
    """Where a quantizer overflowed or underflowed, and the value it was given.

    Attributes
    ----------
    sample : int
        The sample's index along the sample axis of `x`.
    channel : int
        The channel's index: 0 for one-dimensional `x`, the index along the
        other axis for two-dimensional `x`, and for more dimensions the flat
        index in C order over the channel dimensions (``numpy.unravel_index``
        gives the position).
    stage : int
        The lattice stage, 0 for the one that takes the input sample.
    path : str
        ``"forward"`` (the f path, ``f + k*s``) or ``"backward"`` (the g path,
        ``s + h*f``, h being k or its conjugate).
    operation : str
        The value quantized: ``"s entering k*s"``, ``"k*s"``, ``"f + k*s"``,
        ``"f entering h*f"``, ``"h*f"``, ``"s + h*f"``; with complex
        arithmetic the part of it, such as ``"re(f + k*s)"`` or
        ``"im(k)*re(s)"``.
    before, after : float
        The value handed to the quantizer and the value it gave back (nearest
        doubles).
    kind : str
        ``"overflow"`` or ``"underflow"``.
    frame, frame_sample : int or None
        With ``lattice(..., frame=N, trace=True)``: the frame, and the sample's
        index within it (``sample == frame * N + frame_sample``); None otherwise.
    """

    sample: int
    channel: int
    stage: int
    path: str
    operation: str
    before: float
    after: float
    kind: str
    frame: Optional[int] = None
    frame_sample: Optional[int] = None


def trace_of(recorded, roles, channel_shape):
    """{role: [TraceEvent, ...]} of the roles named, from what the compiled
    call recorded: tuples (kind, sample, channel, stage, path, operation,
    before, after) with the channel counted in the host array's column-major
    order, and the frame and the sample within it (None without frames)."""
    def channel(flat):
        if len(channel_shape) < 2:
            return flat
        position = np.unravel_index(flat, channel_shape, order="F")
        return int(np.ravel_multi_index(position, channel_shape))

    return {
        role: [TraceEvent(sample, channel(column), stage, path, operation, before, after, kind,
                          frame, frame_sample)
               for kind, sample, column, stage, path, operation, before, after, frame, frame_sample
               in recorded[role]]
        for role in roles
    }
