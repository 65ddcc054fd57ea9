"""tarvolin.sweep in worker processes: points against calls by hand, the same
rows however many workers, the goal search against brute force, errors."""

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

K = np.array([0.6, -0.45, 0.3])
N = np.arange(240)
X = np.stack([0.9 * np.sin(0.01 * N * N + c) * np.exp(-N / 300) for c in range(2)], axis=1)
TEMPLATES = dict(multiplicand="fixed:{W+1}:{W-1}", product="fixed:{2*W}:{2*W-2},rounding={R}",
                 sum="fixed:{W+S}:{W-1}")
VARY = {"W": range(3, 10, 2), "R": ["nearest", "floor"], "S": [0, 2]}


def same_records(a, b):
    assert a.dtype == b.dtype
    for name in a.dtype.names:
        if name == "seconds":
            continue
        if a.dtype[name].kind in "Ub":
            assert list(a[name]) == list(b[name]), name
        else:
            assert_same(a[name], b[name], name)


def by_hand(record, structure="analysis"):
    """The point's own SPECs in one call of the structure's lattice, measured here."""
    quantizers = [tarvolin.quantizer(record[role]) if not record[role].startswith("same:")
                  else None for role in tarvolin.sweeps.ROLES]
    for i, role in enumerate(tarvolin.sweeps.ROLES):
        if quantizers[i] is None:
            quantizers[i] = quantizers[tarvolin.sweeps.ROLES.index(record[role][5:])]
    zi = np.zeros((K.size + 1, X.shape[1]))
    y, _ = tarvolin._core.call(K, X, zi, *quantizers, structure=structure)
    reference, _ = tarvolin._core.call(K, X, zi, *[tarvolin.exact(precision=256) for _ in range(6)],
                                       structure=structure)
    error = np.abs(y - reference)
    noise = np.sum(error ** 2)
    snr = np.inf if noise == 0 else 10 * np.log10(np.sum(reference ** 2) / noise)
    return snr, error.max(), np.sqrt(np.mean(error ** 2)), quantizers


@pytest.mark.parametrize("structure", ["analysis", "synthesis"])
def test_every_record_is_the_call_by_hand(structure):
    result = tarvolin.sweep(K, X, vary=VARY, jobs=3, structure=structure, **TEMPLATES)
    assert len(result) == result.size == 4 * 2 * 2
    assert result.best is None
    assert result.structure == structure
    overflowing = 0
    for record in result.records:
        snr, max_error, rms, quantizers = by_hand(record, structure)
        assert record["snr_db"] == pytest.approx(snr, rel=1e-12)
        assert record["max_abs_error"] == pytest.approx(max_error, rel=1e-12, abs=1e-300)
        assert record["rms_error"] == pytest.approx(rms, rel=1e-12)
        for role, quantizer in zip(tarvolin.sweeps.ROLES, quantizers):
            assert record[role + "_calls"] == quantizer.calls
            assert record[role + "_overflows"] == quantizer.overflows
            assert record[role + "_underflows"] == quantizer.underflows
            if quantizer.calls:
                assert_same(record[role + "_min"], np.float64(quantizer.min), role)
                assert_same(record[role + "_max"], np.float64(quantizer.max), role)
        overflowing += record["overflows"] > 0
    # The grid reaches both sides of the no-overflow goal; the decoder's gain
    # makes every point of this grid overflow.
    assert 0 < overflowing
    assert overflowing < len(result) or structure == "synthesis"


def test_one_worker_and_four_give_the_same_records():
    one = tarvolin.sweep(K, X, vary=VARY, jobs=1, **TEMPLATES)
    four = tarvolin.sweep(K, X, vary=VARY, jobs=4, **TEMPLATES)
    same_records(one.records, four.records)
    # Cartesian order: the first variable slowest, the last fastest.
    assert list(one.records["W"][:4]) == [3, 3, 3, 3]
    assert list(one.records["R"][:4]) == ["nearest", "nearest", "floor", "floor"]
    assert list(one.records["S"][:4]) == [0, 2, 0, 2]
    assert one.records["product"][2] == "fixed:6:4,rounding=floor"


@pytest.mark.parametrize("target, no_overflow", [(15.0, False), (15.0, True), (25.0, True),
                                                 (None, True), (1e9, False)])
def test_the_cheapest_point_is_the_one_brute_force_finds(target, no_overflow):
    result = tarvolin.sweep(K, X, vary=VARY, target_snr=target, no_overflow=no_overflow,
                            jobs=2, **TEMPLATES)
    meeting = [(r["total_bits"], -r["snr_db"], r["point"]) for r in result.records
               if (target is None or r["snr_db"] >= target)
               and (not no_overflow or r["overflows"] == 0)]
    if not meeting:
        assert result.best is None
    else:
        assert result.best["point"] == min(meeting)[2]


