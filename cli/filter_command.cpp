#include "filter_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "array_view.h"
#include "compare_report.h"
#include "file_io.h"
#include "interrupt_signal.h"
#include "lattice_inputs.h"
#include "npy_file.h"
#include "output_files.h"
#include "output_print.h"
#include "plugin_run.h"
#include "progress_meter.h"
#include "run_notes.h"
#include "run_report.h"
#include "stats_report.h"
#include "tarvolin/host/call_observer.h"
#include "tarvolin/host/error.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_set.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* outputStems[] = {"y", "states", "counts"};
constexpr const char* notAQuantizer = "This parameter must be a quantizer.";
// Samples per block when blocks only serve the progress line; later blocks
// adapt to the rate measured.
constexpr std::size_t firstProgressBlock = 1024;

struct LoadedInputs {
    NumericInput coefficients;
    NumericInput data;
    NumericInput states;
};

void reportHeader(const std::string& option, const NumericInput& input, bool verbose,
                  std::ostream& err) {
    if (verbose && input.header) {
        err << "tarvolin: " << option << ": skipped the header row \"" << *input.header << "\"\n";
    }
}

LoadedInputs loadInputs(const FilterOptions& options, std::ostream& err) {
    const int fromStdin = (options.coefficients == "-") + (options.data == "-") +
                          (options.states && *options.states == "-");
    if (fromStdin > 1) throw UsageError("only one of -k, -x and -z can read standard input (-)");
    LoadedInputs inputs;
    inputs.coefficients =
        loadNumericInput("--coefficients", options.coefficients, options.stdinFormat);
    inputs.data = loadNumericInput("--data", options.data, options.stdinFormat);
    reportHeader("--coefficients", inputs.coefficients, options.verbose, err);
    reportHeader("--data", inputs.data, options.verbose, err);
    if (options.scale) {
        const double factor = parseScale(*options.scale);
        HostArray& x = *inputs.data.array;
        const std::size_t count = elementCount(x);
        for (std::size_t n = 0; n < count; ++n) {
            x.realData[n] *= factor;
            if (isComplex(x)) x.imagData[n] *= factor;
        }
    }
    if (options.states) {
        inputs.states = loadNumericInput("--states", *options.states, options.stdinFormat);
        reportHeader("--states", inputs.states, options.verbose, err);
        return inputs;
    }
    // One more state than there are coefficients (per frame: per row), one
    // column per channel.
    const HostArray& coefficients = *inputs.coefficients.array;
    const std::size_t rows =
        (options.frame ? haGetN(&coefficients) : elementCount(coefficients)) + 1;
    const std::size_t columns = haGetN(inputs.data.array.get());
    inputs.states.array = defaultStates(rows, columns);
    return inputs;
}

// The plug-in's choice of arithmetic from the complexity of its inputs.
char variantOf(bool coefficients, bool data, bool states) {
    if (coefficients && data) return 'A';
    if (coefficients) return 'B';
    if (data) return 'C';
    if (states) return 'D';
    return 'E';
}

// Which role's object the plug-in refused: the first role that fails when the
// roles before it are its own and those after it plain exact quantizers, on
// an empty call.
std::optional<Role> refusedRole(Plugin& plugin, const QuantizerSet& quantizers) {
    QuantizerSet exact = exactQuantizers(53);
    HostArrayPtr none = makeArray({0, 1}, false);
    HostArrayPtr states = makeArray({1, 1}, false);
    for (std::size_t i = 0; i < roleCount; ++i) {
        RunInputs probe{none.get(), none.get(), states.get(), exact.inputs};
        for (std::size_t j = 0; j <= i; ++j) probe.quantizers[j] = quantizers.inputs[j];
        try {
            runPlugin(plugin, probe, RunSettings(1));
        } catch (const PluginCallError&) {
            return static_cast<Role>(i);
        }
    }
    return std::nullopt;
}

std::string extensionOf(OutputFormat format, std::size_t output) {
    if (format == OutputFormat::csv) return ".csv";
    // WAV holds Y; the states and counts are no sound.
    if (format == OutputFormat::wav && output == 0) return ".wav";
    return ".npy";
}

