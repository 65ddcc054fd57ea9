#!/usr/bin/env python3
"""Linear prediction end to end: a signal, its reflection coefficients frame by
frame, the coefficients in Q15, the framewise lattice in Q15/Q31 arithmetic,
its error against exact arithmetic, and a plot of it all.

    PYTHONPATH=build/python python3 examples/lpc_workflow.py [--out out/lpc_workflow.png]
"""

import argparse
import sys
from pathlib import Path

import numpy as np
import scipy.signal

from make_vowel import FORMANTS, RATE, resonator

HERE = Path(__file__).resolve().parent
FRAME, HOP, ORDER = 256, 128, 10


def gliding_voice(rng, seconds=1.0):
    """The vowel example's voice with its first formant gliding from 500 to
    1500 Hz: speech-like, and changing from frame to frame."""
    count = int(RATE * seconds)
    pulses = np.zeros(count)
    pulses[:: RATE // 110] = 1.0
    voice = scipy.signal.lfilter([1.0], [1.0, -0.9], pulses)  # the glottal low-pass
    glide = np.linspace(500, 1500, count)
    radius = np.exp(-np.pi * 90 / RATE)
    out = np.zeros(count)
    y1 = y2 = 0.0
    for n in range(count):  # a resonator whose frequency moves sample by sample
        a1 = -2 * radius * np.cos(2 * np.pi * glide[n] / RATE)
        out[n] = (1 + a1 + radius ** 2) * voice[n] - a1 * y1 - radius ** 2 * y2
        y1, y2 = out[n], y1
    for frequency, bandwidth in FORMANTS[1:]:
        out = resonator(out, frequency, bandwidth)
    out = out - out.mean() + 0.001 * rng.standard_normal(count)
    return 0.5 * out / np.max(np.abs(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="out/lpc_workflow.png", help="the PNG to write")
    arguments = parser.parse_args()
    try:
        import tarvolin
    except ImportError:
        sys.path.insert(0, str(HERE.parent / "build" / "python"))
        import tarvolin

    x = tarvolin.q15().quantize(gliding_voice(np.random.default_rng(7)))

    # The workflow itself.
    analysis = tarvolin.lpc(x, ORDER, window="hamming", frame=FRAME, hop=HOP, quantize="q15")
    k = analysis.k                                       # frames x ORDER, in Q15
    ideal, _ = tarvolin.lattice(k, x, frame=HOP, precision=256)
    dsp = tarvolin.lattice(k, x, frame=HOP, multiplicand="q15", product="q31", sum="q31")
    error = dsp.y - ideal

    snr = 10 * np.log10(np.sum(ideal ** 2) / np.sum(error ** 2))
    gain = 10 * np.log10(np.sum(x ** 2) / np.sum(ideal ** 2))
    print("%d frames of %d samples every %d, order %d; largest Q15 change %.2g; all stable: %s"
          % (len(k), FRAME, HOP, ORDER, analysis.change, bool(np.all(analysis.stable))))
    print("prediction gain %.1f dB; Q15/Q31 lattice against exact: SNR %.1f dB, max error %.2g"
          % (gain, snr, np.max(np.abs(error))))

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    t = np.arange(len(x)) / RATE
    frames_t = (np.arange(len(k)) * HOP + HOP / 2) / RATE
    figure, axes = plt.subplots(3, 1, figsize=(9, 8), sharex=True)
    axes[0].plot(t, x, lw=0.6, label="signal")
    axes[0].plot(t, ideal, lw=0.6, label="prediction error (exact lattice)")
    axes[0].set_title("A gliding formant and its order-%d prediction error (gain %.1f dB)"
                      % (ORDER, gain))
    axes[0].legend(loc="upper right", fontsize=8)
    for i in range(4):
        axes[1].step(frames_t, k[:, i], where="mid", label="k%d" % i)
    axes[1].set_title("Reflection coefficients in Q15, frame %d, hop %d, hamming" % (FRAME, HOP))
    axes[1].set_ylim(-1, 1)
    axes[1].legend(loc="lower right", ncol=4, fontsize=8)
    frame_error = np.sqrt(np.mean(error[: len(error) // HOP * HOP].reshape(-1, HOP) ** 2, axis=1))
    axes[2].step(frames_t[: len(frame_error)], 20 * np.log10(frame_error), where="mid")
    axes[2].axhline(20 * np.log10(2.0 ** -15 / np.sqrt(12)), ls="--", c="gray",
                    label="Q15 rounding noise, 2^-15/sqrt(12)")
    axes[2].set_title("Q15 x Q15 -> Q31 framewise lattice against exact: SNR %.1f dB" % snr)
    axes[2].set_ylabel("RMS error per hop (dB)")
    axes[2].set_xlabel("time (s)")
    axes[2].legend(loc="upper right", fontsize=8)
    figure.tight_layout()
    out = Path(arguments.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(out, dpi=90)
    print("wrote", out)


if __name__ == "__main__":
    main()
