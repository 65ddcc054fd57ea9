/*
 * Turns one option's text into an array by trying its possible meanings in a fixed order: a lone -
 * for standard input, then a known extension, then a refusal of whatever else exists on disk or is
 * named like a file, and last an inline list. That order keeps a mistyped or unsupported file name
 * from being parsed as numbers. loadNumericInput is the way in: it leaves the choice to fromValue
 * and puts the option's name in front of the notes and errors that come back.
 */
#include "numeric_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>

#include "audio_file.h"
#include "file_io.h"
#include "npy_file.h"
#include "tarvolin/host/error.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

constexpr const char* supportedTypes =
    ".npy, .csv, .txt, .wav, .flac, .aiff or - for standard input";

// Compares backwards from the last character, lowering only the value's side, so the extension
// must be passed in lower case: X.NPY matches .npy. A value that is nothing but the extension does
// not match.
bool hasExtension(const std::string& value, std::string_view extension) {
    if (value.size() <= extension.size()) return false;
    return std::equal(extension.rbegin(), extension.rend(), value.rbegin(), [](char e, char v) {
        return e == std::tolower(static_cast<unsigned char>(v));
    });
}

// The extension of something that reads as a file name: a final dot followed
// by a letter and then letters or digits ("x.h5", "data.npz"), never the
// fraction of a number ("0.5", "1e-3").
std::optional<std::string> fileExtension(const std::string& value) {
    // Only the last dot counts, so a.tar.gz gives .gz. In data.d/run the text after the dot holds
    // a slash, so there is no extension.
    const std::size_t dot = value.rfind('.');
    if (dot == std::string::npos || dot + 1 >= value.size()) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(value[dot + 1]))) return std::nullopt;
    for (std::size_t at = dot + 1; at < value.size(); ++at) {
        if (!std::isalnum(static_cast<unsigned char>(value[at]))) return std::nullopt;
    }
    return value.substr(dot);
}

// The container a sound file starts with, if the bytes start like one.
std::optional<std::string_view> soundFileMagic(std::string_view bytes) {
    for (std::string_view magic : {"RIFF", "RIFX", "RF64", "FORM", "fLaC", "OggS"}) {
        if (bytes.starts_with(magic)) return magic;
    }
    return std::nullopt;
}

NumericInput fromStandardInput(StreamFormat format) {
    const std::string name = "standard input";
    std::string bytes = readStandardInput();
    // An explicit npy goes to the parser without a look at the magic string, so wrong data fails
    // there instead of being taken for text.
    if (format == StreamFormat::npy || (format == StreamFormat::detect && looksLikeNpy(bytes))) {
        return {parseNpy(bytes, name), std::nullopt, std::nullopt, {}};
    }
    // Checked only when detecting: with csv asked for, text that happens to begin with FORM, say
    // as a column name, still reaches the table parser.
    if (const auto magic = soundFileMagic(bytes); magic && format == StreamFormat::detect) {
        throw UsageError(name + ": the data starts as a sound file does (\"" + std::string(*magic) +
                         "\"), but standard input takes text or .npy (--stdin-format); give "
                         "the sound file by its name");
    }
    NumericInput input;
    std::string header;
    input.array = parseTextTable(bytes, name, &header);
    // An empty header stays nullopt, so a caller can tell that no row of names was skipped.
    if (!header.empty()) input.header = header;
    return input;
}

NumericInput fromValue(const std::string& value, StreamFormat stdinFormat) {
    if (value == "-") return fromStandardInput(stdinFormat);
    if (hasExtension(value, ".npy")) return {readNpy(value), std::nullopt, std::nullopt, {}};
    if (hasExtension(value, ".csv") || hasExtension(value, ".txt")) {
        NumericInput input;
        std::string header;
        input.array = readTextTable(value, &header);
        if (!header.empty()) input.header = header;
        return input;
    }
    if (isAudioFileName(value)) {
        AudioData audio = readAudio(value);
        NumericInput input{std::move(audio.samples), audio.sampleRate, std::nullopt, {}};
        if (audio.shortfall) input.notes.push_back({"sound-file-short", *audio.shortfall});
        return input;
    }
    // Whatever exists on disk is a file of a type the command does not read,
    // never a list of numbers; so is a name with a file extension.
    struct stat info {};
    // This has to follow the extension checks, since a readable x.npy exists on disk too. A file
    // named 1,2 is refused here although its name looks like a list.
    if (::stat(value.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            throw UsageError(value + ": unsupported file type: a directory (" +
                             std::string(supportedTypes) + " expected)");
        }
        const auto extension = fileExtension(value);
        throw UsageError(value + ": unsupported file type" +
                         (extension ? " '" + *extension + "'" : std::string()) + " (" +
                         supportedTypes + " expected)");
    }
    // Nothing of this name exists, yet x.h5 is refused as a file type, while 0.5,1.5 has a digit
    // after its last dot and goes on to the list parser.
    if (auto extension = fileExtension(value)) {
        throw UsageError(value + ": unsupported file type '" + *extension + "' (" + supportedTypes +
                         " expected)");
    }
    return {parseInlineList(value), std::nullopt, std::nullopt, {}};
}

}  // namespace

NumericInput loadNumericInput(const std::string& option, const std::string& value,
                              StreamFormat stdinFormat) {
    try {
        NumericInput input = fromValue(value, stdinFormat);
        // The code that adds a note does not know which option it serves, so the name is put in
        // front here.
        for (Note& note : input.notes) note.message = option + ": " + note.message;
        return input;
    } catch (const UsageError& error) {
        throw UsageError(option + ": " + error.what());
    } catch (const HostError& error) {
        // The host refuses an array of that shape (too many elements).
        throw UsageError(option + ": " + value + ": " + error.what());
    }
}

}  // namespace tarvolin::cli