// Every name that some run writes into -o DIR.
std::vector<std::string> runFileNames() {
    std::vector<std::string> names;
    for (const char* stem : outputStems) {
        for (const char* extension : {".npy", ".csv", ".wav"})
            names.push_back(stem + std::string(extension));
    }
    names.push_back("report.json");
    names.push_back("trace.json");
    return names;
}

// The files of earlier runs that this run will remove from an existing DIR.
std::vector<std::string> staleFiles(const std::string& directory,
                                    const std::vector<std::string>& written) {
    std::vector<std::string> stale;
    namespace fs = std::filesystem;
    std::error_code error;
    for (const std::string& name : runFileNames()) {
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        if (fs::is_regular_file(fs::symlink_status(fs::path(directory) / name, error))) {
            stale.push_back(name);
        }
    }
    return stale;
}

// Y, the states and the counts as files of the format asked for.
std::vector<StagedFile> outputFiles(const FilterOptions& options,
                                    const std::vector<HostArrayPtr>& outputs, int sampleRate) {
    std::vector<StagedFile> files;
    for (std::size_t i = 0; i < outputs.size() && i < std::size(outputStems); ++i) {
        const std::string extension = extensionOf(options.format, i);
        const HostArray* array = outputs[i].get();
        std::function<void(const std::string&)> write;
        if (extension == ".wav") {
            write = [array, subtype = options.wavSubtype, sampleRate](const std::string& path) {
                writeWav(path, *array, subtype, sampleRate);
            };
        } else if (extension == ".csv") {
            write = [array](const std::string& path) { writeCsv(path, *array); };
        } else {
            write = [array](const std::string& path) { writeNpy(path, *array); };
        }
        files.push_back({outputStems[i] + extension, write});
    }
    return files;
}

// What the report says of the inputs, the variant, the shapes and the quantizers.
RunFacts describeRun(const FilterOptions& options, const LoadedInputs& loaded,
                     const std::vector<HostArrayPtr>& outputs, const QuantizerSet& quantizers,
                     std::size_t channels) {
    const HostArray& coefficients = *loaded.coefficients.array;
    const HostArray& data = *loaded.data.array;
    const HostArray& states = *loaded.states.array;
    RunFacts facts;
    facts.commandLine = options.commandLine;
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
    const char* names[] = {"y", "states_out", "counts"};
    for (std::size_t i = 0; i < outputs.size() && i < std::size(names); ++i) {
        facts.shapes.push_back({names[i], dimensionsOf(*outputs[i])});
    }
    facts.quantizers = &quantizers;
    facts.traceLimit = options.traceLimit;
    return facts;
}

// A file written beside its final name, renamed into place by commit() and
// removed if it never is.
class PendingFile {
  public:
    PendingFile(std::string option, std::string path, const std::string& bytes)
        : option_(std::move(option)), path_(std::move(path)), temporary_(path_ + ".partial") {
        try {
            writeFileBytes(temporary_, bytes);
        } catch (const UsageError& error) {
            std::remove(temporary_.c_str());
            throw UsageError(option_ + ": " + error.what());
        }
    }
    ~PendingFile() {
        if (!committed_) std::remove(temporary_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void commit() {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            throw UsageError(option_ + ": " + path_ +
                             ": cannot write the file: " + systemReason(errno));
        }
        committed_ = true;
    }

  private:
    std::string option_;
    std::string path_;
    std::string temporary_;
    bool committed_ = false;
};

}  // namespace

double parseScale(const std::string& text) {
    const std::string what = "--scale \"" + text + "\": ";
    if (text.starts_with("2^")) {
        int exponent = 0;
        const char* first = text.data() + 2;
        const char* last = text.data() + text.size();
        if (first != last && *first == '+') ++first;
        auto [end, error] = std::from_chars(first, last, exponent);
        if (error != std::errc() || end != last || exponent < -1074 || exponent > 1023) {
            throw UsageError(what + "2^E needs an integer E in [-1074, 1023]");
        }
        return std::ldexp(1.0, exponent);
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError(what + "a finite number or 2^E expected");
    }
    return value;
}

