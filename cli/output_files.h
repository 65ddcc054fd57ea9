// Writing a run's output files into a directory all at once or not at all:
// the host's writeDirectoryWhole, with its failures the command's usage errors.
#pragma once

#include <string>
#include <vector>

#include "tarvolin/host/whole_directory.h"

namespace tarvolin::cli {

using tarvolin::EarlierOutputs;
using tarvolin::isOneOf;
using tarvolin::StagedFile;

// tarvolin::writeDirectoryWhole (tarvolin/host/whole_directory.h), stopping before
// the files move when Ctrl-C has arrived. A file that fails to write with a
// UsageError, and every other failure, is a UsageError naming the option --out
// and the path where the file was to go.
std::string writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files,
                            const EarlierOutputs& earlierOutputs = {},
                            const std::vector<std::string>& readFiles = {});

}  // namespace tarvolin::cli
