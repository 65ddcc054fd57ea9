"""The vowel of the main job through its order-10 lattice in every fixed-point
format of a 64-point grid: which is the smallest with an SNR of at least 60 dB
and nothing overflowing?

The grid: W bits for the multiplier inputs (W-1 fraction bits), 2W-bit
products (exact for two W-bit values) and accumulators with 2W-2 fraction bits
and H+2 integer bits (range +-2^(H+1)):

    W = 8..23, H = -3..0
    multiplicand fixed:{W}:{W-1}, product fixed:{2*W}:{2*W-2}, sum fixed:{2*W+H}:{2*W-2}

    /usr/bin/python3 examples/sweep_vowel.py [--out PLOT.png] [--jobs N]
"""

import argparse
import sys
from pathlib import Path

import numpy as np

import tarvolin

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_vowel  # noqa: E402

GRID = dict(multiplicand="fixed:{W}:{W-1}", product="fixed:{2*W}:{2*W-2}",
            sum="fixed:{2*W+H}:{2*W-2}", vary={"W": range(8, 24), "H": range(-3, 1)})
GOAL = dict(target_snr=60.0, no_overflow=True)


def vowel_inputs():
    """The main job's vowel (Q15) and its Q15 reflection coefficients."""
    x = make_vowel.to_q15(make_vowel.make_vowel(np.random.default_rng(2024)))
    k = tarvolin.lpc(x, 10, window="hamming", quantize="q15").k
    return k, x


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, help="write the plot here")
    parser.add_argument("--jobs", type=int, help="worker processes (default: every core)")
    arguments = parser.parse_args()

    k, x = vowel_inputs()
    result = tarvolin.sweep(k, x, jobs=arguments.jobs, **GRID, **GOAL)
    best = result.best
    print(f"{len(result)} points; cheapest with SNR >= {GOAL['target_snr']:g} dB and no overflow:")
    print(f"  W={best['W']}, H={best['H']}: {best['total_bits']} bits, "
          f"SNR {best['snr_db']:.2f} dB, max error {best['max_abs_error']:.3g}")
    print(f"  tarvolin filter --multiplicand {best['multiplicand']} "
          f"--product {best['product']} --sum {best['sum']}")
    if arguments.out:
        import matplotlib
        matplotlib.use("Agg")
        figure = result.plot()
        figure.axes[0].set_title("The vowel's order-10 lattice over 64 fixed-point formats")
        figure.tight_layout()
        figure.savefig(arguments.out, dpi=110)
        print(f"wrote {arguments.out}")


if __name__ == "__main__":
    main()
