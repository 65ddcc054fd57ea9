/*
 * Maps format names to file names and writers, all driven by the outputFormats table. writeOutputs
 * is the full path: outputFiles pairs each output with a deferred writer, writeFilesWhole runs the
 * writers, and outputFileNames then lists the names to look for in the directory. A signal-only
 * format falls back to .npy for each output that is not a signal, so one run can write two
 * formats.
 */
#include "output_format.h"

#include <algorithm>
#include <filesystem>

#include "npy_file.h"
#include "text_table.h"

namespace tarvolin::cli {
namespace {

// Every OutputFormat value needs a row in the table, because the search result is dereferenced
// without a test for the end.
const OutputFormatEntry& entryOf(OutputFormat format) {
    return *std::find_if(
        outputFormats.begin(), outputFormats.end(),
        [format](const OutputFormatEntry& entry) { return entry.format == format; });
}

// The format an output is written in: a signal-only format holds no other.
const OutputFormatEntry& entryFor(OutputFormat format, bool signal) {
    const OutputFormatEntry& entry = entryOf(format);
    return entry.signalOnly && !signal ? entryOf(OutputFormat::npy) : entry;
}

}  // namespace

std::vector<std::string> outputFormatNames(bool withSignal) {
    std::vector<std::string> names;
    for (const OutputFormatEntry& entry : outputFormats) {
        if (withSignal || !entry.signalOnly) names.emplace_back(entry.name);
    }
    return names;
}

OutputFormat outputFormatNamed(std::string_view name) {
    for (const OutputFormatEntry& entry : outputFormats) {
        if (entry.name == name) return entry.format;
    }
    return OutputFormat::npy;  // the option's check admits only the names above
}

// The writers run later and hold the array by pointer, so the arrays must outlive the returned
// files; the WAV settings are copied into each writer.
std::vector<StagedFile> outputFiles(const std::vector<NamedOutput>& outputs, OutputFormat format,
                                    const WavSettings& wav) {
    std::vector<StagedFile> files;
    for (const NamedOutput& output : outputs) {
        const OutputFormatEntry& entry = entryFor(format, output.signal);
        const HostArray* array = output.array;
        std::function<void(const std::string&)> write;
        // Switches on the entry's format and not on the one requested: with wav, a signal y
        // becomes y.wav while states becomes states.npy.
        switch (entry.format) {
            case OutputFormat::wav:
                write = [array, wav](const std::string& path) {
                    writeWav(path, *array, wav.subtype, wav.sampleRate, wav.clip);
                };
                break;
            case OutputFormat::csv:
                write = [array](const std::string& path) { writeCsv(path, *array); };
                break;
            case OutputFormat::npy:
                write = [array](const std::string& path) { writeNpy(path, *array); };
                break;
        }
        files.push_back({output.stem + std::string(entry.extension), write});
    }
    return files;
}

// Stems y and k without a signal give y.npy, y.csv, k.npy and k.csv; with one, both stems get a
// .wav name as well, even the stem that is no signal.
std::vector<std::string> outputFileNames(const std::vector<std::string>& stems, bool withSignal) {
    std::vector<std::string> names;
    for (const std::string& stem : stems) {
        for (const OutputFormatEntry& entry : outputFormats) {
            if (withSignal || !entry.signalOnly)
                names.push_back(stem + std::string(entry.extension));
        }
    }
    return names;
}

std::vector<std::string> writeOutputs(const std::string& directory,
                                      const std::vector<NamedOutput>& outputs, OutputFormat format,
                                      const std::vector<std::string>& readFiles,
                                      const WavSettings& wav) {
    std::vector<std::string> stems;
    bool withSignal = false;
    for (const NamedOutput& output : outputs) {
        stems.push_back(output.stem);
        withSignal = withSignal || output.signal;
    }
    const std::vector<StagedFile> files = outputFiles(outputs, format, wav);
    writeFilesWhole(directory, files, {}, readFiles);
    std::vector<std::string> left;
    // Passing an error code makes the status check report failure without throwing, so a name that
    // is absent or cannot be examined is just not listed.
    std::error_code error;
    for (const std::string& name : outputFileNames(stems, withSignal)) {
        // After y is written as csv, y.csv is among the files and is skipped, while a y.npy
        // already there is reported. The status is that of the link itself, so a symbolic link is
        // not listed.
        const bool written = std::any_of(files.begin(), files.end(),
                                         [&](const StagedFile& file) { return file.name == name; });
        if (!written && std::filesystem::is_regular_file(std::filesystem::symlink_status(
                            std::filesystem::path(directory) / name, error))) {
            left.push_back(name);
        }
    }
    return left;
}

// Expects at least one name. Three names join as a, b and c, two as a and b, and a single one
// stands without a separator.
std::string leftInPlaceNote(const std::string& directory, const std::vector<std::string>& names) {
    std::string text = "note: " + directory + " also holds ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text + ", of the same names in another format, which this run left as they are";
}

}  // namespace tarvolin::cli
