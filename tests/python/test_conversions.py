"""NumPy arrays into host arrays and back.

A lattice without coefficients passes X through unchanged, so Y shows exactly
what reached the host and how it came back; an exact quantizer's quantize()
shows the conversion into the host's values without the plug-in.
"""

import numpy as np
import pytest

import tarvolin
from conftest import assert_same, exact_quantizers

SEED = 20240611


def pass_through(x, zi=None):
    """Y and the final states of a lattice with no coefficients."""
    x = np.asarray(x)
    channels = int(np.prod(x.shape[1:], dtype=np.int64))
    if zi is None:
        zi = np.arange(1, channels + 1, dtype=np.float64).reshape(1, channels)
    return tarvolin.call(np.zeros(0), x, zi, *exact_quantizers())


def host_shape(shape):
    return tuple(shape) + (1,) * (2 - len(shape))


def sample(dtype, shape, rng):
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        return rng.integers(0, 2, shape).astype(dtype)
    if dtype.kind in "iu":
        info = np.iinfo(dtype)
        return rng.integers(info.min, info.max, shape, dtype=dtype, endpoint=True)
    if dtype.kind == "c":
        parts = rng.standard_normal(shape + (2,)) * 2.0 ** rng.integers(-40, 40, shape + (2,))
        return (parts[..., 0] + 1j * parts[..., 1]).astype(dtype)
    return (rng.standard_normal(shape) * 2.0 ** rng.integers(-20, 20, shape)).astype(dtype)


DTYPES = [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
          np.uint64, np.float16, np.float32, np.float64, np.complex64, np.complex128]


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_every_safe_dtype_reaches_the_host_as_its_float64_or_complex128_value(dtype):
    rng = np.random.default_rng(SEED)
    x = sample(dtype, (5, 3), rng)
    expected = x.astype(np.complex128 if np.dtype(dtype).kind == "c" else np.float64)
    y, _ = pass_through(x)
    assert_same(y, expected, "seed %d" % SEED)
    assert_same(tarvolin.exact().quantize(x), expected, "seed %d" % SEED)


@pytest.mark.parametrize(
    "shape", [(), (1,), (7,), (0,), (4, 1), (1, 4), (0, 3), (3, 0), (2, 3, 4), (2, 1, 3, 2),
              (3, 2, 0), (1, 1, 1)])
@pytest.mark.parametrize("complex_data", [False, True])
def test_shapes_follow_the_host_column_major_layout(shape, complex_data):
    rng = np.random.default_rng(SEED)
    x = sample(np.complex128 if complex_data else np.float64, shape, rng)
    y, states = pass_through(x)
    assert_same(y, x.reshape(host_shape(shape), order="F"))
    channels = int(np.prod(shape[1:], dtype=np.int64))
    zi = np.arange(1, channels + 1, dtype=np.float64).reshape(1, channels)
    assert_same(states, zi.astype(y.dtype))
    assert_same(tarvolin.exact().quantize(x), x)


def layouts(base):
    """The same values in different memory layouts."""
    yield "C", np.ascontiguousarray(base)
    yield "F", np.asfortranarray(base)
    yield "transposed", np.ascontiguousarray(base.T).T
    yield "strided", np.repeat(base, 2, axis=1)[:, ::2]
    yield "reversed", base[::-1, ::-1].copy()[::-1, ::-1]
    yield "negative strides", np.ascontiguousarray(base[::-1])[::-1]


@pytest.mark.parametrize("dtype", [np.float64, np.complex128, np.int32])
def test_memory_order_does_not_change_the_values(dtype):
    rng = np.random.default_rng(SEED)
    base = sample(dtype, (4, 3, 2), rng)
    expected, _ = pass_through(base)
    for name, x in layouts(base):
        assert np.array_equal(x, base)
        y, _ = pass_through(x)
        assert_same(y, expected, name)


