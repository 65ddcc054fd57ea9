#!/usr/bin/env python3
"""Makes the vowel example: a synthetic /a/, and checks its lattice analysis.

  make_vowel.py DIR          writes DIR/vowel.npy: 0.5 s of a speech-like vowel at
                             8 kHz, in Q15 (a column)
  make_vowel.py --check DIR  after `tarvolin lpc -x DIR/vowel.npy ... -o DIR/lpc`:
                             checks that the lattice with DIR/lpc/k.npy is the
                             prediction-error filter DIR/lpc/a.npy, and writes
                             DIR/residual.npy, that prediction error in double
                             precision, for comparison with the fixed-point run

The lattice that tarvolin runs is f_(i+1) = f_i + k_i s_i, g_(i+1) = s_i + k_i f_i,
with s_i holding g_i of the previous sample; its output f_M is the prediction
error A(z) x of the analysis.
"""

import sys
from pathlib import Path

import numpy as np

RATE = 8000        # samples per second
DURATION = 0.5     # seconds
PITCH = 120.0      # Hz, a low male voice
# Formant frequencies and bandwidths of /a/ (Hz).
FORMANTS = [(730, 90), (1090, 110), (2440, 170), (3400, 250)]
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


def check(directory):
    """The sign convention: the lattice must be the prediction-error filter A(z)."""
    x = np.load(directory / "vowel.npy")[:, 0]
    k = np.load(directory / "lpc" / "k.npy")[:, 0]
    a = np.load(directory / "lpc" / "a.npy")[:, 0]
    residual = lattice(k, x)
    if not np.allclose(residual, np.convolve(x, a)[:len(x)], rtol=0, atol=1e-12):
        sys.exit("make_vowel.py: lattice and A(z) disagree; check the sign of k")
    np.save(directory / "residual.npy", residual.reshape(-1, 1))
    print("reflection coefficients (Q15): " + " ".join(f"{v:.5f}" for v in k))
    print("checked: the lattice with k is the prediction-error filter A(z) of the analysis")


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["--check"] and len(arguments) == 2:
        check(Path(arguments[1]))
        return
    if len(arguments) != 1:
        sys.exit("usage: make_vowel.py OUT_DIR | make_vowel.py --check OUT_DIR")
    out = Path(arguments[0])
    out.mkdir(parents=True, exist_ok=True)
    x = to_q15(make_vowel(np.random.default_rng(2024)))
    np.save(out / "vowel.npy", x.reshape(-1, 1))
    print(f"vowel: {len(x)} samples at {RATE} Hz, pitch {PITCH:g} Hz, peak {np.max(np.abs(x)):.4f}")


if __name__ == "__main__":
    main()
