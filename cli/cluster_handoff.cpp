/*
 * Hands a sweep to a separate Python process and turns what it leaves behind into a SweepResult.
 * runOnScheduler writes arrays and text files into a scratch directory, runInterpreter forks,
 * executes the module and waits while watching for an interrupt, and the measures come back as one
 * binary file. Points are matched by position: line p of specs.txt and names.txt and record p of
 * the measures belong to plan.points[p].
 */
#include "cluster_handoff.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "interrupt_signal.h"
#include "npy_file.h"
#include "tarvolin/host/interrupt.h"
#include "tarvolin/host/scratch_directory.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

namespace fs = std::filesystem;

// How long the command waits for the interpreter between looks at the interrupt request.
constexpr useconds_t interruptPollMicroseconds = 10000;

// The private directory the points go to the interpreter in.
ScratchDirectory handoffDirectory() {
    try {
        return ScratchDirectory("sweep");
    } catch (const std::runtime_error&) {
        throw UsageError("--scheduler: cannot make a temporary directory");
    }
}

// The directory that holds the tarvolin Python package: the build tree's
// python/ beside lib/, or the installed dist-packages under lib/.
std::optional<fs::path> packageDirectory() {
    // A plug-in at /opt/t/lib/p.so gives /opt/t/python first, then
    // /opt/t/lib/python3/dist-packages; the first that holds the package's __init__.py is taken.
    const fs::path lib = fs::path(defaultPluginPath()).parent_path();
    for (const fs::path& candidate :
         {lib.parent_path() / "python", lib / "python3" / "dist-packages"}) {
        std::error_code error;
        if (fs::exists(candidate / "tarvolin" / "__init__.py", error)) return candidate;
    }
    return std::nullopt;
}

// Runs the interpreter on the package's cluster module; its exit status.
int runInterpreter(const std::string& address, const std::string& seconds,
                   const fs::path& directory) {
    const char* chosen = ::getenv("TARVOLIN_PYTHON");
    const std::string python = chosen != nullptr ? chosen : "/usr/bin/python3";
    std::string path;
    // The package found goes ahead of the user's entries, so it wins over another tarvolin on
    // PYTHONPATH.
    if (auto package = packageDirectory()) path = package->string();
    if (const char* existing = ::getenv("PYTHONPATH"); existing != nullptr && *existing) {
        if (!path.empty()) path += ':';
        path += existing;
    }
    pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    // The environment change stays in the child. execl does no PATH search, so the interpreter has
    // to be given as a path, and it returns only on failure, which 127 reports to the parent.
    if (child == 0) {
        if (!path.empty()) ::setenv("PYTHONPATH", path.c_str(), 1);
        const std::string dir = directory.string();
        ::execl(python.c_str(), python.c_str(), "-m", "tarvolin._cluster_sweep", address.c_str(),
                dir.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Looked at in slices rather than waited for outright, so that Ctrl-C (the
    // interrupt request its handler makes) ends the interpreter, and the run,
    // at once.
    int status = 0;
    while (true) {
        // WNOHANG makes waitpid return 0 while the child still runs, which leads on to the
        // interrupt check and the sleep.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        // The killed child is still waited for, so that no zombie stays behind and the interpreter
        // has gone before the exception unwinds past the scratch directory.
        if (plgInterruptRequested()) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            throw Interrupted();
        }
        ::usleep(interruptPollMicroseconds);
    }
    // A child ended by a signal has no exit status and counts as an ordinary failure, 1.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

}  // namespace

ClusterOutcome runOnScheduler(const std::string& address, double timeoutSeconds,
                              const sweep::SweepPlan& plan, const LatticeInputs& inputs,
                              const sweep::Goal& goal, Structure structure, std::ostream& err) {
    const ScratchDirectory scratch = handoffDirectory();
    writeNpy((scratch.path() / "k.npy").string(), *inputs.coefficients);
    writeNpy((scratch.path() / "x.npy").string(), *inputs.data);
    writeNpy((scratch.path() / "zi.npy").string(), *inputs.states);
    {
        // The enclosing block closes the three streams before the interpreter starts, since text
        // still in their buffers would be missing from what it reads. A point's specs stand on one
        // line, tab-separated in role order.
        std::ofstream specs(scratch.path() / "specs.txt");
        for (const sweep::SweepPoint& point : plan.points) {
            for (std::size_t role = 0; role < point.specs.size(); ++role) {
                specs << (role > 0 ? "\t" : "") << point.specs[role];
            }
            specs << '\n';
        }
        if (!specs) throw UsageError("--scheduler: cannot write the points");
        std::ofstream names(scratch.path() / "names.txt");
        for (std::size_t p = 0; p < plan.points.size(); ++p) {
            names << sweep::pointName(plan, p) << '\n';
        }
        if (!names) throw UsageError("--scheduler: cannot write the points");
        std::ofstream lattice(scratch.path() / "structure.txt");
        lattice << structureName(structure) << '\n';
        if (!lattice) throw UsageError("--scheduler: cannot write the points");
    }
    char seconds[32];
    // Seventeen significant digits bring the same double back when parsed: 0.1 goes out as
    // 0.10000000000000001.
    std::snprintf(seconds, sizeof seconds, "%.17g", timeoutSeconds);
    const int status = runInterpreter(address, seconds, scratch.path());
    if (status == 127) {
        err << "tarvolin: --scheduler: cannot run the Python interpreter (TARVOLIN_PYTHON or "
               "/usr/bin/python3)\n";
        return {std::nullopt, 1};
    }
    // The interpreter said why; 2 is a scheduler out of reach.
    if (status != 0) return {std::nullopt, status == 2 ? 2 : 1};

    std::ifstream file(scratch.path() / "measures.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const std::size_t size = sweep::encodedMeasuresSize;
    // A file that could not be opened leaves bytes empty and ends here too, as 0 points; a partial
    // record fails the comparison, and the integer division drops it from the count.
    if (bytes.size() != plan.points.size() * size) {
        err << "tarvolin: --scheduler: the cluster returned " << bytes.size() / size << " of "
            << plan.points.size() << " points\n";
        return {std::nullopt, 1};
    }
    sweep::SweepResult result;
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        result.rows.emplace_back(p, sweep::decodeMeasures(bytes.substr(p * size, size)));
    }
    if (goal.any()) result.best = sweep::cheapest(goal, plan, result.rows);
    return {std::move(result), 0};
}

}  // namespace tarvolin::cli
