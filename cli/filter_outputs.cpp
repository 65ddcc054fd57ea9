#include "filter_outputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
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
    for (const std::string& name : outputFileNames({"reference", "error"}, true)) {
        names.push_back(name);
    }
    names.push_back("report.json");
    names.push_back("trace.json");
    return names;
}

// The files of an earlier run that this run will remove from an existing DIR:
// only those that the report.json of that run lists as written, which are
// provably this tool's, and that this run does not write itself. Without such
// a report nothing is removed.
std::vector<std::string> staleFiles(const std::string& directory,
                                    const std::vector<std::string>& written) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path reportPath = fs::path(directory) / "report.json";
    if (!fs::is_regular_file(fs::symlink_status(reportPath, error))) return {};
    std::vector<std::string> earlier;
    try {
        const nlohmann::json report = nlohmann::json::parse(readFileBytes(reportPath.string()));
        for (const auto& name : report.at("files").at("written")) {
            earlier.push_back(name.get<std::string>());
        }
    } catch (const std::exception&) {
        return {};  // not a report of this tool's
    }
    const std::vector<std::string> names = runFileNames();
    std::vector<std::string> stale;
    for (const std::string& name : earlier) {
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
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

// --report PATH, written whole at commit(). A regular file (or a new one)
// goes through a temporary made exclusively (mkstemp) beside it and renamed
// over it, so that a failure leaves PATH as it was and a link planted at a
// predictable name is never followed; anything else (a FIFO, a terminal,
// /dev/stdout) cannot be replaced and is written straight through. Errors
// name PATH.
class ReportFile {
  public:
    ReportFile(std::string path, const std::string& bytes) : path_(std::move(path)) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) fail("is a directory");
            direct_ = bytes;
            return;
        }
        const std::filesystem::path target(path_);
        const std::filesystem::path parent =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        std::string hidden = ".";
        hidden += target.filename().string();
        hidden += ".XXXXXX";
        std::string pattern = (parent / hidden).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) fail("cannot write the file: " + systemReason(errno));
        temporary_ = pattern;
        // mkstemp makes the file private; the report gets the permissions
        // that any new file of the user's would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0 || !writeAll(fd, bytes)) {
            const int reason = errno;
            ::close(fd);
            fail("cannot write the file: " + systemReason(reason));
        }
        if (::close(fd) != 0) fail("cannot write the file: " + systemReason(errno));
    }
    ~ReportFile() {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void commit() {
        if (direct_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) fail("cannot write the file: " + systemReason(errno));
            const bool written = writeAll(fd, *direct_);
            const int reason = errno;
            if (::close(fd) != 0 || !written)
                fail("cannot write the file: " + systemReason(reason));
            return;
        }
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            fail("cannot write the file: " + systemReason(errno));
        }
        temporary_.clear();
    }

  private:
    static bool writeAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd, bytes.data(), bytes.size());
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("--report: " + path_ + ": " + why);
    }

    std::string path_;
    std::string temporary_;              // until committed; empty when direct
    std::optional<std::string> direct_;  // the bytes, for a file that is no regular file
};

// The files that the run reads: -k, -x and -z where they name files.
std::vector<std::string> inputFiles(const FilterOptions& options) {
    std::vector<std::string> files;
    for (const std::string* value : {&options.coefficients, &options.data}) {
        if (*value != "-") files.push_back(*value);
    }
    if (options.states && *options.states != "-") files.push_back(*options.states);
    return files;
}

}  // namespace

std::vector<StagedFile> directoryFiles(const FilterOptions& options,
                                       const std::vector<HostArrayPtr>& outputs, int sampleRate,
                                       const CallObserver* observer, RunFacts& facts,
                                       const std::vector<NamedOutput>& listening) {
    std::vector<NamedOutput> named = namedOutputs(outputs);
    named.insert(named.end(), listening.begin(), listening.end());
    std::vector<StagedFile> files =
        outputFiles(named, options.format, {options.wavSubtype, sampleRate, options.clip});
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
                                            std::vector<StagedFile> files, const RunFacts& facts,
                                            const std::string& report, std::ostream& out) {
    std::vector<std::string> wrote;
    // --report goes beside its final name first, so that a failure of
    // either destination leaves both as they were.
    const std::vector<std::string> inputs = inputFiles(options);
    std::optional<ReportFile> reportFile;
    if (options.report) {
        if (isOneOf(*options.report, inputs)) {
            throw UsageError("--report: " + *options.report +
                             ": is an input of this run, which the report would replace");
        }
        reportFile.emplace(*options.report, report);
    }
    if (options.outDirectory) {
        files.push_back(
            {"report.json", [&report](const std::string& path) { writeFileBytes(path, report); }});
        writeFilesWhole(
            *options.outDirectory, files,
            [&facts](const std::string& directory) { return staleFiles(directory, facts.written); },
            inputs);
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
