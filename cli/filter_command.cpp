/*
 * Runs the lattice filter command from parsed options to exit code. The inputs are loaded and
 * probed, the plug-in is called through the given quantizers, and with a comparison a reference is
 * either read from a file or computed by a second run with exact quantizers. The findings gather
 * in a facts structure that feeds the JSON report, the written files and the printed summary. It
 * holds pointers into locals of the main function, so those must outlive it. Order matters:
 * framing needs the sample rate found while loading, and the statistics and observations are
 * complete only after the run.
 */
#include "filter_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "array_view.h"
#include "coefficient_format_run.h"
#include "column_selection.h"
#include "compare_report.h"
#include "file_io.h"
#include "filter_outputs.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "lattice_run.h"
#include "progress_meter.h"
#include "run_notes.h"
#include "run_report.h"
#include "stats_report.h"
#include "tarvolin/host/call_observer.h"
#include "tarvolin/host/error.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_set.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Compared with the plug-in's whole message, so it must match to the last character, full stop
// included.
constexpr const char* notAQuantizer = "This parameter must be a quantizer.";
// Samples per block when blocks only serve the progress line; later blocks
// adapt to the rate measured.
constexpr std::size_t firstProgressBlock = 1024;

// The inputs of the run as read, with X's sample rate when it is a sound file.
struct LoadedInputs {
    LatticeInputs arrays;
    std::optional<int> sampleRate;
    std::vector<Note> notes;  // what reading them found (a sound file shorter than its header)
};

// Says which header row was skipped, so that a first row of data mistaken for names can be noticed
// with --verbose.
void reportHeader(const std::string& option, const NumericInput& input, bool verbose,
                  std::ostream& err) {
    if (verbose && input.header) {
        err << "tarvolin: " << option << ": skipped the header row \"" << *input.header << "\"\n";
    }
}

LoadedInputs loadInputs(const FilterOptions& options, std::ostream& err) {
    // Each comparison adds 0 or 1. Standard input can be read to its end only once, so a sum of 2
    // or more is refused before anything is read.
    const int fromStdin = (options.coefficients == "-") + (options.data == "-") +
                          (options.states && *options.states == "-");
    if (fromStdin > 1) throw UsageError("only one of -k, -x and -z can read standard input (-)");
    NumericInput coefficients =
        loadNumericInput("--coefficients", options.coefficients, options.stdinFormat);
    NumericInput data = loadNumericInput("--data", options.data, options.stdinFormat);
    // Done before the default states are sized below, since they get one column for each column
    // that remains.
    if (options.columns) selectColumns(data, *options.columns, options.data);
    reportHeader("--coefficients", coefficients, options.verbose, err);
    reportHeader("--data", data, options.verbose, err);
    // Scales X in place, so the filter run and the exact reference run both see the scaled
    // samples. With 2^-15 a sample of 16384 becomes 0.5.
    if (options.scale) {
        const double factor = parseScale(*options.scale);
        HostArray& x = *data.array;
        const std::size_t count = elementCount(x);
        for (std::size_t n = 0; n < count; ++n) {
            x.realData[n] *= factor;
            if (isComplex(x)) x.imagData[n] *= factor;
        }
    }
    // Only the array is moved out of `data`; its sample rate and notes are still read afterwards.
    // The notes end up in the order coefficients, data, states.
    LoadedInputs inputs{{std::move(coefficients.array), std::move(data.array), nullptr},
                        data.sampleRate,
                        std::move(coefficients.notes)};
    inputs.notes.insert(inputs.notes.end(), data.notes.begin(), data.notes.end());
    if (options.states) {
        NumericInput states = loadNumericInput("--states", *options.states, options.stdinFormat);
        reportHeader("--states", states, options.verbose, err);
        inputs.arrays.states = std::move(states.array);
        inputs.notes.insert(inputs.notes.end(), states.notes.begin(), states.notes.end());
        // Given states are taken as read; the default ones below are built only without them.
        return inputs;
    }
    // One more state than there are coefficients (per frame: per row), one
    // column per channel.
    const HostArray& k = *inputs.arrays.coefficients;
    // The framing is resolved later, when the sample rate is known, so the unresolved text has to
    // count as framewise here too.
    const bool framewise = options.frame || options.frameText;
    // For a 100 by 10 array of coefficients this gives 11 rows framewise, but 1001 when the whole
    // array is one lattice.
    const std::size_t rows = (framewise ? haGetN(&k) : elementCount(k)) + 1;
    inputs.arrays.states = defaultStates(rows, haGetN(inputs.arrays.data.get()));
    return inputs;
}

