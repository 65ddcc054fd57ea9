// How far one result lies from a reference result of the same shape.
#pragma once

#include <cstddef>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

struct ErrorMetrics {
    std::size_t count = 0;     // elements compared
    double maxAbsError = 0.0;  // largest |y - reference| (complex modulus)
    double rmsError = 0.0;     // sqrt(mean |y - reference|^2)
    double snrDb = 0.0;        // 10 log10(sum |reference|^2 / sum |y - reference|^2)
};

// Real arrays count as complex ones with zero imaginary parts.
TARVOLIN_API ErrorMetrics measureError(const HostArray& y, const HostArray& reference);

// The same over elements [first, first + count) of both arrays: one channel.
TARVOLIN_API ErrorMetrics measureError(const HostArray& y, const HostArray& reference,
                                       std::size_t first, std::size_t count);

// Each of the first `channels` columns of `y` (rows = its first dimension).
TARVOLIN_API std::vector<ErrorMetrics> measureChannels(const HostArray& y,
                                                       const HostArray& reference,
                                                       std::size_t channels);

// The clamp on each frame's SNR in the segmental mean, and how far below the
// loudest frame a frame's reference may lie and still count.
inline constexpr double segmentalFloorDb = -10.0;
inline constexpr double segmentalCeilingDb = 35.0;
inline constexpr double activeFrameRangeDb = 40.0;

// Y against the reference frame by frame: frame i is rows i*frameLength ...
// (the last may be shorter) of the first `channels` columns, pooled.
struct FrameErrorMetrics {
    std::size_t frameLength = 0;
    std::vector<double> snrDb;     // per frame: 10 log10(reference energy / error energy)
    std::vector<bool> active;      // within activeFrameRangeDb of the loudest frame
    double segmentalSnrDb = 0.0;   // mean over the active frames of the clamped SNR
    std::size_t worstFrame = 0;    // the active frame of the lowest SNR (the first of equals)
    double worstFrameSnrDb = 0.0;  // its SNR, not clamped
};

// A frame's loudness is its reference's energy per sample, so that a short
// last frame is not left out for being short. With no active frame (a silent
// reference) the segmental and worst-frame SNR are NaN. Throws
// std::invalid_argument for a frame length of 0.
TARVOLIN_API FrameErrorMetrics measureFrames(const HostArray& y, const HostArray& reference,
                                             std::size_t frameLength, std::size_t channels);

}  // namespace tarvolin
