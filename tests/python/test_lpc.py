"""tarvolin.lpc(), the conversions and framewise lattice() against SciPy: the
normal equations by scipy.linalg.solve_toeplitz, the step-up polynomial run by
scipy.signal.lfilter against the exact lattice, step-down of step-up, and
framewise filtering against the calls chained by hand."""

import os

import numpy as np
import pytest
import scipy.linalg
import scipy.signal

import tarvolin
from conftest import assert_same

SEED = int.from_bytes(os.urandom(4), "little")
print("seed", SEED)


def resonant(rng, length, radius=0.95, angle=0.6):
    a = np.real(np.poly([radius * np.exp(1j * angle), radius * np.exp(-1j * angle)]))
    return scipy.signal.lfilter([1.0], a, rng.standard_normal(length))


def predictor(frame, order):
    """a (a_0 = 1) and r of `frame` from the normal equations, by SciPy."""
    r = np.correlate(frame, frame, "full")[len(frame) - 1:][:order + 1]
    r = np.concatenate([r, np.zeros(order + 1 - len(r))])
    return np.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:order], -r[1:])]), r


@pytest.mark.filterwarnings("ignore:order 30 is not below the signal's length")
@pytest.mark.parametrize("length,order", [(500, 1), (500, 8), (64, 16), (20, 30)])
def test_lpc_solves_the_normal_equations(length, order):
    rng = np.random.default_rng(SEED)
    for x in (rng.standard_normal(length), resonant(rng, length)):
        result = tarvolin.lpc(x, order)
        assert result.k.shape == (order,) and result.a.shape == (order + 1,)
        a, r = predictor(x, order)
        np.testing.assert_allclose(result.a, a, rtol=0, atol=1e-12, err_msg=f"seed {SEED}")
        for m in range(1, order + 1):
            assert abs(result.k[m - 1] - predictor(x, m)[0][m]) < 1e-12, f"seed {SEED}"
        assert result.gain_db == pytest.approx(10 * np.log10(r[0] / np.dot(a, r)), abs=1e-9)
        assert result.stable is True and result.change is None


@pytest.mark.parametrize("window", ["rect", "hamming", "hann"])
def test_frames_match_scipy_windows_and_zero_padding(window):
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 333)
    result = tarvolin.lpc(x, 5, window=window, frame=80, hop=40)
    assert result.k.shape == (9, 5) and result.a.shape == (9, 6) and result.gain_db.shape == (9,)
    weights = scipy.signal.get_window("boxcar" if window == "rect" else window, 80,
                                      fftbins=False)
    padded = np.concatenate([x, np.zeros(80)])
    for i in range(9):
        a, _ = predictor(padded[40 * i:40 * i + 80] * weights, 5)
        np.testing.assert_allclose(result.a[i], a, rtol=0, atol=1e-11, err_msg=f"frame {i}")
    assert (result.frame, result.hop) == (80, 40)


def test_quantized_coefficients_follow_the_quantizer():
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 400)
    plain = tarvolin.lpc(x, 4)
    q = tarvolin.q15()
    rounded = tarvolin.lpc(x, 4, quantize=q)
    assert_same(rounded.k, tarvolin.q15().quantize(plain.k))
    np.testing.assert_allclose(rounded.a, tarvolin.reflection_to_polynomial(rounded.k),
                               rtol=0, atol=0)
    assert rounded.change == np.max(np.abs(rounded.k - plain.k))
    assert q.calls == 4  # the quantizer counted the coefficients
    assert tarvolin.lpc(x, 4, quantize="q15").change == rounded.change


@pytest.mark.parametrize("order", [0, 1, 2, 7, 20])
def test_step_up_through_lfilter_is_the_exact_lattice(order):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.95, 0.95, order)
    x = rng.standard_normal(300)
    a = tarvolin.reflection_to_polynomial(k)
    assert a[0] == 1.0 and a.shape == (order + 1,)
    exact = tarvolin.lattice(k, x, precision=512).y
    np.testing.assert_allclose(scipy.signal.lfilter(a, [1.0], x), exact, rtol=0, atol=1e-11,
                               err_msg=f"seed {SEED}")


@pytest.mark.parametrize("shape", [(6,), (4, 6), (2, 3, 6)])
def test_step_down_of_step_up_is_the_identity(shape):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.9, 0.9, shape)
    a = tarvolin.reflection_to_polynomial(k)
    assert a.shape == shape[:-1] + (7,)
    np.testing.assert_allclose(tarvolin.polynomial_to_reflection(a), k, rtol=0, atol=1e-12)


@pytest.mark.parametrize("a,message", [
    ([1.0, 0.0, 1.0], "a: step-down meets |k| >= 1 at stage 1 (k = 1)"),
    ([1.0, -2.5, 1.0], "a: step-down meets |k| >= 1 at stage 1"),
    ([2.0, 0.5], "a: the polynomial must start with a_0 = 1, got 2"),
    ([[1.0, 0.5], [1.0, 1.5]], "a: row 1: step-down meets |k| >= 1 at stage 0 (k = 1.5)"),
    ([1.0, np.nan], "a: step-down meets |k| >= 1 at stage 0 (k = nan)"),
])
def test_step_down_refuses_polynomials_without_a_stable_lattice(a, message):
    with pytest.raises(ValueError) as error:
        tarvolin.polynomial_to_reflection(a)
    assert str(error.value).startswith(message)


