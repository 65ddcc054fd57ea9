"""Every way a call can fail: the plug-in's own messages as PluginError, bad
Python arguments as TypeError or ValueError naming the argument, and nothing
that crashes the interpreter."""

import copy
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tarvolin


def exact6():
    return [tarvolin.exact() for _ in range(6)]


def good_inputs():
    return np.array([0.5, -0.25]), np.ones((4, 2)), np.zeros((3, 2))


def test_plugin_error_is_a_value_error():
    assert issubclass(tarvolin.PluginError, ValueError)
    assert tarvolin.PluginError.__module__ == "tarvolin"


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda a: a.__setitem__(2, np.zeros((2, 2))),
         "tarvolin: length(zi) must be equal to length(lattice)+1."),
        (lambda a: a.__setitem__(2, np.zeros((0, 2))),
         "tarvolin: length(zi) must be equal to length(lattice)+1."),
        (lambda a: a.__setitem__(2, np.zeros((3, 3))), "Dimensions of X and ZI must match."),
        (lambda a: a.__setitem__(1, np.ones(4)), "Dimensions of X and ZI must match."),
        (lambda a: a.__setitem__(3, np.zeros(1)), "This parameter must be a quantizer."),
        (lambda a: a.__setitem__(8, np.array([[1, 2]])), "This parameter must be a quantizer."),
        (lambda a: a.__setitem__(6, tarvolin.exact(cls="not.a.rounder")),
         "This parameter must be a quantizer."),
        # The column check comes before any quantizer is looked at.
        (lambda a: (a.__setitem__(2, np.zeros((3, 1))), a.__setitem__(3, np.zeros(1))),
         "Dimensions of X and ZI must match."),
    ],
    ids=["short zi", "empty zi", "zi columns", "x columns", "numeric q4", "numeric sum",
         "unknown class", "columns first"])
def test_plugin_messages_come_through_exactly(change, message):
    arguments = [*good_inputs(), *exact6()]
    change(arguments)
    with pytest.raises(tarvolin.PluginError) as raised:
        tarvolin.call(*arguments)
    assert str(raised.value) == message


def test_too_many_outputs_is_the_plugins_message():
    with pytest.raises(tarvolin.PluginError) as raised:
        tarvolin.call(*good_inputs(), *exact6(), nargout=4)
    assert str(raised.value) == "Too many outputs."


def test_the_length_error_is_raised_in_the_three_output_mode_and_without_samples():
    k, _, _ = good_inputs()
    for x, zi, nargout in ((np.ones((4, 1)), np.zeros((2, 1)), 3),
                           (np.ones((0, 2)), np.zeros((5, 2)), 2)):
        with pytest.raises(tarvolin.PluginError, match=r"length\(zi\)"):
            tarvolin.call(k, x, zi, *exact6(), nargout=nargout)


def test_lattice_raises_plugin_errors_too():
    with pytest.raises(tarvolin.PluginError) as raised:
        tarvolin.lattice([0.5, 0.1], [1.0, 2.0], zi=[0.0, 0.0])
    assert str(raised.value) == "tarvolin: length(zi) must be equal to length(lattice)+1."


def test_a_call_after_an_error_works():
    q = tarvolin.exact()
    with pytest.raises(tarvolin.PluginError):
        tarvolin.call(*good_inputs()[:2], np.zeros((1, 2)), *exact6())
    y, _ = tarvolin.call(*good_inputs(), q, q, q, q, q, q)
    assert y.shape == (4, 2)


NOT_NUMERIC = [
    ("text", "abc"),
    ("bytes", b"abc"),
    ("None", None),
    ("object array", np.array([1.0, object()], dtype=object)),
    ("string array", np.array(["1", "2"])),
    ("ragged", [[1.0, 2.0], [3.0]]),
    ("dict", {"a": 1}),
    ("datetime", np.array(["2024-01-01"], dtype="datetime64[D]")),
    ("quantizer", tarvolin.exact()),
    ("longdouble", np.ones(3, dtype=np.longdouble)),
    ("clongdouble", np.ones(3, dtype=np.clongdouble)),
]


