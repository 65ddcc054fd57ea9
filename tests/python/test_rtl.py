"""`tarvolin rtl`: the generated Verilog lattice under Icarus Verilog against the
vectors of `tarvolin vectors` (the plug-in's own run and its trace of every
quantize call), bit for bit, for a table of designs."""

import json
import os
import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest

SEED = int.from_bytes(os.urandom(4), "little")


def command():
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    return path


def need_iverilog():
    if not shutil.which("iverilog") or not shutil.which("vvp"):
        pytest.skip("Icarus Verilog is not installed (make test installs it)")


class Fixed:
    """The range of a fixed:W:F SPEC's codes and their values."""

    def __init__(self, spec):
        head = spec.split(",")[0].split(":")
        self.word, self.fraction = int(head[1]), int(head[2])
        signed = "unsigned" not in spec.split(",")
        self.low = -(1 << (self.word - 1)) if signed else 0
        self.high = (1 << (self.word - 1)) - 1 if signed else (1 << self.word) - 1

    def value(self, code):
        return float(code) * 2.0 ** -self.fraction


def write_vectors(directory, design, k_codes, x_codes, zi_codes, radix="hex", ops=4, frame=None):
    """`tarvolin vectors` on the exact values of the codes: the plug-in's run,
    with the trace of its first `ops` samples. No `zi_codes`: no -z, zero
    states; with `frame`, `k_codes` holds one set of coefficients a frame."""
    formats = {role: Fixed(spec) for role, spec in design["formats"].items()}
    k_parts, x_parts, parts = parts_of(design["variant"])
    analysis = design["structure"] == "analysis"
    state_format = lambda row: formats["input"] if analysis and row == 0 else formats["sum"]

    def values(codes, format_of, parts):
        flat = [format_of(i // parts).value(c) for i, c in enumerate(codes)]
        if parts == 1:
            return np.array(flat)
        return np.array(flat[0::2]) + 1j * np.array(flat[1::2])

    os.makedirs(directory, exist_ok=True)
    line = [command(), "vectors", "-o", os.path.join(directory, "out"), "--radix", radix,
            "--structure", design["structure"], "--ops", str(ops)]
    k = values(k_codes, lambda i: formats["coefficients"], k_parts)
    if frame:
        k = k.reshape(-1, design["stages"])
        line += ["--frame", str(frame)]
    arrays = [("k", k), ("x", values(x_codes, lambda i: formats["input"], x_parts))]
    if zi_codes is not None:
        arrays.append(("z", values(zi_codes, state_format, parts)))
    for name, array in arrays:
        np.save(os.path.join(directory, name + ".npy"), array)
        line += ["-" + name, os.path.join(directory, name + ".npy")]
    for role, spec in design["formats"].items():
        line += ["--" + role, spec]
    finished = subprocess.run(line, capture_output=True, text=True)
    assert finished.returncode == 0, finished.stderr
    with open(os.path.join(directory, "out", "manifest.json")) as f:
        assert json.load(f)["variant"] == design["variant"]
    return os.path.join(directory, "out")


def parts_of(variant):
    """The codes of a coefficient, a sample and a state in a variant."""
    return {"A": (2, 2, 2), "B": (2, 1, 2), "C": (1, 2, 2), "D": (1, 1, 2), "E": (1, 1, 1)}[variant]


def generate(tmp_path, design, extra=()):
    out = tmp_path / "rtl"
    line = [command(), "rtl", "--stages", str(design["stages"]),
            "--structure", design["structure"], "-o", str(out)]
    for role, spec in design["formats"].items():
        line += ["--" + role, spec]
    line += ["--variant", design["variant"]]
    finished = subprocess.run(line + list(extra), capture_output=True, text=True)
    return finished, out


def simulate(rtl, vectors):
    sim = str(rtl / "sim")
    built = subprocess.run(["iverilog", "-o", sim, str(rtl / "tb_lattice.v"),
                            str(rtl / "lattice.v")], capture_output=True, text=True)
    assert built.returncode == 0, built.stderr + built.stdout
    return subprocess.run(["vvp", "-n", sim, "+vectors=" + str(vectors)], capture_output=True,
                          text=True)


def random_codes(rng, format_, count, extremes=False):
    if extremes:
        # Mostly the ends of the range, where every sum overflows.
        return [int(c) for c in rng.choice([format_.low, format_.high, format_.low + 1,
                                            format_.high - 1, 0], size=count)]
    return [int(c) for c in rng.integers(format_.low, format_.high + 1, size=count)]


def design(structure, variant, stages, coefficients, input_, multiplicand, product, sum_):
    return {"structure": structure, "variant": variant, "stages": stages,
            "formats": {"coefficients": coefficients, "input": input_,
                        "multiplicand": multiplicand, "product": product, "sum": sum_}}


# Each rounding mode and both overflow modes appear in every role somewhere;
# the narrow formats overflow often, the wide ones have exact products of up to
# 64 bits.
CASES = [
    ("real analysis, nearest, saturate",
     design("analysis", "E", 3, "fixed:8:7", "fixed:8:7", "fixed:8:7", "fixed:12:10",
            "fixed:10:8"), False),
    ("real analysis, convergent, wrap",
     design("analysis", "E", 4, "fixed:8:7", "fixed:8:6", "fixed:6:5,rounding=convergent",
            "fixed:10:9,rounding=convergent,overflow=wrap",
            "fixed:9:7,rounding=convergent,overflow=wrap"), False),
    ("real synthesis, floor and ceil",
     design("synthesis", "E", 3, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=floor",
            "fixed:12:11,rounding=ceil", "fixed:10:8,rounding=floor"), False),
    ("real synthesis, zero, wrap",
     design("synthesis", "E", 2, "fixed:7:6", "fixed:8:7", "fixed:7:6,rounding=zero,overflow=wrap",
            "fixed:9:8,rounding=zero,overflow=wrap", "fixed:8:6,rounding=zero,overflow=wrap"),
     False),
    ("complex analysis, nearest and ceil",
     design("analysis", "A", 2, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=ceil",
            "fixed:11:9", "fixed:10:8,rounding=ceil"), False),
    ("complex synthesis, convergent and floor, wrap",
     design("synthesis", "A", 3, "fixed:8:7", "fixed:8:7",
            "fixed:7:6,rounding=floor,overflow=wrap", "fixed:11:9,rounding=convergent",
            "fixed:10:8,rounding=convergent,overflow=wrap"), False),
    ("variant B: real samples, synthesis, floor",
     design("synthesis", "B", 3, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=floor",
            "fixed:11:9,rounding=floor", "fixed:10:8"), False),
    ("variant C: real coefficients, convergent, wrap",
     design("analysis", "C", 3, "fixed:8:7", "fixed:8:7", "fixed:7:6,rounding=convergent",
            "fixed:10:9,overflow=wrap", "fixed:9:7,overflow=wrap,rounding=convergent"), False),
    ("variant D: complex states alone, ceil and zero",
     design("synthesis", "D", 2, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=zero",
            "fixed:11:9,rounding=ceil", "fixed:10:8,rounding=zero"), False),
    ("overflow-heavy, saturate",
     design("analysis", "E", 4, "fixed:6:5", "fixed:6:5", "fixed:6:5", "fixed:7:6",
            "fixed:6:5"), True),
    ("overflow-heavy, complex wrap",
     design("synthesis", "A", 2, "fixed:6:5", "fixed:6:5", "fixed:6:5,overflow=wrap",
            "fixed:7:6,overflow=wrap", "fixed:6:5,overflow=wrap,rounding=floor"), True),
    ("unsigned and odd fractions",
     design("analysis", "E", 3, "fixed:8:9", "fixed:8:4,unsigned", "fixed:6:2,unsigned",
            "fixed:12:12,rounding=zero", "fixed:9:-1,rounding=convergent,unsigned"), False),
    ("wide formats",
     design("analysis", "E", 6, "fixed:24:23", "fixed:32:31", "fixed:40:39,rounding=floor",
            "fixed:53:51,rounding=convergent", "fixed:48:46"), False),
    ("wide complex synthesis",
     design("synthesis", "A", 3, "fixed:20:19", "fixed:24:23", "fixed:33:32",
            "fixed:52:50,rounding=zero,overflow=wrap", "fixed:50:48,rounding=ceil"), False),
]


def vectors_of(tmp_path, case, rng, samples=48, radix="hex", frame=None, ops=4, states=True):
    formats = {role: Fixed(spec) for role, spec in case["formats"].items()}
    k_parts, x_parts, parts = parts_of(case["variant"])
    stages = case["stages"]
    extremes = case.get("extremes", False)
    analysis = case["structure"] == "analysis"
    frames = -(-samples // frame) if frame else 1
    k = random_codes(rng, formats["coefficients"], frames * stages * k_parts, extremes)
    x = random_codes(rng, formats["input"], samples * x_parts, extremes)
    zi = []
    for row in range(stages + 1):
        row_format = formats["input"] if analysis and row == 0 else formats["sum"]
        zi += random_codes(rng, row_format, parts, extremes)
    return pathlib.Path(write_vectors(str(tmp_path / "vectors"), case, k, x,
                                      zi if states else None, radix, ops, frame))


@pytest.mark.parametrize("name,case,extremes", CASES, ids=[c[0] for c in CASES])
def test_module_matches_the_plugin_bit_for_bit(tmp_path, name, case, extremes):
    need_iverilog()
    rng = np.random.default_rng(SEED)
    case = dict(case, extremes=extremes)
    vectors = vectors_of(tmp_path, case, rng)
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    run = simulate(rtl, vectors)
    checks = 48 + case["stages"] + 1
    assert run.returncode == 0, "seed %d: %s" % (SEED, run.stdout + run.stderr)
    assert "%d passed, 0 failed" % checks in run.stdout, run.stdout


# Complex runs whose initial states are not given: -z's zeros are real, yet
# they are complex states, two codes each in zi.hex as in states.hex.
WITHOUT_STATES = [CASES[4], CASES[6], CASES[7]]


@pytest.mark.parametrize("name,case,extremes", WITHOUT_STATES, ids=[c[0] for c in WITHOUT_STATES])
def test_complex_runs_without_initial_states_load_zero_states(tmp_path, name, case, extremes):
    need_iverilog()
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED), samples=16,
                         states=False)
    zi = (vectors / "zi.hex").read_text().split()
    assert len(zi) == len((vectors / "states.hex").read_text().split()) == 2 * (case["stages"] + 1)
    assert all(int(code, 16) == 0 for code in zi)
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    run = simulate(rtl, vectors)
    assert run.returncode == 0, "seed %d: %s" % (SEED, run.stdout + run.stderr)
    assert "%d passed, 0 failed" % (16 + case["stages"] + 1) in run.stdout, run.stdout


# Framewise vectors: each frame's coefficients on the module's k in turn, the
# states carried over, every operation traced; a last frame shorter than the
# others, and coefficients that change every sample.
FRAMEWISE = [
    ("real analysis, frames of 8", CASES[0][1], 8, 30),
    ("complex synthesis, frames of 5", CASES[5][1], 5, 17),
    ("variant C, a frame a sample", CASES[7][1], 1, 9),
]


@pytest.mark.parametrize("name,case,frame,samples", FRAMEWISE, ids=[c[0] for c in FRAMEWISE])
def test_framewise_vectors_match_bit_for_bit(tmp_path, name, case, frame, samples):
    need_iverilog()
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED), samples=samples,
                         frame=frame, ops=samples)
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    run = simulate(rtl, vectors)
    assert run.returncode == 0, "seed %d: %s" % (SEED, run.stdout + run.stderr)
    assert "%d passed, 0 failed" % (samples + case["stages"] + 1) in run.stdout, run.stdout
    # Without frame.hex the first frame's coefficients stay: the first frame
    # still passes, and the testbench fails from a later one on.
    (vectors / "frame.hex").unlink()
    run = simulate(rtl, vectors)
    assert run.returncode != 0, run.stdout
    first = int(re.search(r"the first sample that differs is (\d+)", run.stdout + run.stderr)[1])
    assert frame <= first < samples, run.stdout


