#include "output_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "npy_file.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw UsageError("--out: " + path.string() + ": " + why);
}

// A directory that is removed with all it holds unless it was handed on.
class TemporaryDirectory {
  public:
    // Made in `parent` under a hidden name that starts with `prefix`.
    TemporaryDirectory(const fs::path& parent, const std::string& prefix, const fs::path& target) {
        std::string pattern = (parent / ("." + prefix + "tarvolin-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) fail(target, "cannot make a temporary directory");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

  private:
    fs::path path_;
};

// mkdtemp makes a private directory (0700); the directory that the user asked
// for gets the permissions that any new directory of theirs would get.
void giveUsualPermissions(const fs::path& directory) {
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(directory.c_str(), 0777 & ~mask) != 0) {
        fail(directory, std::error_code(errno, std::generic_category()).message());
    }
}

}  // namespace

void writeFilesWhole(const std::string& directory, const std::vector<StagedFile>& files) {
    std::error_code error;
    fs::path target = fs::absolute(directory, error).lexically_normal();
    if (error) fail(directory, error.message());
    if (!target.has_filename()) target = target.parent_path();
    const bool exists = fs::exists(target, error);
    if (exists && !fs::is_directory(target, error)) fail(target, "exists and is not a directory");
    if (exists) {
        // A file can replace a file but not a directory; refusing before the
        // first file moves keeps the directory as it was.
        for (const StagedFile& file : files) {
            const fs::path destination = target / file.name;
            if (fs::is_directory(fs::symlink_status(destination, error))) {
                fail(destination, "is a directory");
            }
        }
    } else {
        fs::create_directories(target.parent_path(), error);
        if (error) fail(target.parent_path(), error.message());
    }

    // Inside an existing directory, so that only that directory need be
    // writable; otherwise beside the new one, which then takes its place.
    TemporaryDirectory staging(exists ? target : target.parent_path(),
                               exists ? "" : target.filename().string() + ".", target);
    for (const StagedFile& file : files) {
        try {
            file.write((staging.path() / file.name).string());
        } catch (const UsageError& failure) {
            throw UsageError(std::string("--out: ") + failure.what());
        }
    }
    if (!exists) {
        giveUsualPermissions(staging.path());
        fs::rename(staging.path(), target, error);
        if (error) fail(target, error.message());
        staging.release();
        return;
    }
    for (const StagedFile& file : files) {
        fs::rename(staging.path() / file.name, target / file.name, error);
        if (error) fail(target / file.name, error.message());
    }
}

void writeOutputs(const std::string& directory, const std::vector<NamedOutput>& outputs,
                  FileFormat format) {
    std::vector<StagedFile> files;
    for (const NamedOutput& output : outputs) {
        const HostArray* array = output.array;
        if (format == FileFormat::npy) {
            files.push_back({output.stem + ".npy",
                             [array](const std::string& path) { writeNpy(path, *array); }});
        } else {
            files.push_back({output.stem + ".csv",
                             [array](const std::string& path) { writeCsv(path, *array); }});
        }
    }
    writeFilesWhole(directory, files);
}

}  // namespace tarvolin::cli
