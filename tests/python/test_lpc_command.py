"""`tarvolin lpc`, `tarvolin convert` and `tarvolin filter --frame` against SciPy:
the normal equations solved by scipy.linalg.solve_toeplitz, the windows of
scipy.signal.get_window, and the step-up polynomial run by scipy.signal.lfilter."""

import os
import subprocess

import numpy as np
import pytest
import scipy.linalg
import scipy.signal

SEED = int.from_bytes(os.urandom(4), "little")


@pytest.fixture
def command(tmp_path):
    """Runs the tarvolin command with arrays saved as .npy; returns a reader of
    the .npy files it wrote into tmp_path/out."""
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")

    runs = []

    def run(*arguments, **arrays):
        runs.append(None)
        out = tmp_path / ("out%d" % len(runs))
        names = {}
        for name, value in arrays.items():
            names[name] = str(tmp_path / (name + ".npy"))
            np.save(names[name], value)
        line = [path] + [names.get(a, a) if isinstance(a, str) else str(a) for a in arguments]
        finished = subprocess.run(line + ["-o", str(out)], capture_output=True, text=True)
        assert finished.returncode == 0, finished.stderr
        read = lambda stem: np.load(out / (stem + ".npy"))
        return read, finished.stdout

    return run


def resonant(rng, length, poles):
    """An autoregressive signal with the given poles, driven by white noise."""
    a = np.real(np.poly(poles))
    return scipy.signal.lfilter([1.0], a, rng.standard_normal(length))


def normal_equations(frame, order):
    """The predictor a (a_0 = 1) of `frame` from the normal equations, by SciPy."""
    r = np.correlate(frame, frame, "full")[len(frame) - 1:][:order + 1]
    r = np.concatenate([r, np.zeros(order + 1 - len(r))])
    return r, np.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:order], -r[1:order + 1])])


SIGNALS = [
    ("white", lambda rng: rng.standard_normal(400)),
    ("two resonances", lambda rng: resonant(rng, 400, [0.9 * np.exp(0.5j), 0.9 * np.exp(-0.5j),
                                                       0.8 * np.exp(2j), 0.8 * np.exp(-2j)])),
    ("short", lambda rng: rng.standard_normal(12)),
]


@pytest.mark.parametrize("name,make", SIGNALS, ids=[s[0] for s in SIGNALS])
@pytest.mark.parametrize("order", [1, 4, 10])
def test_coefficients_solve_the_normal_equations(command, name, make, order):
    rng = np.random.default_rng(SEED)
    x = make(rng)
    read, _ = command("lpc", "-x", "x", "--order", order, x=x)
    k, a, gain = read("k"), read("a"), read("gain")
    assert k.shape == (order, 1) and a.shape == (order + 1, 1) and gain.shape == (1, 1)
    r, expected = normal_equations(x, order)
    np.testing.assert_allclose(a[:, 0], expected, rtol=0, atol=1e-12, err_msg=f"seed {SEED}")
    # k_(m-1) is the last coefficient of the predictor of order m.
    for m in range(1, order + 1):
        assert abs(k[m - 1, 0] - normal_equations(x, m)[1][m]) < 1e-12, f"m={m}, seed {SEED}"
    error_power = np.dot(expected, r)
    assert gain[0, 0] == pytest.approx(10 * np.log10(r[0] / error_power), abs=1e-10)
    # The error power is what the prediction-error filter leaves of the frame.
    residual = scipy.signal.lfilter(a[:, 0], [1.0], np.concatenate([x, np.zeros(order)]))
    assert np.sum(residual ** 2) == pytest.approx(error_power, rel=1e-10)


@pytest.mark.parametrize("window", ["rect", "hamming", "hann"])
@pytest.mark.parametrize("frame,hop", [(64, 64), (64, 32), (50, 7)])
def test_frames_are_windowed_and_zero_padded(command, window, frame, hop):
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 300, [0.95 * np.exp(1j), 0.95 * np.exp(-1j)])
    read, _ = command("lpc", "-x", "x", "--order", 6, "--window", window, "--frame", frame,
                      "--hop", hop, x=x)
    k, a = read("k"), read("a")
    frames = -(-len(x) // hop)
    assert k.shape == (frames, 6) and a.shape == (frames, 7)
    weights = np.ones(frame) if window == "rect" else scipy.signal.get_window(
        window, frame, fftbins=False)
    padded = np.concatenate([x, np.zeros(frame)])
    for i in range(frames):
        segment = padded[i * hop:i * hop + frame] * weights
        np.testing.assert_allclose(a[i], normal_equations(segment, 6)[1], rtol=0, atol=1e-11,
                                   err_msg=f"frame {i}, seed {SEED}")


@pytest.mark.parametrize("order", [1, 3, 12])
def test_step_up_polynomial_through_lfilter_is_the_exact_lattice(command, order):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.95, 0.95, order)
    x = rng.standard_normal(200)
    read, _ = command("convert", "-k", "k", k=k)
    a = read("a")[:, 0]
    assert a[0] == 1.0
    read, _ = command("filter", "-k", "k", "-x", "x", "--q4", "exact,precision=256", k=k, x=x)
    lattice = read("y")[:, 0]
    np.testing.assert_allclose(lattice, scipy.signal.lfilter(a, [1.0], x), rtol=0, atol=1e-12,
                               err_msg=f"seed {SEED}")


