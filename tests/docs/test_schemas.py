"""The JSON the command writes matches its schema in docs/schemas/: real
report.json, trace.json and sweep.json files of a table of runs validate, and
a field renamed, dropped or of the wrong type fails.

TARVOLIN_CLI is the command.
"""

import copy
import json
import os
import pathlib
import subprocess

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


def run(tmp_path, *arguments):
    (tmp_path / "out").mkdir()
    finished = subprocess.run([CLI, *arguments, "-q"], cwd=tmp_path, capture_output=True,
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
        validator("trace").validate(load(out / "trace.json"))


SWEEP_RUNS = {
    "one variable with a goal": ["--vary", "W=4..8", "--sum", "fixed:{W}:{W-1}",
                                 "--target-snr", "20"],
    "two variables, one of words": ["--vary", "M=4..6", "--vary", "R=nearest-even,zero",
                                    "--product", "float:5:{M},rounding={R}"],
    "bisected, no point meets it": ["--vary", "W=3..6", "--sum", "fixed:{W}:{W-1}",
                                    "--target-snr", "300", "--no-overflow", "--bisect"],
}


@pytest.mark.parametrize("arguments", SWEEP_RUNS.values(), ids=SWEEP_RUNS.keys())
def test_sweep_file_matches_its_schema(tmp_path, arguments):
    out = run(tmp_path, "sweep", "-k", "0.5,-0.25", "-x", "1,0.5,0,-0.5", "-j", "1", "-o",
              "out", *arguments) / "out"
    validator("sweep").validate(load(out / "sweep.json"))


def renamed(document, path, new_name):
    changed = copy.deepcopy(document)
    *parents, name = path
    holder = changed
    for key in parents:
        holder = holder[key]
    holder[new_name] = holder.pop(name)
    return changed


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


def test_every_file_says_the_version_its_schema_accepts(tmp_path):
    out = run(tmp_path, "filter", *FILTER_RUNS["fixed point, compared, traced"][0]) / "out"
    for name in ["report", "trace"]:
        assert load(out / f"{name}.json")["version"] == \
            load(SCHEMAS / f"{name}.schema.json")["properties"]["version"]["const"]