// Which role's object the plug-in refused: the first role that fails when the
// roles before it are its own and those after it plain exact quantizers, on
// an empty call.
std::optional<Role> refusedRole(Plugin& plugin, const QuantizerSet& quantizers) {
    const QuantizerSet exact = exactQuantizers(53);
    const LatticeInputs empty{makeArray({0, 1}, false), makeArray({0, 1}, false),
                              makeArray({1, 1}, false)};
    // Probe i carries the run's own objects for roles 0 to i and exact ones after them. Probe 2,
    // for example, is reached only if roles 0 and 1 passed, so its failure points to role 2. If no
    // probe fails on the empty call, no role is named.
    for (std::size_t i = 0; i < roleCount; ++i) {
        QuantizerInputs probe = exact.inputs;
        std::copy(quantizers.inputs.begin(), quantizers.inputs.begin() + i + 1, probe.begin());
        try {
            callLattice(plugin, 1, empty, probe);
        } catch (const PluginCallError&) {
            return static_cast<Role>(i);
        }
    }
    return std::nullopt;
}

// What the report says of the inputs, the variant, the shapes and the quantizers.
RunFacts describeRun(const FilterOptions& options, const LatticeInputs& inputs,
                     const std::vector<HostArrayPtr>& outputs, const QuantizerSet& quantizers,
                     std::size_t channels) {
    const HostArray& coefficients = *inputs.coefficients;
    const HostArray& data = *inputs.data;
    const HostArray& states = *inputs.states;
    RunFacts facts;
    facts.commandLine = options.commandLine;
    facts.structure = options.structure;
    facts.coefficientsComplex = isComplex(coefficients);
    facts.dataComplex = isComplex(data);
    facts.statesComplex = isComplex(states);
    facts.variant = variantOf(facts.coefficientsComplex, facts.dataComplex, facts.statesComplex);
    facts.outputs = options.outputs;
    facts.samples = dimensionsOf(data).front();
    facts.channels = channels;
    facts.shapes = {{"coefficients", dimensionsOf(coefficients)},
                    {"data", dimensionsOf(data)},
                    {"states", dimensionsOf(states)}};
    // In the order the plug-in returns them. A run with fewer outputs stops the loop early, so
    // only the shapes that exist are listed.
    const char* names[] = {"y", "states_out", "counts"};
    for (std::size_t i = 0; i < outputs.size() && i < std::size(names); ++i) {
        facts.shapes.push_back({names[i], dimensionsOf(*outputs[i])});
    }
    // A pointer, not a copy: the quantizer set has to live until the report and the statistics are
    // printed.
    facts.quantizers = &quantizers;
    facts.traceLimit = options.traceLimit;
    return facts;
}

void checkComparePrecision(const FilterOptions& options) {
    if (options.comparePrecision < 1 || options.comparePrecision > number::maxPrecision) {
        throw UsageError("--compare-precision: " + std::to_string(options.comparePrecision) +
                         " is outside [1, " + std::to_string(number::maxPrecision) + "]");
    }
}

void checkClip(const FilterOptions& options) {
    // A subtype for which pcmBits gives 0 has no fixed range to clip to, so it is refused like a
    // missing directory or another format.
    if (options.clip && (!options.outDirectory || options.format != OutputFormat::wav ||
                         pcmBits(options.wavSubtype) == 0)) {
        throw UsageError(
            "--clip: only with -o DIR --format wav and a PCM --wav-subtype (pcm16, pcm24 or "
            "pcm32), whose range is [-1, 1); float samples need no clipping");
    }
}

// --frame and --hop in samples, now that X's sample rate is known.
void resolveFraming(FilterOptions& options, std::optional<int> soundRate) {
    // A rate given as an option wins over the one in the sound file. With neither, the rate stays
    // empty and is passed on so.
    std::optional<double> rate;
    if (options.sampleRate) rate = *options.sampleRate;
    if (!rate && soundRate) rate = *soundRate;
    options.framing = resolveFrameLengths(options.frameText, options.hopText, rate);
    // From here on options.frame is the hop, not the frame length: it is the number of samples
    // that one row of coefficients filters. Without a resolved framing it keeps the value it came
    // with.
    if (options.framing) options.frame = options.framing->hop;
}

void checkFraming(const FilterOptions& options) {
    // Has to run after resolveFraming, which may be what sets options.frame.
    if (options.frame && options.blockSamples != 0) {
        throw UsageError("--block-size: not with --frame (the frames are the blocks)");
    }
}

