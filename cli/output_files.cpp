/*
 * Hands the files to the host's all-or-nothing writer and translates errors in both directions. A
 * writer's UsageError becomes an OutputDirectoryError on its way into the host, and what the host
 * throws comes back out as a UsageError that begins with --out.
 */
#include "output_files.h"

#include "interrupt_signal.h"
#include "usage_error.h"

namespace tarvolin::cli {

std::string writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files,
                            const EarlierOutputs& earlierOutputs,
                            const std::vector<std::string>& readFiles) {
    // The host names the file by where it was to go when its failure is the
    // host's own kind.
    std::vector<StagedFile> staged;
    staged.reserve(files.size());
    for (const StagedFile& file : files) {
        // The wrapper refers to the caller's write function instead of copying it, which holds
        // because staged is used only within this call, while files is alive.
        staged.push_back({file.name, [&write = file.write](const std::string& path) {
                              try {
                                  write(path);
                              } catch (const UsageError& failure) {
                                  throw OutputDirectoryError(failure.what());
                              }
                          }});
    }
    try {
        return tarvolin::writeDirectoryWhole(directory, staged, earlierOutputs, readFiles,
                                             throwIfInterrupted);
    } catch (const OutputDirectoryError& failure) {
        throw UsageError(std::string("--out: ") + failure.what());
    }
}

}  // namespace tarvolin::cli
