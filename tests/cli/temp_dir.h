// A fresh directory for one test, removed with its contents afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tarvolin::cli::testing {

class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvolin-cli-XXXXXX");
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // A copy would share the path, and the first destructor to run would delete the directory
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tarvolin::cli::testing