// What the inputs show before any call: the variant, their NaN and infinities,
// and the notes they call for.
struct InputProbe {
    std::size_t samples = 0;
    std::size_t columns = 0;
    bool complexKernel = false;
    NonFiniteCounts nonFinite;
    std::vector<Note> notes;
};

InputProbe probeInputs(const FilterOptions& options, const LatticeInputs& inputs,
                       std::ostream& err) {
    const HostArray& coefficients = *inputs.coefficients;
    const HostArray& data = *inputs.data;
    const HostArray& states = *inputs.states;
    InputProbe probe;
    probe.samples = dimensionsOf(data).front();
    // Columns are the values per sample, so dimensions after the first are flattened: 1000 by 2 by
    // 3 gives 6. The test keeps an empty X from dividing by zero.
    probe.columns = probe.samples == 0 ? 0 : elementCount(data) / probe.samples;
    probe.complexKernel = usesComplexKernel(coefficients, data, states);
    probe.nonFinite = {countNonFinite(coefficients), countNonFinite(data), countNonFinite(states)};
    probe.notes =
        inputNotes(coefficients, data, options.outputs, probe.nonFinite, options.frame.has_value());
    // Only the synthesis structure is checked for coefficients that make it unstable; other
    // structures get no such note.
    if (options.structure == Structure::synthesis) {
        if (std::optional<Note> unstable = unstableSynthesisNote(coefficients)) {
            probe.notes.push_back(*unstable);
        }
    }
    if (options.verbose) {
        err << "tarvolin: variant "
            << variantOf(isComplex(coefficients), isComplex(data), isComplex(states))
            << " (coefficients " << (isComplex(coefficients) ? "complex" : "real") << ", data "
            << (isComplex(data) ? "complex" : "real") << ", states "
            << (isComplex(states) ? "complex" : "real") << ")\n";
    }
    return probe;
}

// Watching the calls costs a wrapper per call: only when asked, or when NaN or
// infinity will reach the quantizers.
bool watchCalls(const FilterOptions& options, const InputProbe& probe) {
    // In a framewise run NaN or infinity alone does not turn watching on; only --trace does.
    return options.trace || (probe.nonFinite.total() != 0 && !options.frame);
}

// How the run is split into calls: blocks when asked (and safe), or for the
// progress line on a terminal.
RunSettings runSettings(const FilterOptions& options, const QuantizerSet& quantizers,
                        CallObserver* observer, std::optional<ProgressMeter>& meter,
                        std::ostream& err) {
    RunSettings settings(options.outputs);
    settings.observer = observer;
    settings.frame = options.frame;
    settings.jobs = options.jobs;
    // The sum quantizer decides whether blocks are allowed, because the states handed from one
    // block to the next are its results and have to survive being stored as doubles.
    const Quantizer& sum = *quantizers.quantizers[static_cast<std::size_t>(Role::sum)];
    const bool safe = blockSafe(sum);
    if (options.blockSamples != 0) {
        if (!safe) {
            throw UsageError(
                "--block-size: the states of this run need not be doubles (the sum "
                "quantizer is " +
                sum.describe() +
                "), so blocks could change the results; blocks need a fixed-point sum of "
                "at most 53 bits or a float sum within double's format");
        }
        settings.blockSamples = options.blockSamples;
    }
    if (options.progress) {
        meter.emplace(err);
        // Captures the caller's meter by reference, so the meter must outlive the settings
        // returned here.
        settings.progress = [&meter](std::size_t done, std::size_t total) {
            meter->update(done, total);
        };
        // Splitting for the progress line alone must not change results or the way the work is
        // divided. It is therefore done only when blocks are safe and neither a block size, frames
        // nor several jobs were asked for. Otherwise the meter simply gets the updates that the
        // run gives.
        if (safe && options.blockSamples == 0 && !options.frame && options.jobs == 1) {
            settings.blockSamples = firstProgressBlock;
            settings.adaptive = true;
        }
    }
    return settings;
}

// The plug-in's message, and for an object it refused as a quantizer, the role
// it came in.
void reportPluginError(const PluginCallError& error, Plugin& plugin, const QuantizerSet& quantizers,
                       std::ostream& err) {
    err << error.what() << '\n';
    // Any other message ends here; the probing calls are spent only on a refused quantizer.
    if (std::string_view(error.what()) != notAQuantizer) return;
    if (auto role = refusedRole(plugin, quantizers)) {
        const Quantizer& refused = *quantizers.quantizers[static_cast<std::size_t>(*role)];
        // Role 0 is reported as input 4, role 1 as input 5 and so on.
        err << "tarvolin: that parameter is the " << roleOption(*role) << " quantizer (input "
            << static_cast<std::size_t>(*role) + 4 << "), handed over under class \""
            << refused.className() << "\"\n";
    }
}

