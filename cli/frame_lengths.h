// Frame lengths and hops as the commands take them: a count of samples, or a
// time ("20ms", "0.03s") where X has a sample rate.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvolin::cli {

struct FrameLengths {
    std::size_t frame = 0;       // samples in a frame
    std::size_t hop = 0;         // samples from one frame to the next: each row's share of X
    std::optional<double> rate;  // Hz, when X has one

    // "frames of 240 samples (30 ms at 8000 Hz), hop 160 samples (20 ms)"
    std::string describe() const;
};

// One length: digits are samples; a number followed by "ms" or "s" is a time,
// rounded to the nearest sample at `rate`. A UsageError names `option` and
// says what is wrong: a time without a rate, a length under one sample.
std::size_t parseFrameLength(const std::string& option, const std::string& text,
                             std::optional<double> rate);

// --frame and --hop together: none without --frame; the hop defaults to the
// frame and lies in [1, frame].
std::optional<FrameLengths> resolveFrameLengths(const std::optional<std::string>& frame,
                                                const std::optional<std::string>& hop,
                                                std::optional<double> rate);

}  // namespace tarvolin::cli