@pytest.mark.parametrize("value", [v for _, v in NOT_NUMERIC], ids=[n for n, _ in NOT_NUMERIC])
@pytest.mark.parametrize("position, name", [(0, "k"), (1, "x"), (2, "zi")])
def test_numeric_inputs_reject_what_is_not_numeric(value, position, name):
    if np.dtype(np.longdouble) == np.float64 and getattr(value, "dtype", None) in (
            np.longdouble, np.clongdouble):
        pytest.skip("long double is double here")
    arguments = [*good_inputs(), *exact6()]
    arguments[position] = value
    with pytest.raises(TypeError, match=r"^%s\b" % name):
        tarvolin.call(*arguments)


@pytest.mark.parametrize(
    "value", [b"exact", None, 1.5 + 0j, [tarvolin.exact()], tarvolin],
    ids=["bytes", "None", "complex", "list of a quantizer", "module"])
@pytest.mark.parametrize(
    "position, name",
    [(3, "q4"), (4, "q5"), (5, "q6"), (6, "multiplicand"), (7, "product"), (8, "sum")])
def test_quantizer_inputs_reject_what_is_no_array(value, position, name):
    arguments = [*good_inputs(), *exact6()]
    arguments[position] = value
    if isinstance(value, complex):
        # A number is an array; the plug-in says it is no quantizer.
        with pytest.raises(tarvolin.PluginError, match="must be a quantizer"):
            tarvolin.call(*arguments)
        return
    with pytest.raises(TypeError, match=r"^%s\b" % name):
        tarvolin.call(*arguments)


@pytest.mark.parametrize(
    "spec, message", [("q16", "unknown quantizer"), ("fixed:0:0", "fixed word length W"),
                      ("half,rounding=floor", "unknown rounding"), ("", "unknown quantizer")])
@pytest.mark.parametrize("position, name", [(3, "q4"), (6, "multiplicand"), (8, "sum")])
def test_quantizer_inputs_that_are_bad_specs_name_the_input(spec, message, position, name):
    arguments = [*good_inputs(), *exact6()]
    arguments[position] = spec
    with pytest.raises(ValueError, match=r'^%s "%s": .*%s' % (name, spec, message)):
        tarvolin.call(*arguments)


@pytest.mark.parametrize(
    "spec, error", [(3, TypeError), (None, TypeError), (b"q15", TypeError), ("q16", ValueError),
                    ("trim:0", ValueError), ("exact,class=a", None), ("q15,\udcff", ValueError)])
def test_quantizer_reads_only_good_specs(spec, error):
    if error is None:
        assert tarvolin.quantizer(spec).cls == "a"
        return
    with pytest.raises(error, match="^spec"):
        tarvolin.quantizer(spec)


@pytest.mark.parametrize(
    "nargout, error", [(1.0, TypeError), ("2", TypeError), (True, TypeError), (None, TypeError),
                       (-1, ValueError), (2 ** 40, ValueError)])
def test_nargout_must_be_a_count(nargout, error):
    with pytest.raises(error, match="^nargout"):
        tarvolin.call(*good_inputs(), *exact6(), nargout=nargout)


def test_a_numpy_integer_is_a_count():
    assert len(tarvolin.call(*good_inputs(), *exact6(), nargout=np.int8(1))) == 1


