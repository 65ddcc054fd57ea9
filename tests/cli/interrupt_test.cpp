// Ctrl-C during a long run: the command stops, says so, exits with 130 and
// leaves nothing behind, neither the output directory nor a staging directory.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {
namespace {

std::set<std::string> namesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Whether the process has a child process now.
bool hasChildren(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    std::string first;
    return static_cast<bool>(children >> first);
}

TEST(CommandInterrupt, CtrlCStopsALongRunAndLeavesNothingBehind) {
    TempDir dir;
    {
        // 200 stages over 150,000 samples at 4000 bits: far longer than the
        // second after which the test presses Ctrl-C.
        std::ofstream data(dir / "x.csv");
        for (int i = 0; i < 150000; ++i) data << (i % 7) * 0.125 - 0.375 << '\n';
        std::ofstream coefficients(dir / "k.csv");
        for (int i = 0; i < 200; ++i) coefficients << (i % 5) * 0.2 - 0.4 << '\n';
    }
    const std::set<std::string> before = namesIn(dir.path());
    // SIGTERM and SIGHUP (a job system, a closed terminal) stop it as Ctrl-C
    // does, with 128 plus their number.
    const struct {
        const char* format;
        int signal;
        const char* message;
    } cases[] = {{"npy", SIGINT, "tarvolin: interrupted\n"},
                 {"csv", SIGINT, "tarvolin: interrupted\n"},
                 {"csv", SIGTERM, "tarvolin: terminated (SIGTERM)\n"},
                 {"npy", SIGHUP, "tarvolin: hung up (SIGHUP)\n"}};
    for (const auto& [format, signal, message] : cases) {
        SCOPED_TRACE(std::string(format) + " " + std::to_string(signal));
        const auto started = std::chrono::steady_clock::now();
        RunningCommand run({"filter", "-k", "k.csv", "-x", "x.csv", "--q4", "exact,precision=4000",
                            "-o", "out", "--format", format},
                           dir.path().string(), "interrupted");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        run.interrupt(signal);
        const CommandResult result = run.wait();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(namesIn(dir.path()), before);
        // Generous: the whole run takes longer than this.
        EXPECT_LT(took, std::chrono::seconds(30));
    }
}

// A SIGINT sent to the command alone (not to its process group, so the workers
// and the interpreter never see it) stops the paths that wait for other
// processes as it stops a call: at once, with nothing written.
TEST(CommandInterrupt, CtrlCToTheCommandAloneStopsItsWorkersAndItsInterpreter) {
    TempDir dir;
    {
        std::ofstream data(dir / "x.csv");
        for (int i = 0; i < 8000; ++i) {
            for (int c = 0; c < 4; ++c) data << (c > 0 ? "," : "") << ((i + c) % 7) * 0.125 - 0.375;
            data << '\n';
        }
        std::ofstream coefficients(dir / "k.csv");
        for (int i = 0; i < 50; ++i) coefficients << (i % 5) * 0.02 - 0.04 << '\n';
        // An interpreter that never answers, as a cluster that never does.
        std::ofstream python(dir / "python");
        python << "#!/bin/sh\nexec sleep 300\n";
    }
    std::filesystem::permissions(dir / "python", std::filesystem::perms::owner_all);
    ::setenv("TARVOLIN_PYTHON", (dir / "python").c_str(), 1);
    const std::set<std::string> before = namesIn(dir.path());
    const std::vector<std::string> sweep = {"sweep",
                                            "-k",
                                            "k.csv",
                                            "-x",
                                            "x.csv",
                                            "--q4",
                                            "exact,precision=2000000",
                                            "--product",
                                            "fixed:{W}:{W-1}",
                                            "--vary",
                                            "W=8..40",
                                            "-o",
                                            "out"};
    std::vector<std::string> onCluster = sweep;
    onCluster.insert(onCluster.end(), {"--scheduler", "tcp://127.0.0.1:9"});
    std::vector<std::string> sweepJobs = sweep;
    sweepJobs.insert(sweepJobs.end(), {"-j", "4"});
    const std::vector<std::string> cases[] = {{"filter", "-k", "k.csv", "-x", "x.csv", "--q4",
                                               "exact,precision=2000000", "-j", "4", "-o", "out"},
                                              sweepJobs,
                                              onCluster};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const auto started = std::chrono::steady_clock::now();
        RunningCommand run(arguments, dir.path().string(), "alone");
        // Once the workers or the interpreter run, past the sweep's reference.
        while (!hasChildren(run.pid()) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.interrupt(SIGINT);
        const CommandResult result = run.wait();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.status, 130) << result.err;
        EXPECT_EQ(result.err, "tarvolin: interrupted\n");
        EXPECT_EQ(namesIn(dir.path()), before);
        // Generous: each run takes minutes, and the interpreter never ends.
        EXPECT_LT(took, std::chrono::seconds(30));
    }
    ::unsetenv("TARVOLIN_PYTHON");
}

}  // namespace
}  // namespace tarvolin::cli::testing
