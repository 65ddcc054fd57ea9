"""The JSON the command writes matches its schema in docs/schemas/: real
report.json, trace.json, sweep.json, limit_cycles.json and manifest.json files
of a table of runs validate, and a field renamed, dropped, of the wrong type or
out of place fails.

TARVOLIN_CLI is the command.
"""

import copy
import json
import os
import pathlib
import struct
import subprocess
import wave

import jsonschema
import pytest

CLI = os.environ["TARVOLIN_CLI"]
SCHEMAS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "schemas"


def load(path):
    with open(path) as file:
        return json.load(file)


def validator(name):
    """The schema of `name` ("report"), its references to the shared parts
    resolved from the same directory."""
    store = {}
    for path in SCHEMAS.glob("*.schema.json"):
        schema = load(path)
        jsonschema.Draft202012Validator.check_schema(schema)
        store[schema["$id"]] = schema
    schema = store[f"{name}.schema.json"]
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
    return jsonschema.Draft202012Validator(schema, resolver=resolver)


# Inputs the runs name: four rows of coefficients, one for each hop of 2 of
# the 8 samples, and those samples as a reference and as a WAV file at 8 kHz
# (a sample rate gives the worst frame a time).
# Values of few bits, so that a run with every quantizer exact is exact.
FRAME_ROWS = "0.5,-0.25\n0.375,-0.125\n0.25,0.125\n0.625,-0.0625\n"
SAMPLES = [1, 0.5, 0, -0.5, 0.25, 0.125, 0.375, -0.25]


