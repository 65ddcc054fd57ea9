#include "output_files.h"

#include <stdlib.h>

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
    explicit TemporaryDirectory(const fs::path& besides) {
        std::string name = ".";
        name += besides.filename().string();
        name += ".tarvolin-XXXXXX";
        std::string pattern = (besides.parent_path() / name).string();
        if (mkdtemp(pattern.data()) == nullptr) fail(besides, "cannot make a temporary directory");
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

}  // namespace

void writeOutputs(const std::string& directory, const std::vector<NamedOutput>& outputs,
                  FileFormat format) {
    std::error_code error;
    fs::path target = fs::absolute(directory, error).lexically_normal();
    if (error) fail(directory, error.message());
    if (!target.has_filename()) target = target.parent_path();
    const bool exists = fs::exists(target, error);
    if (exists && !fs::is_directory(target, error)) fail(target, "exists and is not a directory");
    fs::create_directories(target.parent_path(), error);
    if (error) fail(target.parent_path(), error.message());

    TemporaryDirectory staging(target);
    const char* extension = format == FileFormat::npy ? ".npy" : ".csv";
    for (const NamedOutput& output : outputs) {
        std::string path = (staging.path() / (output.stem + extension)).string();
        try {
            if (format == FileFormat::npy) {
                writeNpy(path, *output.array);
            } else {
                writeCsv(path, *output.array);
            }
        } catch (const UsageError& failure) {
            throw UsageError(std::string("--out: ") + failure.what());
        }
    }
    if (!exists) {
        fs::rename(staging.path(), target, error);
        if (error) fail(target, error.message());
        staging.release();
        return;
    }
    for (const NamedOutput& output : outputs) {
        std::string name = output.stem + extension;
        fs::rename(staging.path() / name, target / name, error);
        if (error) fail(target / name, error.message());
    }
}

}  // namespace tarvolin::cli
