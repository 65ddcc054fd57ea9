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
