// The progress line of a long run on a terminal, seen through a pseudo-terminal.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

// Runs the command with its standard error (and output) on a terminal and
// returns everything that terminal showed, with the exit status. The progress
// line is asked for from the first block on, so that it does not depend on how
// long the run takes on this machine.
std::pair<int, std::string> runOnTerminal(const std::vector<std::string>& arguments,
                                          const std::string& directory) {
    std::vector<std::string> words = {TARVOLIN_COMMAND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string progressAfter = "TARVOLIN_PROGRESS_AFTER=0";
    std::vector<char*> envp = {progressAfter.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    while (true) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child has closed its side
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

TEST_F(Command, ALongRunOnATerminalShowsProgressAndWritesTheSameFiles) {
    // 1000-bit arithmetic, which no inline kernel takes, over several blocks of
    // the progress line's. The Q31 sum keeps every state a double, so the run
    // may go in blocks.
    const std::size_t samples = 8000;
    std::vector<double> x(samples);
    for (std::size_t n = 0; n < samples; ++n) x[n] = 0.4 * std::sin(0.01 * static_cast<double>(n));
    write("x.npy", npyHeader("<f8", false, "(8000,)") + doubleBytes(x));
    const std::vector<std::string> arguments = {"filter",
                                                "-k",
                                                "0.5,-0.25,0.125,0.1,0.2,0.3,-0.1,0.05",
                                                "-x",
                                                "x.npy",
                                                "--multiplicand",
                                                "q15",
                                                "--product",
                                                "q31",
                                                "--sum",
                                                "q31",
                                                "--q4",
                                                "exact,precision=1000",
                                                "--stats",
                                                "-n",
                                                "3",
                                                "--format",
                                                "csv"};
    std::vector<std::string> shown = arguments;
    shown.insert(shown.end(), {"-o", "shown"});
    const auto [status, screen] = runOnTerminal(shown, dir.path().string());
    ASSERT_EQ(status, 0) << screen;
    EXPECT_NE(screen.find(" of 8000 samples, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" samples/s, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" s left"), std::string::npos) << screen;

    // --quiet: no progress line, one call, and the very same files and statistics.
    std::vector<std::string> quiet = arguments;
    quiet.insert(quiet.end(), {"-o", "quiet", "--quiet"});
    const auto [quietStatus, quietScreen] = runOnTerminal(quiet, dir.path().string());
    ASSERT_EQ(quietStatus, 0) << quietScreen;
    EXPECT_EQ(quietScreen.find("samples/s"), std::string::npos) << quietScreen;
    for (const char* name : {"y.csv", "states.csv", "counts.csv"}) {
        EXPECT_EQ(read(std::string("shown/") + name), read(std::string("quiet/") + name)) << name;
    }
    const auto statsOf = [](const std::string& text) {
        const std::size_t first = text.find("stats:");
        return text.substr(first, text.find("wrote ") - first);
    };
    EXPECT_EQ(statsOf(screen), statsOf(quietScreen));
}

TEST_F(Command, ARunThatCannotGoInBlocksShowsProgressFromInsideItsCall) {
    // Exact sums at 1024 bits: the states are no doubles, so the run is one
    // call (or one per frame), and only the call itself can tell how far it is.
    const std::size_t samples = 100000;
    std::vector<double> x(samples);
    for (std::size_t n = 0; n < samples; ++n) x[n] = 0.4 * std::sin(0.01 * static_cast<double>(n));
    write("x.npy", npyHeader("<f8", false, "(100000,)") + doubleBytes(x));
    write("frames.csv", "0.5,-0.25,0.125,0.1\n0.25,0.125,-0.5,0.2\n");
    const std::vector<std::string> common = {"-x", "x.npy", "--q4", "exact,precision=1024"};
    const std::vector<std::vector<std::string>> cases = {{"-k", "0.5,-0.25,0.125,0.1"},
                                                         {"-k", "0.5,-0.25,0.125,0.1", "--trace"},
                                                         {"-k", "0.5,-0.25,0.125,0.1", "-n", "3"},
                                                         {"-k", "frames.csv", "--frame", "50000"}};
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> arguments = {"filter"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), common.begin(), common.end());
        SCOPED_TRACE(options.back());
        const auto [status, screen] = runOnTerminal(arguments, dir.path().string());
        ASSERT_EQ(status, 0) << screen;
        EXPECT_NE(screen.find(" of 100000 samples, "), std::string::npos) << screen;
    }
}

}  // namespace
}  // namespace tarvolin::cli::testing
