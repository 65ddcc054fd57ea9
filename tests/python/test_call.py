"""call() and lattice() against the tarvolin command on the same inputs, and
one quantizer object in two roles."""

from fractions import Fraction

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

SEED = 5150


def signal(rng, shape, complex_values):
    values = rng.uniform(-0.9, 0.9, shape)
    if complex_values:
        values = values + 1j * rng.uniform(-0.9, 0.9, shape)
    return values


# Coefficients, data and states real or complex: the five arithmetic variants
# and a real ZI under complex data.
VARIANTS = [
    ("E", False, False, False),
    ("D", False, False, True),
    ("C", False, True, False),
    ("B", True, False, False),
    ("A", True, True, True),
]

# The quantizers of inputs 4 to 9 as the command's SPECs, and the same made in
# Python.
FORMATS = {
    "q15 multiplicand, q31 arithmetic": (
        {"multiplicand": "q15", "product": "q31", "sum": "q31"},
        lambda: (tarvolin.exact(), tarvolin.exact(), tarvolin.exact(), tarvolin.q15(),
                 tarvolin.q31(), tarvolin.q31())),
    "fixed with floor and wrap": (
        {"multiplicand": "fixed:16:15", "product": "fixed:32:30,rounding=floor,overflow=wrap",
         "sum": "fixed:18:15,overflow=wrap"},
        lambda: (tarvolin.exact(), tarvolin.exact(), tarvolin.exact(), tarvolin.fixed(16, 15),
                 tarvolin.fixed(32, 30, rounding="floor", overflow="wrap"),
                 tarvolin.fixed(18, 15, overflow="wrap"))),
    "binary16 everywhere": (
        {"multiplicand": "half", "product": "half", "sum": "half"},
        lambda: (tarvolin.exact(), tarvolin.exact(), tarvolin.exact(), tarvolin.half(),
                 tarvolin.half(), tarvolin.half())),
    "trim and exact at high precision": (
        {"q4": "exact,precision=200", "multiplicand": "bfloat16", "product": "trim:30",
         "sum": "float:8:23,rounding=zero"},
        lambda: (tarvolin.exact(precision=200), tarvolin.exact(), tarvolin.exact(),
                 tarvolin.bfloat16(), tarvolin.trim(30), tarvolin.single(rounding="zero"))),
}


def inputs(variant, rng, stages=4, shape=(40, 3)):
    _, complex_k, complex_x, complex_zi = variant
    k = signal(rng, (stages,), complex_k)
    x = signal(rng, shape, complex_x)
    zi = signal(rng, (stages + 1, int(np.prod(shape[1:]))), complex_zi)
    return k, x, zi


@pytest.mark.parametrize("variant", VARIANTS, ids=lambda v: v[0])
@pytest.mark.parametrize("formats", FORMATS.values(), ids=list(FORMATS))
def test_call_matches_the_command(cli, variant, formats):
    specs, make = formats
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(variant, rng)
    y, states = tarvolin.call(k, x, zi, *make())
    expected_y, expected_states = cli(k, x, zi, **specs)
    assert_same(y, expected_y, "seed %d" % SEED)
    assert_same(states, expected_states, "seed %d" % SEED)


@pytest.mark.parametrize("variant", VARIANTS, ids=lambda v: v[0])
def test_three_output_mode_matches_the_command(cli, variant):
    specs, make = FORMATS["q15 multiplicand, q31 arithmetic"]
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(variant, rng, shape=(25, 2))
    x = x * 4  # overflows, so that the counts are not all zero
    outputs = tarvolin.call(k, x, zi, *make(), nargout=3)
    expected = cli(k, x, zi, outputs=3, **specs)
    for got, want in zip(outputs, expected):
        assert_same(got, want, "seed %d" % SEED)
    assert np.any(outputs[2] != 0)


