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

// Creates or truncates `path` and writes `bytes`, then closes it; a failure of
// any of these (a full disk shows at write or close) names the file and the reason.
void writeFileBytes(const std::string& path, std::string_view bytes);

}  // namespace tarvolin::cli
