"""The sweep's cost counted by yosys: each point's cost is the cell count that
`tarvolin rtl --area` prints for the same formats, each distinct design is
synthesized once, the front and the goal read that cost, and what the
generator refuses or a missing yosys is an error before any point runs."""

import csv
import json
import os
import shutil
import stat
import subprocess

import numpy as np
import pytest

import tarvolin

K = "0.5,-0.25"
X = "0.9,0.5,-0.9,0.8,0.1,-0.3"
# W-bit multiplier inputs and coefficients, exact products, sums with two
# integer bits; the samples enter in the sum format.
FORMATS = {"--coefficient-format": "fixed:{W}:{W-1}", "--multiplicand": "fixed:{W}:{W-1}",
           "--product": "fixed:{2*W}:{2*W-2}", "--sum": "fixed:{W+2}:{W-1}"}


def templates(**changed):
    """The options of FORMATS, some changed (product="exact")."""
    formats = dict(FORMATS, **{"--" + role: spec for role, spec in changed.items()})
    return [word for option in formats.items() for word in option]


TEMPLATES = templates()


def command():
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    return path


def need_yosys():
    if not shutil.which("yosys"):
        pytest.skip("yosys is not installed (make test installs it)")


def area_by_hand(tmp_path, w, stages, extra=()):
    """The cell count `tarvolin rtl --area` prints for the formats of W."""
    formats = {"coefficients": "fixed:%d:%d" % (w, w - 1), "input": "fixed:%d:%d" % (w + 2, w - 1),
               "multiplicand": "fixed:%d:%d" % (w, w - 1),
               "product": "fixed:%d:%d" % (2 * w, 2 * w - 2), "sum": "fixed:%d:%d" % (w + 2, w - 1)}
    line = [command(), "rtl", "--stages", str(stages), "--area", "-o",
            str(tmp_path / ("rtl-%d-%s" % (w, "-".join(extra))))] + list(extra)
    for role, spec in formats.items():
        line += ["--" + role, spec]
    finished = subprocess.run(line, capture_output=True, text=True, check=True)
    area = [l for l in finished.stdout.splitlines() if l.startswith("area: ")]
    return int(area[0].split()[1])


def on_front(costs, snrs):
    """The front by its definition: no other point as cheap and as good, one of
    them strictly."""
    return [not any(c2 <= c and s2 >= s and (c2 < c or s2 > s)
                    for c2, s2 in zip(costs, snrs)) for c, s in zip(costs, snrs)]


def counting_yosys(tmp_path):
    """A directory whose yosys logs each run before it runs the real one."""
    real = shutil.which("yosys")
    directory = tmp_path / "counting"
    directory.mkdir()
    wrapper = directory / "yosys"
    wrapper.write_text('#!/bin/sh\necho run >> "%s"\nexec "%s" "$@"\n'
                       % (directory / "runs.log", real))
    wrapper.chmod(wrapper.stat().st_mode | stat.S_IXUSR)
    return directory


def test_the_command_costs_each_point_as_rtl_area_counts_it(tmp_path):
    need_yosys()
    yosys = counting_yosys(tmp_path)
    # P only raises the working precision of q4, so each W is one design
    # however many P there are.
    line = [command(), "sweep", "-k", K, "-x", X, "--vary", "W=6..8", "--vary", "P=60,64",
            "--q4", "exact,precision={P}", "--cost", "yosys", "--target-snr", "20", "-j", "3",
            "-o", str(tmp_path / "out")] + TEMPLATES
    environment = dict(os.environ, PATH="%s:%s" % (yosys, os.environ.get("PATH", "")))
    finished = subprocess.run(line, capture_output=True, text=True, env=environment)
    assert finished.returncode == 0, finished.stderr
    assert (yosys / "runs.log").read_text().count("run") == 3
    by_hand = {w: area_by_hand(tmp_path, w, 2) for w in (6, 7, 8)}

    with open(tmp_path / "out" / "sweep.csv", newline="") as file:
        rows = list(csv.DictReader(file))
    assert [int(row["cost"]) for row in rows] == [by_hand[int(row["W"])] for row in rows]
    assert {row["cost_kind"] for row in rows} == {"yosys"}
    costs = [int(row["cost"]) for row in rows]
    snrs = [float(row["snr_db"]) for row in rows]
    assert [row["pareto"] == "true" for row in rows] == on_front(costs, snrs)

    document = json.loads((tmp_path / "out" / "sweep.json").read_text())
    assert document["cost_kind"] == "yosys"
    assert [p["cost"]["total"] for p in document["points"]] == costs
    # The goal minimizes the cost by default with a coefficient format: the
    # fewest cells among the points that meet it, ties to the higher SNR.
    meeting = [i for i, s in enumerate(snrs) if s >= 20]
    assert document["best"] == min(meeting, key=lambda i: (costs[i], -snrs[i]))
    assert "(cost in cells yosys synthesizes;" in finished.stdout
    page = (tmp_path / "out" / "report.html").read_text()
    assert 'data-cost-kind="yosys"' in page


