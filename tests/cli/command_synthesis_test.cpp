// `tarvolin filter --structure synthesis`: the decoder undoes the analysis
// lattice through every way the command runs it, and says what it cannot run.
#include <filesystem>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;

// Sixteenths in [-15/16, 15/16]: with coefficients of one significant bit,
// every value of both lattices over a few dozen samples is a double, so
// exact arithmetic at the default working precision rounds nothing.
std::string sixteenths(int n) {
    return std::to_string(n / 16.0);
}

// X of `samples` rows and `channels` columns, complex when asked.
std::string signalCsv(std::size_t samples, std::size_t channels, bool complex) {
    std::string csv;
    for (std::size_t n = 0; n < samples; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (c != 0) csv += ',';
            csv += sixteenths(static_cast<int>((7 * n + 5 * c) % 31) - 15);
            if (complex) {
                const int im = static_cast<int>((3 * n + 11 * c) % 29) - 14;
                if (im >= 0) csv += '+';
                csv += sixteenths(im);
                csv += 'i';
            }
        }
        csv += '\n';
    }
    return csv;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        split.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return split;
}

class Synthesis : public Command {
  protected:
    // Runs `filter` with -o DIR --format csv and the arguments; the run must succeed.
    void runInto(const std::string& out, std::vector<std::string> arguments) {
        fs::remove_all(dir / out);
        arguments.insert(arguments.end(), {"-o", out, "--format", "csv"});
        const CommandResult result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
    }
};

struct RoundTrip {
    const char* name;
    std::string coefficients;  // written to k.csv
    bool complex;              // X complex
    std::vector<std::string> options;
};