@pytest.mark.parametrize("dtype", [np.float64, np.complex128])
def test_misaligned_buffers_read_their_values(dtype):
    # A view one byte into a buffer: its elements sit off the alignment of a
    # double, and the sanitized build stops at any misaligned read.
    base = sample(dtype, (10,), np.random.default_rng(SEED))
    raw = bytearray(base.nbytes + 1)
    x = np.frombuffer(raw, dtype=dtype, count=base.size, offset=1).reshape(base.shape)
    x[...] = base
    assert not x.flags.aligned
    expected, _ = pass_through(base)
    y, _ = pass_through(x)
    assert_same(y, expected)


def test_element_order_is_column_major():
    x = np.arange(24.0).reshape(2, 3, 4)
    y, _ = pass_through(x)
    # Element (r, c, p) of the host array sits at r + 2c + 6p; back in NumPy it
    # is the same element.
    assert_same(y, x)
    assert_same(np.ravel(y, order="F"), np.ravel(x, order="F"))


def test_python_scalars_and_lists_convert_like_arrays():
    assert_same(pass_through(2)[0], np.array([[2.0]]))
    assert_same(pass_through(True)[0], np.array([[1.0]]))
    assert_same(pass_through(1.5 - 2j)[0], np.array([[1.5 - 2j]]))
    assert_same(pass_through([1, 2, 3])[0], np.array([[1.0], [2.0], [3.0]]))
    assert_same(pass_through([[1, 2], [3, 4]])[0], np.array([[1.0, 2.0], [3.0, 4.0]]))


class Subclass(np.ndarray):
    pass


ARRAY_LIKES = [
    ("memoryview", lambda a: memoryview(a)),
    ("subclass", lambda a: a.view(Subclass)),
    ("matrix", lambda a: np.matrix(a)),
    ("unmasked masked array", lambda a: np.ma.masked_array(a)),
    ("read-only", lambda a: np.frombuffer(a.tobytes(), a.dtype).reshape(a.shape)),
    ("big-endian", lambda a: a.astype(a.dtype.newbyteorder(">"))),
]


@pytest.mark.filterwarnings("ignore:the matrix subclass:PendingDeprecationWarning")
@pytest.mark.parametrize("make", [m for _, m in ARRAY_LIKES], ids=[n for n, _ in ARRAY_LIKES])
def test_array_likes_convert_like_their_values(make):
    base = np.arange(6.0).reshape(3, 2) / 3
    assert_same(pass_through(make(base))[0], base)
    assert_same(tarvolin.exact().quantize(make(base)), base)


def test_an_array_that_calls_the_plugin_while_it_is_converted():
    rng = np.random.default_rng(SEED)
    values = rng.uniform(-1, 1, (20, 2))

    class Reentrant:
        def __array__(self, dtype=None, copy=None):
            q = tarvolin.trim(5, precision=900)
            tarvolin.call([0.25], np.arange(4.0), [[1.0], [2.0]], q, q, q, q, q, q, nargout=3)
            return values

    k, zi = [1 / 3, -1 / 7], np.zeros((3, 2))
    expected = tarvolin.call(k, values, zi, *exact_quantizers())
    for got, want in zip(tarvolin.call(k, Reentrant(), zi, *exact_quantizers()), expected):
        assert_same(got, want, "seed %d" % SEED)


def test_special_values_keep_their_bits():
    x = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, 5e-324, -1.7976931348623157e308])
    assert_same(pass_through(x)[0], x.reshape(-1, 1))
    z = np.empty(x.shape, dtype=np.complex128)
    z.real, z.imag = x, x[::-1]
    assert_same(pass_through(z)[0], z.reshape(-1, 1))


def test_complex_array_with_zero_imaginary_parts_stays_complex():
    x = np.array([1.0, 2.0], dtype=np.complex128)
    y, states = pass_through(x)
    assert y.dtype == np.complex128 and states.dtype == np.complex128


def test_real_states_become_complex_when_the_data_are_complex():
    y, states = pass_through(np.array([1 + 1j, 2]), zi=np.array([[4.0]]))
    assert_same(states, np.array([[4.0 + 0j]]))


def test_results_are_independent_writable_arrays():
    x = np.arange(6.0).reshape(3, 2)
    y, states = pass_through(x)
    y[0, 0] = 99.0
    states[0, 0] = 99.0
    assert x[0, 0] == 0.0
    assert y.flags.writeable and y.flags.owndata
