#include "filter_outputs.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>

#include "file_io.h"
#include "output_print.h"
#include "run_notes.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

constexpr const char* outputStems[] = {"y", "states", "counts"};

// Every name that some run writes into -o DIR.
std::vector<std::string> runFileNames() {
    std::vector<std::string> names =
        outputFileNames({std::begin(outputStems), std::end(outputStems)}, true);
    names.push_back("report.json");
    names.push_back("trace.json");
    return names;
}

// The files of earlier runs that this run will remove from an existing DIR.
std::vector<std::string> staleFiles(const std::string& directory,
                                    const std::vector<std::string>& written) {
    std::vector<std::string> stale;
    namespace fs = std::filesystem;
    std::error_code error;
    for (const std::string& name : runFileNames()) {
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        if (fs::is_regular_file(fs::symlink_status(fs::path(directory) / name, error))) {
            stale.push_back(name);
        }
    }
    return stale;
}

// Y (a signal), the states and the counts, by their stems.
std::vector<NamedOutput> namedOutputs(const std::vector<HostArrayPtr>& outputs) {
    std::vector<NamedOutput> named;
    for (std::size_t i = 0; i < outputs.size() && i < std::size(outputStems); ++i) {
        named.push_back({outputStems[i], outputs[i].get(), i == 0});
    }
    return named;
}

// A file written beside its final name, renamed into place by commit() and
// removed if it never is.
class PendingFile {
  public:
    PendingFile(std::string option, std::string path, const std::string& bytes)
        : option_(std::move(option)), path_(std::move(path)), temporary_(path_ + ".partial") {
        try {
            writeFileBytes(temporary_, bytes);
        } catch (const UsageError& error) {
            std::remove(temporary_.c_str());
            throw UsageError(option_ + ": " + error.what());
        }
    }
    ~PendingFile() {
        if (!committed_) std::remove(temporary_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void commit() {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            throw UsageError(option_ + ": " + path_ +
                             ": cannot write the file: " + systemReason(errno));
        }
        committed_ = true;
    }

  private:
    std::string option_;
    std::string path_;
    std::string temporary_;
    bool committed_ = false;
};

}  // namespace

std::vector<StagedFile> directoryFiles(const FilterOptions& options,
                                       const std::vector<HostArrayPtr>& outputs, int sampleRate,
                                       const CallObserver* observer, RunFacts& facts) {
    std::vector<StagedFile> files =
        outputFiles(namedOutputs(outputs), options.format, {options.wavSubtype, sampleRate});
    if (options.trace) {
        files.push_back({"trace.json", [observer, &options](const std::string& path) {
                             writeFileBytes(
                                 path, traceJson(observer->observations(), options.traceLimit));
                         }});
    }
    facts.directory = *options.outDirectory;
    for (const StagedFile& file : files) facts.written.push_back(file.name);
    facts.written.push_back("report.json");
    facts.removed = staleFiles(*options.outDirectory, facts.written);
    if (!facts.removed.empty()) {
        facts.notes.push_back(staleOutputsNote(*options.outDirectory, facts.removed));
    }
    return files;
}

std::vector<std::string> writeFilterOutputs(const FilterOptions& options,
                                            const std::vector<HostArrayPtr>& outputs,
                                            std::vector<StagedFile> files,
                                            const std::string& report, std::ostream& out) {
    std::vector<std::string> wrote;
    // --report goes beside its final name first, so that a failure of
    // either destination leaves both as they were.
    std::optional<PendingFile> reportFile;
    if (options.report) reportFile.emplace("--report", *options.report, report);
    if (options.outDirectory) {
        files.push_back(
            {"report.json", [&report](const std::string& path) { writeFileBytes(path, report); }});
        writeFilesWhole(*options.outDirectory, files, runFileNames());
        std::string directory = *options.outDirectory;
        if (!directory.ends_with('/')) directory += '/';
        for (const StagedFile& file : files) wrote.push_back(directory + file.name);
    } else {
        for (const NamedOutput& output : namedOutputs(outputs)) {
            out << formatOutput(output.stem, *output.array);
        }
    }
    if (reportFile) {
        reportFile->commit();
        wrote.push_back(*options.report);
    }
    return wrote;
}

}  // namespace tarvolin::cli