def write_inputs(directory):
    (directory / "k.csv").write_text(FRAME_ROWS)
    (directory / "reference.csv").write_text("".join(f"{x}\n" for x in SAMPLES))
    with wave.open(str(directory / "x.wav"), "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(8000)
        sound.writeframes(b"".join(struct.pack("<h", round(x * 32000)) for x in SAMPLES))


def run(tmp_path, *arguments):
    write_inputs(tmp_path)
    (tmp_path / "out").mkdir()
    # vectors prints only what it wrote, and has no --quiet.
    quiet = [] if arguments[0] == "vectors" else ["-q"]
    finished = subprocess.run([CLI, *arguments, *quiet], cwd=tmp_path, capture_output=True,
                              text=True)
    assert finished.returncode == 0, finished.stderr
    return tmp_path


# Each run, and what its report shows that the others may not.
FILTER_RUNS = {
    "outputs in a directory": (["-k", "0.5,-0.25", "-x", "1,0,0,0", "-o", "out"],
                               lambda r: r["files"]["directory"] == "out"),
    "report alone, nothing else written": (["-k", "0.5", "-x", "1,2,3", "-n", "0", "--report",
                                  "out/report.json"],
                                 lambda r: r["files"]["directory"] is None),
    "fixed point, compared, traced": (["-k", "0.9,-0.5", "-x", "1,0.9,-0.9,0.5",
                                       "--multiplicand", "q15", "--product", "q15", "--sum",
                                       "q15", "--compare", "--trace", "-o", "out"],
                                      lambda r: r["trace"]["overflows"]["sum"] > 0),
    "complex, three outputs, shared quantizer": (["-k", "0.5+0.25i,-0.25", "-x",
                                                  "1,0.5-0.5i,0", "-n", "3", "--product",
                                                  "float:5:10", "--sum", "same:product",
                                                  "--compare", "-o", "out"],
                                                 lambda r: r["variant"]["name"] == "A" and
                                                 "counts" in r["shapes"] and
                                                 r["quantizers"][5]["same_as"] == "product"),
    "integer data noted, trace limit 0": (["-k", "0.5", "-x", "3,-2,1", "--multiplicand", "q15",
                                           "--trace", "--trace-limit", "0", "-o", "out"],
                                          lambda r: r["notes"] and r["trace"]["limit"] == 0),
    "exact run compared (infinite SNR)": (["-k", "0.5", "-x", "1,0", "--compare",
                                           "--report", "out/report.json"],
                                          lambda r: r["compare"]["pooled"]["snr_db"] == "inf"),
    "framewise at a sample rate, compared, traced": (
        ["-k", "k.csv", "-x", "x.wav", "--frame", "4", "--hop", "2", "--multiplicand", "fixed:8:7",
         "--sum", "fixed:8:7", "--compare", "--trace", "-o", "out"],
        lambda r: r["framing"]["sample_rate"] == 8000 and
        len(r["compare"]["frames"]["snr_db"]) == 4 and
        r["compare"]["frames"]["worst_frame"]["time_s"] is not None),
    "framewise against a reference file": (
        ["-k", "k.csv", "-x", ",".join(map(str, SAMPLES)), "--frame", "4", "--hop", "2",
         "--reference", "reference.csv", "--report", "out/report.json"],
        lambda r: r["compare"]["reference_file"] == "reference.csv" and
        r["compare"]["reference_precision"] is None and
        r["compare"]["frames"]["worst_frame"]["time_s"] is None),
    "framewise, exact (every frame's SNR infinite)": (
        ["-k", "k.csv", "-x", ",".join(map(str, SAMPLES)), "--frame", "4", "--hop", "2",
         "--compare", "--report", "out/report.json"],
        lambda r: set(r["compare"]["frames"]["snr_db"]) == {"inf"}),
    "synthesis, unstable coefficient noted": (
        ["--structure", "synthesis", "-k", "1.25,-0.25", "-x", "1,0,0", "--report",
         "out/report.json"],
        lambda r: r["structure"] == "synthesis" and
        [note["kind"] for note in r["notes"]] == ["unstable-synthesis"]),
    "coefficients rounded to an unstable set": (
        ["--structure", "synthesis", "-k", "0.97,-0.25", "-x", "1,0.5,0",
         "--coefficient-format", "fixed:3:1", "--compare", "--report", "out/report.json"],
        lambda r: r["coefficient_format"]["spec"] == "fixed:3:1" and
        r["coefficient_format"]["largest_change"] == 0.25 and
        not r["coefficient_format"]["stable"] and
        "unstable_coefficients" in [note["kind"] for note in r["notes"]]),
}


@pytest.mark.parametrize("arguments,shows", FILTER_RUNS.values(), ids=FILTER_RUNS.keys())
def test_filter_files_match_their_schemas(tmp_path, arguments, shows):
    out = run(tmp_path, "filter", *arguments) / "out"
    report = load(out / "report.json")
    validator("report").validate(report)
    assert shows(report), report
    traced = (out / "trace.json").exists()
    assert traced == ("-o" in arguments and "--trace" in arguments)
    if traced:
        trace = load(out / "trace.json")
        validator("trace").validate(trace)
        events = [event for role in trace["roles"].values() for kind in role.values()
                  for event in kind]
        assert events or trace["limit"] == 0
        assert all(("frame" in event) == ("--frame" in arguments) for event in events)


PLAIN_SWEEP = ["-k", "0.5,-0.25", "-x", "1,0.5,0,-0.5"]
FRAMEWISE_SWEEP = ["-k", "k.csv", "-x", "x.wav", "--frame", "4", "--hop", "2"]
W_SUM = ["--vary", "W=4..6", "--sum", "fixed:{W}:{W-1}"]

# Each sweep, and what its file shows that the others may not.
SWEEP_RUNS = {
    "one variable with a goal": ([*PLAIN_SWEEP, "--vary", "W=4..8", "--sum", "fixed:{W}:{W-1}",
                                  "--target-snr", "20"],
                                 lambda s: s["best"] is not None),
    "two variables, one of words": ([*PLAIN_SWEEP, "--vary", "M=4..6", "--vary",
                                     "R=nearest-even,zero", "--product",
                                     "float:5:{M},rounding={R}"],
                                    lambda s: s["points"][-1]["values"]["R"] == "zero"),
    "bisected, no point meets it": ([*PLAIN_SWEEP, "--vary", "W=3..6", "--sum",
                                     "fixed:{W}:{W-1}", "--target-snr", "300", "--no-overflow",
                                     "--bisect"],
                                    lambda s: s["bisected"] and s["best"] is None),
    "framewise at a sample rate, segmental goal": (
        [*FRAMEWISE_SWEEP, *W_SUM, "--snr", "segmental", "--target-snr", "20"],
        lambda s: s["framing"] == {"frame": 4, "hop": 2, "sample_rate": 8000} and
        s["goal"]["snr"] == "segmental" and
        all(p["worst_frame"]["time_s"] is not None for p in s["points"])),
    "framewise, worst frame, no sample rate": (
        ["-k", "k.csv", "-x", ",".join(map(str, SAMPLES)), "--frame", "4", "--hop", "2",
         *W_SUM, "--snr", "worst-frame", "--target-snr", "10"],
        lambda s: s["framing"]["sample_rate"] is None and
        all(p["worst_frame"]["time_s"] is None for p in s["points"])),
    "against a reference": ([*PLAIN_SWEEP, "--reference", "0.5,0.5,0,-0.5", *W_SUM],
                            lambda s: s["points"][0]["snr_db"] < 20),
    "synthesis without limit cycles": (
        ["--structure", "synthesis", "-k", "0.5,-0.25", "-x", "1,0,0,0", *W_SUM,
         "--no-limit-cycles", "--trials", "2"],
        lambda s: s["structure"] == "synthesis" and s["goal"]["no_limit_cycles"] and
        all("ringing_starts" in p for p in s["points"])),
    "one cost, two roundings: one off the front": (
        ["-k", "0.5,-0.25", "-x", "0.3,0.7,-0.1,0.45", "--vary", "R=nearest,floor", "--sum",
         "fixed:6:5,rounding={R}"],
        lambda s: [p["pareto"] for p in s["points"]] == [True, False]),
    "coefficient format swept, cheapest by cost": (
        [*PLAIN_SWEEP, "--vary", "C=3..4", "--coefficient-format", "fixed:{C}:{C-1}", *W_SUM,
         "--target-snr", "10"],
        lambda s: s["goal"]["minimize"] == "cost" and
        all(p["coefficient"]["spec"] == f"fixed:{p['values']['C']}:{p['values']['C'] - 1}" and
            p["filter"].startswith(s["filter"] + " ") and
            "--coefficient-format " + p["coefficient"]["spec"] in p["filter"]
            for p in s["points"])),
}


@pytest.mark.parametrize("arguments,shows", SWEEP_RUNS.values(), ids=SWEEP_RUNS.keys())
def test_sweep_file_matches_its_schema(tmp_path, arguments, shows):
    out = run(tmp_path, "sweep", "-j", "1", "-o", "out", *arguments) / "out"
    sweep = load(out / "sweep.json")
    validator("sweep").validate(sweep)
    assert shows(sweep), sweep
    for point in sweep["points"]:
        cost = point["cost"]
        assert cost["total"] == cost["multipliers"] + cost["adders"] + cost["registers"]
        assert (point["coefficient"] is None) == ("--coefficient-format" not in arguments)
    # The front of SNR against cost: a point is on it where no other point
    # that ran is as cheap and as good, and cheaper or better. (Where an SNR is
    # null, the file does not say whether it was infinite or not a number.)
    if all(point["snr_db"] is not None for point in sweep["points"]):
        for point in sweep["points"]:
            mine = (point["cost"]["total"], point["snr_db"])
            dominated = any(other["cost"]["total"] <= mine[0] and other["snr_db"] >= mine[1] and
                            (other["cost"]["total"], other["snr_db"]) != mine
                            for other in sweep["points"])
            assert point["pareto"] == (not dominated), point


# Each search, and what its file shows.
LIMIT_CYCLE_RUNS = {
    "random fixed-point starts that cycle": (
        ["-k", "0.9375", "--multiplicand", "fixed:4:3", "--product", "fixed:4:3", "--sum",
         "fixed:4:3", "--trials", "3"],
        lambda c: c["trials"] == 3 and c["seed"] == 0 and
        {s["outcome"] for s in c["starts"]} == {"limit-cycle"} and
        all(s["peak_lsbs"] is not None for s in c["starts"])),
    "a complex start given, float, decays": (
        ["-k", "0.5+0.25i", "--sum", "float:5:4", "-z", "0.5+0.5i,0.25"],
        lambda c: c["trials"] is None and c["seed"] is None and
        c["coefficients"] == [[0.5, 0.25]] and c["starts"][0]["outcome"] == "decays" and
        c["starts"][0]["peak_lsbs"] is None),
    "too few samples to decide": (
        ["-k", "0.9375", "--multiplicand", "fixed:4:3", "--product", "fixed:4:3", "--sum",
         "fixed:4:3", "-z", "0.875,0", "--samples", "1"],
        lambda c: c["starts"][0]["outcome"] == "undecided"),
}


@pytest.mark.parametrize("arguments,shows", LIMIT_CYCLE_RUNS.values(),
                         ids=LIMIT_CYCLE_RUNS.keys())
def test_limit_cycles_file_matches_its_schema(tmp_path, arguments, shows):
    out = run(tmp_path, "limit-cycles", "-o", "out", *arguments) / "out"
    found = load(out / "limit_cycles.json")
    validator("limit_cycles").validate(found)
    assert shows(found), found


VECTOR_FORMATS = ["--coefficients", "q15", "--input", "q15", "--multiplicand", "q15",
                  "--product", "q31", "--sum", "q15"]

# Each vectors directory, and what its manifest shows.
VECTORS_RUNS = {
    "hex, with ops and history": (
        ["-k", "0.5,-0.25", "-x", "0.9,0.5,-0.9,0.8", *VECTOR_FORMATS, "--ops", "2",
         "--history"],
        lambda m: m["radix"] == "hex" and m["files"]["ops"] == "ops.txt" and
        m["files"]["history"]["formats"] == ["input", "sum", "sum"]),
    "bin, complex synthesis in float": (
        ["-k", "0.5+0.25i", "-x", "0.9,0.5i", "--structure", "synthesis", "--coefficients",
         "bfloat16", "--input", "q15", "--multiplicand", "float:8:10", "--product",
         "float:8:10", "--sum", "float:8:10", "--q4", "trim:300", "--radix", "bin"],
        lambda m: m["complex"] and m["files"]["k"] == "k.bin" and
        m["formats"]["sum"]["kind"] == "float" and m["formats"]["q4"]["kind"] == "trim"),
    "framewise": (["-k", "k.csv", "--frame", "2", "-x", ",".join(map(str, SAMPLES)),
                   *VECTOR_FORMATS],
                  lambda m: (m["frame"], m["hop"], m["frames"]) == (2, 2, 4)),
}


@pytest.mark.parametrize("arguments,shows", VECTORS_RUNS.values(), ids=VECTORS_RUNS.keys())
def test_vectors_manifest_matches_its_schema(tmp_path, arguments, shows):
    out = tmp_path / "out" / "vectors"
    run(tmp_path, "vectors", "-o", "out/vectors", *arguments)
    manifest = load(out / "manifest.json")
    validator("manifest").validate(manifest)
    assert shows(manifest), manifest
    named = [entry if isinstance(entry, str) else entry["name"]
             for entry in manifest["files"].values()]
    assert sorted([*named, "manifest.json"]) == sorted(p.name for p in out.iterdir())


def edited(document, path, change):
    """A copy of `document` with change(holder, name) applied where `path` leads."""
    changed = copy.deepcopy(document)
    *parents, name = path
    holder = changed
    for key in parents:
        holder = holder[key]
    change(holder, name)
    return changed


def renamed(document, path, new_name):
    return edited(document, path, lambda holder, name: holder.__setitem__(new_name,
                                                                          holder.pop(name)))


def replaced(document, path, value):
    return edited(document, path, lambda holder, name: holder.__setitem__(name, value))


def dropped(document, path):
    return edited(document, path, lambda holder, name: holder.pop(name))


def test_a_renamed_or_retyped_field_fails(tmp_path):
    out = run(tmp_path, "filter", *FILTER_RUNS["fixed point, compared, traced"][0]) / "out"
    report = load(out / "report.json")
    trace = load(out / "trace.json")
    cases = [
        ("report", renamed(report, ["samples"], "sample_count")),
        ("report", renamed(report, ["compare", "pooled", "snr_db"], "snr")),
        ("report", renamed(report, ["quantizers", 5, "overflows"], "overflow")),
        ("report", renamed(report, ["files", "written"], "wrote")),
        ("report", dict(report, version=2)),
        ("report", dict(report, channels="1")),
        ("trace", renamed(trace, ["roles", "sum", "overflows", 0, "stage"], "step")),
        ("trace", renamed(trace, ["roles", "sum"], "sums")),
    ]
    for schema, document in cases:
        assert not validator(schema).is_valid(document), document


def test_every_file_says_the_version_its_schema_accepts(tmp_path, written):
    out = run(tmp_path, "filter", *FILTER_RUNS["fixed point, compared, traced"][0]) / "out"
    for name in ["report", "trace"]:
        assert load(out / f"{name}.json")["version"] == \
            load(SCHEMAS / f"{name}.schema.json")["properties"]["version"]["const"]
    for source, name in [("plain sweep", "sweep"), ("limit cycles", "limit_cycles"),
                         ("manifest", "manifest")]:
        assert written[source]["version"] == \
            load(SCHEMAS / f"{name}.schema.json")["properties"]["version"]["const"]


# One file of each layout and option the mutations below change, from the
# runs of the tables above.
SOURCES = {
    "framewise report": ("filter", FILTER_RUNS["framewise at a sample rate, compared, traced"][0],
                         "report.json"),
    "framewise trace": ("filter", FILTER_RUNS["framewise at a sample rate, compared, traced"][0],
                        "trace.json"),
    "reference report": ("filter", FILTER_RUNS["framewise against a reference file"][0],
                         "report.json"),
    "plain report": ("filter", FILTER_RUNS["outputs in a directory"][0], "report.json"),
    "synthesis report": ("filter", FILTER_RUNS["synthesis, unstable coefficient noted"][0],
                         "report.json"),
    "plain sweep": ("sweep", ["-j", "1", "-o", "out",
                              *SWEEP_RUNS["one variable with a goal"][0]], "sweep.json"),
    "framewise sweep": ("sweep", ["-j", "1", "-o", "out",
                                  *SWEEP_RUNS["framewise at a sample rate, segmental goal"][0]],
                        "sweep.json"),
    "coefficient report": ("filter",
                           FILTER_RUNS["coefficients rounded to an unstable set"][0],
                           "report.json"),
    "coefficient sweep": ("sweep", ["-j", "1", "-o", "out",
                                    *SWEEP_RUNS["coefficient format swept, cheapest by cost"][0]],
                          "sweep.json"),
    "limit-cycle sweep": ("sweep", ["-j", "1", "-o", "out",
                                    *SWEEP_RUNS["synthesis without limit cycles"][0]],
                          "sweep.json"),
    "limit cycles": ("limit-cycles",
                     ["-o", "out", *LIMIT_CYCLE_RUNS["random fixed-point starts that cycle"][0]],
                     "limit_cycles.json"),
    "manifest": ("vectors", ["-o", "out/vectors", *VECTORS_RUNS["hex, with ops and history"][0]],
                 "vectors/manifest.json"),
    "framewise manifest": ("vectors", ["-o", "out/vectors", *VECTORS_RUNS["framewise"][0]],
                           "vectors/manifest.json"),
}


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    documents = {}
    for name, (command, arguments, file) in SOURCES.items():
        directory = tmp_path_factory.mktemp("source")
        documents[name] = load(run(directory, command, *arguments) / "out" / file)
    return documents


def first_event(trace):
    return next(["roles", role, kind, 0] for role, events in trace["roles"].items()
                for kind in ["overflows", "underflows"] if events[kind])


# Each change of a member the options add, which the schema must refuse:
# the source file, its schema, and the change.
MUTATIONS = {
    "segmental SNR renamed": ("framewise report", "report", lambda r: renamed(
        r, ["compare", "frames", "segmental_snr_db"], "segmental_snr")),
    "framing's hop renamed": ("framewise report", "report",
                              lambda r: renamed(r, ["framing", "hop"], "step")),
    "framewise run without its frames": ("framewise report", "report",
                                         lambda r: dropped(r, ["compare", "frames"])),
    "frames without framing": ("framewise report", "report",
                               lambda r: dropped(r, ["framing"])),
    "a frame's activity a number": ("framewise report", "report",
                                    lambda r: replaced(r, ["compare", "frames", "active", 0], "yes")),
    "worst frame's time a string": ("framewise report", "report", lambda r: replaced(
        r, ["compare", "frames", "worst_frame", "time_s"], "0.25 ms")),
    "a sample rate of zero": ("framewise report", "report",
                              lambda r: replaced(r, ["framing", "sample_rate"], 0)),
    "reference file with a precision": ("reference report", "report", lambda r: replaced(
        r, ["compare", "reference_precision"], 256)),
    "reference file renamed": ("reference report", "report", lambda r: renamed(
        r, ["compare", "reference_file"], "reference")),
    "note kind in words": ("synthesis report", "report", lambda r: replaced(
        r, ["notes", 0, "kind"], "unstable synthesis")),
    "structure misspelt": ("synthesis report", "report",
                           lambda r: replaced(r, ["structure"], "synthesizer")),
    "event's frame without its sample": ("framewise trace", "trace", lambda t: dropped(
        t, [*first_event(t), "frame_sample"])),
    "event's frame renamed": ("framewise trace", "trace", lambda t: renamed(
        t, [*first_event(t), "frame"], "frame_index")),
    "coefficient format's stability a word": ("coefficient report", "report", lambda r: replaced(
        r, ["coefficient_format", "stable"], "no")),
    "coefficient format's largest change renamed": ("coefficient report", "report",
                                                    lambda r: renamed(
        r, ["coefficient_format", "largest_change"], "change")),
    "coefficient format dropped": ("plain report", "report",
                                   lambda r: dropped(r, ["coefficient_format"])),
    "a point's cost a number": ("coefficient sweep", "sweep", lambda s: replaced(
        s, ["points", 0, "cost"], s["points"][0]["cost"]["total"])),
    "a point's cost without its registers": ("coefficient sweep", "sweep", lambda s: dropped(
        s, ["points", 0, "cost", "registers"])),
    "pareto a word": ("coefficient sweep", "sweep",
                      lambda s: replaced(s, ["points", 0, "pareto"], "yes")),
    "a point's coefficient stats renamed": ("coefficient sweep", "sweep", lambda s: renamed(
        s, ["points", 0, "coefficient", "stats"], "statistics")),
    "a point's filter line not one": ("coefficient sweep", "sweep", lambda s: replaced(
        s, ["points", 0, "filter"], "--sum fixed:4:3")),
    "minimize misspelt": ("coefficient sweep", "sweep",
                          lambda s: replaced(s, ["goal", "minimize"], "area")),
    "the sweep's filter line dropped": ("plain sweep", "sweep",
                                        lambda s: dropped(s, ["filter"])),
    "goal's SNR measure misspelt": ("framewise sweep", "sweep",
                                    lambda s: replaced(s, ["goal", "snr"], "seg")),
    "framewise point without its worst frame": ("framewise sweep", "sweep", lambda s: dropped(
        s, ["points", 0, "worst_frame"])),
    "point's segmental SNR renamed": ("framewise sweep", "sweep", lambda s: renamed(
        s, ["points", 0, "segmental_snr_db"], "segmental_db")),
    "sweep's sample rate a string": ("framewise sweep", "sweep", lambda s: replaced(
        s, ["framing", "sample_rate"], "8000")),
    "sweep's framing dropped": ("framewise sweep", "sweep", lambda s: dropped(s, ["framing"])),
    "a point's ringing starts dropped": ("limit-cycle sweep", "sweep", lambda s: dropped(
        s, ["points", 0, "ringing_starts"])),
    "limit-cycle goal false": ("limit-cycle sweep", "sweep", lambda s: replaced(
        s, ["goal", "no_limit_cycles"], False)),
    "ringing starts without the goal": ("plain sweep", "sweep", lambda s: replaced(
        s, ["points", 0, "ringing_starts"], 0)),
    "limit cycles' version 2": ("limit cycles", "limit_cycles",
                                lambda c: replaced(c, ["version"], 2)),
    "outcome in words": ("limit cycles", "limit_cycles", lambda c: replaced(
        c, ["starts", 0, "outcome"], "limit cycle")),
    "a cycle without its period": ("limit cycles", "limit_cycles", lambda c: replaced(
        c, ["starts", 0, "period"], None)),
    "random starts without a seed": ("limit cycles", "limit_cycles",
                                     lambda c: replaced(c, ["seed"], None)),
    "peak in LSBs renamed": ("limit cycles", "limit_cycles", lambda c: renamed(
        c, ["starts", 0, "peak_lsbs"], "peak_lsb")),
    "a state a triple": ("limit cycles", "limit_cycles", lambda c: replaced(
        c, ["starts", 0, "zi", 0], [1, 0, 0])),
    "manifest's version 2": ("manifest", "manifest", lambda m: replaced(m, ["version"], 2)),
    "bin radix over hex files": ("manifest", "manifest",
                                 lambda m: replaced(m, ["radix"], "bin")),
    "states file a plain name": ("manifest", "manifest", lambda m: replaced(
        m, ["files", "zi"], "zi.hex")),
    "a fixed format without its fraction": ("manifest", "manifest", lambda m: dropped(
        m, ["formats", "sum", "fraction"])),
    "a role's format missing": ("manifest", "manifest",
                                lambda m: dropped(m, ["formats", "q5"])),
    "ops without ops.txt": ("manifest", "manifest", lambda m: dropped(m, ["files", "ops"])),
    "a frame without the count of frames": ("framewise manifest", "manifest",
                                            lambda m: dropped(m, ["frames"])),
    "a frame without frame.hex": ("framewise manifest", "manifest",
                                  lambda m: dropped(m, ["files", "frame"])),
}


@pytest.mark.parametrize("source,schema,change", MUTATIONS.values(), ids=MUTATIONS.keys())
def test_a_changed_member_of_an_option_fails(written, source, schema, change):
    assert validator(schema).is_valid(written[source])
    document = change(written[source])
    assert document != written[source]
    assert not validator(schema).is_valid(document), document
