// Ctrl-C during a long run: the command stops, says so, exits with 130 and
// leaves nothing behind, neither the output directory nor a staging directory.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace tarvolin::cli::testing
