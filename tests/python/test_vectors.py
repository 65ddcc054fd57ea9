"""Test vectors: `tarvolin vectors` and tarvolin.vectors against an exact model
of both lattices in integer codes (every ops line, every file), against
`tarvolin filter`'s outputs converted to codes by hand, against the trace of
tarvolin.lattice, and against each other; and the refused configuration."""

import json
import os
import shlex
import subprocess
from fractions import Fraction
from math import floor

import numpy as np
import pytest

import tarvolin


def command_path():
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    return path


def run_command(*arguments):
    return subprocess.run([command_path(), *map(str, arguments)], capture_output=True, text=True)


class Fixed:
    """fixed:W:F by its definition: code = round(value * 2^F), nearest ties away
    from zero or floor, then saturated or wrapped into W-bit two's complement."""

    def __init__(self, word, fraction, rounding="nearest", overflow="saturate"):
        self.word, self.fraction, self.rounding, self.overflow = word, fraction, rounding, overflow

    @property
    def spec(self):
        spec = "fixed:%d:%d" % (self.word, self.fraction)
        if self.rounding != "nearest":
            spec += ",rounding=" + self.rounding
        if self.overflow != "saturate":
            spec += ",overflow=" + self.overflow
        return spec

    def code(self, value):
        scaled = Fraction(value) * 2**self.fraction
        if self.rounding == "floor":
            code = floor(scaled)
        else:
            code = floor(abs(scaled) + Fraction(1, 2)) * (1 if scaled >= 0 else -1)
        low, high = -(2 ** (self.word - 1)), 2 ** (self.word - 1) - 1
        if self.overflow == "wrap":
            code = (code - low) % 2**self.word + low
        return min(max(code, low), high)

    def value(self, code):
        return Fraction(code, 2**self.fraction)

    def quantize(self, value):
        return self.value(self.code(value))

    def word_text(self, value):
        code = self.code(value) % 2**self.word
        return "%0*x" % ((self.word + 3) // 4, code)


def model(structure, k_frames, frame, x, zi, formats):
    """The lattice in exact rationals with each step quantized by its format:
    the ops lines (before as a Fraction), y and the state history."""
    inp, mult, prod, acc = (formats[r] for r in ("input", "multiplicand", "product", "sum"))
    stages = len(k_frames[0])
    s = list(zi)
    ops, ys, history = [], [], []

    def step(n, i, path, label, role, fmt, value):
        after = fmt.quantize(value)
        ops.append((n, i, path, label, role, value, after))
        return after

    for n, sample in enumerate(x):
        k = k_frames[n // frame if frame else 0]
        new = list(s)
        f = sample
        order = range(stages) if structure == "analysis" else reversed(range(stages))
        if structure == "analysis":
            new[0] = sample
        for i in order:
            m = step(n, i, "forward", "s", "multiplicand", mult, s[i])
            p = step(n, i, "forward", "k*s", "product", prod, k[i] * m)
            if structure == "analysis":
                f_next = step(n, i, "forward", "f+k*s", "sum", acc, f + p)
            else:
                f = f_next = step(n, i, "forward", "f-k*s", "sum", acc, f - p)
            m = step(n, i, "backward", "f", "multiplicand", mult, f)
            p = step(n, i, "backward", "h*f", "product", prod, k[i] * m)
            g = step(n, i, "backward", "s+h*f", "sum", acc, s[i] + p)
            if i + 1 < stages:
                new[i + 1] = g
            f = f_next
        if structure == "synthesis":
            new[0] = f
        s = new
        ys.append(f)
        history.append(list(s))
    return ops, ys, history


def read_lines(directory, name):
    return (directory / name).read_text().split()


def state_formats(structure, stages, formats):
    rows = [formats["sum"]] * (stages + 1)
    if structure == "analysis":
        rows[0] = formats["input"]
    return rows


def hex_of_fraction(value):
    return ("-" if value < 0 else "") + "%x" % abs(value.numerator)


# structure, formats, k (frames x M), frame, x, zi
CASES = [
    ("analysis", dict(coefficients=Fixed(16, 15), input=Fixed(16, 15), multiplicand=Fixed(16, 15),
                      product=Fixed(32, 31), sum=Fixed(16, 15)),
     [[0.5, 0.25]], None, [0.9, 0.5, -0.9, 0.8, -1.0, 0.99], [0.0, 0.0, 0.0]),
    ("analysis", dict(coefficients=Fixed(12, 10), input=Fixed(10, 8), multiplicand=Fixed(12, 9),
                      product=Fixed(24, 18, "floor"), sum=Fixed(14, 11, "nearest", "wrap")),
     [[0.9, -0.7, 0.6]], None, [1.9, -1.5, 1.2, 0.7, -1.99, 1.4, 0.3],
     [0.25, -0.5, 0.125, 1.0]),
    ("synthesis", dict(coefficients=Fixed(16, 15), input=Fixed(16, 15), multiplicand=Fixed(16, 15),
                       product=Fixed(32, 30), sum=Fixed(32, 30)),
     [[-0.8, 0.6, -0.3]], None, [0.5, 0.0, -0.25, 0.75, 0.1], [0.0, 0.1, -0.2, 0.3]),
    ("synthesis", dict(coefficients=Fixed(8, 7), input=Fixed(8, 6), multiplicand=Fixed(8, 7),
                       product=Fixed(16, 14, "floor"), sum=Fixed(8, 6, "nearest", "wrap")),
     [[0.9, -0.9], [0.5, 0.7]], 3, [1.5, -1.9, 1.0, 0.8, -0.4], None),
]


@pytest.mark.parametrize("structure, formats, k_frames, frame, x, zi", CASES)
def test_every_file_and_operation_equals_the_exact_model(tmp_path, structure, formats, k_frames,
                                                         frame, x, zi):
    specs = {role: f.spec for role, f in formats.items()}
    out = tmp_path / "v"
    k = np.array(k_frames if frame else k_frames[0])
    result = tarvolin.vectors(k, x, zi, structure=structure, frame=frame, ops=len(x),
                              history=True, out=str(out), **specs)
    stages = len(k_frames[0])
    fed_k = [[formats["coefficients"].quantize(v) for v in row] for row in k_frames]
    fed_x = [formats["input"].quantize(v) for v in x]
    rows = state_formats(structure, stages, formats)
    fed_zi = [fmt.quantize(v) for fmt, v in zip(rows, zi or [0.0] * (stages + 1))]
    ops, ys, history = model(structure, fed_k, frame, fed_x, fed_zi, formats)

    assert read_lines(out, "k.hex") == [formats["coefficients"].word_text(v)
                                        for row in fed_k for v in row]
    assert read_lines(out, "x.hex") == [formats["input"].word_text(v) for v in fed_x]
    assert read_lines(out, "zi.hex") == [f.word_text(v) for f, v in zip(rows, fed_zi)]
    assert read_lines(out, "y.hex") == [formats["sum"].word_text(v) for v in ys]
    assert read_lines(out, "states.hex") == [f.word_text(v) for f, v in zip(rows, history[-1])]
    assert read_lines(out, "history.hex") == [f.word_text(v) for row in history
                                              for f, v in zip(rows, row)]
    assert read_lines(out, "samples.hex") == ["%08x" % len(x)]
    # Framewise vectors say after how many samples the next coefficients come.
    assert (out / "frame.hex").exists() == bool(frame)
    if frame:
        assert read_lines(out, "frame.hex") == ["%08x" % frame]

    manifest = json.loads((out / "manifest.json").read_text())
    fractions = manifest["ops"]["before_fraction"]
    lines = (out / "ops.txt").read_text().splitlines()
    assert lines[0].startswith("# sample stage path operation role before after")
    expected = ["%d %d %s %s %s %s %s" % (n, i, path, label, role,
                                          hex_of_fraction(before * 2 ** fractions[role]),
                                          formats[role].word_text(after))
                for n, i, path, label, role, before, after in ops]
    assert lines[1:] == expected
    assert (manifest["structure"], manifest["stages"], manifest["samples"]) == (
        structure, stages, len(x))
    assert manifest["formats"]["sum"]["word"] == formats["sum"].word
    assert manifest["files"]["states"]["formats"][0] == (
        "input" if structure == "analysis" else "sum")
    assert manifest["files"].get("frame") == ("frame.hex" if frame else None)
    assert result["files"][0] == "manifest.json"


def test_the_before_column_uses_the_finest_fraction_each_role_is_handed(tmp_path):
    tarvolin.vectors([0.5], [0.25], coefficients="fixed:12:10", input="fixed:10:8",
                     multiplicand="fixed:12:9", product="fixed:24:18", sum="fixed:14:11",
                     ops=1, out=str(tmp_path / "v"))
    manifest = json.loads((tmp_path / "v" / "manifest.json").read_text())
    # signals: input 8, sums 11; products: 10 + 9; sums of inputs, sums and products: 19
    assert manifest["ops"]["before_fraction"] == {"multiplicand": 11, "product": 19, "sum": 18}


def q31_lines(values):
    return ["%08x" % (int(round(c * 2**31)) % 2**32) for z in values
            for c in ((z.real, z.imag) if np.iscomplexobj(values) else (z,))]


def half_lines(values):
    return ["%04x" % w for w in np.asarray(values, np.float16).view(np.uint16)]


FILTER_CASES = [
    # k, x, zi (already in their formats), roles, coefficient and input formats, and the
    # sum format's codes written by hand
    ([0.5, -0.25], [0.875, -0.6875, 0.984375, -1.0], None,
     dict(multiplicand="q15", product="q31", sum="q31"), "q15", "q15", q31_lines),
    ([0.5 + 0.25j, -0.25], [0.875, -0.6875j, 0.5], None,
     dict(multiplicand="q15", product="q31", sum="q31,overflow=wrap"), "q15", "q15", q31_lines),
    ([0.5, 0.375], [1.5, -2.0, 0.25], [0.0, 0.5, -0.25],
     dict(multiplicand="half", product="half", sum="half"), "half", "half", half_lines),
]


@pytest.mark.parametrize("k, x, zi, roles, kspec, xspec, by_hand", FILTER_CASES)
def test_outputs_are_tarvolin_filters_outputs_as_codes(tmp_path, k, x, zi, roles, kspec, xspec,
                                                       by_hand):
    inputs = [("-k", "k", k), ("-x", "x", x), ("-z", "zi", zi)]
    arguments = []
    for option, name, value in inputs:
        if value is not None:
            np.save(tmp_path / (name + ".npy"), np.array(value))
            arguments += [option, tmp_path / (name + ".npy")]
    for role, spec in roles.items():
        arguments += ["--" + role, spec]
    filtered = run_command("filter", *arguments, "-n", 3, "-o", tmp_path / "f")
    assert filtered.returncode == 0, filtered.stderr
    made = run_command("vectors", *arguments, "--coefficients", kspec, "--input", xspec,
                       "--history", "-o", tmp_path / "v")
    assert made.returncode == 0, made.stderr
    assert "K to %s: largest change 0\n" % kspec in made.stdout
    assert "X to %s: largest change 0\n" % xspec in made.stdout
    y = np.load(tmp_path / "f" / "y.npy").ravel()
    assert read_lines(tmp_path / "v", "y.hex") == by_hand(y)
    # The state history: the filter's columns after each sample; rows 1 to M
    # hold sums (row 0 the input, in its own format).
    history = np.load(tmp_path / "f" / "states.npy")
    rows, columns = history.shape
    written = read_lines(tmp_path / "v", "history.hex")
    per_state = len(written) // ((columns - 1) * rows)
    for n in range(1, columns):
        for row in range(1, rows):
            at = ((n - 1) * rows + row) * per_state
            assert written[at:at + per_state] == by_hand(history[row:row + 1, n]), (n, row)
    final = read_lines(tmp_path / "v", "states.hex")
    assert final == written[-rows * per_state:]


def test_ops_after_values_are_the_trace_of_the_same_run(tmp_path):
    k, x = [0.9, 0.8], [0.99, 0.9, -0.95, 0.97, -0.99]
    roles = dict(multiplicand="q15", product="q31", sum="q15")
    tarvolin.vectors(k, x, coefficients="q15", input="q15", ops=len(x), out=str(tmp_path / "v"),
                     **roles)
    lines = [line.split() for line in (tmp_path / "v" / "ops.txt").read_text().splitlines()[1:]]
    by_place = {(int(n), int(i), path, op): (before, after)
                for n, i, path, op, role, before, after in lines}
    fed_k = tarvolin.values(tarvolin.codes(np.round(np.array(k) * 2**15) / 2**15, "q15"), "q15")
    fed_x = tarvolin.values(tarvolin.codes(np.round(np.array(x) * 2**15) / 2**15, "q15"), "q15")
    run = tarvolin.lattice(fed_k, fed_x, trace=True, **roles)
    events = run.trace["sum"]
    assert len(events) >= 3  # the input is overflow-heavy
    for event in events:
        op = event.operation.split(" entering")[0].replace(" ", "")
        before, after = by_place[(event.sample, event.stage, event.path, op)]
        assert after == "%04x" % (tarvolin.codes([event.after], "q15")[0] % 2**16)
        assert int(before, 16) == event.before * 2**31


def test_python_writes_what_the_command_writes(tmp_path):
    k, x, zi = [0.3, -0.6 + 0.1j, 0.2], [0.7, -0.2, 0.4j, 0.1], [0.0, 0.25, 0.0, -0.5]
    for name, value in (("k", k), ("x", x), ("zi", zi)):
        np.save(tmp_path / (name + ".npy"), np.array(value))
    roles = dict(multiplicand="q15", product="fixed:32:30", sum="q31,rounding=floor")
    made = run_command("vectors", "-k", tmp_path / "k.npy", "-x", tmp_path / "x.npy", "-z",
                       tmp_path / "zi.npy", "--coefficients", "q15", "--input", "fixed:12:11",
                       *[a for role, spec in roles.items() for a in ("--" + role, spec)],
                       "--ops", 2, "--radix", "bin", "--history", "-o", tmp_path / "cli")
    assert made.returncode == 0, made.stderr
    tarvolin.vectors(np.array(k), np.array(x), np.array(zi), coefficients="q15",
                     input="fixed:12:11", ops=2, radix="bin", history=True,
                     out=str(tmp_path / "py"), **roles)
    names = sorted(os.listdir(tmp_path / "cli"))
    assert names == sorted(os.listdir(tmp_path / "py"))
    assert "k.bin" in names and "ops.txt" in names
    for name in names:
        cli, py = (tmp_path / "cli" / name).read_text(), (tmp_path / "py" / name).read_text()
        if name == "manifest.json":
            cli, py = json.loads(cli), json.loads(py)
            assert cli.pop("filter").startswith("tarvolin filter -k ")
            assert py.pop("filter") == (
                "tarvolin filter -k K -x X -z ZI --coefficient-format fixed:16:15"
                " --multiplicand fixed:16:15 --product fixed:32:30"
                " --sum fixed:32:31,rounding=floor")
        assert cli == py, name
    assert len(read_lines(tmp_path / "py", "k.bin")[0]) == 16
    assert read_lines(tmp_path / "py", "samples.hex") == ["00000004"]


def test_the_manifests_filter_line_computes_the_vectors_outputs(tmp_path):
    # K off its format: the line's --coefficient-format rounds it as the vectors
    # did; X is already in its format.
    np.save(tmp_path / "k.npy", np.array([0.3, -0.61, 0.2]))
    np.save(tmp_path / "x.npy", np.array([0.875, -0.6875, 0.984375, -1.0, 0.5]))
    made = run_command("vectors", "-k", tmp_path / "k.npy", "-x", tmp_path / "x.npy",
                       "--coefficient-format", "fixed:8:7", "--input", "q15", "--multiplicand",
                       "q15", "--product", "q31", "--sum", "q15", "-o", tmp_path / "v")
    assert made.returncode == 0, made.stderr
    assert "K to fixed:8:7: largest change 0.003125\n" in made.stdout
    line = json.loads((tmp_path / "v" / "manifest.json").read_text())["filter"]
    words = shlex.split(line)
    assert words[:2] == ["tarvolin", "filter"] and "--coefficient-format" in words
    filtered = run_command(*words[1:], "-o", tmp_path / "f")
    assert filtered.returncode == 0, filtered.stderr
    y = np.load(tmp_path / "f" / "y.npy").ravel()
    assert read_lines(tmp_path / "v", "y.hex") == [Fixed(16, 15).word_text(v) for v in y]


# The coefficients' format by either name, in both hardware commands: the same
# files, and the help shows both names.
SPELLINGS = [
    ("vectors", ["-k", "0.5,-0.25", "-x", "0.9,-0.5,0.3", "--input", "q15", "--multiplicand",
                 "q15", "--product", "q31", "--sum", "q31", "--ops", "2"]),
    ("rtl", ["--stages", "2", "--input", "q15", "--multiplicand", "q15", "--product", "q31",
             "--sum", "q31"]),
]


@pytest.mark.parametrize("subcommand, arguments", SPELLINGS, ids=[s[0] for s in SPELLINGS])
def test_the_coefficient_format_takes_either_name(tmp_path, subcommand, arguments):
    for option in ("--coefficients", "--coefficient-format"):
        made = run_command(subcommand, *arguments, option, "fixed:12:11", "-o",
                           tmp_path / option)
        assert made.returncode == 0, made.stderr
    names = sorted(os.listdir(tmp_path / "--coefficients"))
    assert names == sorted(os.listdir(tmp_path / "--coefficient-format")) and names
    for name in names:
        assert (tmp_path / "--coefficients" / name).read_text() == \
            (tmp_path / "--coefficient-format" / name).read_text(), name
    helped = run_command(subcommand, "--help")
    assert "--coefficients,--coefficient-format SPEC" in helped.stdout, helped.stdout


REFUSED = [
    # roles, coefficient and input formats, what the message says
    (dict(multiplicand="bfloat16", product="bfloat16", sum="bfloat16"), "bfloat16", "bfloat16",
     "sum float:8:7: the exact sum of an input sample (float:8:7) and a product (float:8:7) "
     "needs 262 bits, beyond the working precision of 53 bits"),
    (dict(multiplicand="q15,precision=24", product="q31,precision=24", sum="q31,precision=24",
          q4="exact,precision=24", q5="exact,precision=24", q6="exact,precision=24"),
     "q15", "q15", "product fixed:32:31,precision=24: the exact product of a coefficient "
                   "(fixed:16:15) and a multiplicand (fixed:16:15,precision=24) needs 30 bits"),
    (dict(multiplicand="q15", product="q31", sum="trim:20"), "q15", "q15",
     "sum format: trim:20 has no codes"),
]


@pytest.mark.parametrize("roles, kspec, xspec, says", REFUSED)
def test_a_configuration_plain_hardware_cannot_match_is_refused(tmp_path, roles, kspec, xspec,
                                                                says):
    arguments = [a for role, spec in roles.items() for a in ("--" + role, spec)]
    refused = run_command("vectors", "-k", "0.5,0.25", "-x", "0.5,0.25", "--coefficients", kspec,
                          "--input", xspec, *arguments, "-o", tmp_path / "v")
    assert refused.returncode == 2
    assert says in refused.stderr
    assert not (tmp_path / "v").exists()
    with pytest.raises(ValueError, match="needs|no codes") as error:
        tarvolin.vectors([0.5, 0.25], [0.5, 0.25], coefficients=kspec, input=xspec,
                         out=str(tmp_path / "p"), **roles)
    assert says in str(error.value)
    assert not (tmp_path / "p").exists()


def test_raising_the_working_precision_lifts_the_refusal(tmp_path):
    tarvolin.vectors([0.5], [0.5, 0.25], coefficients="bfloat16", input="bfloat16",
                     multiplicand="bfloat16", product="bfloat16", sum="bfloat16",
                     q4="exact,precision=262", out=str(tmp_path / "v"))
    assert read_lines(tmp_path / "v", "y.hex") == ["3f00", "3f00"]  # 0.5, 0.25 + 0.5*0.5


def test_codes_and_values_convert_either_way():
    codes = tarvolin.codes([0.5, -1.0, -2**-15], "q15")
    assert codes.dtype == np.int64 and codes.tolist() == [16384, -32768, -1]
    assert tarvolin.values(codes, "q15").tolist() == [0.5, -1.0, -2**-15]
    # a signed format's words as $readmemh reads them
    assert tarvolin.values(np.array([0x8000, 0xffff], np.uint64), "q15").tolist() == [-1.0,
                                                                                     -2**-15]
    half = tarvolin.codes([-0.0, np.inf, np.nan, 65504.0], tarvolin.half())
    assert half.dtype == np.uint64 and half.tolist() == [0x8000, 0x7c00, 0x7e00, 0x7bff]
    pairs = tarvolin.codes(np.array([[0.5 - 0.25j]]), "q15")
    assert pairs.shape == (1, 1, 2) and pairs.tolist() == [[[16384, -8192]]]
    with pytest.raises(ValueError, match="0.3 is not a value of fixed:16:15"):
        tarvolin.codes([0.3], "q15")
    with pytest.raises(ValueError, match="exact has no codes"):
        tarvolin.codes([0.0], "exact")


def test_a_directory_that_cannot_be_written_is_named_and_nothing_is_left(tmp_path):
    (tmp_path / "file").write_text("")
    arguments = ["vectors", "-k", "0.5", "-x", "0.5", "--coefficients", "q15", "--input", "q15",
                 "--multiplicand", "q15", "--product", "q31", "--sum", "q31"]
    failed = run_command(*arguments, "-o", tmp_path / "file" / "v")
    assert failed.returncode == 2
    assert failed.stderr.startswith("tarvolin: --out: %s: " % (tmp_path / "file"))
    assert sorted(os.listdir(tmp_path)) == ["file"]
    # A frame count that does not cover X is refused before anything runs.
    refused = run_command("vectors", "-k", "0.5,0.25", "-x", "0.5,0.25,0.125", "--frame", 1,
                          *arguments[5:], "-o", tmp_path / "v")
    assert refused.returncode == 2
    assert "K: 2 rows of coefficients, but 3 frames of 1 samples cover X" in refused.stderr
    assert not (tmp_path / "v").exists()
