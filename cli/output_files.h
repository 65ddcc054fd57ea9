// Writing the outputs into a directory all at once or not at all.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

enum class FileFormat { npy, csv };

struct NamedOutput {
    std::string stem;  // "y", "states", "counts"
    const HostArray* array;
};

// A file of an output directory: its name and what writes it at a given path.
struct StagedFile {
    std::string name;
    std::function<void(const std::string& path)> write;
};

// Writes every file into a temporary directory (inside `directory` when it
// exists, beside it otherwise) and then moves them into `directory` (made if
// missing). On an error the temporary files are removed and `directory` is left
// as it was; the UsageError names the option --out.
void writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files);

// Writes stem.npy or stem.csv for each output, whole or not at all as above.
void writeOutputs(const std::string& directory, const std::vector<NamedOutput>& outputs,
                  FileFormat format);

}  // namespace tarvolin::cli
