"""Quantizers on NumPy arrays against the definitions of their formats."""

import math
from fractions import Fraction

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

SEED = 77031


def float_samples(rng, low_exponent, high_exponent, count=4000):
    """Values of both signs spread over binades, with the ties between
    neighbouring values of a narrower format mixed in by the caller."""
    magnitudes = rng.random(count) * 2.0 ** rng.integers(low_exponent, high_exponent, count)
    return np.where(rng.random(count) < 0.5, -magnitudes, magnitudes)


def ties_of(narrow):
    """The midpoints between consecutive values of a NumPy float type, which
    float64 holds exactly; rounding to nearest-even must send each to the even
    neighbour."""
    info = np.finfo(narrow)
    bits_type = {np.float16: np.uint16, np.float32: np.uint32}[narrow]
    rng = np.random.default_rng(SEED)
    top = int(np.array(info.max, dtype=narrow).view(bits_type))
    codes = rng.integers(0, top, 2000).astype(bits_type)
    low = codes.view(narrow).astype(np.float64)
    high = (codes + 1).view(narrow).astype(np.float64)
    ties = (low + high) / 2
    return np.concatenate([ties, -ties])


@pytest.mark.parametrize(
    "make, narrow, exponents",
    [(tarvolin.half, np.float16, (-30, 18)), (tarvolin.single, np.float32, (-155, 130))],
    ids=["binary16", "binary32"])
def test_ieee_formats_round_like_numpy_casts(make, narrow, exponents):
    rng = np.random.default_rng(SEED)
    info = np.finfo(narrow)
    largest = float(info.max)
    smallest_subnormal = float(np.array(1, dtype=np.uint16 if narrow is np.float16
                                        else np.uint32).view(narrow))
    specials = np.array([0.0, -0.0, largest, -largest, smallest_subnormal, smallest_subnormal / 2,
                         smallest_subnormal * 0.75, float(info.tiny), np.inf, -np.inf, np.nan,
                         largest * (1 + 2.0 ** -(info.nmant + 2)), 1e300, -1e300])
    values = np.concatenate([float_samples(rng, *exponents), ties_of(narrow), specials])
    with np.errstate(over="ignore"):
        expected = values.astype(narrow).astype(np.float64)

    quantizer = make()
    assert_same(quantizer.quantize(values), expected, "seed %d" % SEED)

    finite = np.isfinite(values)
    assert quantizer.calls == values.size
    assert quantizer.overflows == int(np.count_nonzero(finite & np.isinf(expected)))
    assert quantizer.counter == quantizer.overflows
    assert quantizer.underflows == int(np.count_nonzero((values != 0) & (expected == 0)))
    assert quantizer.min == float(np.nanmin(values))
    assert quantizer.max == float(np.nanmax(values))


def test_trim_rounds_the_significand_like_numpy_within_the_normal_range():
    rng = np.random.default_rng(SEED)
    values = np.concatenate([float_samples(rng, -14, 15), ties_of(np.float16)])
    values = values[np.abs(values) >= np.finfo(np.float16).tiny]
    values = values[np.abs(values) <= float(np.finfo(np.float16).max)]
    trim = tarvolin.trim(11)
    assert_same(trim.quantize(values), values.astype(np.float16).astype(np.float64),
                "seed %d" % SEED)
    changed = np.count_nonzero(values.astype(np.float16).astype(np.float64) != values)
    assert trim.counter == changed


def round_half_away(value):
    floor = math.floor(value)
    rest = value - floor
    if rest != Fraction(1, 2):
        return round(value)
    return floor + 1 if value > 0 else floor


def fixed_reference(value, word, fraction, rounding, overflow, signed):
    """A value quantized to fixed point by the format's definition, in exact
    rationals: n = round(v * 2^F), clamped or wrapped into the word, times
    2^-F."""
    scaled = Fraction(value) * Fraction(2) ** fraction
    n = {
        "nearest": round_half_away,
        "convergent": round,  # Python rounds ties to even
        "floor": math.floor,
        "ceil": math.ceil,
        "zero": math.trunc,
    }[rounding](scaled)
    low, high = (-(2 ** (word - 1)), 2 ** (word - 1) - 1) if signed else (0, 2 ** word - 1)
    overflowed = not low <= n <= high
    if overflowed:
        n = min(max(n, low), high) if overflow == "saturate" else (n - low) % 2 ** word + low
    return float(n * Fraction(2) ** -fraction), overflowed


FIXED_CASES = [
    # word, fraction, rounding, overflow, signed
    (16, 15, "nearest", "saturate", True),
    (16, 15, "convergent", "saturate", True),
    (16, 15, "floor", "wrap", True),
    (8, 3, "ceil", "wrap", True),
    (8, 3, "zero", "saturate", False),
    (12, -2, "nearest", "wrap", True),
    (6, 9, "convergent", "wrap", False),
    (32, 30, "floor", "saturate", True),
]


