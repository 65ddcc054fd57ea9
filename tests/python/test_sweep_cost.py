"""tarvolin.sweep with a coefficient format: each point is the call on k rounded
by hand, its cost is the model's formula, the front and the cheapest point are
those of their definitions, and plot() labels every point."""

import numpy as np
import pytest

import tarvolin
from test_sweep import K, X

TEMPLATES = dict(multiplicand="fixed:16:13", product="q31", sum="fixed:{C+S}:{C+S-4}")
VARY = {"C": range(3, 9), "S": [12, 16]}


def rounded_by_hand(k, c):
    """fixed:C:C-1 by its definition: the nearest multiple of 2^-(C-1) (no value
    of K is a tie), saturated to [-1, 1 - 2^-(C-1)]."""
    step = 2.0 ** (1 - c)
    return np.clip(np.round(k / step) * step, -1.0, 1.0 - step)


def test_every_record_is_the_call_on_k_rounded_by_hand():
    result = tarvolin.sweep(K, X, vary=VARY, coefficients="fixed:{C}:{C-1}", jobs=2,
                            **TEMPLATES)
    zi = np.zeros((K.size + 1, X.shape[1]))
    reference, _ = tarvolin.call(K, X, zi, *[tarvolin.exact(precision=256) for _ in range(6)])
    for record in result.records:
        c = int(record["C"])
        k = rounded_by_hand(K, c)
        quantizers = [tarvolin.exact() for _ in range(3)] + [
            tarvolin.quantizer(record[role]) for role in ("multiplicand", "product", "sum")]
        y, _ = tarvolin.call(k, X, zi, *quantizers)
        error = np.abs(y - reference)
        assert record["coefficient"] == "fixed:%d:%d" % (c, c - 1)
        assert record["max_abs_error"] == pytest.approx(error.max(), rel=1e-12)
        assert record["coefficient_calls"] == K.size
        assert record["coefficient_largest_change"] == np.abs(k - K).max()
        assert record["coefficient_stable"]
        assert record["total_bits"] == 16 + 32 + (c + record["S"]) + c


def test_cost_front_and_cheapest_follow_their_definitions():
    result = tarvolin.sweep(K, X, vary=VARY, coefficients="fixed:{C}:{C-1}", target_snr=30,
                            **TEMPLATES)
    assert result.minimize == "cost"
    r = result.records
    # Three real stages: 2 multipliers of 16 x C cells, 2 adders and one
    # register of the sum word each.
    s = r["C"] + r["S"]
    assert list(r["cost_multipliers"]) == list(3 * 2 * 16 * r["C"])
    assert list(r["cost_adders"]) == list(3 * 2 * s)
    assert list(r["cost_registers"]) == list(3 * 1 * s)
    assert list(r["cost"]) == list(3 * 2 * 16 * r["C"] + 3 * 2 * s + 3 * s)
    for i, record in enumerate(r):
        dominated = any(o["cost"] <= record["cost"] and o["snr_db"] >= record["snr_db"]
                        and (o["cost"] < record["cost"] or o["snr_db"] > record["snr_db"])
                        for o in r)
        assert record["pareto"] == (not dominated), i
    assert not r["pareto"].all()
    meeting = [(rec["cost"], -rec["snr_db"], rec["point"]) for rec in r if rec["snr_db"] >= 30]
    assert result.best["point"] == min(meeting)[2]
    by_bits = tarvolin.sweep(K, X, vary=VARY, coefficients="fixed:{C}:{C-1}", target_snr=30,
                             minimize="bits", **TEMPLATES)
    meeting = [(rec["total_bits"], -rec["snr_db"], rec["point"]) for rec in r
               if rec["snr_db"] >= 30]
    assert by_bits.best["point"] == min(meeting)[2]
    with pytest.raises(ValueError, match="minimize"):
        tarvolin.sweep(K, X, minimize="area")
    with pytest.raises(ValueError, match=r"coefficients= \"fixed:\{C-3\}:0\" at C=3"):
        tarvolin.sweep(K, X, vary={"C": [3]}, coefficients="fixed:{C-3}:0")


def test_without_a_coefficient_format_nothing_is_rounded():
    result = tarvolin.sweep(K, X, vary={"W": [8, 12]}, sum="fixed:{W}:{W-2}")
    assert result.minimize == "bits"
    assert list(result.records["coefficient"]) == ["", ""]
    assert list(result.records["coefficient_calls"]) == [0, 0]
    # The multiplicand is exact: its multipliers count 0 bits.
    assert list(result.records["cost_multipliers"]) == [0, 0]
    assert list(result.records["cost_adders"]) == [3 * 2 * 8, 3 * 2 * 12]


def test_the_plot_labels_every_point_with_its_values_and_overflows():
    matplotlib = pytest.importorskip("matplotlib", reason="matplotlib is not installed")
    matplotlib.use("Agg")
    vary = {"C": [4, 8], "I": [0, 3]}
    result = tarvolin.sweep(K, X, vary=vary, coefficients="fixed:{C}:{C-1}",
                            multiplicand="fixed:16:{15-I}", product="q31", sum="q31")
    top = result.plot().axes[0]
    labels = sorted(t.get_text() for t in top.texts)
    expected = sorted("C=%d, I=%d" % (rec["C"], rec["I"])
                      + (" (%d ovf)" % rec["overflows"] if rec["overflows"] else "")
                      for rec in result.records)
    assert labels == expected
    assert any("ovf" in label for label in labels)


@pytest.mark.parametrize("c", [4, 7, 12])
def test_lattice_with_a_coefficient_format_is_the_lattice_on_k_rounded_by_hand(c):
    spec = "fixed:%d:%d" % (c, c - 1)
    quantizers = lambda: dict(multiplicand="fixed:16:13", product="q31", sum="fixed:32:28")
    given = tarvolin.lattice(K, X, coefficients=spec, **quantizers())
    by_hand = tarvolin.lattice(rounded_by_hand(K, c), X, **quantizers())
    np.testing.assert_array_equal(given.y, by_hand.y)
    np.testing.assert_array_equal(given.zf, by_hand.zf)
    assert given.coefficients.spec == spec and given.coefficients.calls == K.size
    assert given.coefficient_change == np.abs(rounded_by_hand(K, c) - K).max()
    assert given.coefficients_stable
    assert by_hand.coefficients is None and by_hand.coefficient_change is None


def test_lattice_rounds_complex_and_framewise_coefficients_part_by_part():
    k = np.array([0.3 + 0.61j, -0.2 - 0.77j])
    x = np.linspace(-0.5, 0.5, 16)
    result = tarvolin.lattice(k, x, coefficients="fixed:6:5")
    by_hand = tarvolin.lattice(rounded_by_hand(k.real, 6) + 1j * rounded_by_hand(k.imag, 6), x)
    np.testing.assert_array_equal(result.y, by_hand.y)
    assert result.coefficients.calls == 2 * k.size
    frames = np.array([[0.5, -0.25], [0.999, 0.1]])
    framewise = tarvolin.lattice(frames, x, frame=8, coefficients="fixed:8:4")
    np.testing.assert_array_equal(
        framewise.y, tarvolin.lattice(np.round(frames * 16) / 16, x, frame=8).y)
    # 0.999 rounds to 1 with four fraction bits.
    assert not framewise.coefficients_stable