FACTORY_ERRORS = [
    (lambda: tarvolin.fixed(16.0, 15), TypeError, "word"),
    (lambda: tarvolin.fixed("16", 15), TypeError, "word"),
    (lambda: tarvolin.fixed(0, 0), ValueError, "word"),
    (lambda: tarvolin.fixed(65, 0), ValueError, "word"),
    (lambda: tarvolin.fixed(16, 1.5), TypeError, "fraction"),
    (lambda: tarvolin.fixed(16, 70000), ValueError, "fraction"),
    (lambda: tarvolin.fixed(16, 15, rounding="nearest-even"), ValueError, "rounding"),
    (lambda: tarvolin.fixed(16, 15, rounding=1), TypeError, "rounding"),
    (lambda: tarvolin.fixed(16, 15, overflow="infinity"), ValueError, "overflow"),
    (lambda: tarvolin.fixed(16, 15, signed="yes"), TypeError, "signed"),
    (lambda: tarvolin.fixed(16, 15, signed=1), TypeError, "signed"),
    (lambda: tarvolin.fixed(16, 15, precision=0), ValueError, "precision"),
    (lambda: tarvolin.fixed(16, 15, precision=2 ** 24 + 1), ValueError, "precision"),
    (lambda: tarvolin.fixed(16, 15, precision=64.0), TypeError, "precision"),
    (lambda: tarvolin.fixed(16, 15, cls=3), TypeError, "cls"),
    (lambda: tarvolin.floating(1, 10), ValueError, "exponent"),
    (lambda: tarvolin.floating(31, 10), ValueError, "exponent"),
    (lambda: tarvolin.floating(5, -1), ValueError, "mantissa"),
    (lambda: tarvolin.floating(5, 10, rounding="nearest"), ValueError, "rounding"),
    (lambda: tarvolin.floating(5, 10, overflow="wrap"), ValueError, "overflow"),
    (lambda: tarvolin.floating(5, 10, subnormals=None), TypeError, "subnormals"),
    (lambda: tarvolin.trim(0), ValueError, "bits"),
    (lambda: tarvolin.trim(True), TypeError, "bits"),
    (lambda: tarvolin.trim(12, rounding="floor"), ValueError, "rounding"),
    (lambda: tarvolin.exact(precision=-5), ValueError, "precision"),
    (lambda: tarvolin.exact(cls=b"kelp.rounder"), TypeError, "cls"),
    (lambda: tarvolin.q15(rounding="up"), ValueError, "rounding"),
    (lambda: tarvolin.half(overflow="saturated"), ValueError, "overflow"),
    # A lone surrogate has no UTF-8 form.
    (lambda: tarvolin.fixed(16, 15, rounding="\udcff"), ValueError, "rounding"),
    (lambda: tarvolin.exact(cls="kelp.\udcff"), ValueError, "cls"),
]


@pytest.mark.parametrize("make, error, name", FACTORY_ERRORS)
def test_quantizer_arguments_are_checked(make, error, name):
    with pytest.raises(error, match=r"^%s\b" % name):
        make()


@pytest.mark.parametrize(
    "make", [lambda: tarvolin.Quantizer(), lambda: tarvolin.Quantizer.__new__(tarvolin.Quantizer)],
    ids=["constructor", "__new__"])
def test_quantizers_come_only_from_their_makers(make):
    # An instance made around them would hold no quantizer to call.
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy], ids=["copy", "deepcopy"])
def test_copies_are_made_by_a_maker_and_hold_a_quantizer(duplicate):
    # A copy goes through the SPEC to a maker, never around it: it quantizes.
    made = duplicate(tarvolin.q15())
    assert made.quantize([0.1]).tolist() == [3277 / 32768]
    assert made.calls == 1


def test_presets_take_no_format_arguments():
    with pytest.raises(TypeError):
        tarvolin.q15(16, 15)


def test_quantize_rejects_what_is_not_numeric():
    with pytest.raises(TypeError, match="^values"):
        tarvolin.q15().quantize("0.5")


LATTICE_ERRORS = [
    (dict(k="abc", x=[1.0]), TypeError, "k"),
    (dict(k=[0.5], x=None), TypeError, "x"),
    (dict(k=[0.5], x=[1.0], zi="zeros"), TypeError, "zi"),
    (dict(k=[0.5], x=[1.0], multiplicand=np.zeros(1)), TypeError, "multiplicand"),
    (dict(k=[0.5], x=[1.0], product="q16"), ValueError, "product"),
    (dict(k=[0.5], x=[1.0], product=b"q15"), TypeError, "product"),
    (dict(k=[0.5], x=[1.0], sum="fixed:0:0"), ValueError, "sum"),
    (dict(k=[0.5], x=[1.0], sum=1), TypeError, "sum"),
    (dict(k=[0.5], x=[1.0], precision=0), ValueError, "precision"),
    (dict(k=[0.5], x=[1.0], precision="high"), TypeError, "precision"),
    (dict(k=[0.5], x=[1.0], history=1), TypeError, "history"),
    (dict(k=[0.5], x=[1.0], trace=1), TypeError, "trace"),
    (dict(k=[[0.5]], x=[1.0, 2.0], frame=1, trace=True), ValueError, "framewise"),
    (dict(k=[0.5], x=[1.0], trace_limit=5), ValueError, "trace_limit"),
    (dict(k=[0.5], x=[1.0], trace=True, trace_limit=-1), ValueError, "trace_limit"),
    (dict(k=[0.5], x=[1.0], trace=True, trace_limit=1.5), TypeError, "trace_limit"),
]


