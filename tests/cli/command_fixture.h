// A fresh directory per test and the built command run inside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "npy_bytes.h"
#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {

class Command : public ::testing::Test {
  protected:
    // `tarvolin filter ARGUMENTS`, standard input from the file `input` if given.
    CommandResult run(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), "filter");
        return runCommand(arguments, dir.path().string(), input);
    }
    void write(const std::string& name, const std::string& text) { writeBytes(dir / name, text); }
    std::string read(const std::string& name) { return readBytes(dir / name); }
    // The names in the test's directory, recursively.
    std::set<std::string> listing() {
        namespace fs = std::filesystem;
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            names.insert(fs::relative(entry.path(), dir.path()).string());
        }
        return names;
    }

    TempDir dir;
};

}  // namespace tarvolin::cli::testing
