#!/usr/bin/env python3
"""The LPC round trip, encoder and decoder in fixed point: a vowel, its
reflection coefficients in Q15 frame by frame, the analysis lattice in Q15
(the residual a coder sends), the synthesis lattice in Q15 (the decoder that
turns the residual back into speech), the reconstruction as a WAV file, its
SNR against the original, and a plot of it all.

    PYTHONPATH=build/python python3 examples/lpc_round_trip.py \\
        [--out out/lpc_round_trip.png] [--wav out/lpc_round_trip.wav]

A second decoder shows what happens when encoder and decoder keep more bits
inside than they exchange: Q15 x Q15 -> Q31 accumulators in both lattices, the
residual rounded to Q15 between them.
"""

import argparse
import sys
import wave
from pathlib import Path

import numpy as np

from make_vowel import RATE, make_vowel, to_q15

HERE = Path(__file__).resolve().parent
FRAME, HOP, ORDER = 256, 128, 10


def snr_db(reference, error):
    noise = np.sum(error ** 2)
    return np.inf if noise == 0 else 10 * np.log10(np.sum(reference ** 2) / noise)


def write_wav(path, q15_samples):
    """Q15 samples as 16-bit PCM: each code is the sample times 2^15, exactly."""
    codes = np.round(q15_samples * 32768).astype("<i2")
    with wave.open(str(path), "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(codes.tobytes())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="out/lpc_round_trip.png", help="the PNG to write")
    parser.add_argument("--wav", default="out/lpc_round_trip.wav",
                        help="the reconstruction as 16-bit PCM")
    arguments = parser.parse_args()
    try:
        import tarvolin
    except ImportError:
        sys.path.insert(0, str(HERE.parent / "build" / "python"))
        import tarvolin

    x = to_q15(make_vowel(np.random.default_rng(2024)))

    # The encoder: Q15 coefficients per frame, then the analysis lattice with
    # every signal value, product and sum in Q15.
    k = tarvolin.lpc(x, ORDER, window="hamming", frame=FRAME, hop=HOP, quantize="q15").k
    q15 = dict(multiplicand="q15", product="q15", sum="q15")
    residual = tarvolin.lattice(k, x, frame=HOP, **q15).y
    # The decoder: the synthesis lattice with the same coefficients and formats.
    decoded = tarvolin.lattice(k, residual, frame=HOP, structure="synthesis", **q15).y
    error = decoded - x

    # Wider accumulators on both sides, the residual rounded to Q15 between them.
    q31 = dict(multiplicand="q15", product="q31", sum="q31")
    sent = tarvolin.q15().quantize(tarvolin.lattice(k, x, frame=HOP, **q31).y)
    wide = tarvolin.lattice(k, sent, frame=HOP, structure="synthesis", **q31).y
    wide_error = wide - x

    snr = snr_db(x, error)
    print("%d frames of %d samples every %d, order %d; residual peak %.4f, %.1f dB below "
          "the vowel" % (len(k), FRAME, HOP, ORDER, np.max(np.abs(residual)),
                         10 * np.log10(np.sum(x ** 2) / np.sum(residual ** 2))))
    print("Q15 encoder -> Q15 residual -> Q15 decoder: SNR %s dB against the original%s"
          % ("inf" if np.isinf(snr) else "%.1f" % snr,
             " (bit for bit)" if np.array_equal(decoded, x) else ""))
    print("Q31 accumulators, residual rounded to Q15: SNR %.1f dB, max error %.1f LSB"
          % (snr_db(x, wide_error), np.max(np.abs(wide_error)) * 32768))

    wav = Path(arguments.wav)
    wav.parent.mkdir(parents=True, exist_ok=True)
    write_wav(wav, decoded)
    print("wrote", wav)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    t = np.arange(len(x)) / RATE
    figure, axes = plt.subplots(4, 1, figsize=(9, 9), sharex=True)
    axes[0].plot(t, x, lw=0.6)
    axes[0].set_title("The vowel in Q15 (%d Hz)" % RATE)
    axes[1].plot(t, residual, lw=0.6, c="tab:orange")
    axes[1].set_title("The residual: order-%d analysis lattice in Q15, frame %d, hop %d"
                      % (ORDER, FRAME, HOP))
    axes[2].plot(t, decoded, lw=0.6, c="tab:green")
    axes[2].set_title("The reconstruction: synthesis lattice in Q15 on the residual")
    axes[3].plot(t, wide_error * 32768, lw=0.6, c="tab:red",
                 label="Q31 accumulators, residual rounded to Q15 (SNR %.1f dB)"
                 % snr_db(x, wide_error))
    axes[3].plot(t, error * 32768, lw=1.0, c="k",
                 label="Q15 throughout (%s)" % ("none: bit for bit" if np.isinf(snr)
                                                else "SNR %.1f dB" % snr))
    axes[3].set_title("Reconstruction error against the original")
    axes[3].set_ylabel("Q15 LSBs")
    axes[3].set_xlabel("time (s)")
    axes[3].legend(loc="upper right", fontsize=8)
    figure.tight_layout()
    out = Path(arguments.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(out, dpi=90)
    print("wrote", out)


if __name__ == "__main__":
    main()
