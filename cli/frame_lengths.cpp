/*
 * Turns the texts of a frame length and a hop into counts of samples, and such counts back into
 * words. resolveFrameLengths reads both texts with parseFrameLength at the same rate and compares
 * them only as samples, so one may be a count and the other a time. A text that gives no usable
 * length ends in a UsageError naming its option.
 */
#include "frame_lengths.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "usage_error.h"

namespace tarvolin::cli {
namespace {

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The time is 1000 * samples / rate: 160 samples at 8000 Hz give "160 samples (20 ms at 8000 Hz)".
// describe() asks for the rate with the frame alone, so that it appears once.
std::string lengthText(std::size_t samples, std::optional<double> rate, bool withRate) {
    std::string text = std::to_string(samples) + (samples == 1 ? " sample" : " samples");
    if (!rate) return text;
    text += " (" + decimal(1000.0 * static_cast<double>(samples) / *rate) + " ms";
    if (withRate) text += " at " + decimal(*rate) + " Hz";
    return text + ")";
}

}  // namespace

std::string FrameLengths::describe() const {
    return "frames of " + lengthText(frame, rate, true) + ", hop " + lengthText(hop, rate, false);
}

std::size_t parseFrameLength(const std::string& option, const std::string& text,
                             std::optional<double> rate) {
    const std::string what = option + ": \"" + text + "\" ";
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        std::size_t samples = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), samples);
        // A number too large for size_t sets `error`, so it is refused here together with 0.
        if (error != std::errc() || samples == 0) {
            throw UsageError(what + "is not a count of samples: give a whole number, 1 or more");
        }
        return samples;
    }
    double scale = 0.0;
    std::string number;
    // "ms" has to be tried first, since "20ms" ends with "s" too. With neither suffix `scale`
    // stays 0, which the check below refuses.
    if (text.ends_with("ms")) {
        scale = 1e-3;
        number = text.substr(0, text.size() - 2);
    } else if (text.ends_with("s")) {
        scale = 1.0;
        number = text.substr(0, text.size() - 1);
    }
    double value = 0.0;
    const char* last = number.data() + number.size();
    auto [end, error] = std::from_chars(number.data(), last, value);
    // from_chars also takes "inf", "nan" and "-5", hence the tests of the value; `end != last`
    // refuses leftovers, such as the space in "20 ms".
    if (scale == 0.0 || number.empty() || error != std::errc() || end != last ||
        !std::isfinite(value) || value <= 0.0) {
        throw UsageError(what +
                         "is neither a count of samples nor a time: give 160, 20ms or 0.02s");
    }
    if (!rate) {
        throw UsageError(what +
                         "is a time, which needs a sample rate: X from a WAV file, or --rate HZ; "
                         "or give the length in samples");
    }
    const double samples = std::round(value * scale * *rate);
    if (samples < 1.0) {
        throw UsageError(what + "is less than one sample at " + decimal(*rate) + " Hz");
    }
    // Keeps the conversion to size_t in range, also when the product has overflowed to infinity.
    if (samples > 1e15) throw UsageError(what + "is too long");
    return static_cast<std::size_t>(samples);
}

std::optional<FrameLengths> resolveFrameLengths(const std::optional<std::string>& frame,
                                                const std::optional<std::string>& hop,
                                                std::optional<double> rate) {
    if (!frame) {
        if (hop) throw UsageError("--hop needs --frame");
        return std::nullopt;
    }
    FrameLengths lengths;
    lengths.rate = rate;
    lengths.frame = parseFrameLength("--frame", *frame, rate);
    lengths.hop = hop ? parseFrameLength("--hop", *hop, rate) : lengths.frame;
    // Without --hop the two are equal, so *hop is read here only when it was given.
    if (lengths.hop > lengths.frame) {
        throw UsageError("--hop: \"" + *hop + "\" is " + std::to_string(lengths.hop) +
                         " samples, more than the frame's " + std::to_string(lengths.frame));
    }
    return lengths;
}

}  // namespace tarvolin::cli