TEST_F(Synthesis, UndoesTheAnalysisLatticeAndEndsInItsStates) {
    const RoundTrip cases[] = {
        {"real", "0.5,-0.25,0.125\n", false, {}},
        {"complex coefficients and data", "0.5+0.25i,-0.25i,0.125\n", true, {}},
        {"real coefficients, complex data", "-0.5,0.25\n", true, {}},
        {"frames, states carried",
         "0.5,-0.25,0.125\n-0.5,0.25,0.25\n0.25,0.5,-0.125\n",
         false,
         {"--frame", "8"}},
        {"channels across two jobs", "0.5+0.25i,-0.25i,0.125\n", true, {"-j", "2"}},
        // Blocks need a sum whose values are doubles: double's own format,
        // which rounds none of these values either.
        {"blocks of samples", "0.5,-0.25,0.125\n", false, {"--block-size", "5", "--sum", "double"}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        write("k.csv", c.coefficients);
        write("x.csv", signalCsv(24, 2, c.complex));
        std::vector<std::string> analysis = {"-k", "k.csv", "-x", "x.csv"};
        analysis.insert(analysis.end(), c.options.begin(), c.options.end());
        runInto("residual", analysis);
        std::vector<std::string> synthesis = {"--structure", "synthesis", "-k",
                                              "k.csv",       "-x",        "residual/y.csv"};
        synthesis.insert(synthesis.end(), c.options.begin(), c.options.end());
        runInto("decoded", synthesis);
        // No coefficients pass X through: X as the command writes it.
        runInto("x", {"-k", "", "-x", "x.csv"});
        EXPECT_NE(read("residual/y.csv"), read("x/y.csv"));
        EXPECT_EQ(read("decoded/y.csv"), read("x/y.csv"));
        EXPECT_EQ(read("decoded/states.csv"), read("residual/states.csv"));
    }
}

// In Q15, where rounding makes the decoder's output its own: two jobs and
// frames give what one call and calls chained by hand give.
TEST_F(Synthesis, JobsAndFramesGiveWhatOneCallAndChainedCallsGive) {
    const std::vector<std::string> q15 = {"--multiplicand", "q15", "--product", "q15",
                                          "--sum",          "q15", "--stats"};
    write("x.csv", signalCsv(24, 3, false));
    write("k.csv", "0.61,-0.37,0.2\n");
    auto synthesis = [&](const std::string& out, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--structure", "synthesis"});
        arguments.insert(arguments.end(), q15.begin(), q15.end());
        fs::remove_all(dir / out);
        arguments.insert(arguments.end(), {"-o", out, "--format", "csv"});
        return run(arguments);
    };
    const CommandResult one = synthesis("one", {"-k", "k.csv", "-x", "x.csv"});
    ASSERT_EQ(one.status, 0) << one.err;
    const CommandResult jobs = synthesis("jobs", {"-k", "k.csv", "-x", "x.csv", "-j", "2"});
    ASSERT_EQ(jobs.status, 0) << jobs.err;
    EXPECT_EQ(read("jobs/y.csv"), read("one/y.csv"));
    EXPECT_EQ(read("jobs/states.csv"), read("one/states.csv"));
    // The statistics, then the line naming the directory written.
    EXPECT_EQ(jobs.out.substr(0, jobs.out.rfind("wrote")),
              one.out.substr(0, one.out.rfind("wrote")));

    const std::vector<std::string> rows = {"0.61,-0.37,0.2", "-0.45,0.3,0.1", "0.7,0.05,-0.3"};
    std::string frames;
    for (const std::string& row : rows) frames += row + "\n";
    write("frames.csv", frames);
    const CommandResult framed =
        synthesis("framed", {"-k", "frames.csv", "--frame", "8", "-x", "x.csv"});
    ASSERT_EQ(framed.status, 0) << framed.err;
    const std::vector<std::string> x = lines(read("x.csv"));
    std::string chainedY;
    std::string states = "zeros";
    for (std::size_t f = 0; f < rows.size(); ++f) {
        std::string part;
        for (std::size_t n = 8 * f; n < 8 * f + 8; ++n) part += x[n] + "\n";
        const std::string name = std::to_string(f);
        write("x" + name + ".csv", part);
        std::vector<std::string> arguments = {"-k", rows[f], "-x", "x" + name + ".csv"};
        if (states != "zeros") arguments.insert(arguments.end(), {"-z", states});
        const std::string out = "frame" + name;
        const CommandResult result = synthesis(out, arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        chainedY += read(out + "/y.csv");
        states = out + "/states.csv";
    }
    EXPECT_EQ(read("framed/y.csv"), chainedY);
    EXPECT_EQ(read("framed/states.csv"), read(states));
}

TEST_F(Synthesis, CoefficientsOfMagnitudeOneOrMoreGetANote) {
    // A note in synthesis only: the analysis lattice has no feedback.
    const struct {
        const char* structure;
        const char* coefficients;
        const char* note;
    } cases[] = {
        {"synthesis", "0.5,-1,0.25",
         "tarvolin: note: 1 of the 3 coefficients has |k| >= 1 (the largest 1): the synthesis "
         "lattice is then unstable, its output may grow without bound\n"},
        // A complex coefficient by its magnitude: |0.8+0.7i| > 1 > 0.8.
        {"synthesis", "0.8+0.7i,1.5,-0.99",
         "tarvolin: note: 2 of the 3 coefficients have |k| >= 1 (the largest 1.5): the "
         "synthesis lattice is then unstable, its output may grow without bound\n"},
        {"synthesis", "0.8+0.59i,-0.99", ""},
        {"analysis", "0.5,-1,0.25", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.structure) + " " + c.coefficients);
        const CommandResult result = run({"--structure", c.structure, "-k", c.coefficients, "-x",
                                          "0.5,0,0", "--report", "r.json"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.note);
        const std::string report = read("r.json");
        EXPECT_NE(report.find(std::string("\"structure\": \"") + c.structure + "\""),
                  std::string::npos);
        EXPECT_EQ(report.find("unstable-synthesis") != std::string::npos, *c.note != '\0');
    }
}

TEST_F(Synthesis, AnUnknownStructureIsAUsageErrorNamingBoth) {
    const CommandResult result = run({"--structure", "lattice", "-k", "0.5", "-x", "1", "-o", "o"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "tarvolin: --structure: \"lattice\" is not a lattice structure: give analysis or "
              "synthesis\nRun tarvolin filter --help for the options.\n");
    EXPECT_FALSE(fs::exists(dir / "o"));
    // A library that cannot be loaded is named with its structure.
    const CommandResult missing = run(
        {"--structure", "synthesis", "--plugin", "missing.so", "-k", "0.5", "-x", "1", "-o", "o"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("tarvolin: --plugin: cannot load the synthesis plug-in: ", 0), 0u)
        << missing.err;
    EXPECT_FALSE(fs::exists(dir / "o"));
}

}  // namespace
}  // namespace tarvolin::cli::testing
