"""What pickle calls to rebuild a Quantizer: a plain function, since the
compiled ones cannot be pickled by reference."""

from . import _core


def restore_quantizer(*state):
    """A new quantizer of the format and statistics in `state` (Quantizer.__reduce__)."""
    return _core._restore_quantizer(*state)
