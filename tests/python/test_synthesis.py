"""lattice(..., structure="synthesis"): the all-pole decoder undoes the analysis
lattice through every way of calling it, is SciPy's all-pole filter in exact
arithmetic, and traces under its own labels."""

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

N = np.arange(48)
# Sixteenths, and coefficients of one significant bit: every value of both
# lattices is a double, so exact arithmetic rounds nothing.
X = np.stack([((7 * N + 5 * c) % 31 - 15) / 16 for c in range(3)], axis=1)
XC = X + 1j * np.stack([((3 * N + 11 * c) % 29 - 14) / 16 for c in range(3)], axis=1)
K = np.array([0.5, -0.25, 0.125])
KC = np.array([0.5 + 0.25j, -0.25j, 0.125])
FRAMES = np.array([[0.5, -0.25, 0.125], [-0.5, 0.25, 0.25], [0.25, 0.5, -0.125]])


@pytest.mark.parametrize("k, x, options", [
    (K, X, {}),
    (KC, XC, {}),
    (K, XC, {}),
    (FRAMES, X, {"frame": 16}),
    (KC, XC, {"jobs": 2}),
    (K, X.T, {"axis": -1}),
], ids=["real", "complex", "real k, complex x", "frames", "jobs", "scipy axis"])
def test_synthesis_undoes_analysis_and_ends_in_its_states(k, x, options):
    residual, states = tarvolin.lattice(k, x, **options)
    assert not np.array_equal(residual, x)
    decoded, decoded_states = tarvolin.lattice(k, residual, structure="synthesis", **options)
    assert_same(decoded, x.astype(decoded.dtype))
    assert_same(decoded_states, states)


def test_history_is_the_states_sample_after_sample():
    residual = tarvolin.lattice(K, X[:, 0]).y
    result = tarvolin.lattice(K, residual, structure="synthesis", history=True,
                              product="q15", sum="q15")
    # Each sample's states are where the calls chained sample by sample end.
    zi = np.zeros(K.size + 1)
    for n in range(X.shape[0]):
        step = tarvolin.lattice(K, residual[n:n + 1], zi, structure="synthesis",
                                product="q15", sum="q15")
        assert_same(result.y[n:n + 1], step.y)
        assert_same(result.history[:, n + 1], step.zf)
        zi = step.zf
    assert result.counts.shape[0] == X.shape[0]


def test_frames_and_jobs_in_q15_are_the_chained_calls_and_one_call():
    q15 = dict(multiplicand="q15", product="q15", sum="q15")
    one = tarvolin.lattice(K * 1.2, X, structure="synthesis", **q15)
    jobs = tarvolin.lattice(K * 1.2, X, structure="synthesis", jobs=2, **q15)
    assert_same(jobs.y, one.y)
    assert_same(jobs.zf, one.zf)
    for role in ("multiplicand", "product", "sum"):
        assert getattr(jobs, role).calls == getattr(one, role).calls
        assert getattr(jobs, role).overflows == getattr(one, role).overflows

    framed = tarvolin.lattice(FRAMES * 1.2, X, structure="synthesis", frame=16, **q15)
    zi, parts = None, []
    for f, row in enumerate(FRAMES * 1.2):
        part = tarvolin.lattice(row, X[16 * f:16 * f + 16], zi, structure="synthesis", **q15)
        parts.append(part.y)
        zi = part.zf
    assert_same(framed.y, np.concatenate(parts))
    assert_same(framed.zf, zi)


def test_exact_synthesis_is_scipys_all_pole_filter_of_the_step_up_polynomial():
    signal = pytest.importorskip("scipy.signal", reason="SciPy (Debian's python3-scipy) is "
                                                        "not installed")
    rng = np.random.default_rng(25)
    for order in (1, 4, 10):
        k = rng.uniform(-0.9, 0.9, order)
        x = rng.standard_normal(400)
        a = tarvolin.reflection_to_polynomial(k)
        expected = signal.lfilter([1.0], a, x)
        y = tarvolin.lattice(k, x, structure="synthesis", precision=128).y
        assert np.max(np.abs(y - expected)) <= 1e-12 * np.max(np.abs(expected)), order
        # The analysis lattice is the polynomial itself: the two are inverses.
        assert np.max(np.abs(tarvolin.lattice(k, y, precision=128).y - x)) <= 1e-12


def test_a_synthesis_trace_names_its_own_steps_in_its_order():
    # Sample 0 runs stage 1 first: f = 1 - (-1.2) * 0 overflows Q15 there.
    result = tarvolin.lattice([0.5, -1.2], [1.0, 0.0, 0.0], sum="q15", trace=True,
                              structure="synthesis")
    first = result.trace["sum"][0]
    assert (first.sample, first.stage, first.path, first.operation, first.before) == (
        0, 1, "forward", "f - k*s", 1.0)
    # Complex: the real part's difference, then the imaginary part's, then the
    # backward sum of the same stage before the stage below it.
    result = tarvolin.lattice([0.5j, 0.25], [1.5 + 1.5j], sum="q15", trace=True,
                              structure="synthesis")
    events = [(e.stage, e.path, e.operation) for e in result.trace["sum"]]
    assert events[:2] == [(1, "forward", "re(f - k*s)"), (1, "forward", "im(f - k*s)")]
    assert events == sorted(events, key=lambda e: -e[0])


@pytest.mark.parametrize("call", [
    lambda structure: tarvolin.lattice(K, X, structure=structure),
    lambda structure: tarvolin.lattice(K, X, structure=structure, jobs=2),
    lambda structure: tarvolin.lattice(FRAMES, X, structure=structure, frame=16),
    lambda structure: tarvolin.lattice(K, X, structure=structure, trace=True),
    lambda structure: tarvolin.sweep(K, X, structure=structure),
], ids=["lattice", "jobs", "frame", "trace", "sweep"])
def test_an_unknown_structure_is_a_value_error_naming_structure(call):
    with pytest.raises(ValueError, match="structure must be one of 'analysis', 'synthesis', "
                                         "not 'decoder'"):
        call("decoder")
    with pytest.raises(TypeError, match="structure must be a string"):
        call(2)
