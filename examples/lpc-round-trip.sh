#!/bin/sh
# The LPC round trip with the command: a synthetic vowel, its reflection
# coefficients in Q15 frame by frame, the analysis lattice in Q15 (the
# residual), the synthesis lattice in Q15 (the decoder) writing a WAV file,
# and the SNR of the reconstruction against the vowel.
#
#   examples/lpc-round-trip.sh BUILD_DIR OUT_DIR
#
# Makes the vowel in OUT_DIR/input, the coefficients in OUT_DIR/lpc, the
# residual in OUT_DIR/residual and the reconstruction, y.wav, in
# OUT_DIR/decoded. examples/lpc_round_trip.py does the same in Python.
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

# Order 10 over frames of 256 samples every 128; the coefficients in Q15.
set -- "$build/bin/tarvolin" lpc --data "$out/input/vowel.npy" --order 10 \
    --window hamming --frame 256 --hop 128 --quantize q15 --out "$out/lpc"
echo "\$ $*"
"$@"
echo

# The encoder: each hop of 128 samples with its frame's coefficients, every
# signal value, product and sum in Q15.
set -- "$build/bin/tarvolin" filter \
    --coefficients "$out/lpc/k.npy" --frame 128 \
    --data "$out/input/vowel.npy" \
    --multiplicand q15 --product q15 --sum q15 \
    --stats --out "$out/residual"
echo "\$ $*"
"$@"
echo

# The decoder: the all-pole synthesis lattice with the same coefficients and
# formats, on the residual, written as 16-bit PCM.
set -- "$build/bin/tarvolin" filter --structure synthesis \
    --coefficients "$out/lpc/k.npy" --frame 128 \
    --data "$out/residual/y.npy" \
    --multiplicand q15 --product q15 --sum q15 \
    --stats --out "$out/decoded" --format wav --wav-subtype pcm16 --sample-rate 8000
echo "\$ $*"
"$@"
echo

"$python" - "$out/input/vowel.npy" "$out/decoded/y.wav" <<'PYTHON'
import sys
import wave

import numpy as np

x = np.load(sys.argv[1])[:, 0]
with wave.open(sys.argv[2]) as file:
    y = np.frombuffer(file.readframes(file.getnframes()), dtype="<i2") / 32768
noise = np.sum((y - x) ** 2)
snr = "inf" if noise == 0 else "%.1f" % (10 * np.log10(np.sum(x ** 2) / noise))
print("reconstruction against the vowel: SNR %s dB%s"
      % (snr, " (bit for bit)" if noise == 0 else ""))
PYTHON
