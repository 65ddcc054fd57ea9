// Running the built command as a user's shell would, capturing what it says.
#pragma once

#include <csignal>

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tarvolin::cli::testing {

struct CommandResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the tarvolin command with these arguments in `directory`; standard input
// reads the file `input` when one is given, and /dev/null otherwise.
CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::string& input = "");

// The same with its memory bounded to `megabytes`, so that an input that
// makes it allocate beyond what it holds fails the run rather than exhausting
// the machine.
CommandResult runCommandWithin(std::size_t megabytes, const std::vector<std::string>& arguments,
                               const std::string& directory);

// The same, started without waiting: several runs at once. `tag` keeps the
// captured output of concurrent runs apart.
class RunningCommand {
  public:
    RunningCommand(const std::vector<std::string>& arguments, const std::string& directory,
                   const std::string& tag);
    RunningCommand(RunningCommand&& other) noexcept;
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
    ~RunningCommand();

    // Sends the command SIGINT, as Ctrl-C in its terminal would.
    // Sends `signal` (Ctrl-C by default).
    void interrupt(int signal = SIGINT);
    pid_t pid() const { return child_; }
    CommandResult wait();

  private:
    pid_t child_ = -1;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace tarvolin::cli::testing