def test_bisection_finds_the_first_point_that_meets_the_goal():
    templates = dict(multiplicand="fixed:{W+1}:{W-1}", product="fixed:{2*W}:{2*W-2}",
                     sum="fixed:{2*W+2}:{2*W-2}")
    full = tarvolin.sweep(K, X, vary={"W": range(2, 25)}, target_snr=60, no_overflow=True,
                          **templates)
    bisected = tarvolin.sweep(K, X, vary={"W": range(2, 25)}, target_snr=60, no_overflow=True,
                              bisect=True, jobs=2, **templates)
    assert bisected.bisected and not full.bisected
    assert len(bisected) < len(full)
    assert bisected.best["point"] == full.best["point"]
    same_records(bisected.records, full.records[bisected.records["point"]])


@pytest.mark.parametrize("vary, templates, message", [
    ({"W": range(8, 4)}, dict(sum="fixed:{W}:0"), 'vary["W"]: empty range'),
    ({"W": "8..4"}, dict(sum="fixed:{W}:0"), 'vary["W"]: empty range'),
    ({"W": "..4"}, dict(sum="fixed:{W}:0"), 'vary["W"]: bad start "" (an integer expected)'),
    ({"W": "1,1"}, dict(sum="fixed:{W}:0"), 'vary["W"]: "1" listed twice'),
    ({"W": range(1, 3)}, dict(sum="fixed:{W}:{V}"), "at W=1: {V}: unknown variable V"),
    ({"W": [3, 0, 1]}, dict(sum="fixed:{W}:0"), 'at W=0 gives "fixed:0:0"'),
    ({"W": [1, 2]}, dict(sum="trim:8"), 'vary["W"]: no template uses {W}'),
    ({"R": ["sum", "q4"]}, dict(product="same:{R}", sum="same:product"),
     'product= "same:sum": same:ROLE goes round in a circle at R=sum'),
])
def test_bad_grids_name_the_first_bad_point(vary, templates, message):
    with pytest.raises(ValueError) as raised:
        tarvolin.sweep(K, X, vary=vary, **templates)
    assert message in str(raised.value)
    # In Python's words: no option of the command.
    assert "--" not in str(raised.value)


@pytest.mark.parametrize("k, x, message", [
    (np.full((3, 2), 0.1), X, "k: a matrix of 3x2 coefficients needs frame=N "),
    (K, np.zeros(0), "x: no samples"),
    (K, np.zeros((0, 2)), "x: no samples"),
])
def test_inputs_with_nothing_to_sweep_are_value_errors(k, x, message):
    with pytest.raises(ValueError) as raised:
        tarvolin.sweep(k, x, vary=VARY, **TEMPLATES)
    assert str(raised.value).startswith(message)


def segmental_by_hand(y, reference, hop):
    """Per frame of hop samples, channels pooled: the mean of the SNRs clamped to
    [-10, 35] dB over the frames within 40 dB of the loudest (energy per sample),
    and the lowest of their SNRs."""
    snr, loudness = [], []
    for first in range(0, len(y), hop):
        e = y[first:first + hop] - reference[first:first + hop]
        r = reference[first:first + hop]
        noise = np.sum(np.abs(e) ** 2)
        with np.errstate(divide="ignore"):
            snr.append(np.inf if noise == 0 else 10 * np.log10(np.sum(np.abs(r) ** 2) / noise))
        loudness.append(np.mean(np.abs(r) ** 2))
    snr, loudness = np.array(snr), np.array(loudness)
    active = loudness >= loudness.max() * 1e-4
    worst = int(np.flatnonzero(active)[np.argmin(snr[active])])
    return np.mean(np.clip(snr[active], -10, 35)), worst, snr[worst]