def test_n_dimensional_data_match_the_command(cli):
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(VARIANTS[4], rng, stages=2, shape=(6, 2, 3))
    y, states = tarvolin.call(k, x, zi, *FORMATS["binary16 everywhere"][1]())
    assert y.shape == (6, 2, 3) and states.shape == (3, 6)
    expected_y, expected_states = cli(k, x, zi, **FORMATS["binary16 everywhere"][0])
    assert_same(y, expected_y)
    assert_same(states, expected_states)


def test_lattice_defaults_match_the_command(cli):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.9, 0.9, 5)
    x = rng.uniform(-1, 1, (30, 2))
    result = tarvolin.lattice(k, x)
    expected_y, expected_states = cli(k, x)
    assert_same(result.y, expected_y)
    assert_same(result.states, expected_states)
    assert result.history is None and result.counts is None


def test_lattice_with_quantizers_and_history_matches_the_command(cli):
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.9, 0.9, 3) + 0.1j
    x = rng.uniform(-1, 1, 20)
    zi = rng.uniform(-1, 1, (4, 1))
    result = tarvolin.lattice(k, x, zi, multiplicand=tarvolin.q15(), product=tarvolin.q31(),
                              sum=tarvolin.fixed(16, 13), precision=120, history=True)
    expected = cli(k, x.reshape(-1, 1), zi, outputs=3, q4="exact,precision=120",
                   multiplicand="q15", product="q31", sum="fixed:16:13")
    assert_same(result.y, expected[0].reshape(-1))
    assert_same(result.history, expected[1])
    assert_same(result.counts, expected[2])
    assert result.states is None


def test_one_object_in_two_roles_matches_same_in_the_command(cli):
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(VARIANTS[0], rng, shape=(30, 1))
    x = x * 3
    shared = tarvolin.fixed(12, 10)
    outputs = tarvolin.call(k, x, zi, tarvolin.exact(), tarvolin.exact(), tarvolin.exact(),
                            tarvolin.q15(), shared, shared, nargout=3)
    expected = cli(k, x, zi, outputs=3, multiplicand="q15", product="fixed:12:10",
                   sum="same:product")
    for got, want in zip(outputs, expected):
        assert_same(got, want)


@pytest.mark.parametrize("complex_data", [False, True])
def test_one_object_in_two_roles_is_counted_twice(complex_data):
    # Exact quantizers count calls: per stage and sample the real kernel quantizes
    # twice in each role, a complex one 4, 8 and 8 times.
    stages, samples = 3, 7
    per_role = (4, 8, 8) if complex_data else (2, 2, 2)
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(("", False, complex_data, False), rng, stages, (samples, 1))
    shared, sums = tarvolin.exact(), tarvolin.exact()
    _, _, counts = tarvolin.call(k, x, zi, tarvolin.exact(), tarvolin.exact(), tarvolin.exact(),
                                 shared, shared, sums, nargout=3)
    shared_rise = (per_role[0] + per_role[1]) * stages
    # The shared counter enters the per-sample sum once per role it holds.
    assert_same(counts, np.full((samples, 1), 2.0 * shared_rise + per_role[2] * stages))
    assert shared.calls == shared_rise * samples
    assert sums.calls == per_role[2] * stages * samples


def test_one_object_in_two_roles_computes_like_two_equal_objects():
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(VARIANTS[4], rng)
    shared = tarvolin.half()
    one = tarvolin.call(k, x, zi, shared, shared, shared, shared, shared, shared)
    two = tarvolin.call(k, x, zi, *(tarvolin.half() for _ in range(6)))
    for got, want in zip(one, two):
        assert_same(got, want)


def test_nargout_selects_the_outputs():
    rng = np.random.default_rng(SEED)
    k, x, zi = inputs(VARIANTS[0], rng, shape=(5, 2))
    quantizers = [tarvolin.exact() for _ in range(6)]
    y, states = tarvolin.call(k, x, zi, *quantizers)
    for nargout, count in ((0, 1), (1, 1), (2, 2)):
        outputs = tarvolin.call(k, x, zi, *quantizers, nargout=nargout)
        assert isinstance(outputs, tuple) and len(outputs) == count
        assert_same(outputs[0], y)
    y3, history, counts = tarvolin.call(k, x, zi, *quantizers, nargout=3)
    assert_same(y3[:, 0], y[:, 0])
    assert_same(y3[:, 1], np.zeros(5))
    assert history.shape == (5, 6) and counts.shape == (5, 1)
    assert_same(history[:, -1], states[:, 0])
    assert_same(history[:, 0], zi[:, 0])


