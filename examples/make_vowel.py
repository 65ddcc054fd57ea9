#!/usr/bin/env python3
"""Makes the vowel example: a synthetic /a/ and its lattice analysis coefficients.

Writes, into the directory given as the only argument:
  vowel.npy        0.5 s of a speech-like vowel at 8 kHz, in Q15 (a column)
  reflection.csv   its order-10 reflection coefficients from Levinson-Durbin, in Q15
  residual.npy     the prediction error of that analysis in double precision, for
                   comparison with what the lattice gives in fixed point

The lattice that tarvolin runs is f_(i+1) = f_i + k_i s_i, g_(i+1) = s_i + k_i f_i,
with s_i holding g_i of the previous sample; its output f_M is the prediction
error A(z) x of the analysis. The script checks that once, in double precision.
"""

import sys
from pathlib import Path

import numpy as np

RATE = 8000        # samples per second
DURATION = 0.5     # seconds
PITCH = 120.0      # Hz, a low male voice
# Formant frequencies and bandwidths of /a/ (Hz).
FORMANTS = [(730, 90), (1090, 110), (2440, 170), (3400, 250)]
ORDER = 10         # two poles per formant below 4 kHz, and two for the spectral tilt
Q15 = 2.0 ** -15


def to_q15(values):
    """Rounds to the nearest multiple of 2^-15 inside the Q15 range [-1, 1 - 2^-15]."""
    return np.clip(np.round(values / Q15) * Q15, -1.0, 1.0 - Q15)


def resonator(signal, frequency, bandwidth):
    """A two-pole resonator of unit gain at DC."""
    radius = np.exp(-np.pi * bandwidth / RATE)
    a1 = -2.0 * radius * np.cos(2.0 * np.pi * frequency / RATE)
    a2 = radius * radius
    gain = 1.0 + a1 + a2
    out = np.zeros_like(signal)
    y1 = y2 = 0.0
    for n, x in enumerate(signal):
        y = gain * x - a1 * y1 - a2 * y2
        out[n] = y
        y1, y2 = y, y1
    return out


def make_vowel(rng):
    count = int(RATE * DURATION)
    # Glottal pulses with a little jitter, through a one-pole glottal low-pass.
    excitation = np.zeros(count)
    t = 0.0
    while t < count:
        excitation[int(t)] = 1.0
        t += RATE / (PITCH * (1.0 + 0.01 * rng.standard_normal()))
    glottal = np.zeros(count)
    previous = 0.0
    for n in range(count):
        previous = 0.9 * previous + excitation[n]
        glottal[n] = previous
    voice = glottal
    for frequency, bandwidth in FORMANTS:
        voice = resonator(voice, frequency, bandwidth)
    voice = voice - voice.mean()
    # Some breath noise, a smooth onset and offset, and a peak of 0.5 for headroom.
    voice += 0.002 * np.max(np.abs(voice)) * rng.standard_normal(count)
    ramp = int(0.02 * RATE)
    envelope = np.ones(count)
    envelope[:ramp] = np.linspace(0.0, 1.0, ramp)
    envelope[-ramp:] = np.linspace(1.0, 0.0, ramp)
    voice *= envelope
    return 0.5 * voice / np.max(np.abs(voice))


def levinson_durbin(r, order):
    """Reflection coefficients k and predictor A(z) = 1 + a_1 z^-1 + ... of r.

    Step i: k_i = -(r[i+1] + sum_j a_j r[i+1-j]) / E_i, a_j += k_i a_(i+1-j),
    which is the order update of the lattice's forward path f_(i+1) = f_i + k_i s_i.
    """
    a = np.zeros(order + 1)
    a[0] = 1.0
    error = r[0]
    k = np.zeros(order)
    for i in range(order):
        acc = r[i + 1] + np.dot(a[1:i + 1], r[i:0:-1])
        k[i] = -acc / error
        a[1:i + 2] = a[1:i + 2] + k[i] * a[i::-1][:i + 1]
        error *= 1.0 - k[i] * k[i]
    return k, a


def lattice(k, x):
    """The analysis lattice in double precision, as the plug-in runs it."""
    states = np.zeros(len(k) + 1)
    y = np.zeros_like(x)
    for n, sample in enumerate(x):
        f = g = sample
        for i, coefficient in enumerate(k):
            s = states[i]
            f, g_next = f + coefficient * s, s + coefficient * f
            states[i] = g
            g = g_next
        y[n] = f
    return y


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_vowel.py OUT_DIR")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(2024)

    x = to_q15(make_vowel(rng))
    window = np.hamming(len(x))
    xw = x * window
    r = np.array([np.dot(xw[:len(xw) - lag], xw[lag:]) for lag in range(ORDER + 1)])
    # A lag window widens the formant bandwidths and so keeps |k| away from 1,
    # beyond which Q15 (at most 1 - 2^-15) cannot hold a coefficient.
    r[1:] *= 1.0 - 1e-4 * np.arange(1, ORDER + 1) ** 2
    k_exact, a = levinson_durbin(r, ORDER)
    if np.max(np.abs(k_exact)) >= 1.0:
        sys.exit("make_vowel.py: the analysis is not stable")

    # The sign convention: the lattice must be the prediction-error filter A(z).
    via_lattice = lattice(k_exact, x)
    via_polynomial = np.convolve(x, a)[:len(x)]
    if not np.allclose(via_lattice, via_polynomial, rtol=0, atol=1e-12):
        sys.exit("make_vowel.py: lattice and A(z) disagree; check the sign of k")

    k = to_q15(k_exact)
    np.save(out / "vowel.npy", x.reshape(-1, 1))
    np.savetxt(out / "reflection.csv", k, fmt="%.17g")
    np.save(out / "residual.npy", lattice(k, x).reshape(-1, 1))
    gain = 10 * np.log10(np.sum(x ** 2) / np.sum(via_lattice ** 2))
    print(f"vowel: {len(x)} samples at {RATE} Hz, pitch {PITCH:g} Hz, peak {np.max(np.abs(x)):.4f}")
    print("reflection coefficients (Q15): " + " ".join(f"{v:.5f}" for v in k))
    print(f"prediction gain of the order-{ORDER} analysis: {gain:.1f} dB")


if __name__ == "__main__":
    main()
