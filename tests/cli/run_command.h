// Running the built command as a user's shell would, capturing what it says.
#pragma once

#include <string>
#include <vector>

namespace tarvolin::cli::testing {

struct CommandResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the tarvolin command with these arguments in `directory`.
CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace tarvolin::cli::testing