@pytest.mark.parametrize("word, fraction, rounding, overflow, signed", FIXED_CASES)
def test_fixed_point_follows_its_definition(word, fraction, rounding, overflow, signed):
    rng = np.random.default_rng(SEED)
    scale = 2.0 ** (word - fraction)
    values = np.concatenate([
        rng.uniform(-1.5 * scale, 1.5 * scale, 3000),
        # Ties: odd multiples of half a step.
        (2 * rng.integers(-2 ** (word - 1), 2 ** (word - 1), 500) + 1) * 2.0 ** (-fraction - 1),
        [0.0, -0.0, scale, -scale, scale / 2, -scale / 2],
    ])
    quantizer = tarvolin.fixed(word, fraction, rounding=rounding, overflow=overflow,
                               signed=signed)
    reference = [fixed_reference(v, word, fraction, rounding, overflow, signed) for v in values]
    expected = np.array([value for value, _ in reference])
    got = quantizer.quantize(values)
    assert np.array_equal(got, expected), "seed %d" % SEED
    assert quantizer.overflows == sum(overflowed for _, overflowed in reference)
    assert quantizer.counter == quantizer.overflows


@pytest.mark.parametrize(
    "make, word, fraction", [(tarvolin.q15, 16, 15), (tarvolin.q31, 32, 31)], ids=["q15", "q31"])
def test_fixed_presets_are_their_formats(make, word, fraction):
    values = np.linspace(-1.25, 1.25, 1001)
    assert_same(make().quantize(values), tarvolin.fixed(word, fraction).quantize(values))
    assert make().cls == "brume.rounder"


@pytest.mark.parametrize(
    "make, exponent, mantissa",
    [(tarvolin.half, 5, 10), (tarvolin.bfloat16, 8, 7), (tarvolin.single, 8, 23)],
    ids=["half", "bfloat16", "single"])
def test_float_presets_are_their_formats(make, exponent, mantissa):
    rng = np.random.default_rng(SEED)
    values = float_samples(rng, -140, 140, 2000)
    assert_same(make().quantize(values), tarvolin.floating(exponent, mantissa).quantize(values))
    assert make().cls == "brume.xrounder"


def test_bfloat16_keeps_the_top_sixteen_bits_of_a_binary32_after_rounding():
    rng = np.random.default_rng(SEED)
    values = float_samples(rng, -100, 100, 2000).astype(np.float32)
    bits = values.view(np.uint32).astype(np.uint64)
    # Round to nearest-even on the low 16 bits, by integer arithmetic.
    rounded = (bits + 0x7FFF + ((bits >> 16) & 1)) >> 16 << 16
    expected = rounded.astype(np.uint32).view(np.float32).astype(np.float64)
    assert_same(tarvolin.bfloat16().quantize(values.astype(np.float64)), expected,
                "seed %d" % SEED)


def test_complex_values_are_quantized_real_part_first():
    quantizer = tarvolin.fixed(8, 4)
    values = np.array([[1.03 + 100j, -0.51 - 0.2j]])
    got = quantizer.quantize(values)
    assert got.dtype == np.complex128 and got.shape == (1, 2)
    expected = [complex(*(fixed_reference(part, 8, 4, "nearest", "saturate", True)[0]
                          for part in (v.real, v.imag))) for v in values.ravel()]
    assert np.array_equal(got.ravel(), expected)
    assert quantizer.calls == 4
    assert quantizer.overflows == 1


def test_quantize_keeps_the_shape_and_order_of_its_input():
    values = np.arange(24.0).reshape(2, 3, 4) / 7
    for layout in (values, np.asfortranarray(values), values.transpose(2, 0, 1)):
        got = tarvolin.q15().quantize(layout)
        assert got.shape == layout.shape
        assert np.array_equal(got, np.round(np.clip(layout, -1, 1 - 2 ** -15) * 2 ** 15) / 2 ** 15)
    assert tarvolin.q15().quantize(0.25).shape == ()
    assert tarvolin.exact().quantize([1, 2]).dtype == np.float64


def test_exact_counts_calls_and_logs_the_range():
    quantizer = tarvolin.exact()
    assert (quantizer.counter, quantizer.calls, quantizer.min, quantizer.max) == (0, 0, None, None)
    assert_same(quantizer.quantize([3.0, -2.5, np.nan]), np.array([3.0, -2.5, np.nan]))
    assert (quantizer.counter, quantizer.calls) == (3, 3)
    assert (quantizer.min, quantizer.max) == (-2.5, 3.0)
    quantizer.reset()
    assert (quantizer.counter, quantizer.calls, quantizer.min, quantizer.max) == (0, 0, None, None)


