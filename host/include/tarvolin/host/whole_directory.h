// Writing files into a directory all at once or not at all, for every front
// end that writes a run's outputs.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/platform/api.h"

namespace tarvolin {

// A directory that cannot be written, or a file that could not be: the message
// starts with the path ("out/y.npy: No space left on device").
class TARVOLIN_API OutputDirectoryError : public std::runtime_error {
  public:
    explicit OutputDirectoryError(const std::string& message);
    ~OutputDirectoryError() override;
};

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
// are never touched. No file of `readFiles` (the run's inputs) is replaced or
// removed: one that a file would replace is an error before anything is
// written. `beforeMove`, when given, runs once every file is staged and may
// throw to stop the write (an interrupt). A write that throws
// OutputDirectoryError has the temporary path in its message replaced by
// where the file was to go. On any error the temporary files are removed and
// `directory` is left as it was. Returns the directory's path as written.
using EarlierOutputs = std::function<std::vector<std::string>(const std::string& directory)>;
TARVOLIN_API std::string writeDirectoryWhole(const std::string& directory,
                                             const std::vector<StagedFile>& files,
                                             const EarlierOutputs& earlierOutputs = {},
                                             const std::vector<std::string>& readFiles = {},
                                             const std::function<void()>& beforeMove = {});

// Whether `path` is the same file as one of `files` (by device and inode, so
// that another spelling or a link of an input counts); false for a path that
// does not exist.
TARVOLIN_API bool isOneOf(const std::string& path, const std::vector<std::string>& files);

// Writes `text` to `path`; OutputDirectoryError "PATH: REASON" on failure.
TARVOLIN_API void writeTextFile(const std::string& path, const std::string& text);

}  // namespace tarvolin
