#!/bin/sh
# The main job: a synthetic vowel through its order-10 lattice analysis filter
# in Q15/Q31 fixed-point arithmetic, compared with exact arithmetic.
#
#   examples/run-vowel.sh BUILD_DIR OUT_DIR
#
# Makes the vowel in OUT_DIR/input, finds its reflection coefficients with
# `tarvolin lpc` (in OUT_DIR/input/lpc), runs `tarvolin filter` from
# BUILD_DIR/bin on them and writes y.npy and states.npy into OUT_DIR.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$1
out=$2
here=$(dirname "$0")

# The system interpreter has NumPy (python3-numpy); a user's own python3 may not.
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi

"$python" "$here/make_vowel.py" "$out/input"
echo

# Order 10: two poles per formant below 4 kHz and two for the spectral tilt.
# The coefficients are rounded to Q15, the format the DSP holds them in.
set -- "$build/bin/tarvolin" lpc --data "$out/input/vowel.npy" --order 10 \
    --window hamming --quantize q15 --out "$out/input/lpc"
echo "\$ $*"
"$@"
"$python" "$here/make_vowel.py" --check "$out/input"
echo

# The arithmetic of a 16-bit DSP with 32-bit accumulators: coefficients and
# samples are Q15; the multiplicand quantizer rounds each signal value to Q15
# as it enters the 16 x 16-bit multiplier; the product of two Q15 values is
# exact in Q31 (it has 30 fraction bits) except -1 x -1, which saturates; every
# sum is kept in a saturating Q31 accumulator.
set -- "$build/bin/tarvolin" filter \
    --coefficients "$out/input/lpc/k.npy" \
    --data "$out/input/vowel.npy" \
    --multiplicand q15 --product q31 --sum q31 \
    --stats --compare \
    --out "$out"
echo "\$ $*"
"$@"
echo
echo "y.npy is the prediction error, states.npy the final states"
echo

# Which fixed-point formats are enough? 64 of them: W-bit multiplier inputs,
# 2W-bit products and accumulators with 2W-2 fraction bits and range
# +-2^(H+1); the smallest with an SNR of at least 60 dB and no overflow.
set -- "$build/bin/tarvolin" sweep \
    --coefficients "$out/input/lpc/k.npy" \
    --data "$out/input/vowel.npy" \
    --vary W=8..23 --vary H=-3..0 \
    --multiplicand 'fixed:{W}:{W-1}' --product 'fixed:{2*W}:{2*W-2}' \
    --sum 'fixed:{2*W+H}:{2*W-2}' \
    --target-snr 60 --no-overflow --quiet \
    --out "$out/sweep"
echo "\$ $*"
"$@"
