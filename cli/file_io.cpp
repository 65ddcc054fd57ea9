#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "descriptor.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

[[noreturn]] void failWith(const std::string& path, const char* what, int error) {
    throw UsageError(path + ": " + what + ": " + systemReason(error));
}

// Reads descriptor `fd` to its end.
std::string readAll(int fd, const std::string& path) {
    std::string bytes;
    char buffer[1 << 16];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            failWith(path, "cannot read the file", errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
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
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        failWith(path, "cannot read the file", EISDIR);
    }
}

std::string readStandardInput() {
    return readAll(STDIN_FILENO, "standard input");
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) failWith(path, "cannot write the file", errno);
    while (!bytes.empty()) {
        ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            failWith(path, "cannot write the file", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (file.close() != 0) failWith(path, "cannot write the file", errno);
}

}  // namespace tarvolin::cli
