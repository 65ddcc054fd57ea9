"""The linear-prediction examples run as the README shows them, with results as
good as it says."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def test_the_workflow_example_predicts_and_the_fixed_point_lattice_stays_close(tmp_path):
    picture = tmp_path / "workflow.png"
    finished = subprocess.run([sys.executable, str(EXAMPLES / "lpc_workflow.py"), "--out",
                               str(picture)], capture_output=True, text=True, env=os.environ)
    assert finished.returncode == 0, finished.stderr
    assert "all stable: True" in finished.stdout
    gain, snr = map(float, re.search(r"prediction gain ([\d.]+) dB.*SNR ([\d.]+) dB",
                                     finished.stdout).groups())
    assert gain > 12 and snr > 60, finished.stdout
    assert picture.stat().st_size > 10000


def test_the_vowel_check_confirms_the_sign_convention(tmp_path):
    cli = os.environ.get("TARVOLIN_CLI")
    if not cli or not os.path.exists(cli):
        pytest.skip("the tarvolin command is not built")
    run = lambda *line: subprocess.run(line, capture_output=True, text=True, check=True)
    run(sys.executable, str(EXAMPLES / "make_vowel.py"), str(tmp_path))
    run(cli, "lpc", "-x", str(tmp_path / "vowel.npy"), "--order", "10", "--window", "hamming",
        "--quantize", "q15", "-o", str(tmp_path / "lpc"))
    checked = run(sys.executable, str(EXAMPLES / "make_vowel.py"), "--check", str(tmp_path))
    assert "checked: the lattice with k is the prediction-error filter" in checked.stdout
    assert (tmp_path / "residual.npy").exists()