def test_lattice_reshapes_y_like_x_and_defaults_zi_to_zeros():
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.5, 0.5, 2)
    for shape in ((9,), (9, 2), (9, 2, 2)):
        x = rng.uniform(-1, 1, shape)
        zi = np.zeros((3, int(np.prod(shape[1:]))))
        result = tarvolin.lattice(k, x)
        y, states = tarvolin.call(k, x, zi, *(tarvolin.exact() for _ in range(6)))
        assert_same(result.y, y.reshape(shape, order="F"))
        assert_same(result.states, states)


def test_lattice_precision_raises_the_working_precision():
    # With exact quantizers, 53 bits of working precision round the sums and
    # products of a double lattice; 600 bits hold every one of them exactly.
    k = np.array([1 / 3, -1 / 7, 0.2])
    x = np.array([1.0, 1 / 3, -0.1, 0.7, 1e-17, 5.0])
    rational = reference_lattice(k, x, Fraction)
    assert not np.array_equal(tarvolin.lattice(k, x).y, rational)
    assert_same(tarvolin.lattice(k, x, precision=600).y, rational)


def test_a_call_computes_alike_whatever_precision_the_call_before_used():
    # The plug-in leaves its working precision behind as the number library's
    # default; a call that followed one at 600 bits would otherwise compute its
    # products with the coefficients at 600 bits.
    k = np.array([1 / 3, -1 / 7, 0.2])
    x = np.array([1.0, 1 / 3, -0.1, 0.7, 1e-17, 5.0])
    in_doubles = reference_lattice(k, x, float)
    for precision in (None, 600, 3000, None):
        tarvolin.lattice(k, x, precision=precision)
        assert_same(tarvolin.lattice(k, x).y, in_doubles, "after precision %s" % precision)


def reference_lattice(k, x, kind):
    """The real lattice computed in `kind` (Fraction: exact rationals; float:
    doubles, rounded after every operation), as doubles at the end."""
    k = [kind(v) for v in k]
    s = [kind(0)] * (len(k) + 1)
    y = []
    for sample in x:
        f = g = kind(sample)
        for i in range(len(k)):
            f, g, s[i] = f + k[i] * s[i], s[i] + k[i] * f, g
        y.append(float(f))
    return np.array(y)


def test_lattice_result_carries_the_quantizers_it_used():
    product = tarvolin.q31()
    result = tarvolin.lattice([0.5], [1.0, 0.5, 0.25], product=product)
    assert result.product is product
    assert result.multiplicand.calls == 6 and result.sum.calls == 6
    assert product.calls == 6
    assert "LatticeResult" in repr(result)


def test_the_result_shows_zf_the_states_in_zis_shape():
    result = tarvolin.lattice([0.5, 0.25], [1.0, 0.5, 0.25])
    assert result.zf.shape == (3,)
    assert repr(result) == "LatticeResult(y=array(3,), zf=array(3,), history=None, counts=None)"


@pytest.mark.parametrize("k, warns", [
    ([[0.5, 0.25], [0.1, 0.2]], True),  # a table without frame= is one long column
    ([[0.5, 0.25]], False),  # one row or one column is a vector
    ([[0.5], [0.25]], False),
    ([0.5, 0.25], False),
])
def test_a_table_of_coefficients_without_frame_is_warned_of(k, warns):
    import warnings
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tarvolin.lattice(k, [1.0, 0.0, 0.0, 0.0])
    messages = [str(w.message) for w in caught if w.category is RuntimeWarning]
    assert bool(messages) == warns, messages
    if warns:
        assert messages[0].startswith("k has shape (2, 2) and no frame=; it is read as one column "
                                      "of 4 coefficients")
