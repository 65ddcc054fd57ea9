"""Shared helpers for the tarvolin module's tests."""

import os
import subprocess

import numpy as np
import pytest

import tarvolin


def assert_same(actual, expected, message=""):
    """Same dtype, same shape and the same bits in every element (so -0.0 and
    0.0 differ and NaN equals NaN)."""
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    assert actual.dtype == expected.dtype, message
    assert actual.shape == expected.shape, message
    as_bits = lambda a: np.ascontiguousarray(a).view(np.uint64)
    if actual.dtype.kind == "c":
        as_bits = lambda a: np.ascontiguousarray(a).view(np.float64).view(np.uint64)
    assert np.array_equal(as_bits(actual), as_bits(expected)), message


def exact_quantizers():
    return [tarvolin.exact() for _ in range(6)]


@pytest.fixture
def cli(tmp_path):
    """Runs `tarvolin filter` on arrays and returns its .npy outputs."""
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")

    def run(k, x, zi=None, outputs=2, **quantizers):
        arguments = [path, "filter", "-n", str(outputs), "-o", str(tmp_path / "out")]
        for option, value in (("-k", k), ("-x", x), ("-z", zi)):
            if value is not None:
                name = tmp_path / (option.strip("-") + ".npy")
                np.save(name, value)
                arguments += [option, str(name)]
        for role, spec in quantizers.items():
            arguments += ["--" + role, spec]
        finished = subprocess.run(arguments, capture_output=True, text=True)
        assert finished.returncode == 0, finished.stderr
        names = ["y", "states"] + (["counts"] if outputs == 3 else [])
        return [np.load(tmp_path / "out" / (name + ".npy")) for name in names]

    return run