@pytest.mark.parametrize("arguments,error,message", [
    (dict(x=[1.0, 2.0], order=0), ValueError, "order must be at least 1"),
    (dict(x=[1.0, 2.0], order=1.5), TypeError, "order must be an integer"),
    (dict(x=[1.0, 2.0], order=1, window="kaiser"), ValueError,
     'window must be rect, hamming or hann, not "kaiser"'),
    (dict(x=[1.0, 2.0], order=1, hop=2), ValueError, "hop needs frame"),
    (dict(x=[1.0, 2.0], order=1, frame=2, hop=3), ValueError, "hop: the hop must be 1 to"),
    (dict(x=[1.0, 2j], order=1), TypeError, "x must be real"),
    (dict(x=np.ones((3, 2)), order=1), ValueError, "x must be one channel"),
    (dict(x=[1.0, 2.0], order=1, quantize="q17"), ValueError, 'quantize "q17"'),
])
def test_lpc_refuses_what_it_cannot_analyse(arguments, error, message):
    with pytest.raises(error) as raised:
        tarvolin.lpc(**arguments)
    assert message in str(raised.value)


def test_a_column_or_row_is_one_channel_and_silence_predicts_nothing():
    x = np.arange(10.0)
    assert_same(tarvolin.lpc(x.reshape(-1, 1), 3).k, tarvolin.lpc(x, 3).k)
    assert_same(tarvolin.lpc(x.reshape(1, -1), 3).k, tarvolin.lpc(x, 3).k)
    silent = tarvolin.lpc(np.zeros(16), 3)
    assert_same(silent.k, np.zeros(3))
    assert silent.gain_db == 0.0 and silent.stable


FORMATS = [
    ("exact", None, None, None),
    ("q15 and q31", "q15", "q31", "q31"),
    ("half", "half", "half", "half"),
]


@pytest.mark.parametrize("name,multiplicand,product,total", FORMATS, ids=[f[0] for f in FORMATS])
@pytest.mark.parametrize("frame", [1, 16, 25, 400])
@pytest.mark.parametrize("history", [False, True])
def test_framewise_lattice_is_the_calls_chained_by_hand(name, multiplicand, product, total,
                                                        frame, history):
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 100) / 40
    frames = -(-len(x) // frame)
    k = rng.uniform(-0.9, 0.9, (frames, 3))
    zi = rng.uniform(-0.1, 0.1, 4)

    def quantizers():
        return [None if spec is None else tarvolin.quantizer(spec)
                for spec in (multiplicand, product, total)]

    framed_q = quantizers()
    framed = tarvolin.lattice(k, x, zi=zi, multiplicand=framed_q[0], product=framed_q[1],
                              sum=framed_q[2], frame=frame, history=history)
    chained_q = quantizers()
    ys, histories, counts, states = [], [], [], zi
    for i in range(frames):
        part = tarvolin.lattice(k[i], x[i * frame:(i + 1) * frame], zi=states,
                                multiplicand=chained_q[0], product=chained_q[1],
                                sum=chained_q[2], history=history)
        ys.append(part.y)
        states = part.zf
        if history:
            histories.append(part.history if i == 0 else part.history[:, 1:])
            counts.append(part.counts)
    assert_same(framed.y, np.concatenate(ys))
    assert_same(framed.zf, states)
    if history:
        assert_same(framed.history, np.concatenate(histories, axis=1))
        assert_same(framed.counts, np.concatenate(counts))
    for a, b in zip(framed_q, chained_q):
        if a is not None:
            assert (a.calls, a.overflows, a.underflows, a.min, a.max, a.counter) == (
                b.calls, b.overflows, b.underflows, b.min, b.max, b.counter)


def test_framewise_lattice_needs_a_row_per_frame():
    with pytest.raises(ValueError, match="one row of coefficients per frame"):
        tarvolin.lattice([0.5, 0.25], np.zeros(10), frame=5)
    with pytest.raises(ValueError, match="have 3 rows, but 10 samples in frames of 5 make 2"):
        tarvolin.lattice(np.zeros((3, 2)), np.zeros(10), frame=5)
    with pytest.raises(ValueError, match="frame must be"):
        tarvolin.lattice(np.zeros((3, 2)), np.zeros(10), frame=0)


@pytest.mark.parametrize("call, message", [
    # Lengths checked against the signal before anything is allocated.
    (lambda: tarvolin.lpc([1.0, 2.0, 3.0], 2**31), "order 2147483648 is above 100000"),
    (lambda: tarvolin.lpc([1.0, 2.0, 3.0], 1, frame=2**31),
     r"a frame of 2147483648 samples is longer than the signal \(3 samples\)"),
    (lambda: tarvolin.lpc([], 1), "the signal is empty"),
    (lambda: tarvolin.lpc([1e300, 1e300, 1e300], 1),
     "the autocorrelation of the signal is not finite"),
    (lambda: tarvolin.lpc([1.0, 2.0, 3.0, np.inf], 1, frame=2),
     r"the autocorrelation of frame 1 \(samples 2 to 3\) is not finite"),
])
def test_lpc_refuses_what_the_signal_cannot_have(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_lpc_warns_when_the_order_reaches_the_frame_length():
    with pytest.warns(RuntimeWarning, match="order 3 is not below the signal's length"):
        tarvolin.lpc([1.0, 2.0, 3.0], 3)
    with pytest.warns(RuntimeWarning, match="order 2 is not below the frame length"):
        tarvolin.lpc([1.0, 2.0, 3.0, 4.0], 2, frame=2)
