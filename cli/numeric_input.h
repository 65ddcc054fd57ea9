// A numeric input as the user gives it: a file (.npy; .csv or .txt; a sound
// file that libsndfile reads: .wav, .flac, .aiff), `-` for standard input (a
// .npy or CSV stream), or an inline comma-separated list (a column).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run_notes.h"
#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

enum class StreamFormat { detect, npy, csv };

struct NumericInput {
    HostArrayPtr array;
    std::optional<int> sampleRate;      // a sound file's
    std::optional<std::string> header;  // a skipped row of column names
    std::vector<Note> notes;            // for the run's notes, naming the option
};

// Reads `value`, given to `option`; a UsageError names the option. Standard
// input is read as `stdinFormat` says (detect: .npy when it starts with the
// .npy magic string, CSV otherwise).
NumericInput loadNumericInput(const std::string& option, const std::string& value,
                              StreamFormat stdinFormat = StreamFormat::detect);

}  // namespace tarvolin::cli
