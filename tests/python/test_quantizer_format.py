"""What a quantizer says about its format, against the formats' definitions and
against what it does to values; equality by format; copy, deepcopy and pickle."""

import copy
import math
import pickle
from fractions import Fraction

import numpy as np
import pytest

import tarvolin


def toward_zero(value):
    """The double nearest to an exact Fraction without going beyond it."""
    nearest = float(value)
    if abs(Fraction(nearest)) > abs(value):
        nearest = math.nextafter(nearest, 0.0)
    return nearest


FIXED = [
    ("q15", lambda: tarvolin.q15(), 16, 15, True),
    ("q31", lambda: tarvolin.q31(), 32, 31, True),
    ("fixed:8:0", lambda: tarvolin.fixed(8, 0), 8, 0, True),
    ("fixed:12:-3", lambda: tarvolin.fixed(12, -3), 12, -3, True),
    ("fixed:10:20", lambda: tarvolin.fixed(10, 20), 10, 20, True),
    ("unsigned fixed:8:8", lambda: tarvolin.fixed(8, 8, signed=False), 8, 8, False),
    ("fixed:64:63", lambda: tarvolin.fixed(64, 63), 64, 63, True),
    ("unsigned fixed:64:0", lambda: tarvolin.quantizer("fixed:64:0,unsigned"), 64, 0, False),
]


@pytest.mark.parametrize("name,make,word,fraction,signed", FIXED, ids=[f[0] for f in FIXED])
def test_fixed_attributes_follow_the_definition(name, make, word, fraction, signed):
    q = make()
    assert (q.word, q.fraction) == (word, fraction)
    step = Fraction(2) ** -fraction
    assert q.lsb == float(step)
    lowest = -(2 ** (word - 1)) * step if signed else Fraction(0)
    highest = (2 ** (word - 1) - 1 if signed else 2 ** word - 1) * step
    assert q.min_value == float(lowest)
    assert q.max_value == toward_zero(highest)
    if word <= 53:
        # Saturation lands on the ends of the range.
        assert q.quantize([1e300, -1e300]).tolist() == [q.max_value, q.min_value]


FLOATS = [
    ("half", lambda: tarvolin.half(), 5, 10),
    ("bfloat16", lambda: tarvolin.bfloat16(), 8, 7),
    ("single", lambda: tarvolin.single(), 8, 23),
    ("double", lambda: tarvolin.double(), 11, 52),
    ("float:4:3", lambda: tarvolin.floating(4, 3), 4, 3),
    ("float:2:0", lambda: tarvolin.floating(2, 0), 2, 0),
    ("float:8:60", lambda: tarvolin.floating(8, 60), 8, 60),
    ("float:15:112", lambda: tarvolin.floating(15, 112), 15, 112),
]


@pytest.mark.parametrize("name,make,exponent,mantissa", FLOATS, ids=[f[0] for f in FLOATS])
def test_float_attributes_follow_the_definition(name, make, exponent, mantissa):
    q = make()
    assert (q.exponent, q.mantissa) == (exponent, mantissa)
    bias = 2 ** (exponent - 1) - 1
    largest = (2 - Fraction(2) ** -mantissa) * Fraction(2) ** bias
    smallest = Fraction(2) ** (1 - bias)
    assert q.max_value == (math.inf if largest > Fraction(np.finfo(float).max)
                           else toward_zero(largest))
    assert q.smallest_normal == (0.0 if smallest < Fraction(np.finfo(float).tiny)
                                 else float(smallest))
    if exponent < 11 and mantissa <= 52:
        saturating = tarvolin.floating(exponent, mantissa, overflow="saturate")
        assert saturating.quantize([1e308]).tolist() == [q.max_value]
        # The smallest normal value is held exactly; half of it is subnormal or less.
        assert q.quantize([q.smallest_normal]).tolist() == [q.smallest_normal]


KIND_ATTRIBUTES = {
    "fixed": {"word", "fraction", "lsb", "min_value", "max_value"},
    "float": {"exponent", "mantissa", "max_value", "smallest_normal"},
    "trim": {"bits"},
    "exact": set(),
}
ALL_ATTRIBUTES = set().union(*KIND_ATTRIBUTES.values())


