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
// missing), holding an exclusive lock (flock) on `directory` while it moves
// them, so that concurrent runs into one directory leave the files of one run.
// Every name in `runNames` (the names any run may write) that this run does not
// write is removed from `directory` under the same lock, so that a directory
// never mixes runs; other files are never touched. On an error the temporary
// files are removed and `directory` is left as it was; the UsageError names the
// option --out. Returns the directory's path as written.
std::string writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files,
                            const std::vector<std::string>& runNames = {});

}  // namespace tarvolin::cli