def test_attributes_are_read_only():
    quantizer = tarvolin.q15()
    for name in ("counter", "calls", "overflows", "underflows", "min", "max", "precision", "cls"):
        with pytest.raises(AttributeError):
            setattr(quantizer, name, 1)


@pytest.mark.parametrize(
    "make, cls",
    [(lambda: tarvolin.fixed(8, 7), "brume.rounder"),
     (lambda: tarvolin.floating(5, 10), "brume.xrounder"),
     (lambda: tarvolin.trim(12), "brume.trimrounder"),
     (lambda: tarvolin.exact(), "kelp.rounder"),
     (lambda: tarvolin.exact(cls="Marrow.Rounder"), "Marrow.Rounder"),
     (lambda: tarvolin.q31(cls="any.name"), "any.name")])
def test_class_names(make, cls):
    assert make().cls == cls


def test_precision():
    assert tarvolin.exact().precision == 53
    assert tarvolin.exact(precision=200).precision == 200
    assert tarvolin.fixed(16, 15, precision=77).precision == 77
    assert tarvolin.q31().precision >= 65  # the exact product of two 32-bit words
    assert tarvolin.single().precision >= 53


def test_repr_describes_the_format():
    quantizer = tarvolin.fixed(16, 14, rounding="floor")
    quantizer.quantize([1.0, 2.0])
    assert repr(quantizer) == "<tarvolin quantizer fixed:16:14,rounding=floor counter=1 calls=2>"
    assert "float:5:10" in repr(tarvolin.half())
    assert "Marrow.Rounder" in repr(tarvolin.exact(cls="Marrow.Rounder"))
    assert "precision=99" in repr(tarvolin.trim(8, precision=99))


SPECS = [
    ("exact", lambda: tarvolin.exact()),
    ("exact,precision=256,class=my.rounder", lambda: tarvolin.exact(precision=256, cls="my.rounder")),
    ("fixed:16:15", lambda: tarvolin.q15()),
    ("fixed:32:31,rounding=floor,overflow=wrap",
     lambda: tarvolin.q31(rounding="floor", overflow="wrap")),
    ("fixed:12:3,rounding=convergent,unsigned",
     lambda: tarvolin.fixed(12, 3, rounding="convergent", signed=False)),
    ("float:5:10,rounding=down,overflow=saturate,subnormals=off",
     lambda: tarvolin.half(rounding="down", overflow="saturate", subnormals=False)),
    ("float:8:7", lambda: tarvolin.bfloat16()),
    ("float:8:23,rounding=up", lambda: tarvolin.single(rounding="up")),
    ("float:11:52", lambda: tarvolin.double()),
    ("trim:24,rounding=zero,precision=80", lambda: tarvolin.trim(24, rounding="zero", precision=80)),
]


@pytest.mark.parametrize("spec, make", SPECS, ids=[spec for spec, _ in SPECS])
def test_a_spec_string_makes_what_the_makers_make(spec, make):
    made = tarvolin.quantizer(spec)
    assert made.spec == spec
    assert make().spec == spec
    assert tarvolin.quantizer(made.spec).spec == spec
    assert spec in repr(made)
    assert (made.precision, made.cls) == (make().precision, make().cls)
    values = np.array([0.1, -0.7, 1e-9, 3.0, 1 / 3, -65504.5, 2.0 ** -20])
    assert_same(made.quantize(values), make().quantize(values))


def test_presets_are_the_commands():
    for name, spec in [("q15", "fixed:16:15"), ("q31", "fixed:32:31"), ("half", "float:5:10"),
                       ("bfloat16", "float:8:7"), ("single", "float:8:23"),
                       ("double", "float:11:52")]:
        assert getattr(tarvolin, name)().spec == spec
        assert tarvolin.quantizer(name).spec == spec


def test_spec_strings_stand_for_quantizers_in_every_call():
    k = np.array([0.6, -0.3, 0.2])
    x = np.sin(np.arange(40) / 3) / 2
    zi = np.zeros((4, 1))
    specs = ["exact,precision=80", "exact", "exact", "q15", "fixed:32:28,rounding=floor", "half"]
    by_spec = tarvolin.call(k, x, zi, *specs)
    by_object = tarvolin.call(k, x, zi, *[tarvolin.quantizer(spec) for spec in specs])
    for got, expected in zip(by_spec, by_object):
        assert_same(got, expected)
    run = tarvolin.lattice(k, x, multiplicand="q15", product="fixed:32:28,rounding=floor",
                           sum="half", precision=80)
    assert_same(run.y, by_object[0].reshape(x.shape))
    assert run.product.spec == "fixed:32:28,rounding=floor"
    assert run.sum.calls > 0
