"""`tarvolin rtl`: the generated Verilog lattice under Icarus Verilog against the
plug-in's own results, bit for bit, for a table of designs."""

import json
import os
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
    """A fixed:W:F SPEC and its codes, from the format's definition."""

    def __init__(self, spec):
        self.spec = spec
        head = spec.split(",")[0].split(":")
        self.word, self.fraction = int(head[1]), int(head[2])
        self.signed = "unsigned" not in spec.split(",")
        self.low = -(1 << (self.word - 1)) if self.signed else 0
        self.high = (1 << (self.word - 1)) - 1 if self.signed else (1 << self.word) - 1

    def value(self, code):
        return float(code) * 2.0 ** -self.fraction

    def code(self, value):
        scaled = value * 2.0 ** self.fraction
        assert scaled == int(scaled), (value, self.spec)
        code = int(scaled)
        assert self.low <= code <= self.high, (value, self.spec)
        return code

    def text(self, code, radix):
        bits = code & ((1 << self.word) - 1)
        if radix == "bin":
            return format(bits, "0%db" % self.word)
        return format(bits, "0%dx" % ((self.word + 3) // 4))


def write_vectors(directory, design, k_codes, x_codes, zi_codes, radix="hex"):
    """The vectors of one run: the plug-in filters the exact values of the
    codes, and its outputs are written back as codes of their formats."""
    formats = {role: Fixed(spec) for role, spec in design["formats"].items()}
    parts = 2 if design["complex"] else 1
    stages = design["stages"]
    analysis = design["structure"] == "analysis"
    state_format = lambda row: formats["input"] if analysis and row == 0 else formats["sum"]

    def values(codes, format_of):
        flat = [format_of(i // parts).value(c) for i, c in enumerate(codes)]
        if parts == 1:
            return np.array(flat)
        return np.array(flat[0::2]) + 1j * np.array(flat[1::2])

    os.makedirs(directory, exist_ok=True)
    k = values(k_codes, lambda i: formats["coefficients"])
    x = values(x_codes, lambda i: formats["input"])
    zi = values(zi_codes, state_format)
    for name, array in (("k", k), ("x", x), ("zi", zi)):
        np.save(os.path.join(directory, name + ".npy"), array)
    line = [command(), "filter", "-n", "2", "-o", os.path.join(directory, "out")]
    for name in ("k", "x", "zi"):
        line += ["-" + name[0], os.path.join(directory, name + ".npy")]
    for role in ("multiplicand", "product", "sum"):
        line += ["--" + role, formats[role].spec]
    line += ["--q4", "exact,precision=1024"]
    if not analysis:
        library = os.path.join(os.path.dirname(command()), "..", "lib", "libtarvolin-synthesis.so")
        line += ["--plugin", library]
    finished = subprocess.run(line, capture_output=True, text=True)
    assert finished.returncode == 0, finished.stderr
    y = np.load(os.path.join(directory, "out", "y.npy")).reshape(-1)
    states = np.load(os.path.join(directory, "out", "states.npy")).reshape(-1)

    def codes(array, format_of):
        out = []
        for i, v in enumerate(array):
            for part in ([v.real, v.imag] if parts == 2 else [v.real]):
                out.append(format_of(i).code(part))
        return out

    y_codes = codes(y, lambda i: formats["sum"])
    state_codes = codes(states, state_format)

    def write(name, codes_, format_of):
        with open(os.path.join(directory, name + "." + radix), "w") as f:
            for i, c in enumerate(codes_):
                f.write(format_of(i // parts).text(c, radix) + "\n")

    write("k", k_codes, lambda i: formats["coefficients"])
    write("x", x_codes, lambda i: formats["input"])
    write("zi", zi_codes, state_format)
    write("y", y_codes, lambda i: formats["sum"])
    write("states", state_codes, state_format)
    with open(os.path.join(directory, "samples." + radix), "w") as f:
        samples = len(x_codes) // parts
        f.write((format(samples, "08x") if radix == "hex" else format(samples, "032b")) + "\n")
    return y_codes


def generate(tmp_path, design, extra=()):
    out = tmp_path / "rtl"
    line = [command(), "rtl", "--stages", str(design["stages"]),
            "--structure", design["structure"], "-o", str(out)]
    for role, spec in design["formats"].items():
        line += ["--" + role, spec]
    if design["complex"]:
        line.append("--complex")
    finished = subprocess.run(line + list(extra), capture_output=True, text=True)
    return finished, out


def simulate(rtl, vectors):
    sim = str(rtl / "sim")
    built = subprocess.run(["iverilog", "-o", sim, str(rtl / "tb_lattice.v"), str(rtl / "lattice.v")],
                           capture_output=True, text=True)
    assert built.returncode == 0, built.stderr + built.stdout
    return subprocess.run(["vvp", "-n", sim, "+vectors=" + str(vectors)], capture_output=True,
                          text=True)


def random_codes(rng, format_, count, extremes=False):
    if extremes:
        # Mostly the ends of the range, where every sum overflows.
        return [int(c) for c in rng.choice([format_.low, format_.high, format_.low + 1,
                                            format_.high - 1, 0], size=count)]
    return [int(c) for c in rng.integers(format_.low, format_.high + 1, size=count)]


def design(structure, complex_, stages, coefficients, input_, multiplicand, product, sum_):
    return {"structure": structure, "complex": complex_, "stages": stages,
            "formats": {"coefficients": coefficients, "input": input_,
                        "multiplicand": multiplicand, "product": product, "sum": sum_}}


# Each rounding mode and both overflow modes appear in every role somewhere;
# the narrow formats overflow often, the wide ones need products beyond 64 bits.
CASES = [
    ("real analysis, nearest, saturate",
     design("analysis", False, 3, "fixed:8:7", "fixed:8:7", "fixed:8:7", "fixed:12:10",
            "fixed:10:8"), False),
    ("real analysis, convergent, wrap",
     design("analysis", False, 4, "fixed:8:7", "fixed:8:6", "fixed:6:5,rounding=convergent",
            "fixed:10:9,rounding=convergent,overflow=wrap",
            "fixed:9:7,rounding=convergent,overflow=wrap"), False),
    ("real synthesis, floor and ceil",
     design("synthesis", False, 3, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=floor",
            "fixed:12:11,rounding=ceil", "fixed:10:8,rounding=floor"), False),
    ("real synthesis, zero, wrap",
     design("synthesis", False, 2, "fixed:7:6", "fixed:8:7", "fixed:7:6,rounding=zero,overflow=wrap",
            "fixed:9:8,rounding=zero,overflow=wrap", "fixed:8:6,rounding=zero,overflow=wrap"),
     False),
    ("complex analysis, nearest and ceil",
     design("analysis", True, 2, "fixed:8:7", "fixed:8:7", "fixed:8:7,rounding=ceil",
            "fixed:11:9", "fixed:10:8,rounding=ceil"), False),
    ("complex synthesis, convergent and floor, wrap",
     design("synthesis", True, 3, "fixed:8:7", "fixed:8:7",
            "fixed:7:6,rounding=floor,overflow=wrap", "fixed:11:9,rounding=convergent",
            "fixed:10:8,rounding=convergent,overflow=wrap"), False),
    ("overflow-heavy, saturate",
     design("analysis", False, 4, "fixed:6:5", "fixed:6:5", "fixed:6:5", "fixed:7:6",
            "fixed:6:5"), True),
    ("overflow-heavy, complex wrap",
     design("synthesis", True, 2, "fixed:6:5", "fixed:6:5", "fixed:6:5,overflow=wrap",
            "fixed:7:6,overflow=wrap", "fixed:6:5,overflow=wrap,rounding=floor"), True),
    ("unsigned and odd fractions",
     design("analysis", False, 3, "fixed:8:9", "fixed:8:4,unsigned", "fixed:6:2,unsigned",
            "fixed:12:12,rounding=zero", "fixed:9:-1,rounding=convergent,unsigned"), False),
    ("wide formats",
     design("analysis", False, 6, "fixed:24:23", "fixed:32:31", "fixed:40:39,rounding=floor",
            "fixed:64:62,rounding=convergent", "fixed:48:46"), False),
    ("wide complex synthesis",
     design("synthesis", True, 3, "fixed:20:19", "fixed:24:23", "fixed:33:32",
            "fixed:60:58,rounding=zero,overflow=wrap", "fixed:50:48,rounding=ceil"), False),
]


def vectors_of(tmp_path, case, rng, samples=48, radix="hex"):
    formats = {role: Fixed(spec) for role, spec in case["formats"].items()}
    parts = 2 if case["complex"] else 1
    stages = case["stages"]
    extremes = case.get("extremes", False)
    analysis = case["structure"] == "analysis"
    k = random_codes(rng, formats["coefficients"], stages * parts, extremes)
    x = random_codes(rng, formats["input"], samples * parts, extremes)
    zi = []
    for row in range(stages + 1):
        row_format = formats["input"] if analysis and row == 0 else formats["sum"]
        zi += random_codes(rng, row_format, parts, extremes)
    directory = tmp_path / "vectors"
    write_vectors(str(directory), case, k, x, zi, radix)
    return directory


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


def test_binary_vectors_run_as_well(tmp_path):
    need_iverilog()
    case = CASES[1][1]
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED), radix="bin")
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    run = simulate(rtl, vectors)
    assert run.returncode == 0, run.stdout + run.stderr


@pytest.mark.parametrize("changed", ["y", "states"])
def test_testbench_fails_on_one_changed_value(tmp_path, changed):
    need_iverilog()
    case = CASES[0][1]
    vectors = vectors_of(tmp_path, dict(case), np.random.default_rng(SEED))
    finished, rtl = generate(tmp_path, case)
    assert finished.returncode == 0, finished.stderr
    path = vectors / (changed + ".hex")
    lines = path.read_text().splitlines()
    row = 5 if changed == "y" else 1
    # One bit flipped in one code: still a code of the format.
    lines[row] = format(int(lines[row], 16) ^ 1, "0%dx" % len(lines[row]))
    path.write_text("\n".join(lines) + "\n")
    run = simulate(rtl, vectors)
    assert run.returncode != 0
    checks = 48 + case["stages"] + 1
    assert "%d passed, 1 failed" % (checks - 1) in run.stdout, run.stdout
    if changed == "y":
        assert "first sample that differs: 5" in run.stdout
    else:
        assert "final state 1 differs" in run.stdout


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
    case = design("analysis", False, 2, "fixed:8:7", "fixed:8:7", "fixed:8:7", "fixed:12:10",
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
