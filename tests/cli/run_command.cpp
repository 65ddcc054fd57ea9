#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tarvolin::cli::testing {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t start(const std::vector<std::string>& arguments, const std::string& directory,
            const std::string& outPath, const std::string& errPath, const std::string& input) {
    std::vector<std::string> words = {TARVOLIN_COMMAND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + words.front());
    return child;
}

CommandResult finish(pid_t child, const std::string& outPath, const std::string& errPath) {
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    CommandResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::string& input) {
    // stdout and stderr go to files beside the test's directory, not inside it,
    // so that a listing of the directory shows only what the command wrote.
    const std::string outPath = directory + ".stdout";
    const std::string errPath = directory + ".stderr";
    return finish(start(arguments, directory, outPath, errPath, input), outPath, errPath);
}

RunningCommand::RunningCommand(const std::vector<std::string>& arguments,
                               const std::string& directory, const std::string& tag)
    : outPath_(directory + "." + tag + ".stdout"), errPath_(directory + "." + tag + ".stderr") {
    child_ = start(arguments, directory, outPath_, errPath_, "");
}

RunningCommand::RunningCommand(RunningCommand&& other) noexcept
    : child_(other.child_),
      outPath_(std::move(other.outPath_)),
      errPath_(std::move(other.errPath_)) {
    other.child_ = -1;
}

RunningCommand::~RunningCommand() {
    if (child_ > 0) finish(child_, outPath_, errPath_);
}

void RunningCommand::interrupt(int signal) {
    if (child_ > 0) kill(child_, signal);
}

CommandResult RunningCommand::wait() {
    CommandResult result = finish(child_, outPath_, errPath_);
    child_ = -1;
    return result;
}

}  // namespace tarvolin::cli::testing
