// A private directory (mkdtemp, 0700) in the system's temporary directory,
// removed with all it holds when its owner goes: for files that a run hands to
// another program and needs no longer.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvolin {

class ScratchDirectory {
  public:
    // Named "tarvolin-PURPOSE-XXXXXX"; a std::runtime_error says why it could
    // not be made.
    explicit ScratchDirectory(std::string_view purpose) {
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
        std::string pattern = (parent / ("tarvolin-" + std::string(purpose) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory in " + parent.string() +
                                     ": " + std::strerror(errno));
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tarvolin