@pytest.mark.parametrize("frames", [False, True])
def test_step_down_of_step_up_is_the_identity(command, frames):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.9, 0.9, (5, 8) if frames else 8)
    flag = ["--frames"] if frames else []
    read, _ = command("convert", *flag, "-k", "k", k=k)
    a = read("a")
    read, _ = command("convert", *flag, "-a", "a", a=a)
    error = np.abs(read("k").reshape(k.shape) - k)
    tolerance = step_down_tolerance(k)
    assert np.all(error <= tolerance[..., np.newaxis]), (
        f"errors {np.max(error, axis=-1)}, tolerances {tolerance}, seed {SEED}")


def step_down_tolerance(k):
    """How far the step-down of the step-up of k (along the last axis) may be
    from k in double arithmetic, 1e-12 where k is well conditioned. The step-up
    rounds coefficients as large as prod(1 + |k_m|), and each stage of the
    step-down, (a_i - k_m a_(m-i)) / (1 - k_m^2), multiplies the error it is
    handed by up to 1 / (1 - |k_m|): so k comes back to within about
    eps * prod((1 + |k_m|) / (1 - |k_m|)); eight coefficients of magnitude
    0.9 put that near 1e-6. The errors seen stay below a fifth of this bound."""
    growth = np.prod((1 + np.abs(k)) / (1 - np.abs(k)), axis=-1)
    return np.maximum(1e-12, np.finfo(float).eps * growth)


def test_quantized_coefficients_are_the_quantizers_codes(command):
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 500, [0.9 * np.exp(0.3j), 0.9 * np.exp(-0.3j)])
    read, out = command("lpc", "-x", "x", "--order", 4, "--quantize", "q15", x=x)
    exact, _ = command("lpc", "-x", "x", "--order", 4, x=x)
    k, k_exact = read("k")[:, 0], exact("k")[:, 0]
    # Q15: the nearest multiple of 2^-15 (ties away from zero) within [-1, 1 - 2^-15].
    codes = np.clip(np.sign(k_exact) * np.floor(np.abs(k_exact) * 2 ** 15 + 0.5), -2 ** 15,
                    2 ** 15 - 1)
    np.testing.assert_array_equal(k, codes / 2 ** 15)
    # a is the polynomial of the rounded coefficients.
    np.testing.assert_allclose(read("a")[:, 0], step_up(k), rtol=0, atol=1e-15)
    change = np.max(np.abs(k - k_exact))
    assert f"largest coefficient change (fixed:16:15): {change!r}" in out


def step_up(k):
    """The prediction-error polynomial of k by the step-up recursion, in NumPy."""
    a = np.array([1.0])
    for coefficient in k:
        a = np.concatenate([a, [0.0]]) + coefficient * np.concatenate([a, [0.0]])[::-1]
    return a


def test_framewise_filtering_with_the_analysis_leaves_the_prediction_error(command):
    """Frames of one hop each with their own coefficients, in exact arithmetic:
    with the same coefficients in every frame it is the plain lattice, and with
    the analysis of each frame it predicts about as well as the analysis says."""
    rng = np.random.default_rng(SEED)
    x = resonant(rng, 640, [0.97 * np.exp(0.4j), 0.97 * np.exp(-0.4j)])
    read, _ = command("lpc", "-x", "x", "--order", 2, "--frame", 128, "--hop", 64, x=x)
    k = read("k")
    assert k.shape == (10, 2)
    read, _ = command("filter", "-k", "k", "--frame", 64, "-x", "x", k=k, x=x)
    y = read("y")[:, 0]
    assert y.shape == x.shape
    gain = 10 * np.log10(np.sum(x ** 2) / np.sum(y ** 2))
    assert gain > 10, f"seed {SEED}"
    same = np.repeat(k[:1], 10, axis=0)
    read, _ = command("filter", "-k", "same", "--frame", 64, "-x", "x", same=same, x=x)
    plain, _ = command("filter", "-k", "k0", "-x", "x", k0=k[0], x=x)
    np.testing.assert_array_equal(read("y"), plain("y"))
