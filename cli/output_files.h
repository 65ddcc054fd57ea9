// Writing a run's output files into a directory all at once or not at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvolin::cli {

struct StagedFile {
    std::string name;                                    // "y.npy", "report.json"
    std::function<void(const std::string& path)> write;  // writes the file at `path`
};

// Writes every file into a temporary directory (inside `directory` when it
// exists, beside it otherwise) and then moves them into `directory` (made if
// missing, with any parents, which are removed again on failure), holding an
// exclusive lock (flock) on `directory` while it moves them, so that
// concurrent runs into one directory leave the files of one run.
// Under the same lock, `earlierOutputs` (when given) names the files of an
// earlier run in the directory, known to be this tool's; those this run does
// not write are removed, so that a directory does not mix runs. Other files
// are never touched. No file of `readFiles` (the
// run's inputs) is replaced or removed: one that a file would replace is an
// error before anything is written. On an error the temporary files are
// removed and `directory` is left as it was; the UsageError names the option
// --out. Returns the directory's path as written.
using EarlierOutputs = std::function<std::vector<std::string>(const std::string& directory)>;
std::string writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files,
                            const EarlierOutputs& earlierOutputs = {},
                            const std::vector<std::string>& readFiles = {});

// Whether `path` is the same file as one of `files` (by device and inode, so
// that another spelling or a link of an input counts); false for a path that
// does not exist.
bool isOneOf(const std::string& path, const std::vector<std::string>& files);

}  // namespace tarvolin::cli
