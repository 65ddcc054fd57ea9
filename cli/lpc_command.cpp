/*
 * Runs linear prediction on one real signal and reports reflection coefficients, prediction-error
 * polynomial and gain for each frame. runLpc settles the window and quantizer, reads the signal,
 * uses its sample rate if needed to work out the framing, then analyses and optionally quantizes
 * before it builds any output. A frame length of 0 means the whole signal as one frame, and
 * several helpers branch on it. Helpers turn the host library's exceptions into UsageError with
 * the option's name where one applies, and runLpc prints that and returns the usage status.
 */
#include "lpc_command.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "array_view.h"
#include "column_selection.h"
#include "complex_text.h"
#include "filter_command.h"
#include "frame_lengths.h"
#include "numeric_input.h"
#include "output_print.h"
#include "tarvolin/host/lpc.h"
#include "tarvolin/host/quantizer_spec.h"
#include "usage_error.h"
#include "value_sets.h"

namespace tarvolin::cli {
namespace {

// Without --frame the default Framing is returned, and a --hop alone is refused because it would
// have nothing to step. Without --hop the hop equals the frame, so --frame 400 gives frames that
// neither overlap nor leave gaps. `rate` may be empty; parseFrameLength gets it for lengths given
// in time.
lpc::Framing framingOf(const LpcOptions& options, std::optional<double> rate) {
    if (!options.frame) {
        if (options.hop) throw UsageError("--hop needs --frame");
        return {};
    }
    const std::size_t frame = parseFrameLength("--frame", *options.frame, rate);
    const lpc::Framing framing{frame,
                               options.hop ? parseFrameLength("--hop", *options.hop, rate) : frame};
    // The frame length has already been accepted by parseFrameLength, so what checkFraming refuses
    // is reported under --hop.
    try {
        lpc::checkFraming(framing);
    } catch (const std::invalid_argument& error) {
        throw UsageError(std::string("--hop: ") + error.what());
    }
    return framing;
}

// An unknown name is answered with the list of names that are accepted.
lpc::Window windowOf(const LpcOptions& options) {
    const std::optional<lpc::Window> window = lpc::windowNamed(options.window);
    if (!window) {
        throw UsageError("--window \"" + options.window + "\": unknown window (" +
                         lpc::windowNames() + " expected)");
    }
    return *window;
}

// The spec is quoted in the message, so the user sees which text was refused.
std::shared_ptr<Quantizer> quantizerOf(const std::string& spec) {
    try {
        return tarvolin::makeQuantizer(spec);
    } catch (const std::invalid_argument& error) {
        throw UsageError("--quantize \"" + spec + "\": " + error.what());
    }
}

// Owns the three arrays. runLpc hands out raw pointers to them, so this has to live until they are
// written or printed.
struct LpcOutputs {
    HostArrayPtr k;
    HostArrayPtr a;
    HostArrayPtr gain;
};

// Collects one value set per frame for each output. At order 10 a set has 10 values for k, 11 for
// a and 1 for gain. The perRow flag follows the framing, not the number of frames, so a framed run
// that yields a single frame keeps the framed layout.
LpcOutputs outputsOf(const lpc::Analysis& analysis) {
    const bool perRow = analysis.framing.frame != 0;
    ValueSets k;
    ValueSets a;
    ValueSets gain;
    for (const lpc::Prediction& frame : analysis.frames) {
        k.push_back(frame.reflection);
        a.push_back(frame.polynomial);
        gain.push_back({frame.gainDb});
    }
    return {valueSetArray(k, analysis.order, perRow), valueSetArray(a, analysis.order + 1, perRow),
            valueSetArray(gain, 1, perRow)};
}

// `timed`: the lengths in time as well, when they were given so.
std::string summaryOf(const lpc::Analysis& analysis, std::size_t samples, lpc::Window window,
                      const std::optional<FrameLengths>& timed) {
    // A framed run reads, for example, "12 frames of 400 samples every 160", followed by the
    // lengths in time if `timed` is set.
    std::ostringstream text;
    text << "lpc: order " << analysis.order << ", " << lpc::windowName(window) << " window, ";
    if (analysis.framing.frame == 0) {
        text << "one frame of " << samples << " samples\n";
    } else {
        text << analysis.frames.size() << " frames of " << analysis.framing.frame
             << " samples every " << analysis.framing.hop;
        if (timed) text << ": " << timed->describe();
        text << "\n";
    }
    return text.str();
}

// The frames whose coefficients are not all of magnitude below 1: a lattice
// with them is no stable inverse filter, and Q formats cannot hold them.
std::string unstableReport(const lpc::Analysis& analysis) {
    // Frames count from 0. If frames 3 and 7 of 12 are unstable, the line ends in "2 of 12 frames:
    // 3 7". For a whole-signal run an index would say nothing, so a plain sentence is returned,
    // and with no unstable frame the text is empty.
    std::vector<std::size_t> unstable;
    for (std::size_t i = 0; i < analysis.frames.size(); ++i) {
        if (!analysis.frames[i].stable) unstable.push_back(i);
    }
    if (unstable.empty()) return "";
    if (analysis.framing.frame == 0) return "not stable: some |k| >= 1\n";
    std::string text = "not stable (some |k| >= 1): " + std::to_string(unstable.size()) + " of " +
                       std::to_string(analysis.frames.size()) + " frames:";
    for (std::size_t i : unstable) text += ' ' + std::to_string(i);
    return text + '\n';
}

// The signal as one real channel. A table of several columns (a stereo sound
// file, several channels of a .npy) is refused: the analysis takes one.
std::vector<double> signalOf(const std::string& value, const std::optional<std::string>& columns,
                             std::optional<int>& soundRate) {
    NumericInput input = loadNumericInput("--data", value);
    // Handed back through the reference, since the caller needs the file's own rate to convert
    // frame lengths.
    soundRate = input.sampleRate;
    // Columns are picked before the shape is checked, so a stereo file passes once --columns has
    // narrowed it to one channel.
    if (columns) selectColumns(input, *columns, value);
    const HostArrayPtr& array = input.array;
    if (elementCount(*array) == 0) throw UsageError("--data: the signal is empty");
    const std::vector<std::size_t> dims = dimensionsOf(*array);
    // A 1 by N row and an N by 1 column pass; 100 by 2 is refused, and so is anything with more
    // than two dimensions. The hint about --columns is left out when the user already gave it.
    if (dims.size() > 2 || (dims.front() != 1 && haGetN(array.get()) != 1)) {
        throw UsageError("--data: the signal is one real channel (a column or a row), got " +
                         shapeText(*array) + (columns ? "" : "; --columns N picks one"));
    }
    return readValueSets("--data", *array, false).front();
}

// The analysis, with what the host refuses of the request (before anything is
// allocated) and frames without reflection coefficients as usage errors.
lpc::Analysis analysisOf(const std::vector<double>& signal, const LpcOptions& options,
                         lpc::Window window, const lpc::Framing& framing) {
    // The two exceptions differ in what they blame: invalid_argument concerns the request and is
    // passed on as it is, while AnalysisError concerns the signal and is put under --data. The
    // second handler is reached only as long as AnalysisError does not derive from
    // std::invalid_argument.
    try {
        return lpc::analyze(signal, options.order, window, framing);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    } catch (const lpc::AnalysisError& error) {
        throw UsageError(std::string("--data: ") + error.what());
    }
}

}  // namespace

int runLpc(const LpcOptions& options, std::ostream& out, std::ostream& err) {
    try {
        // Window and quantizer need no data, so a mistyped one is reported before the signal is
        // read.
        const lpc::Window window = windowOf(options);
        std::shared_ptr<Quantizer> quantizer;
        if (options.quantize) quantizer = quantizerOf(*options.quantize);
        std::optional<int> soundRate;
        const std::vector<double> signal = signalOf(options.data, options.columns, soundRate);
        std::optional<double> rate = options.sampleRate;
        // A rate given as an option wins over the one in the sound file; with neither, `rate`
        // stays empty.
        if (!rate && soundRate) rate = *soundRate;
        const lpc::Framing framing = framingOf(options, rate);
        // Lengths given in time are reported in both forms.
        auto isTime = [](const std::optional<std::string>& text) {
            // Any character that is not a digit makes a length count as time: "400" does not,
            // "25ms" does. Malformed text has already been refused in framingOf. One timed length
            // is enough for both to be described.
            return text && text->find_first_not_of("0123456789") != std::string::npos;
        };
        std::optional<FrameLengths> timed;
        if (isTime(options.frame) || isTime(options.hop)) {
            timed = FrameLengths{framing.frame, framing.hop, rate};
        }

        lpc::Analysis analysis = analysisOf(signal, options, window, framing);
        std::optional<double> change;
        // Quantizing changes `analysis` in place and returns the largest change, so outputsOf has
        // to come after it or the outputs would hold the values from before.
        if (quantizer) change = lpc::quantizeAnalysis(analysis, *quantizer);
        const LpcOutputs outputs = outputsOf(analysis);
        const std::vector<NamedOutput> named = {
            {"k", outputs.k.get()}, {"a", outputs.a.get()}, {"gain", outputs.gain.get()}};

        std::string report = summaryOf(analysis, signal.size(), window, timed);
        if (options.outDirectory) {
            const std::vector<std::string> left =
                writeOutputs(*options.outDirectory, named, options.format, {options.data});
            // Files left in place are only noted on stderr; the run still counts as a success.
            if (!left.empty()) {
                err << "tarvolin: " << leftInPlaceNote(*options.outDirectory, left) << '\n';
            }
            report +=
                "wrote k (reflection coefficients), a (prediction-error polynomial) and "
                "gain (dB) into " +
                *options.outDirectory + "\n";
            // Printed only for a single frame, whether or not --frame was given; with more frames
            // the gains are found in the written output.
            if (analysis.frames.size() == 1) {
                report += "prediction gain: " + formatReal(analysis.frames[0].gainDb) + " dB\n";
            }
        } else {
            // Without an output directory the values themselves go into the report.
            for (const NamedOutput& output : named)
                report += formatOutput(output.stem, *output.array);
        }
        if (change) {
            report += "largest coefficient change (" + quantizer->describe() +
                      "): " + formatReal(*change) + "\n";
        }
        // A note, not an error. A signal of L samples has L - m pairs at lag m: with 4 samples and
        // order 5, lag 3 still has one pair, while lags 4 and 5 have none.
        if (lpc::orderReachesFrameLength(signal.size(), options.order, framing)) {
            const std::size_t length = framing.frame == 0 ? signal.size() : framing.frame;
            err << "tarvolin: note: order " << options.order << " is not below the "
                << (framing.frame == 0 ? "signal's length" : "frame length") << " (" << length
                << " samples): the lags from " << length
                << " on see no pair of samples, so their autocorrelation is zero\n";
        }
        // The report reaches stdout only here, so a usage error on the way leaves stdout empty.
        // Unstable frames are reported but do not change the exit status.
        out << report << unstableReport(analysis);
        return 0;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