// The run's outputs and, with --compare, those of the exact reference run (or
// the signal of --reference).
struct FilterResults {
    std::vector<HostArrayPtr> outputs;
    std::vector<HostArrayPtr> reference;
};

// y - reference, element by element, in y's shape.
HostArrayPtr differenceOf(const HostArray& y, const HostArray& reference) {
    // One complex operand is enough to make the result complex; the real one then counts as having
    // zero imaginary parts. `reference` must hold at least as many elements as `y`, whose count
    // drives the loop.
    const bool complex = isComplex(y) || isComplex(reference);
    HostArrayPtr difference = makeArray(dimensionsOf(y), complex);
    const std::size_t count = elementCount(y);
    for (std::size_t n = 0; n < count; ++n) {
        difference->realData[n] = y.realData[n] - reference.realData[n];
        if (complex) {
            difference->imagData[n] = (isComplex(y) ? y.imagData[n] : 0.0) -
                                      (isComplex(reference) ? reference.imagData[n] : 0.0);
        }
    }
    return difference;
}

// Both runs, or nothing when the plug-in refused (its message is on `err`).
std::optional<FilterResults> runWithReference(const FilterOptions& options, Plugin& plugin,
                                              LatticeInputs& inputs,
                                              HostArrayPtr& givenCoefficients,
                                              const QuantizerSet& quantizers,
                                              std::optional<CallObserver>& observer,
                                              HostArrayPtr givenReference, std::ostream& err) {
    // Declared before the settings, whose progress callback refers to it, and so destroyed after
    // them.
    std::optional<ProgressMeter> meter;
    const RunSettings settings =
        runSettings(options, quantizers, observer ? &*observer : nullptr, meter, err);
    FilterResults results;
    try {
        // While calls are watched, the plug-in gets the observer's wrappers in place of the
        // quantizers themselves.
        results.outputs =
            runLattice(plugin, inputs, observer ? observer->inputs() : quantizers.inputs, settings);
        // A given reference takes precedence: options.compare is set in that case too, but no
        // exact run is made.
        if (givenReference) {
            results.reference.push_back(std::move(givenReference));
        } else if (options.compare) {
            const QuantizerSet exact = exactQuantizers(options.comparePrecision);
            // Set up afresh, without observer, progress or blocks, so the trace and the
            // observations describe the quantized run alone. Outputs, frames and jobs are carried
            // over, which keeps the two results comparable in shape.
            RunSettings exactSettings(options.outputs);
            exactSettings.frame = options.frame;
            exactSettings.jobs = options.jobs;
            // Against k as given, so that the error includes what rounding k made.
            std::optional<SwappedArrays> given;
            // Filled only when k was rounded, and declared out here so that it stays in place for
            // the whole reference run.
            if (givenCoefficients) given.emplace(inputs.coefficients, givenCoefficients);
            results.reference = runLattice(plugin, inputs, exact.inputs, exactSettings);
        }
    } catch (const PluginCallInterrupted&) {
        // An interrupted call leaves as Interrupted, because an empty result stands for a refusal
        // by the plug-in.
        throw Interrupted();
    } catch (const PluginCallError& error) {
        // Ends the progress line first, as the meter and the message write to the same stream.
        meter.reset();
        reportPluginError(error, plugin, quantizers, err);
        return std::nullopt;
    }
    return results;
}

// --compare's metrics of Y against the reference run, over the filtered channels.
CompareFacts compareWithReference(const FilterOptions& options, const FilterResults& results,
                                  std::size_t samples, std::size_t filtered) {
    CompareFacts compare;
    compare.precision = options.comparePrecision;
    compare.referenceFile = options.reference;
    const HostArray& y = *results.outputs.front();
    const HostArray& reference = *results.reference.front();
    compare.channels = measureChannels(y, reference, filtered);
    // Columns are stored one after another, so the filtered channels are the leading elements:
    // 1000 samples in 2 filtered channels compare elements 0 to 1999. Columns that were not
    // filtered stay out of the figures.
    compare.pooled = measureError(y, reference, 0, samples * filtered);
    if (options.frame) compare.frames = measureFrames(y, reference, *options.frame, filtered);
    return compare;
}

