"""tarvolin.limit_cycles: the same records as `tarvolin limit-cycles`, and its errors."""

import json
import os
import subprocess

import numpy as np
import pytest

import tarvolin


def _command(tmp_path, arguments):
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    out = tmp_path / "out"
    subprocess.run([path, "limit-cycles", "-q", "-o", str(out)] + arguments, check=True,
                   capture_output=True)
    return json.loads((out / "limit_cycles.json").read_text())


def _zi_of(record_zi):
    """A JSON ZI (numbers, or [re, im] pairs) as an array."""
    if record_zi and isinstance(record_zi[0], list):
        return np.array([complex(re, im) for re, im in record_zi])
    return np.array(record_zi, dtype=float)


CASES = [
    # A wrap-around second-order section from random starts.
    (dict(k=[0.9375, 0.9375], multiplicand="fixed:5:4", product="fixed:5:4",
          sum="fixed:5:4,overflow=wrap", trials=6, seed=4),
     ["-k", "0.9375,0.9375", "--multiplicand", "fixed:5:4", "--product", "fixed:5:4",
      "--sum", "fixed:5:4,overflow=wrap", "--trials", "6", "--seed", "4"]),
    # Complex coefficients in Q15 from given starts: one rings within 60 samples, one not yet.
    (dict(k=np.array([0.5 + 0.5j, -0.3j]), multiplicand="q15", product="q15", sum="q15",
          zi=np.array([[0.25, 0.5j], [-0.125, 0.0], [0.0, 0.0]]), samples=60),
     ["-k", "0.5+0.5i,-0.3i", "--multiplicand", "q15", "--product", "q15", "--sum", "q15",
      "-z", "0.25,0.5i;-0.125,0;0,0", "--samples", "60"]),
]


@pytest.mark.parametrize("keywords, arguments", CASES)
def test_the_records_are_the_commands(tmp_path, keywords, arguments):
    if "-z" in arguments:
        # The inline list is a column: the command reads the ZI matrix from a file.
        at = arguments.index("-z")
        rows = arguments[at + 1].split(";")
        (tmp_path / "zi.csv").write_text("\n".join(rows) + "\n")
        arguments = arguments[:at + 1] + [str(tmp_path / "zi.csv")] + arguments[at + 2:]
    expected = _command(tmp_path, arguments)["starts"]
    records = tarvolin.limit_cycles(**keywords)
    assert len(records) == len(expected)
    for record, want in zip(records, expected):
        np.testing.assert_array_equal(record["zi"], _zi_of(want["zi"]))
        for field in ("start", "outcome", "start_sample", "period", "peak", "peak_lsbs"):
            assert record[field] == want[field], field
    assert {r["outcome"] for r in records} <= {"decays", "limit-cycle", "undecided"}


def test_a_quantizer_stands_for_its_spec():
    by_text = tarvolin.limit_cycles([0.9375], "fixed:4:3", "fixed:4:3", "fixed:4:3",
                                    zi=[[0.125], [0.0]])
    q = tarvolin.fixed(4, 3)
    by_object = tarvolin.limit_cycles([0.9375], q, q, q, zi=[[0.125], [0.0]])
    assert len(by_text) == 1
    assert by_text[0]["outcome"] == "limit-cycle" and by_text[0]["period"] == 2
    for field in ("outcome", "start_sample", "period", "peak", "peak_lsbs"):
        assert by_object[0][field] == by_text[0][field]


@pytest.mark.parametrize("keywords, message", [
    (dict(), "either as zi or as trials"),
    (dict(zi=[[0.5], [0.0]], trials=2), "either as zi or as trials"),
    (dict(trials=2, sum="exact"), 'sum= "exact"'),
    (dict(trials=2, sum="float:5:10"), "sum=: random starts need a fixed-point"),
    (dict(zi=[0.5]), "zi must have one more row"),
    (dict(trials=2, samples=0), "samples must be in"),
])
def test_wrong_arguments_are_named(keywords, message):
    arguments = dict(multiplicand="fixed:4:3", product="fixed:4:3", sum="fixed:4:3")
    arguments.update(keywords)
    with pytest.raises(ValueError, match=message):
        tarvolin.limit_cycles([0.9375], **arguments)


def test_a_sweep_leaves_out_a_point_whose_decoder_rings():
    k = [0.9375, 0.9375]
    x = 0.1 * np.sin(0.3 * np.arange(40))
    template = "fixed:5:4,rounding={R},overflow=wrap"
    arguments = dict(multiplicand=template, product=template, sum=template,
                     vary={"R": ["nearest", "zero"]}, no_overflow=True, jobs=1)
    plain = tarvolin.sweep(k, x, **arguments)
    assert plain.best["point"] == 0  # to nearest: the better SNR
    assert "ringing_starts" not in plain.records.dtype.names

    checked = tarvolin.sweep(k, x, no_limit_cycles=True, trials=6, **arguments)
    assert checked.no_limit_cycles
    assert checked.best["point"] == 1
    for record in checked.records:
        spec = str(record["sum"])
        starts = tarvolin.limit_cycles(k, spec, spec, spec, trials=6)
        assert record["ringing_starts"] == sum(s["outcome"] == "limit-cycle" for s in starts)
    assert checked.records["ringing_starts"][0] > 0
    assert checked.records["ringing_starts"][1] == 0
    # The check changes nothing else.
    for name in plain.records.dtype.names:
        if name != "seconds":
            floats = plain.records[name].dtype.kind == "f"
            assert np.array_equal(plain.records[name], checked.records[name],
                                  equal_nan=floats), name

    with pytest.raises(ValueError, match="trials must be a positive integer"):
        tarvolin.sweep(k, x, no_limit_cycles=True, trials=0, **arguments)
