#include "tarvolin/host/whole_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tarvolin {
namespace {

namespace fs = std::filesystem;

std::string systemReason(int error) {
    return std::strerror(error);
}

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw OutputDirectoryError(path.string() + ": " + why);
}

// A directory that is removed with all it holds unless it was handed on.
class TemporaryDirectory {
  public:
    // Made in `parent` under a hidden name that starts with `prefix`.
    TemporaryDirectory(const fs::path& parent, const std::string& prefix, const fs::path& target) {
        std::string pattern = (parent / ("." + prefix + "tarvolin-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            fail(target, "cannot make a temporary directory: " + systemReason(errno));
        }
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

// An exclusive flock on a directory, held for the life of the object.
class DirectoryLock {
  public:
    explicit DirectoryLock(const fs::path& directory)
        : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) fail(directory, "cannot open the directory: " + systemReason(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                fail(directory, "cannot lock the directory: " + systemReason(error));
            }
        }
    }
    ~DirectoryLock() { ::close(fd_); }  // closing releases the lock
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int fd_;
};

// mkdtemp makes a private directory (0700); the directory that the user asked
// for gets the permissions that any new directory of theirs would get.
void giveUsualPermissions(const fs::path& directory) {
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(directory.c_str(), 0777 & ~mask) != 0) fail(directory, systemReason(errno));
}

void moveInto(const fs::path& staging, const fs::path& target, const std::vector<StagedFile>& files,
              const EarlierOutputs& earlierOutputs, const std::vector<std::string>& readFiles) {
    DirectoryLock lock(target);
    // Read before this run's files arrive, which may include a report of its own.
    const std::vector<std::string> staleNames =
        earlierOutputs ? earlierOutputs(target.string()) : std::vector<std::string>{};
    std::error_code error;
    for (const StagedFile& file : files) {
        fs::rename(staging / file.name, target / file.name, error);
        if (error) fail(target / file.name, error.message());
    }
    for (const std::string& name : staleNames) {
        const bool written = std::any_of(files.begin(), files.end(),
                                         [&](const StagedFile& file) { return file.name == name; });
        if (written) continue;
        const fs::path stale = target / name;
        if (isOneOf(stale.string(), readFiles)) continue;
        // Only a plain file of that name can be an earlier run's output.
        if (fs::is_regular_file(fs::symlink_status(stale, error))) {
            fs::remove(stale, error);
            if (error) fail(stale, "cannot remove an earlier run's output: " + error.message());
        }
    }
}

// The parents of a new directory that a write makes, removed again (the
// deepest first, each only while empty) unless the write succeeds.
class MadeParents {
  public:
    explicit MadeParents(const fs::path& parent) {
        std::error_code error;
        for (fs::path at = parent; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
            made_.push_back(at);
            if (at == at.parent_path()) break;
        }
        fs::create_directories(parent, error);
        if (error) {
            removeMade();
            fail(parent, error.message());
        }
    }
    ~MadeParents() {
        if (!kept_) removeMade();
    }
    MadeParents(const MadeParents&) = delete;
    MadeParents& operator=(const MadeParents&) = delete;

    void keep() { kept_ = true; }

  private:
    void removeMade() {
        std::error_code ignored;
        for (const fs::path& path : made_) fs::remove(path, ignored);  // only removes empty ones
        made_.clear();
    }

    std::vector<fs::path> made_;  // deepest first
    bool kept_ = false;
};

}  // namespace

bool isOneOf(const std::string& path, const std::vector<std::string>& files) {
    struct stat candidate {};
    if (::stat(path.c_str(), &candidate) != 0) return false;
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        struct stat other {};
        return ::stat(file.c_str(), &other) == 0 && other.st_dev == candidate.st_dev &&
               other.st_ino == candidate.st_ino;
    });
}

OutputDirectoryError::OutputDirectoryError(const std::string& message)
    : std::runtime_error(message) {}
OutputDirectoryError::~OutputDirectoryError() = default;

std::string writeDirectoryWhole(const std::string& directory, const std::vector<StagedFile>& files,
                                const EarlierOutputs& earlierOutputs,
                                const std::vector<std::string>& readFiles,
                                const std::function<void()>& beforeMove) {
    std::error_code error;
    fs::path target = fs::absolute(directory, error).lexically_normal();
    if (error) fail(directory, error.message());
    if (!target.has_filename()) target = target.parent_path();
    const bool exists = fs::exists(target, error);
    if (exists && !fs::is_directory(target, error)) fail(target, "exists and is not a directory");
    std::optional<MadeParents> parents;
    if (exists) {
        // A file can replace a file but not a directory, nor an input of the
        // run; refusing before the first file moves keeps the directory as it
        // was.
        for (const StagedFile& file : files) {
            const fs::path destination = target / file.name;
            if (fs::is_directory(fs::symlink_status(destination, error))) {
                fail(destination, "is a directory");
            }
            if (isOneOf(destination.string(), readFiles)) {
                fail(destination,
                     "is an input of this run, which its output of that name would replace; "
                     "write the outputs into another directory");
            }
        }
    } else {
        parents.emplace(target.parent_path());
    }

    // Inside an existing directory, so that only that directory need be
    // writable; otherwise beside the new one, which then takes its place.
    TemporaryDirectory staging(exists ? target : target.parent_path(),
                               exists ? "" : target.filename().string() + ".", target);
    for (const StagedFile& file : files) {
        try {
            file.write((staging.path() / file.name).string());
        } catch (const OutputDirectoryError& failure) {
            // Named by where the file was to go, not by the temporary directory.
            std::string message = failure.what();
            const std::string temporary = (staging.path() / file.name).string();
            if (message.starts_with(temporary)) {
                message.replace(0, temporary.size(), (target / file.name).string());
            }
            throw OutputDirectoryError(message);
        }
    }
    if (beforeMove) beforeMove();
    if (!exists) {
        giveUsualPermissions(staging.path());
        if (::rename(staging.path().c_str(), target.c_str()) == 0) {
            staging.release();
            parents->keep();
            return target.string();
        }
        // Another run made the directory meanwhile: join it as an existing one.
        if (errno != EEXIST && errno != ENOTEMPTY) fail(target, systemReason(errno));
        if (!fs::is_directory(target, error)) fail(target, "exists and is not a directory");
        parents->keep();
    }
    moveInto(staging.path(), target, files, earlierOutputs, readFiles);
    return target.string();
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail(path, systemReason(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    // A full disk may show only when the buffer is flushed at close.
    if (std::fclose(file) != 0 || !written) fail(path, systemReason(written ? errno : writeError));
}

}  // namespace tarvolin