int runFilter(const FilterOptions& options, std::ostream& out, std::ostream& err) {
    const auto started = Clock::now();
    try {
        if (options.comparePrecision < 1 || options.comparePrecision > number::maxPrecision) {
            throw UsageError("--compare-precision: " + std::to_string(options.comparePrecision) +
                             " is outside [1, " + std::to_string(number::maxPrecision) + "]");
        }
        QuantizerSet quantizers = buildQuantizers(options.quantizers);
        LoadedInputs loaded = loadInputs(options, err);
        Plugin plugin = loadPlugin(options.plugin);
        const HostArray& coefficients = *loaded.coefficients.array;
        const HostArray& data = *loaded.data.array;
        const HostArray& states = *loaded.states.array;

        const std::size_t samples = dimensionsOf(data).front();
        const std::size_t columns = samples == 0 ? 0 : elementCount(data) / samples;
        const char variant = variantOf(isComplex(coefficients), isComplex(data), isComplex(states));
        const bool complexKernel = usesComplexKernel(coefficients, data, states);
        NonFiniteCounts nonFinite{countNonFinite(coefficients), countNonFinite(data),
                                  countNonFinite(states)};
        if (options.frame && options.trace) {
            throw UsageError("--trace: not with --frame (each frame is a call of its own)");
        }
        if (options.frame && options.blockSamples != 0) {
            throw UsageError("--block-size: not with --frame (the frames are the blocks)");
        }
        std::vector<Note> notes =
            inputNotes(coefficients, data, options.outputs, nonFinite, options.frame.has_value());
        if (options.verbose) {
            err << "tarvolin: variant " << variant << " (coefficients "
                << (isComplex(coefficients) ? "complex" : "real") << ", data "
                << (isComplex(data) ? "complex" : "real") << ", states "
                << (isComplex(states) ? "complex" : "real") << ")\n";
        }

        // Watching the calls costs a wrapper per call: only when asked, or
        // when NaN or infinity will reach the quantizers.
        std::optional<CallObserver> observer;
        if (options.trace || (nonFinite.total() != 0 && !options.frame)) {
            observer.emplace(quantizers.inputs, complexKernel, elementCount(coefficients),
                             options.trace ? options.traceLimit : 0);
        }
        RunInputs inputs{&coefficients, &data, &states,
                         observer ? observer->inputs() : quantizers.inputs};
        RunSettings settings(options.outputs);
        settings.observer = observer ? &*observer : nullptr;
        settings.frame = options.frame;
        settings.jobs = options.jobs;
        const bool safe = blockSafe(*quantizers.quantizers[static_cast<std::size_t>(Role::sum)]);
        if (options.blockSamples != 0) {
            if (!safe) {
                throw UsageError(
                    "--block-size: the states of this run need not be doubles (the sum "
                    "quantizer is " +
                    quantizers.quantizers[static_cast<std::size_t>(Role::sum)]->describe() +
                    "), so blocks could change the results; blocks need a fixed-point sum of "
                    "at most 53 bits or a float sum within double's format");
            }
            settings.blockSamples = options.blockSamples;
        }
        std::optional<ProgressMeter> meter;
        if (options.progress) {
            meter.emplace(err);
            settings.progress = [&meter](std::size_t done, std::size_t total) {
                meter->update(done, total);
            };
            if (safe && options.blockSamples == 0 && !options.frame && options.jobs == 1) {
                settings.blockSamples = firstProgressBlock;
                settings.adaptive = true;
            }
        }

        std::vector<HostArrayPtr> outputs;
        std::vector<HostArrayPtr> reference;
        try {
            outputs = runPlugin(plugin, inputs, settings);
            if (options.compare) {
                QuantizerSet exact = exactQuantizers(options.comparePrecision);
                RunInputs exactInputs{&coefficients, &data, &states, exact.inputs};
                RunSettings exactSettings(options.outputs);
                exactSettings.frame = options.frame;
                exactSettings.jobs = options.jobs;
                reference = runPlugin(plugin, exactInputs, exactSettings);
            }
        } catch (const PluginCallInterrupted&) {
            throw Interrupted();
        } catch (const PluginCallError& error) {
            meter.reset();
            err << error.what() << '\n';
            if (std::string_view(error.what()) == notAQuantizer) {
                if (auto role = refusedRole(plugin, quantizers)) {
                    const Quantizer& refused =
                        *quantizers.quantizers[static_cast<std::size_t>(*role)];
                    err << "tarvolin: that parameter is the " << roleOption(*role)
                        << " quantizer (input " << static_cast<std::size_t>(*role) + 4
                        << "), handed over under class \"" << refused.className() << "\"\n";
                }
            }
            return exitPluginError;
        }
        meter.reset();
        throwIfInterrupted();
        if (observer) observer->finish();
        if (observer && nonFinite.total() != 0) {
            notes.push_back(nonFiniteOutcome(observer->observations()));
        }

        const std::size_t filtered =
            options.outputs == 3 ? std::min<std::size_t>(columns, 1) : columns;
        std::optional<CompareFacts> compare;
        if (options.compare) {
            compare.emplace();
            compare->precision = options.comparePrecision;
            compare->channels = measureChannels(*outputs.front(), *reference.front(), filtered);
            compare->pooled =
                measureError(*outputs.front(), *reference.front(), 0, samples * filtered);
        }

        RunFacts facts = describeRun(options, loaded, outputs, quantizers, filtered);
        facts.compare = compare;
        if (options.trace) facts.trace = &observer->observations();
        const int sampleRate =
            options.sampleRate.value_or(loaded.data.sampleRate.value_or(defaultSampleRate));
        std::vector<StagedFile> files = outputFiles(options, outputs, sampleRate);
        if (options.outDirectory) {
            if (options.trace) {
                files.push_back({"trace.json", [&](const std::string& path) {
                                     writeFileBytes(path, traceJson(observer->observations(),
                                                                    options.traceLimit));
                                 }});
            }
            facts.directory = *options.outDirectory;
            for (const StagedFile& file : files) facts.written.push_back(file.name);
            facts.written.push_back("report.json");
            facts.removed = staleFiles(*options.outDirectory, facts.written);
            if (!facts.removed.empty()) {
                notes.push_back(staleOutputsNote(*options.outDirectory, facts.removed));
            }
        }
        facts.notes = notes;
        facts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::string report = reportJson(facts);

        std::vector<std::string> wrote;
        // --report goes beside its final name first, so that a failure of
        // either destination leaves both as they were.
        std::optional<PendingFile> reportFile;
        if (options.report) reportFile.emplace("--report", *options.report, report);
        if (options.outDirectory) {
            files.push_back({"report.json",
                             [&report](const std::string& path) { writeFileBytes(path, report); }});
            writeFilesWhole(*options.outDirectory, files, runFileNames());
            std::string directory = *options.outDirectory;
            if (!directory.ends_with('/')) directory += '/';
            for (const StagedFile& file : files) wrote.push_back(directory + file.name);
        } else {
            for (std::size_t i = 0; i < outputs.size() && i < std::size(outputStems); ++i) {
                out << formatOutput(outputStems[i], *outputs[i]);
            }
        }
        if (reportFile) {
            reportFile->commit();
            wrote.push_back(*options.report);
        }

        if (options.stats) out << formatStats(quantizers);
        if (compare) out << formatMetrics(compare->pooled, compare->precision, compare->channels);
        if (!wrote.empty()) out << "wrote " << joinedNames(wrote) << '\n';
        for (const Note& note : notes) err << "tarvolin: note: " << note.message << '\n';
        if (options.trace) {
            std::vector<std::string> lines = traceSummary(observer->observations(), filtered);
            if (lines.empty()) err << "tarvolin: trace: no quantizer overflowed or underflowed\n";
            for (const std::string& line : lines) err << "tarvolin: trace: " << line << '\n';
        }
        return 0;
    } catch (const UsageError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    } catch (const QuantizerSetError& error) {
        err << "tarvolin: " << error.what() << '\n';
        return exitUsageError;
    }
}

}  // namespace tarvolin::cli
