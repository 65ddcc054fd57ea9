// Whole files in and out, with the operating system's reason on failure.
//
// Errors are UsageError "PATH: cannot open the file: REASON" (or read/write),
// REASON being strerror of the failing call, so that a missing file, a
// permission problem and a full disk each say what they are.
#pragma once

#include <string>
#include <string_view>

namespace tarvolin::cli {

// The system's text for an errno value ("No such file or directory").
std::string systemReason(int error);

std::string readFileBytes(const std::string& path);
// Refuses a descriptor open on a directory, as a read of `path` would fail:
// open(2) opens a directory for reading, and only the read says it is one.
void refuseDirectory(int fd, const std::string& path);
// Everything on standard input, for the file name "-".
std::string readStandardInput();

// A file written piece by piece, so that a large output never needs a second
// copy in memory: created or truncated when made, closed by finish(). A
// failure of any step (a full disk shows at write or close) names the file
// and the reason; a writer not finished is closed without a check.
class FileWriter {
  public:
    explicit FileWriter(std::string path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(std::string_view bytes);
    void finish();

  private:
    std::string path_;
    int fd_ = -1;
};

// Creates or truncates `path`, writes `bytes` and closes it, as FileWriter does.
void writeFileBytes(const std::string& path, std::string_view bytes);

}  // namespace tarvolin::cli
