/*
 * Runs the built command in a child process and returns its exit status with everything it
 * printed. Words are spawned with the three standard streams redirected, the child is waited for,
 * and then the capture files are read and deleted. The blocking calls do all this in one go, while
 * RunningCommand keeps the pid between start and finish so that several runs can overlap. A pid
 * above 0 marks a child that still has to be waited for.
 */
#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// Starts `words`, the first of them a program's path.
pid_t start(std::vector<std::string> words, const std::string& directory,
            const std::string& outPath, const std::string& errPath, const std::string& input) {
    // posix_spawn wants writable, null-terminated pointers. `words` is taken by value, so these
    // point into copies that live until the call is over.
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
    // The actions run in the order they were added. With the change of directory last, relative
    // stream paths still resolve from the test's own directory, where finish() looks for them.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly, and the actions are already freed when this
    // throws.
    if (spawned != 0) throw std::runtime_error("cannot start " + words.front());
    return child;
}

std::vector<std::string> commandWords(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {TARVOLIN_COMMAND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The command behind whatever bounds its memory to `megabytes`. An address
// space limit (prlimit) under a plain build; AddressSanitizer reserves far
// more address space than that, so under it its own limits: any one
// allocation, and the resident size.
std::vector<std::string> limitedWords(const std::vector<std::string>& arguments,
                                      std::size_t megabytes) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = std::to_string(megabytes);
    const char* given = std::getenv("ASAN_OPTIONS");
    // The caller's own options stay in front: where an option appears twice, the later value
    // holds, so these limits win.
    std::vector<std::string> words = {
        "/usr/bin/env", std::string("ASAN_OPTIONS=") + (given ? given : "") +
                            ":max_allocation_size_mb=" + limit + ":hard_rss_limit_mb=" + limit};
#else
    // prlimit takes bytes, hence the shift: 512 megabytes become 536870912. The "--" keeps it from
    // reading the command's options as its own.
    std::vector<std::string> words = {"/usr/bin/prlimit", "--as=" + std::to_string(megabytes << 20),
                                      "--"};
#endif
    const std::vector<std::string> command = commandWords(arguments);
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

CommandResult finish(pid_t child, const std::string& outPath, const std::string& errPath) {
    int wstatus = 0;
    // Waiting comes first, because the captured output is complete only once the child has ended.
    waitpid(child, &wstatus, 0);
    CommandResult result;
    // A child ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

// The capture names depend on the directory alone, so two runs at once in one directory need
// RunningCommand and different tags.
CommandResult runWords(const std::vector<std::string>& words, const std::string& directory,
                       const std::string& input) {
    // stdout and stderr go to files beside the test's directory, not inside it,
    // so that a listing of the directory shows only what the command wrote.
    const std::string outPath = directory + ".stdout";
    const std::string errPath = directory + ".stderr";
    return finish(start(words, directory, outPath, errPath, input), outPath, errPath);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::string& input) {
    return runWords(commandWords(arguments), directory, input);
}

CommandResult runCommandWithin(std::size_t megabytes, const std::vector<std::string>& arguments,
                               const std::string& directory) {
    return runWords(limitedWords(arguments, megabytes), directory, "");
}

RunningCommand::RunningCommand(const std::vector<std::string>& arguments,
                               const std::string& directory, const std::string& tag)
    : outPath_(directory + "." + tag + ".stdout"), errPath_(directory + "." + tag + ".stderr") {
    child_ = start(commandWords(arguments), directory, outPath_, errPath_, "");
}

RunningCommand::RunningCommand(RunningCommand&& other) noexcept
    : child_(other.child_),
      outPath_(std::move(other.outPath_)),
      errPath_(std::move(other.errPath_)) {
    // Leaves the source without a child, so its destructor does not wait for the same pid.
    other.child_ = -1;
}

RunningCommand::~RunningCommand() {
    // Waits for the command instead of stopping it, so a run that does not end by itself needs
    // interrupt() first.
    if (child_ > 0) finish(child_, outPath_, errPath_);
}

void RunningCommand::interrupt(int signal) {
    // The guard matters: kill() with -1 would signal every process the user may signal.
    if (child_ > 0) kill(child_, signal);
}

// Call it once at most, and not on a moved-from object: with child_ at -1, waitpid would take any
// child of the test.
CommandResult RunningCommand::wait() {
    CommandResult result = finish(child_, outPath_, errPath_);
    child_ = -1;
    return result;
}

}  // namespace tarvolin::cli::testing
