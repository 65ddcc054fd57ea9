"""The linear-prediction examples run as the README shows them, with results as
good as it says."""

import os
import pathlib
import re
import subprocess
import sys
import wave

import numpy as np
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


def test_the_round_trip_example_decodes_the_vowel_bit_for_bit(tmp_path):
    picture, sound = tmp_path / "round_trip.png", tmp_path / "round_trip.wav"
    finished = subprocess.run([sys.executable, str(EXAMPLES / "lpc_round_trip.py"), "--out",
                               str(picture), "--wav", str(sound)], capture_output=True, text=True,
                              env=os.environ)
    assert finished.returncode == 0, finished.stderr
    assert "Q15 decoder: SNR inf dB against the original (bit for bit)" in finished.stdout
    wide = float(re.search(r"residual rounded to Q15: SNR ([\d.]+) dB", finished.stdout).group(1))
    assert 50 < wide < 90, finished.stdout
    assert picture.stat().st_size > 10000
    # The reconstruction as 16-bit PCM: the vowel's own Q15 codes.
    sys.path.insert(0, str(EXAMPLES))
    from make_vowel import make_vowel, to_q15
    with wave.open(str(sound)) as file:
        codes = np.frombuffer(file.readframes(file.getnframes()), dtype="<i2")
    vowel = to_q15(make_vowel(np.random.default_rng(2024)))
    assert np.array_equal(codes / 32768, vowel)


def test_the_shell_round_trip_decodes_the_vowel_bit_for_bit(tmp_path):
    cli = os.environ.get("TARVOLIN_CLI")
    if not cli or not os.path.exists(cli):
        pytest.skip("the tarvolin command is not built")
    build = pathlib.Path(cli).resolve().parents[1]
    finished = subprocess.run(["sh", str(EXAMPLES / "lpc-round-trip.sh"), str(build),
                               str(tmp_path)], capture_output=True, text=True)
    assert finished.returncode == 0, finished.stderr
    assert "filter --structure synthesis" in finished.stdout
    assert finished.stdout.endswith("reconstruction against the vowel: SNR inf dB "
                                    "(bit for bit)\n"), finished.stdout
    assert (tmp_path / "decoded" / "y.wav").exists()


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