// What the run prints after its outputs: --stats, --compare, the files written,
// the notes and the trace's first events.
void reportRun(const FilterOptions& options, const RunFacts& facts,
               const std::vector<std::string>& wrote, const QuantizerSet& quantizers,
               std::ostream& out, std::ostream& err) {
    // Null unless a coefficient format was asked for; the lines below depend on it.
    const CoefficientFormatFacts* rounding = facts.coefficientFormat;
    if (options.stats)
        out << formatStats(quantizers, rounding ? rounding->quantizer.get() : nullptr);
    if (rounding && (options.stats || options.compare)) out << coefficientFormatLine(*rounding);
    if (facts.compare) {
        // A reference file is named as such; otherwise the precision of the exact run identifies
        // the reference.
        if (facts.compare->referenceFile) {
            out << formatMetrics(facts.compare->pooled, *facts.compare->referenceFile,
                                 facts.compare->channels);
        } else {
            out << formatMetrics(facts.compare->pooled, facts.compare->precision,
                                 facts.compare->channels);
        }
        if (facts.compare->frames) {
            out << formatFrameMetrics(*facts.compare->frames, facts.framing);
        }
    }
    if (!wrote.empty()) out << "wrote " << joinedNames(wrote) << '\n';
    // Notes and trace lines go to `err`, so `out` carries just results and figures.
    for (const Note& note : facts.notes) err << "tarvolin: note: " << note.message << '\n';
    if (options.trace) {
        // facts.trace may be dereferenced because runFilter sets it under the same option.
        const std::vector<std::string> lines =
            traceSummary(*facts.trace, facts.channels, facts.traceLimit, quantizers);
        for (const std::string& line : lines) err << "tarvolin: trace: " << line << '\n';
    }
}

}  // namespace

// Accepts a power of two as "2^E" or a plain decimal number. "2^-3" gives exactly 0.125, and
// trailing text makes either form an error.
double parseScale(const std::string& text) {
    const std::string what = "--scale \"" + text + "\": ";
    if (text.starts_with("2^")) {
        int exponent = 0;
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        // std::from_chars takes no leading plus sign, so "2^+3" has it skipped here and gives 8.
        if (first != last && *first == '+') ++first;
        auto [end, error] = std::from_chars(first, last, exponent);
        // The bounds are the exponents of the smallest subnormal and the largest power of two that
        // a double holds, so ldexp neither underflows to zero nor overflows.
        if (error != std::errc() || end != last || exponent < -1074 || exponent > 1023) {
            throw UsageError(what + "2^E needs an integer E in [-1074, 1023]");
        }
        return std::ldexp(1.0, exponent);
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also reads "inf" and "nan", hence the separate test for a finite value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError(what + "a finite number or 2^E expected");
    }
    return value;
}