def test_binary_vectors_run_as_well(tmp_path):
    need_iverilog()
    case = CASES[1][1]
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED), radix="bin")
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    run = simulate(rtl, vectors)
    assert run.returncode == 0, run.stdout + run.stderr


# One code changed in each kind of file: an output, a final state, and a
# quantized value of the trace (the product of stage 1's backward path in
# sample 2), each still a code of its format.
CHANGED = [
    ("y", "first sample that differs: 5"),
    ("states", "final state 1 differs"),
    ("ops", "first operation that differs: sample 2, stage 1, h*f"),
]


@pytest.mark.parametrize("changed,message", CHANGED, ids=[c[0] for c in CHANGED])
def test_testbench_fails_on_one_changed_value(tmp_path, changed, message):
    need_iverilog()
    case = CASES[0][1]
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED))
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    path = vectors / (changed + (".txt" if changed == "ops" else ".hex"))
    lines = path.read_text().splitlines()
    if changed == "ops":
        row = [i for i, line in enumerate(lines)
               if line.split()[:3] == ["2", "1", "backward"] and line.split()[4] == "product"][0]
        fields = lines[row].split()
        fields[-1] = format(int(fields[-1], 16) ^ 1, "0%dx" % len(fields[-1]))
        lines[row] = " ".join(fields)
    else:
        row = 5 if changed == "y" else 1
        lines[row] = format(int(lines[row], 16) ^ 1, "0%dx" % len(lines[row]))
    path.write_text("\n".join(lines) + "\n")
    run = simulate(rtl, vectors)
    assert run.returncode != 0
    checks = 48 + case["stages"] + 1
    assert "%d passed, 1 failed" % (checks - 1) in run.stdout, run.stdout
    assert message in run.stdout, run.stdout