@pytest.mark.parametrize("arguments, error, name", LATTICE_ERRORS)
def test_lattice_arguments_are_checked(arguments, error, name):
    with pytest.raises(error, match=r"^%s\b" % name):
        tarvolin.lattice(**arguments)


def test_arrays_too_large_for_the_host_are_a_value_error():
    # No elements, so nothing is allocated; the dimensions alone are too large.
    x = np.zeros((2 ** 41, 0))
    with pytest.raises(ValueError, match="^x"):
        tarvolin.call([], x, np.zeros((1, 0)), *exact6())


@pytest.mark.parametrize("shape", [(2 ** 21, 2 ** 20), (2 ** 14, 2 ** 14, 2 ** 14)])
def test_views_too_large_for_the_host_are_refused_before_they_are_copied(shape):
    # A broadcast view needs no memory of its own; a copy of it could not be had.
    x = np.broadcast_to(1.0, shape)
    with pytest.raises(ValueError, match="^x"):
        tarvolin.call([], x, [[0.0]], *exact6())
    with pytest.raises(ValueError, match="^values"):
        tarvolin.exact().quantize(x)


def test_masked_elements_are_refused():
    # Their values are whatever lies under the mask.
    x = np.ma.masked_array([1.0, 2.0, 3.0], mask=[False, True, False])
    with pytest.raises(ValueError, match="^x"):
        tarvolin.call([], x, [[0.0]], *exact6())
    with pytest.raises(ValueError, match="^values"):
        tarvolin.exact().quantize(x)


def test_sizes_beyond_the_plugins_32_bit_counts_are_the_plugins_error():
    x = np.zeros((2 ** 32 + 1, 0))
    with pytest.raises(tarvolin.PluginError):
        tarvolin.call([], x, np.zeros((1, 0)), *exact6())


def test_errors_of_the_callers_own_objects_are_not_hidden():
    class Failing:
        def __array__(self, dtype=None):
            raise RuntimeError("no array today")

    with pytest.raises(RuntimeError, match="no array today"):
        tarvolin.call(Failing(), *good_inputs()[1:], *exact6())


@pytest.mark.parametrize("nargout", [0, 1, 2, 3])
def test_odd_but_valid_shapes_do_not_crash(nargout):
    cases = [
        ([], np.zeros((0, 0)), np.zeros((1, 0))),
        ([], np.zeros((3, 0)), np.zeros((1, 0))),
        ([0.5], np.zeros((0, 1)), np.zeros((2, 1))),
        (np.zeros((2, 2)), np.ones((3, 1)), np.zeros((5, 1))),
        ([0.5 + 1j], np.zeros((0, 0), dtype=complex), np.zeros((2, 0))),
    ]
    for k, x, zi in cases:
        try:
            outputs = tarvolin.call(k, x, zi, *exact6(), nargout=nargout)
        except tarvolin.PluginError:
            continue
        assert outputs[0].shape == np.atleast_2d(x).shape


def test_a_missing_plugin_is_an_os_error(tmp_path):
    # The package finds the host runtime in ../../lib and the plug-in beside it;
    # a copy of the two without the plug-in cannot load it.
    package = os.path.dirname(tarvolin._core.__file__)
    build = os.path.dirname(os.path.dirname(package))
    (tmp_path / "python").mkdir()
    (tmp_path / "lib").mkdir()
    shutil.copytree(package, tmp_path / "python" / "tarvolin")
    for name in os.listdir(os.path.join(build, "lib")):
        if name.startswith("libtarvolin-host"):
            shutil.copy(os.path.join(build, "lib", name), tmp_path / "lib", follow_symlinks=False)
    script = (
        "import numpy as np, tarvolin\n"
        "q = tarvolin.exact()\n"
        "try:\n"
        "    tarvolin.call([], [1.0], [[0.0]], q, q, q, q, q, q)\n"
        "except OSError as error:\n"
        "    print('OSError', error)\n")
    environment = dict(os.environ, PYTHONPATH=str(tmp_path / "python"))
    finished = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              env=environment)
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout.startswith("OSError"), finished.stdout
    assert "libtarvolin" in finished.stdout


@pytest.mark.parametrize("cls", ["", "a,b", "brume.rounder\0x"])
def test_class_names_must_read_back(cls):
    with pytest.raises(ValueError, match="^cls"):
        tarvolin.exact(cls=cls)
