/*
 * Moves whole files between disk and memory through POSIX descriptors. Reading a named file and
 * reading standard input share one loop, and every error passes through one function that joins
 * the path, the failed step and the system's reason. Writing goes through an object that owns its
 * descriptor: construct, write any number of pieces, then finish, since only finish reports an
 * error from close.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "allocation_failure.h"
#include "descriptor.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// The caller passes errno by value, so building the message here cannot change it first.
[[noreturn]] void failWith(const std::string& path, const char* what, int error) {
    throw UsageError(path + ": " + what + ": " + systemReason(error));
}

// Reads descriptor `fd` to its end. A regular file's size is known, so its
// bytes are held once, never again while the buffer grows.
std::string readAll(int fd, const std::string& path) {
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // The size is only a hint for the reservation. Pipes, and files that report size 0, skip
        // it, and the loop below still reads until the end if the file has grown.
        const auto size = static_cast<std::size_t>(info.st_size);
        allocatingFor(path + ": cannot hold the file", size, [&] { bytes.reserve(size); });
    }
    char buffer[1 << 16];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            // A signal arrived before any byte was read; nothing is lost by trying again.
            if (errno == EINTR) continue;
            failWith(path, "cannot read the file", errno);
        }
        const auto count = static_cast<std::size_t>(got);
        allocatingFor(path + ": cannot hold the file", bytes.size() + count,
                      [&] { bytes.append(buffer, count); });
    }
}

}  // namespace

std::string systemReason(int error) {
    return std::strerror(error);
}

std::string readFileBytes(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) failWith(path, "cannot open the file", errno);
    refuseDirectory(file.get(), path);
    return readAll(file.get(), path);
}

void refuseDirectory(int fd, const std::string& path) {
    struct stat info {};
    // A failing fstat is passed over here; the read that follows reports its own error.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        failWith(path, "cannot read the file", EISDIR);
    }
}

std::string readStandardInput() {
    return readAll(STDIN_FILENO, "standard input");
}

FileWriter::FileWriter(std::string path) : path_(std::move(path)) {
    // Truncation happens here, so the old contents are gone before the first write.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failWith(path_, "cannot write the file", errno);
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            failWith(path_, "cannot write the file", errno);
        }
        // write may take fewer bytes than offered, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void FileWriter::finish() {
    const int closed = ::close(fd_);
    // Cleared before the throw, so the destructor cannot close a number that may already belong to
    // another file.
    fd_ = -1;
    if (closed != 0) failWith(path_, "cannot write the file", errno);
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    FileWriter file(path);
    file.write(bytes);
    file.finish();
}

}  // namespace tarvolin::cli