# Every design of the table (real and complex, both structures, each rounding,
# saturate and wrap, unsigned and wide formats) passes Verilator's strictest
# lint: every width explicit, nothing undriven; the bits a quantizer drops by
# design are the one waiver, stated in the module.
@pytest.mark.parametrize("name,case,extremes", CASES, ids=[c[0] for c in CASES])
def test_verilator_lint_accepts_the_module(tmp_path, name, case, extremes):
    if not shutil.which("verilator"):
        pytest.skip("Verilator is not installed (make test installs it)")
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    lint = subprocess.run(["verilator", "--lint-only", "-Wall", str(rtl / "lattice.v")],
                          capture_output=True, text=True)
    assert lint.returncode == 0 and "%Warning" not in lint.stderr, lint.stderr


def test_complex_is_variant_a(tmp_path):
    line = ["--coefficients", "q15", "--input", "q15", "--multiplicand", "q15", "--product", "q31",
            "--sum", "q31", "--stages", "2"]
    for name, option in (("a", ["--variant", "A"]), ("complex", ["--complex"])):
        finished = subprocess.run([command(), "rtl", "-o", str(tmp_path / name)] + line + option,
                                  capture_output=True, text=True)
        assert finished.returncode == 0, finished.stderr
    assert (tmp_path / "a" / "lattice.v").read_text() == \
        (tmp_path / "complex" / "lattice.v").read_text()