def test_a_framewise_sweep_is_lattice_frame_by_frame_point_by_point():
    hop = 60
    rows = -(-X.shape[0] // hop)
    k = np.stack([K * (1 - 0.3 * i) for i in range(rows)])
    x = X.copy()
    x[60:120] = 0  # a silent frame, left out of the segmental mean
    result = tarvolin.sweep(k, x, vary={"W": range(4, 13, 4)}, frame=100, hop=hop, jobs=2,
                            multiplicand="fixed:{W+1}:{W-1}", sum="fixed:{W+2}:{W-1}",
                            target_snr=10, snr="worst-frame")
    exact = tarvolin.exact(precision=256)
    reference = tarvolin.lattice(k, x, frame=hop, multiplicand=exact, product=exact,
                                 sum=exact).y
    for record in result.records:
        y = tarvolin.lattice(k, x, frame=hop, multiplicand=record["multiplicand"],
                             sum=record["sum"]).y
        segmental, worst, worst_snr = segmental_by_hand(y, reference, hop)
        assert record["segmental_snr_db"] == pytest.approx(segmental, rel=1e-12)
        assert record["worst_frame"] == worst
        assert record["worst_frame_start"] == worst * hop
        assert record["worst_frame_snr_db"] == pytest.approx(worst_snr, rel=1e-12)
        noise = np.sum((y - reference) ** 2)
        assert record["snr_db"] == pytest.approx(10 * np.log10(np.sum(reference ** 2) / noise),
                                                 rel=1e-12)
    meets = result.records[result.records["worst_frame_snr_db"] >= 10]
    assert result.best is not None and result.best["point"] == meets["point"][0]
    with pytest.raises(ValueError, match="frames are measured only with frame="):
        tarvolin.sweep(K, X, vary=VARY, target_snr=10, snr="segmental", **TEMPLATES)
    with pytest.raises(ValueError, match="frame: framewise coefficients have"):
        tarvolin.sweep(k[:-1], x, vary={"W": [8]}, frame=hop, sum="fixed:{W}:{W-1}")


def test_a_given_reference_replaces_the_exact_run():
    wanted = tarvolin.lattice(K, X, sum="fixed:8:7").y
    result = tarvolin.sweep(K, X, vary={"W": [6, 8]}, sum="fixed:{W}:{W-1}", reference=wanted,
                            jobs=2)
    y = tarvolin.lattice(K, X, sum="fixed:6:5").y
    snr = 10 * np.log10(np.sum(wanted ** 2) / np.sum((y - wanted) ** 2))
    assert result.records["snr_db"][0] == pytest.approx(snr, rel=1e-12)
    assert result.records["snr_db"][1] == np.inf
    with pytest.raises(ValueError, match=r"^reference: shape \(5, 2\), but y has x's shape"):
        tarvolin.sweep(K, X, vary={"W": [6]}, sum="fixed:{W}:{W-1}", reference=wanted[:5])


def test_a_point_whose_snr_is_not_a_number_fails_naming_its_values():
    # Near the largest double the exact reference overflows: an infinite
    # signal over an infinite noise.
    for jobs in (1, 2):
        with pytest.raises(tarvolin.PluginError,
                           match=r"^tarvolin: point \d \(W=\d\): the SNR is not a number "):
            tarvolin.sweep([0.5, -0.3], [1e308, -1e308, 1e308], vary={"W": [2, 3]},
                           sum="fixed:{W}:0", jobs=jobs)


def test_a_failing_point_raises_the_plugins_error():
    for jobs in (1, 4):
        with pytest.raises(tarvolin.PluginError,
                           match=r"^tarvolin: length\(zi\) must be equal to length\(lattice\)\+1\.$"):
            tarvolin.sweep(K, X, zi=np.zeros((2, 2)), vary=VARY, jobs=jobs, **TEMPLATES)


def test_quantizers_stand_for_their_specs_and_records_go_to_pandas():
    result = tarvolin.sweep(K, X, multiplicand=tarvolin.q15(), product="trim:{P}",
                            sum="same:product", vary={"P": [10, 20]})
    assert list(result.records["multiplicand"]) == ["fixed:16:15"] * 2
    assert list(result.records["sum"]) == ["same:product"] * 2
    assert list(result.records["total_bits"]) == [16 + 10 + 10, 16 + 20 + 20]
    pandas = pytest.importorskip("pandas", reason="pandas is not installed")
    frame = result.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame["P"]) == [10, 20]


def test_the_plot_marks_the_target_and_the_cheapest_point():
    matplotlib = pytest.importorskip("matplotlib", reason="matplotlib is not installed")
    matplotlib.use("Agg")
    result = tarvolin.sweep(K, X, vary=VARY, target_snr=20, no_overflow=True, **TEMPLATES)
    figure = result.plot()
    top, bottom = figure.axes
    assert any(list(line.get_ydata()) == [20, 20] for line in top.get_lines())
    marked = [c.get_offsets() for c in top.collections]
    assert any(np.array_equal(o, [[result.best["total_bits"], result.best["snr_db"]]])
               for o in marked)
    assert sorted(p.get_height() for p in bottom.patches) == sorted(result.records["overflows"])


@pytest.mark.parametrize("jobs", [0, 2, 3, 16])
def test_lattice_across_workers_equals_one_call(jobs):
    rng = np.random.default_rng(12)
    x = rng.uniform(-1.5, 1.5, (60, 2, 3)) + 1j * rng.uniform(-1.5, 1.5, (60, 2, 3))
    zi = rng.uniform(-0.5, 0.5, (4, 2, 3))
    quantizers = lambda: dict(multiplicand=tarvolin.quantizer("fixed:8:6"),
                              product=tarvolin.quantizer("fixed:12:9,overflow=wrap"),
                              sum=tarvolin.quantizer("float:5:6"))
    once, split = quantizers(), quantizers()
    for _ in range(2):  # statistics carry on from call to call in both
        expected = tarvolin.lattice(K, x, zi, **once)
        actual = tarvolin.lattice(K, x, zi, jobs=jobs, **split)
        assert_same(actual.y, expected.y)
        assert_same(actual.zf, expected.zf)
        for role in once:
            a, b = split[role], once[role]
            assert (a.calls, a.overflows, a.underflows, a.counter) == (
                b.calls, b.overflows, b.underflows, b.counter), role
            assert_same(np.float64(a.min), np.float64(b.min), role)
            assert_same(np.float64(a.max), np.float64(b.max), role)


def test_lattice_jobs_refuses_history_and_frames():
    with pytest.raises(ValueError, match="history"):
        tarvolin.lattice(K, X[:, 0], history=True, jobs=2)
    with pytest.raises(ValueError, match="frame"):
        tarvolin.lattice(np.ones((3, 2)) * 0.1, X[:30], frame=10, jobs=2)