int runFilter(const FilterOptions& given, std::ostream& out, std::ostream& err) {
    const auto started = Clock::now();
    try {
        // A working copy, since the steps below fill in the comparison flag and the resolved
        // framing.
        FilterOptions options = given;
        if (options.reference) options.compare = true;
        // Option errors that need no data are found before any input is read.
        checkComparePrecision(options);
        checkClip(options);
        QuantizerSet quantizers = buildQuantizers(options.quantizers);
        LoadedInputs loaded = loadInputs(options, err);
        // Needs the rate that loading may have found, and has to come before every later use of
        // options.frame.
        resolveFraming(options, loaded.sampleRate);
        requireSamples("--data", options.data, *loaded.arrays.data);
        Plugin plugin = loadPlugin(options.plugin, options.structure);
        checkFraming(options);
        HostArrayPtr givenCoefficients;
        std::optional<CoefficientFormatFacts> rounding;
        if (options.coefficientFormat) {
            // Comes before the probe, so that the variant, the non-finite counts and the stability
            // note are about the coefficients that the lattice really runs with. The ones given
            // are kept aside for the reference run.
            rounding = roundForRun(*options.coefficientFormat, loaded.arrays.coefficients,
                                   givenCoefficients);
        }
        InputProbe probe = probeInputs(options, loaded.arrays, err);
        probe.notes.insert(probe.notes.end(), loaded.notes.begin(), loaded.notes.end());

        std::optional<CallObserver> observer;
        if (watchCalls(options, probe)) {
            // Frame by frame, a call's lattice is one row of the coefficients.
            const HostArray& k = *loaded.arrays.coefficients;
            // The limit of 0 is for runs watched just because of NaN or infinity, where no trace
            // was asked for.
            observer.emplace(quantizers.inputs, probe.complexKernel,
                             options.frame ? haGetN(&k) : elementCount(k),
                             options.trace ? options.traceLimit : 0, options.structure);
        }
        const std::optional<FilterResults> results = runWithReference(
            options, plugin, loaded.arrays, givenCoefficients, quantizers, observer,
            options.reference ? loadReference(*options.reference, *loaded.arrays.data) : nullptr,
            err);
        // The plug-in's message has already been printed, so only the exit code is left to give.
        if (!results) return exitPluginError;
        throwIfInterrupted();
        // Must precede the reads of observations() below, which feed the notes, the trace and the
        // report.
        if (observer) observer->finish();
        if (observer && probe.nonFinite.total() != 0) {
            probe.notes.push_back(nonFiniteOutcome(observer->observations()));
        }

        // With three outputs only the first column is filtered: 4 columns count as 1 there and as
        // 4 otherwise. The minimum keeps an X without columns at 0.
        const std::size_t filtered =
            options.outputs == 3 ? std::min<std::size_t>(probe.columns, 1) : probe.columns;
        RunFacts facts =
            describeRun(options, loaded.arrays, results->outputs, quantizers, filtered);
        facts.framing = options.framing;
        if (options.compare) {
            facts.compare = compareWithReference(options, *results, probe.samples, filtered);
        }
        // The observer exists here because watchCalls is true whenever --trace is given.
        if (options.trace) facts.trace = &observer->observations();
        if (rounding) {
            // Points at the local `rounding`, which lives until the summary is printed.
            facts.coefficientFormat = &*rounding;
            if (!rounding->stable) {
                probe.notes.push_back(
                    {"unstable_coefficients",
                     "the rounded coefficients have some |k| >= 1: the synthesis lattice of them "
                     "is unstable"});
            }
        }
        // The overflow count is that of the finished run, so this cannot move ahead of it. Someone
        // who gave --scale has dealt with the range already and gets no hint.
        if (!options.scale) {
            const std::optional<Note> unscaled =
                integerDataNote(*loaded.arrays.data,
                                quantizers.quantizers[static_cast<std::size_t>(Role::multiplicand)]
                                    ->stats()
                                    .overflows);
            if (unscaled) probe.notes.push_back(*unscaled);
        }
        // The option comes first, then the sound file's own rate, then the default; the note below
        // is added only when a WAV is written with the default.
        const int sampleRate =
            options.sampleRate.value_or(loaded.sampleRate.value_or(defaultSampleRate));
        if (options.outDirectory && options.format == OutputFormat::wav && !options.sampleRate &&
            !loaded.sampleRate) {
            probe.notes.push_back(defaultSampleRateNote(sampleRate));
        }
        if (options.clip) {
            // Counts in Y alone, the first output.
            const std::size_t clipped =
                samplesOutsidePcm(*results->outputs.front(), options.wavSubtype);
            if (clipped != 0) {
                probe.notes.push_back(clippedSamplesNote(clipped, pcmBits(options.wavSubtype)));
            }
        }
        // Moves the notes away, so any new note has to be added above this line to reach the
        // report and the terminal.
        facts.notes = std::move(probe.notes);
        std::vector<StagedFile> files;
        // With --compare as WAV, the reference and Y's error to listen to.
        HostArrayPtr error;
        std::vector<NamedOutput> listening;
        if (options.outDirectory && options.compare && options.format == OutputFormat::wav) {
            // `error` is declared outside this block because `listening` keeps bare pointers to it
            // and to the reference until the files are staged.
            error = differenceOf(*results->outputs.front(), *results->reference.front());
            listening = {{"reference", results->reference.front().get(), true},
                         {"error", error.get(), true}};
        }
        if (options.outDirectory) {
            files = directoryFiles(options, results->outputs, sampleRate,
                                   observer ? &*observer : nullptr, facts, listening);
        }
        // Taken after the files are staged but before they are written, since the report that
        // holds the time is itself one of the things written.
        facts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::string report = reportJson(facts);

        const std::vector<std::string> wrote =
            writeFilterOutputs(options, results->outputs, std::move(files), facts, report, out);
        // Comes after the writing, so a failure there ends in the handlers below without a summary
        // or a list of files.
        reportRun(options, facts, wrote, quantizers, out, err);
        return 0;
    } catch (const UsageError& error) {
        // Both handled errors give the same exit code; other exceptions, such as Interrupted, are
        // left to the caller.
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    } catch (const QuantizerSetError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