REFUSED = [
    ("multiplicand", "float:8:23", "not a fixed-point format"),
    ("sum", "half", "not a fixed-point format"),
    ("product", "exact", "not a fixed-point format"),
    ("coefficients", "trim:12", "not a fixed-point format"),
    ("sum", "fixed:60:58", "no double holds"),
    ("product", "fixed:16:15", "needs 62 bits, more than the working precision of 53 bits"),
]


@pytest.mark.parametrize("role,spec,message", REFUSED, ids=[r[0] + " " + r[1] for r in REFUSED])
def test_designs_no_plain_hardware_matches_are_refused(tmp_path, role, spec, message):
    case = design("analysis", "E", 2, "fixed:8:7", "fixed:8:7", "fixed:8:7", "fixed:12:10",
                  "fixed:10:8")
    case["formats"][role] = spec
    if "working precision" in message:
        # A 62-bit exact product, which the plug-in would round at 53 bits.
        case["formats"].update(coefficients="fixed:32:31", multiplicand="fixed:32:31,precision=53")
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 2
    assert role + ": " in finished.stderr and message in finished.stderr, finished.stderr
    assert not (rtl / "lattice.v").exists()


def test_area_from_yosys(tmp_path):
    case = CASES[0][1]
    finished, rtl = generate(tmp_path, case, ["--area"])
    if not shutil.which("yosys"):
        assert finished.returncode == 1
        assert "--area needs yosys" in finished.stderr
        pytest.skip("yosys is not installed")
    assert finished.returncode == 0, finished.stderr
    cells = [line for line in finished.stdout.splitlines() if line.startswith("area: ")]
    assert len(cells) == 1 and int(cells[0].split()[1]) > 0, finished.stdout
