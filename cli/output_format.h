// The file formats of the arrays that filter, lpc and convert write with -o DIR:
// one table of their --format names, their file extensions and the outputs
// each can hold.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "audio_file.h"
#include "output_files.h"
#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

enum class OutputFormat { npy, csv, wav };

struct OutputFormatEntry {
    OutputFormat format;
    std::string_view name;       // the value of --format
    std::string_view extension;  // with its dot
    // A sound file holds a signal (filter's Y) and nothing else: a subcommand
    // without a signal output does not offer the format, and the other outputs
    // of a run in it are written as .npy.
    bool signalOnly;
};

inline constexpr std::array<OutputFormatEntry, 3> outputFormats = {{
    {OutputFormat::npy, "npy", ".npy", false},
    {OutputFormat::csv, "csv", ".csv", false},
    {OutputFormat::wav, "wav", ".wav", true},
}};

// The --format values of a subcommand, in table order: all of them when one of
// its outputs is a signal, else those that hold any array.
std::vector<std::string> outputFormatNames(bool withSignal);

// The format of one of those names.
OutputFormat outputFormatNamed(std::string_view name);

struct NamedOutput {
    std::string stem;  // "y", "states", "counts", "k"
    const HostArray* array;
    bool signal = false;  // Y: may go into a sound file
};

// How a signal output is written as WAV; unused for any other.
struct WavSettings {
    WavSubtype subtype = WavSubtype::float32;
    int sampleRate = 0;
    bool clip = false;  // PCM: values outside the range get its ends
};

// The outputs as files of `format` (stem and extension), for writeFilesWhole.
std::vector<StagedFile> outputFiles(const std::vector<NamedOutput>& outputs, OutputFormat format,
                                    const WavSettings& wav = {});

// Every name that a run with outputs of these stems may write in the formats it
// offers, stem by stem, so that a run in one format removes the files of an
// earlier run in another.
std::vector<std::string> outputFileNames(const std::vector<std::string>& stems, bool withSignal);

// The outputs written whole into `directory` (writeFilesWhole), replacing no
// file of `readFiles`. Nothing else is removed: files of the same stems in
// the other formats may be an earlier run's or the user's, and are returned
// (their names) for the caller to note.
std::vector<std::string> writeOutputs(const std::string& directory,
                                      const std::vector<NamedOutput>& outputs, OutputFormat format,
                                      const std::vector<std::string>& readFiles,
                                      const WavSettings& wav = {});

// The note on files that writeOutputs left in `directory`.
std::string leftInPlaceNote(const std::string& directory, const std::vector<std::string>& names);

}  // namespace tarvolin::cli