@pytest.mark.parametrize("spec,kind", [("q15", "fixed"), ("half", "float"), ("trim:9", "trim"),
                                       ("exact", "exact")])
def test_each_kind_has_its_own_attributes_and_no_others(spec, kind):
    q = tarvolin.quantizer(spec)
    for attribute in ALL_ATTRIBUTES:
        assert hasattr(q, attribute) == (attribute in KIND_ATTRIBUTES[kind]), attribute
    if kind == "trim":
        assert q.bits == 9
    with pytest.raises(AttributeError, match="quantizer has no"):
        getattr(q, sorted(ALL_ATTRIBUTES - KIND_ATTRIBUTES[kind])[0])


EQUALITY = [
    (lambda: tarvolin.q15(), lambda: tarvolin.fixed(16, 15), True),
    (lambda: tarvolin.q15(), lambda: tarvolin.quantizer("fixed:16:15"), True),
    (lambda: tarvolin.half(), lambda: tarvolin.floating(5, 10), True),
    (lambda: tarvolin.q15(), lambda: tarvolin.q31(), False),
    (lambda: tarvolin.q15(), lambda: tarvolin.fixed(16, 15, rounding="floor"), False),
    (lambda: tarvolin.q15(), lambda: tarvolin.fixed(16, 15, precision=99), False),
    (lambda: tarvolin.q15(), lambda: tarvolin.fixed(16, 15, cls="other.rounder"), False),
    (lambda: tarvolin.exact(), lambda: tarvolin.exact(), True),
    (lambda: tarvolin.exact(), lambda: tarvolin.trim(53), False),
]


@pytest.mark.parametrize("left,right,equal", EQUALITY)
def test_equality_is_by_format_and_class_name(left, right, equal):
    a, b = left(), right()
    b.quantize([0.1, 5.0])  # statistics do not count
    assert (a == b) is equal and (a != b) is (not equal)
    if equal:
        assert hash(a) == hash(b)
    assert a != a.spec and a != None  # noqa: E711


@pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy,
                                       lambda q: pickle.loads(pickle.dumps(q)),
                                       lambda q: pickle.loads(pickle.dumps(q, protocol=0))],
                         ids=["copy", "deepcopy", "pickle", "pickle protocol 0"])
@pytest.mark.parametrize("spec", ["q15", "fixed:8:4,rounding=floor,overflow=wrap,precision=70",
                                  "float:5:10,subnormals=off", "trim:7,rounding=up", "exact",
                                  "fixed:16:15,class=mine.rounder"])
def test_copies_keep_the_format_and_the_statistics(duplicate, spec):
    q = tarvolin.quantizer(spec)
    q.quantize([0.3, -7.0, 1e-9, 100.0])
    made = duplicate(q)
    assert made is not q and made == q
    assert (made.spec, made.cls, made.precision) == (q.spec, q.cls, q.precision)
    assert (made.counter, made.calls, made.overflows, made.underflows, made.min, made.max) == (
        q.counter, q.calls, q.overflows, q.underflows, q.min, q.max)
    # From then on each counts on its own.
    made.quantize([0.5])
    assert made.calls == q.calls + 1
    assert made.quantize([0.3]).tolist() == q.quantize([0.3]).tolist()


def test_a_fresh_copy_has_no_range_yet_and_reset_clears_everything():
    made = pickle.loads(pickle.dumps(tarvolin.q15()))
    assert (made.calls, made.min, made.max) == (0, None, None)
    q = tarvolin.q15()
    q.quantize([3.0])
    q.reset()
    assert (q.counter, q.calls, q.overflows, q.underflows, q.min, q.max) == (0, 0, 0, 0, None,
                                                                              None)
    assert "statistics" in tarvolin.Quantizer.reset.__doc__
    for name in ("calls", "overflows", "underflows"):
        assert getattr(tarvolin.Quantizer, name).__doc__