def test_python_costs_the_variant_and_structure_of_its_inputs(tmp_path):
    need_yosys()
    # Real coefficients with complex samples: variant C, in the synthesis lattice.
    k = np.array([0.5, -0.25])
    x = np.array([0.9, 0.5, -0.9, 0.8]) + 0.3j * np.array([0.1, -0.6, 0.2, 0.7])
    result = tarvolin.sweep(k, x, vary={"W": [6, 7]}, coefficients="fixed:{W}:{W-1}",
                            multiplicand="fixed:{W}:{W-1}", product="fixed:{2*W}:{2*W-2}",
                            sum="fixed:{W+2}:{W-1}", structure="synthesis", cost="yosys", jobs=2)
    records = result.records
    assert list(records["cost_kind"]) == ["yosys", "yosys"]
    assert list(records["cost"]) == [
        area_by_hand(tmp_path, w, 2, ["--structure", "synthesis", "--variant", "C"])
        for w in (6, 7)]
    assert list(records["cost_multipliers"]) == [0, 0]
    assert list(records["pareto"]) == on_front(list(records["cost"]), list(records["snr_db"]))
    model = tarvolin.sweep(k, x, vary={"W": [6, 7]}, coefficients="fixed:{W}:{W-1}",
                           multiplicand="fixed:{W}:{W-1}", sum="fixed:{W+2}:{W-1}")
    assert list(model.records["cost_kind"]) == ["model", "model"]


# What the generator refuses, named by point and role, before yosys is looked
# for: the PATH here has none.
REFUSED = [
    ({"product": "float:5:{W}"}, "point 0 (W=6): product: float:5:6 is not a fixed-point"),
    ({"sum": "exact"}, "point 0 (W=6): sum: exact is not a fixed-point format"),
    ({"sum": "fixed:60:50"}, "point 0 (W=6): sum: fixed:60:50 has values that no double"),
]


@pytest.mark.parametrize("change, message", REFUSED)
def test_a_refused_point_is_a_usage_error_before_anything_runs(tmp_path, change, message):
    line = [command(), "sweep", "-k", K, "-x", X, "--vary", "W=6..7", "--cost", "yosys",
            "-o", str(tmp_path / "out")] + templates(**change)
    finished = subprocess.run(line, capture_output=True, text=True,
                              env=dict(os.environ, PATH=str(tmp_path)))
    assert finished.returncode == 2
    assert finished.stderr.startswith("tarvolin: --cost yosys: " + message)
    assert "input" not in finished.stderr
    assert not (tmp_path / "out").exists()


def test_the_yosys_cost_needs_a_coefficient_format():
    line = [command(), "sweep", "-k", K, "-x", X, "--vary", "W=6..7", "--multiplicand",
            "fixed:{W}:{W-1}", "--sum", "fixed:{W+2}:{W-1}", "--cost", "yosys"]
    finished = subprocess.run(line, capture_output=True, text=True)
    assert finished.returncode == 2
    assert finished.stderr.startswith("tarvolin: --cost yosys needs --coefficient-format")
    with pytest.raises(ValueError, match="needs coefficients="):
        tarvolin.sweep([0.5], [0.5, 0.25], multiplicand="q15", sum="q15", cost="yosys")
    with pytest.raises(ValueError, match=r'cost="yosys": point 0 \(W=7\): product: float'):
        tarvolin.sweep([0.5], [0.5, 0.25], vary={"W": [7]}, coefficients="q15",
                       multiplicand="q15", product="float:5:{W}", sum="q15", cost="yosys")


def test_a_missing_yosys_says_how_to_install_it(tmp_path, monkeypatch):
    line = [command(), "sweep", "-k", K, "-x", X, "--vary", "W=9..10", "--cost", "yosys",
            "-o", str(tmp_path / "out")] + TEMPLATES
    finished = subprocess.run(line, capture_output=True, text=True,
                              env=dict(os.environ, PATH=str(tmp_path)))
    assert finished.returncode == 2
    assert finished.stderr == ("tarvolin: --cost yosys: yosys is not on PATH (Debian: apt-get "
                               "install yosys); --cost model needs nothing\n")
    assert not (tmp_path / "out").exists()
    # A design of its own, which no earlier sweep of this process has counted.
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(RuntimeError, match=r'cost="yosys": yosys is not on PATH \(Debian'):
        tarvolin.sweep([0.5, 0.1, 0.2], [0.5, 0.25], vary={"W": [11]},
                       coefficients="fixed:{W}:{W-1}", multiplicand="fixed:{W}:{W-1}",
                       product="fixed:{2*W}:{2*W-2}", sum="fixed:{W+2}:{W-1}", cost="yosys")
