#!/usr/bin/env python3
"""Plots what finite precision does to the vowel example.

Runs the order-10 lattice analysis filter of the bundled vowel (made by
make_vowel.py) through the tarvolin module in several number formats and in
exact arithmetic, and draws into one PNG the ideal and quantized outputs, the
error of each format against the ideal, and how many overflows each sample
caused.

    PYTHONPATH=build/python python3 examples/plot_vowel.py [--out out/vowel.png]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
RATE = 8000  # samples per second, as make_vowel.py makes the vowel


def import_tarvolin(build):
    """The tarvolin module from PYTHONPATH, or else from the build tree."""
    try:
        import tarvolin
    except ImportError:
        sys.path.insert(0, str(Path(build) / "python"))
        import tarvolin
    return tarvolin


def vowel_inputs(tarvolin, directory):
    """The vowel (a column of Q15 samples) and its Q15 reflection coefficients,
    found as run-vowel.sh finds them with `tarvolin lpc`."""
    subprocess.run([sys.executable, str(HERE / "make_vowel.py"), str(directory)], check=True,
                   stdout=subprocess.DEVNULL)
    x = np.load(directory / "vowel.npy")
    k = tarvolin.lpc(x, 10, window="hamming", quantize="q15").k
    return k, x


def formats(tarvolin):
    """The arithmetic to compare: name and a maker of (multiplicand, product, sum)."""
    q15, q31, half, bfloat16 = tarvolin.q15, tarvolin.q31, tarvolin.half, tarvolin.bfloat16
    return {
        "Q15 x Q15 -> Q31 accumulator": lambda: (q15(), q31(), q31()),
        "Q15 everywhere": lambda: (q15(), q15(), q15()),
        # A quarter of the range of Q15 for every sum: the lattice's sums reach
        # about 0.34 on this vowel, so its loudest samples no longer fit.
        "Q15, sums in fixed:16:17": lambda: (q15(), q15(), tarvolin.fixed(16, 17)),
        "binary16": lambda: (half(), half(), half()),
        "bfloat16": lambda: (bfloat16(), bfloat16(), bfloat16()),
    }


def snr_db(ideal, quantized):
    noise = np.sum((quantized - ideal) ** 2)
    return np.inf if noise == 0 else 10 * np.log10(np.sum(ideal ** 2) / noise)


def frame_rms_db(error, frame):
    """RMS of the error in consecutive frames, in dB relative to full scale 1.0."""
    frames = error[: len(error) // frame * frame].reshape(-1, frame)
    rms = np.sqrt(np.mean(frames ** 2, axis=1))
    return 20 * np.log10(np.maximum(rms, 1e-12))


def plot(path, order, x, ideal, results, window):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    time = np.arange(len(x)) / RATE * 1000  # ms
    shown = slice(*window)
    frame = RATE // 100  # 10 ms
    frame_time = (np.arange(len(x) // frame) + 0.5) * frame / RATE * 1000
    colours = dict(zip(results, plt.rcParams["axes.prop_cycle"].by_key()["color"]))
    figure, (outputs, errors, overflows) = plt.subplots(3, 1, figsize=(11, 10),
                                                        constrained_layout=True)

    outputs.plot(time[shown], ideal[shown], color="black", linewidth=2.5, label="exact (256 bits)")
    for name, result in results.items():
        outputs.plot(time[shown], result.y[shown], color=colours[name], linewidth=1, label=name)
    outputs.set_title("Prediction error of the order-%d lattice analysis filter, %d ms in detail"
                      % (order, (window[1] - window[0]) * 1000 // RATE))
    outputs.set_ylabel("output")
    outputs.legend(loc="upper right", fontsize="small")

    lowest = 0.0
    for name, result in results.items():
        rms = frame_rms_db(result.y - ideal, frame)
        lowest = min(lowest, float(np.min(rms)))
        errors.plot(frame_time, rms, color=colours[name],
                    label="%s (SNR %.1f dB)" % (name, snr_db(ideal, result.y)))
    errors.set_ylim(bottom=lowest - 30)  # room for the legend below the lines
    errors.set_title("Error against exact arithmetic: RMS per 10 ms")
    errors.set_ylabel("dB full scale")
    errors.legend(loc="lower center", fontsize="small", ncol=2)

    for name, result in results.items():
        counts = result.counts[:, 0]
        hit = np.nonzero(counts)[0]
        overflows.vlines(time[hit], 0, counts[hit], color=colours[name], linewidth=0.8,
                         label="%s (%d in all)" % (name, np.sum(counts)))
    overflows.set_title("Overflows per sample (multiplicand, product and sum quantizers)")
    overflows.set_xlabel("time (ms)")
    overflows.set_ylabel("overflows")
    overflows.set_ylim(bottom=0)
    overflows.yaxis.set_major_locator(MaxNLocator(integer=True))
    overflows.legend(loc="upper right", fontsize="small")

    for axis in (errors, overflows):
        axis.set_xlim(0, time[-1])
        axis.axvspan(time[window[0]], time[window[1] - 1], color="0.9", zorder=0)
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, dpi=100)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="out/vowel.png", help="the PNG to write")
    parser.add_argument("--build", default=str(HERE.parent / "build"),
                        help="build tree whose python/ holds the module, if not on PYTHONPATH")
    arguments = parser.parse_args()
    tarvolin = import_tarvolin(arguments.build)

    with tempfile.TemporaryDirectory() as directory:
        k, x = vowel_inputs(tarvolin, Path(directory))
    samples = x[:, 0]

    ideal = tarvolin.lattice(k, samples, precision=256).y
    results = {}
    for name, make in formats(tarvolin).items():
        multiplicand, product, total = make()
        # The three-output mode: the vowel is one channel, and it gives the
        # overflows of every sample.
        results[name] = tarvolin.lattice(k, samples, multiplicand=multiplicand, product=product,
                                         sum=total, history=True)
        print("%-28s SNR %6.1f dB, overflows: multiplicand %d, product %d, sum %d" % (
            name, snr_db(ideal, results[name].y), multiplicand.overflows, product.overflows,
            total.overflows))

    start = len(samples) // 2
    plot(Path(arguments.out), len(k), samples, ideal, results, (start, start + RATE * 30 // 1000))
    print("wrote", os.path.relpath(arguments.out))


if __name__ == "__main__":
    main()
