// `tarvolin filter`: one run of the plug-in on the user's inputs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include "frame_lengths.h"

#include "audio_file.h"
#include "numeric_input.h"
#include "output_format.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/structures.h"

namespace tarvolin::cli {

inline constexpr int exitPluginError = 1;  // the plug-in's own message
inline constexpr int exitUsageError = 2;   // the command line or an input is wrong

// The default precision of the exact reference run of --compare.
inline constexpr unsigned compareReferencePrecision = 256;
// Overflows and underflows that --trace records per role, by default.
inline constexpr std::size_t defaultTraceLimit = 1000;
// The sample rate of a WAV output when X came from no sound file.
inline constexpr int defaultSampleRate = 48000;

struct FilterOptions {
    Structure structure = Structure::analysis;  // which lattice, and so which plug-in
    std::string coefficients;
    std::string data;
    std::optional<std::string> states;  // default: zeros of the right size
    std::array<std::string, roleCount> quantizers = {"exact", "exact", "exact",
                                                     "exact", "exact", "exact"};
    // A SPEC with which k is rounded before the run (--compare's reference
    // keeps k as given).
    std::optional<std::string> coefficientFormat;
    int outputs = 2;
    std::optional<std::string> outDirectory;
    OutputFormat format = OutputFormat::npy;
    WavSubtype wavSubtype = WavSubtype::float32;
    // PCM y.wav: clip Y's values outside the range to its ends, counted in a
    // note, instead of failing.
    bool clip = false;
    std::optional<int> sampleRate;  // default: X's, when it is a sound file
    StreamFormat stdinFormat = StreamFormat::detect;
    std::optional<std::string> scale;    // X is multiplied by it: "2^-15", "0.5"
    std::optional<std::string> columns;  // X's columns to take: "2,3", "2-4", "left,right"
    bool stats = false;
    bool compare = false;
    unsigned comparePrecision = compareReferencePrecision;
    // --reference FILE: --compare against this signal (of Y's shape) instead
    // of the exact run.
    std::optional<std::string> reference;
    std::optional<std::string> report;  // a JSON file
    bool trace = false;
    std::size_t traceLimit = defaultTraceLimit;
    std::size_t blockSamples = 0;  // 0: one call, or blocks when progress is shown
    bool progress = false;         // stderr is a terminal and --quiet was not given
    bool verbose = false;
    std::optional<std::string> plugin;  // default: the structure's, installed with the host
    // Filter frame by frame: -k holds one row of coefficients per frame of this
    // many samples, and each frame is one call that starts from the states the
    // previous one ended with.
    std::optional<std::size_t> frame;
    // --frame and --hop as given (samples, or times where X has a rate): they
    // set `frame` to the hop and `framing` once X is read (frame_lengths.h).
    std::optional<std::string> frameText;
    std::optional<std::string> hopText;
    std::optional<FrameLengths> framing;
    // Worker processes that X's channels are split across (0: one per core);
    // 1 is one call here.
    unsigned jobs = 1;
    std::vector<std::string> commandLine;  // for the report
};

// Runs the plug-in and reports on `out`; errors and notes go to `err`. Returns
// the exit status. Nothing is written unless everything succeeded.
int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err);

// The value of --scale: a number, or a power of two written 2^E.
double parseScale(const std::string& text);

}  // namespace tarvolin::cli
