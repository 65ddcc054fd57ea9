// `tarvolin lpc`: the reflection coefficients of a signal by the autocorrelation
// method, frame by frame, optionally rounded to a number format.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "output_format.h"

namespace tarvolin::cli {

struct LpcOptions {
    std::string data;                    // the signal: one real channel
    std::optional<std::string> columns;  // the column of X that holds it
    std::size_t order = 0;
    std::string window = "rect";
    // Samples, or times where X has a sample rate (frame_lengths.h).
    std::optional<std::string> frame;  // default: the whole signal is one frame
    std::optional<std::string> hop;    // default: the frame length
    std::optional<double> sampleRate;  // for times; default a sound file's
    std::optional<std::string> quantize;
    std::optional<std::string> outDirectory;
    OutputFormat format = OutputFormat::npy;
};

// Prints (or writes with outDirectory) k, a and gain; returns the exit status.
int runLpc(const LpcOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
