"""lattice() and call() as NumPy and SciPy users expect them: y, zf unpacking,
zi and zf in x's shape, axis=, the warnings, and call()'s argument count."""

import warnings

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

SEED = 2718


def test_result_unpacks_as_y_and_zf_and_keeps_its_fields():
    result = tarvolin.lattice([0.5, -0.25], [1.0, 2.0, 3.0])
    y, zf = result
    assert y is result.y and zf is result.zf
    assert zf.shape == (3,)
    assert_same(zf, result.states[:, 0])


# x's shape, the sample axis, and the shapes of zi and zf that go with them:
# x's shape with the sample axis replaced by M + 1 (M = 2 here).
SHAPES = [
    ((20,), 0, (3,)),
    ((20,), -1, (3,)),
    ((20, 1), 0, (3, 1)),
    ((20, 4), 0, (3, 4)),
    ((4, 20), -1, (4, 3)),
    ((4, 20), 1, (4, 3)),
    ((20, 2, 3), 0, (3, 2, 3)),
    ((2, 20, 3), 1, (2, 3, 3)),
    ((2, 3, 20), -1, (2, 3, 3)),
]


@pytest.mark.parametrize("shape,axis,states_shape", SHAPES)
def test_axis_and_the_shape_of_zi_and_zf(shape, axis, states_shape):
    rng = np.random.default_rng(SEED)
    k = np.array([0.5, -0.3])
    x = rng.uniform(-0.5, 0.5, shape)
    zi = rng.uniform(-0.2, 0.2, states_shape)
    y, zf = tarvolin.lattice(k, x, zi=zi, axis=axis, sum="q15")
    assert y.shape == x.shape and zf.shape == states_shape
    # Each channel alone, samples first, is the same filter.
    moved_x = np.moveaxis(x, axis, 0).reshape(shape[axis], -1)
    moved_zi = np.moveaxis(zi, axis, 0).reshape(3, -1)
    moved_y = np.moveaxis(y, axis, 0).reshape(shape[axis], -1)
    moved_zf = np.moveaxis(zf, axis, 0).reshape(3, -1)
    for c in range(moved_x.shape[1]):
        one = tarvolin.lattice(k, moved_x[:, c], zi=moved_zi[:, c], sum="q15")
        assert_same(moved_y[:, c], one.y)
        assert_same(moved_zf[:, c], one.zf)
    # Default zi: zeros of that shape.
    _, zf = tarvolin.lattice(k, x, axis=axis)
    assert zf.shape == states_shape


def test_the_plugins_own_state_form_still_works_and_comes_back_as_given():
    x = np.ones((10, 2, 3))
    y, zf = tarvolin.lattice([0.5], x, zi=np.zeros((2, 6)))
    assert zf.shape == (2, 6)
    assert_same(y, tarvolin.lattice([0.5], x).y)


def test_scipy_shaped_data_along_the_last_axis():
    rng = np.random.default_rng(SEED)
    x = rng.uniform(-0.5, 0.5, (3, 50))
    y, zf = tarvolin.lattice([0.4], x, axis=-1)
    assert_same(y, tarvolin.lattice([0.4], x.T).y.T)
    assert zf.shape == (3, 2)


@pytest.mark.parametrize("axis,error", [(2, np.AxisError), (-3, np.AxisError),
                                        (0.5, TypeError), (True, TypeError)])
def test_a_bad_axis_is_refused(axis, error):
    with pytest.raises(error):
        tarvolin.lattice([0.5], np.ones((4, 3)), axis=axis)


def test_history_with_several_channels_warns_that_only_the_first_is_filtered():
    x = np.ones((5, 3))
    with pytest.warns(RuntimeWarning, match="only the first of the 3 channels"):
        result = tarvolin.lattice([0.5], x, history=True)
    assert_same(result.y[:, 0], tarvolin.lattice([0.5], x[:, 0]).y)
    # zf: the first channel moved on, the others kept their initial states.
    assert_same(result.zf[:, 0], tarvolin.lattice([0.5], x[:, 0]).zf)
    assert_same(result.zf[:, 1:], np.zeros((2, 2)))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tarvolin.lattice([0.5], x[:, :1], history=True)


@pytest.mark.parametrize("name", ["k", "x", "zi"])
@pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf, complex(np.nan, 0)])
def test_nan_or_infinity_in_an_input_warns(name, value):
    arguments = {"k": np.array([0.5]), "x": np.zeros(4), "zi": np.zeros(2)}
    arguments[name] = arguments[name].astype(type(value) if isinstance(value, complex) else float)
    arguments[name][0] = value
    with pytest.warns(RuntimeWarning, match="%s holds NaN or infinity" % name):
        tarvolin.lattice(arguments["k"], arguments["x"], zi=arguments["zi"])


def test_finite_inputs_do_not_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tarvolin.lattice([0.5, 0.25j], np.arange(5.0), zi=np.zeros(3))


@pytest.mark.parametrize("arguments", [(), (1, 2, 3), tuple(range(8)), tuple(range(11))])
def test_call_with_a_wrong_argument_count_names_the_nine_inputs(arguments):
    with pytest.raises(TypeError) as error:
        tarvolin.call(*arguments)
    message = str(error.value)
    for word in ("nine inputs", "k (the lattice coefficients)", "x (the data)",
                 "zi (the initial states)", "q4, q5, q6", "multiplicand, product and sum",
                 "nargout"):
        assert word in message, message
    with pytest.raises(TypeError, match="nine inputs.*unexpected keyword"):
        tarvolin.call(*range(9), bogus=1)


def test_call_keeps_its_signature_and_runs_by_keywords():
    import inspect
    parameters = list(inspect.signature(tarvolin.call).parameters)
    assert parameters == ["k", "x", "zi", "q4", "q5", "q6", "multiplicand", "product", "sum",
                          "nargout"]
    q = [tarvolin.exact() for _ in range(6)]
    y, = tarvolin.call(k=[0.5], x=[1.0, 0.0], zi=[0.0, 0.0], q4=q[0], q5=q[1], q6=q[2],
                       multiplicand=q[3], product=q[4], sum=q[5], nargout=1)
    assert_same(y, np.array([[1.0], [0.5]]))
