// What the command tells about a run: report.json, --compare per channel, the
// trace of overflows, the notes on silent traps, the directory's one run, the
// blocks that change nothing, and its messages.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the command on small inputs and checks its account of each run: the JSON report and trace,
// the notes and errors on stderr, the tables on stdout and the set of files left behind. Expected
// figures are worked out here independently, the error metrics from their definitions and the
// trace from a small lattice in doubles whose Q15 quantizers append events to shared lists. A
// typical test writes its inputs, runs the command, then parses the files; where a loop reuses an
// output directory, it either clears it first or relies on the command replacing its own earlier
// outputs.
json readJson(const std::string& path) {
    return json::parse(readBytes(path));
}

TEST_F(Command, ReportHoldsTheRunAsItHappened) {
    // Two channels; k = 0 makes y the q15 rounding of x: channel 0 is exact in
    // Q15, channel 1 is not.
    write("x.csv", "0.5,0.3\n0.25,0.1\n-1,-0.7\n");
    // --report asks for a second copy of the report outside the output directory, which must match
    // the one inside byte for byte.
    const std::vector<std::string> arguments = {
        "-k",  "0",         "-x",       "x.csv",     "--sum",
        "q15", "--product", "same:sum", "--compare", "--compare-precision",
        "64",  "-o",        "out",      "--report",  "r.json"};
    CommandResult result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("out/report.json"), read("r.json"));
    const json report = readJson(dir / "r.json");

    std::vector<std::string> commandLine = {TARVOLIN_COMMAND, "filter"};
    // The report echoes the whole command line: the program's path, the subcommand that run() puts
    // in front, then the arguments as given.
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(report["command_line"].get<std::vector<std::string>>(), commandLine);
    const std::string version = runCommand({"--version"}, dir.path().string()).out;
    EXPECT_EQ("tarvolin " + report["tarvolin_version"].get<std::string>() + "\n", version);
    EXPECT_EQ(
        report["variant"],
        json({{"name", "E"}, {"coefficients", "real"}, {"data", "real"}, {"states", "real"}}));
    EXPECT_EQ(report["outputs"], 2);
    EXPECT_EQ(report["samples"], 3);
    EXPECT_EQ(report["channels"], 2);
    // The states have one row more than there are coefficients and one column per channel: one
    // coefficient and two channels make 2x2.
    EXPECT_EQ(report["shapes"], json({{"coefficients", {1, 1}},
                                      {"data", {3, 2}},
                                      {"states", {2, 2}},
                                      {"y", {3, 2}},
                                      {"states_out", {2, 2}}}));

    // The roles come in a fixed order, so the indices 3, 4 and 5 used below are the multiplicand,
    // the product and the sum.
    const json& roles = report["quantizers"];
    ASSERT_EQ(roles.size(), 6u);
    const char* names[] = {"q4", "q5", "q6", "multiplicand", "product", "sum"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(roles[i]["role"], names[i]);
        EXPECT_EQ(roles[i]["option"], std::string("--") + names[i]);
    }
    // One stage, 3 samples, 2 channels: 2 calls per stage and sample on each
    // arithmetic role; the shared object sees the product's and the sum's.
    EXPECT_EQ(roles[3]["calls"], 12);
    EXPECT_EQ(roles[5]["spec"], "fixed:16:15");
    // The role that owns the shared object has a null same_as; the role that borrows it names the
    // owner and repeats its spec.
    EXPECT_EQ(roles[5]["same_as"], nullptr);
    EXPECT_EQ(roles[4]["same_as"], "sum");
    EXPECT_EQ(roles[4]["spec"], "fixed:16:15");
    EXPECT_EQ(roles[5]["calls"], 24);
    EXPECT_EQ(roles[5]["overflows"], 0);
    // The minimum is the last sample of channel 0. Q15 holds -1 exactly, so it is no overflow,
    // whereas +1 would saturate.
    EXPECT_EQ(roles[5]["min"], -1);
    // A quantizer that was never called has no minimum to report, so the field is null rather than
    // 0.
    EXPECT_EQ(roles[0]["min"], nullptr);
    EXPECT_EQ(roles[0]["calls"], 0);

    // The error of each channel, from the definition of the metrics.
    const double column1[] = {0.3, 0.1, -0.7};
    double noise = 0;
    double signal = 0;
    double largest = 0;
    for (double x : column1) {
        // With k = 0 the error is the rounding alone: 0.3 * 32768 = 9830.4 rounds to 9830, an
        // error of 0.4 / 32768, about 1.22e-5.
        const double e = std::abs(std::round(x * 32768) / 32768 - x);
        noise += e * e;
        signal += x * x;
        largest = std::max(largest, e);
    }
    const json& compare = report["compare"];
    EXPECT_EQ(compare["reference_precision"], 64);
    ASSERT_EQ(compare["channels"].size(), 2u);
    EXPECT_EQ(compare["channels"][0]["samples"], 3);
    EXPECT_EQ(compare["channels"][0]["max_abs_error"], 0);
    // JSON has no infinity, so the SNR of an exact channel is the string "inf" where other
    // channels hold a number.
    EXPECT_EQ(compare["channels"][0]["snr_db"], "inf");
    EXPECT_DOUBLE_EQ(compare["channels"][1]["max_abs_error"].get<double>(), largest);
    EXPECT_DOUBLE_EQ(compare["channels"][1]["rms_error"].get<double>(), std::sqrt(noise / 3));
    EXPECT_DOUBLE_EQ(compare["channels"][1]["snr_db"].get<double>(),
                     10 * std::log10(signal / noise));
    // Pooled over both channels, counted in samples.
    EXPECT_EQ(compare["pooled"]["samples"], 3);
    // The mean runs over all 6 values, 3 samples in 2 channels, although the count above says 3.
    // Channel 0 is exact and adds nothing to the noise.
    EXPECT_DOUBLE_EQ(compare["pooled"]["rms_error"].get<double>(), std::sqrt(noise / 6));
    // The added terms are the squares of channel 0: 0.5, 0.25 and -1.
    EXPECT_DOUBLE_EQ(compare["pooled"]["snr_db"].get<double>(),
                     10 * std::log10((signal + 0.25 + 0.0625 + 1) / noise));
    EXPECT_EQ(report["trace"], nullptr);
    // The time differs from run to run, so it gets a lower bound and no exact value.
    EXPECT_GE(report["run_seconds"].get<double>(), 0.0);
    EXPECT_EQ(report["files"]["directory"], "out");
    // This lists the files inside the directory. r.json lies outside it and appears in the printed
    // line instead.
    EXPECT_EQ(report["files"]["written"], json({"y.npy", "states.npy", "report.json"}));
    EXPECT_EQ(report["notes"], json::array());

    EXPECT_NE(result.out.find("compare: Y against exact arithmetic at 64 bits\n"
                              "  samples        3 in each of 2 channels\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  channel  max abs error    rms error        snr\n"
                              "        0              0            0     inf dB\n"),
              std::string::npos)
        << result.out;
    // One line says what was written where.
    EXPECT_EQ(result.out.substr(result.out.rfind("wrote ")),
              "wrote out/y.npy, out/states.npy, out/report.json and r.json\n");
}

TEST_F(Command, ReportNamesTheVariantAndWhatMadeItSo) {
    struct Case {
        std::vector<std::string> arguments;
        json variant;
    };
    // A part counts as complex when its text has an imaginary term, even a zero one: -z 0i,0 alone
    // turns E into D. The states row follows -z, not the other inputs: A and B have complex
    // coefficients and real states.
    const Case cases[] = {
        {{"-k", "0.5i", "-x", "1i"},
         {{"name", "A"}, {"coefficients", "complex"}, {"data", "complex"}, {"states", "real"}}},
        {{"-k", "0.5i", "-x", "1"},
         {{"name", "B"}, {"coefficients", "complex"}, {"data", "real"}, {"states", "real"}}},
        {{"-k", "0.5", "-x", "1i", "-z", "0i,0"},
         {{"name", "C"}, {"coefficients", "real"}, {"data", "complex"}, {"states", "complex"}}},
        {{"-k", "0.5", "-x", "1", "-z", "0i,0"},
         {{"name", "D"}, {"coefficients", "real"}, {"data", "real"}, {"states", "complex"}}},
        {{"-k", "0.5", "-x", "1"},
         {{"name", "E"}, {"coefficients", "real"}, {"data", "real"}, {"states", "real"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The third output is what puts a counts entry among the shapes.
        arguments.insert(arguments.end(), {"--report", "r.json", "-n", "3"});
        CommandResult result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const json report = readJson(dir / "r.json");
        EXPECT_EQ(report["variant"], c.variant);
        // nlohmann::json reads a braced list of pairs that start with strings as an object, as in
        // the variants above, and this list of numbers as an array.
        EXPECT_EQ(report["shapes"]["counts"], json({1, 1}));
        EXPECT_EQ(report["shapes"]["states_out"], json({2, 2}));
    }
}

// The first overflows and underflows, as a plain lattice in doubles finds them:
// Q15 multiplier inputs and sums (saturating, nearest with ties away from
// zero), exact products. The values are multiples of 2^-18 and the
// coefficients of 2^-2, so the doubles hold every value exactly.
struct Event {
    std::string role;
    std::size_t sample;
    std::size_t channel;
    std::size_t stage;
    // True on the path that updates f, false on the backward path that makes the next state.
    bool forward;
    // The value handed to the quantizer and the value it gave back; for an overflow, the latter is
    // the saturated limit.
    double before;
    double after;
};

// A stand-alone Q15 quantizer that logs what it does. The lists belong to the caller and must
// outlive it; two roles may share them, since each event carries its role.
struct Q15 {
    std::string role;
    std::vector<Event>* overflows;
    std::vector<Event>* underflows;
    double operator()(double v, std::size_t sample, std::size_t channel, std::size_t stage,
                      bool forward) const {
        double code = std::round(v * 32768);
        // The range is tested after rounding. 0.99999 is below 1, but its code 32767.67 rounds to
        // 32768 and counts as an overflow, while -1 gives -32768 and fits.
        const bool overflow = code < -32768 || code > 32767;
        code = std::clamp(code, -32768.0, 32767.0);
        const double after = code / 32768;
        if (overflow) overflows->push_back({role, sample, channel, stage, forward, v, after});
        // An underflow is a nonzero value that rounds to 0, so one smaller than 2^-16 in
        // magnitude. In steps of 2^-18 these are 1 to 3: 3 gives 0.375 and vanishes, 4 gives 0.5
        // and rounds away from zero to 1.
        if (after == 0 && v != 0)
            underflows->push_back({role, sample, channel, stage, forward, v, after});
        return after;
    }
};

// The lattice with exact products and Q15 multiplicands and sums, written out
// for each structure: the analysis lattice's stages first to last, the
// synthesis lattice's last to first with the forward path's difference.
void referenceLattice(bool synthesis, const std::vector<double>& k,
                      const std::vector<std::vector<double>>& x, std::vector<Event>& overflows,
                      std::vector<Event>& underflows) {
    // Both roles append to the same two lists, so the events stand in the order they happen and
    // are sorted by role later.
    Q15 multiplicand{"multiplicand", &overflows, &underflows};
    Q15 sum{"sum", &overflows, &underflows};
    const std::size_t m = k.size();
    // The nesting of channel, sample and stage fixes the order of the events. The test compares
    // lists entry by entry, so trace.json must list them in this order too.
    for (std::size_t c = 0; c < x.size(); ++c) {
        // Every channel starts from zero states and shares nothing with the others.
        std::vector<double> s(m, 0.0);
        for (std::size_t n = 0; n < x[c].size(); ++n) {
            double f = x[c][n];
            // In the analysis lattice the first stage stores this g as its state. In the synthesis
            // lattice it is replaced before it is read.
            double g = f;
            for (std::size_t turn = 0; turn < m; ++turn) {
                const std::size_t i = synthesis ? m - 1 - turn : turn;
                // The state of the previous sample is kept, because the analysis branch overwrites
                // s[i] before the backward sum needs the old value.
                const double t = s[i];
                // The state is rounded on its way into the multiplier, the product itself stays
                // exact. This call comes first in both structures.
                const double p = k[i] * multiplicand(t, n, c, i, true);
                if (synthesis) {
                    // The new f is computed first and feeds the backward product, so the backward
                    // path sees the already rounded difference.
                    f = sum(f - p, n, c, i, true);
                    const double q = k[i] * multiplicand(f, n, c, i, false);
                    g = sum(t + q, n, c, i, false);
                    // The backward output of stage i is the next sample's state of stage i + 1.
                    // That stage has already run for this sample, so the write disturbs nothing.
                    // The last stage has no successor and its output is dropped.
                    if (i + 1 < m) s[i + 1] = g;
                } else {
                    // The backward product needs the f that entered the stage, which the forward
                    // sum is about to replace.
                    const double fi = f;
                    // The backward value entering the stage becomes its state for the next sample:
                    // a delay of one sample.
                    s[i] = g;
                    f = sum(fi + p, n, c, i, true);
                    const double q = k[i] * multiplicand(fi, n, c, i, false);
                    g = sum(t + q, n, c, i, false);
                }
            }
            // The f that leaves stage 0 is the output, and it becomes that stage's state for the
            // next sample. Without coefficients there is no state to write.
            if (synthesis && m > 0) s[0] = f;
        }
    }
}

TEST_F(Command, TraceFindsEveryOverflowAndUnderflowWhereThePlainLatticeDoes) {
    const std::uint32_t seed = 1234;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-5 << 16, 5 << 16);  // [-1.25, 1.25] in 2^-18
    // These must stay equal to the -k text handed to the command below.
    const std::vector<double> k = {0.75, -0.5, 0.25};
    std::vector<std::vector<double>> x(2, std::vector<double>(40));
    std::string csv;
    for (std::size_t n = 0; n < 40; ++n) {
        for (std::size_t c = 0; c < 2; ++c) {
            // Some values tiny enough for the Q15 multiplier input to flush;
            // the first is what the synthesis lattice's sum flushes, as its
            // states are still zero.
            const int code = n % 9 == 4 || n == 0 ? sample(random) % 7 : sample(random);
            // The file gets the bare integer and the command applies --scale 2^-18, so both sides
            // filter the same value: code 65536 is 0.25.
            x[c][n] = std::ldexp(static_cast<double>(code), -18);
            if (c != 0) csv += ',';
            csv += std::to_string(code);
        }
        csv += "\n";
    }
    write("x.csv", csv);
    for (const bool synthesis : {false, true}) {
        const std::string structure = synthesis ? "synthesis" : "analysis";
        std::vector<Event> overflows;
        std::vector<Event> underflows;
        referenceLattice(synthesis, k, x, overflows, underflows);
        // Two empty lists would compare equal, so the data must yield both kinds of event for the
        // comparison to mean anything.
        ASSERT_FALSE(overflows.empty()) << structure << ", seed " << seed;
        ASSERT_FALSE(underflows.empty()) << structure << ", seed " << seed;

        // The empty string leaves --block-size out. Blocks of 7 split the 40 samples into five
        // full blocks and one of 5, so the trace must number samples from the start of the run,
        // not of the block.
        for (const char* block : {"", "1", "7"}) {
            SCOPED_TRACE(structure + ", block " + block + ", seed " + std::to_string(seed));
            fs::remove_all(dir.path() / "out");
            std::vector<std::string> arguments = {"--structure",
                                                  structure,
                                                  "-k",
                                                  "0.75,-0.5,0.25",
                                                  "-x",
                                                  "x.csv",
                                                  "--scale",
                                                  "2^-18",
                                                  "--multiplicand",
                                                  "q15",
                                                  "--sum",
                                                  "q15",
                                                  "--trace",
                                                  "-o",
                                                  "out"};
            if (*block) arguments.insert(arguments.end(), {"--block-size", block});
            CommandResult result = run(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            const json trace = readJson(dir / "out/trace.json");
            // The limit is out of reach here: 2 channels, 40 samples, 3 stages and 2 paths make at
            // most 480 events of a kind for one role. The lists are therefore complete and their
            // sizes can be compared.
            EXPECT_EQ(trace["limit"], 1000);
            for (const auto& [kind, expected] :
                 {std::pair{"overflows", &overflows}, std::pair{"underflows", &underflows}}) {
                std::vector<Event> seen;
                // The trace keeps a separate list for each role. Both sides are put together with
                // the multiplicand first and the sum second, so the entries line up.
                for (const char* role : {"multiplicand", "sum"}) {
                    for (const json& e : trace["roles"][role][kind]) {
                        seen.push_back({role, e["sample"], e["channel"], e["stage"],
                                        e["path"] == "forward", e["before"], e["after"]});
                        const std::string operation = e["operation"];
                        const bool forward = e["path"] == "forward";
                        // The structure shows in the forward sum alone, which subtracts in the
                        // synthesis lattice. The other three operations read the same in both.
                        const char* forwardSum = synthesis ? "f - k*s" : "f + k*s";
                        EXPECT_EQ(operation, std::string(role) == "sum"
                                                 ? (forward ? forwardSum : "s + h*f")
                                                 : (forward ? "s entering k*s" : "f entering h*f"));
                    }
                }
                // The plain lattice's list mixes the roles, so it is filtered once per role;
                // within a role the order of events is kept.
                std::vector<Event> wanted;
                for (const char* role : {"multiplicand", "sum"}) {
                    for (const Event& e : *expected) {
                        if (e.role == role) wanted.push_back(e);
                    }
                }
                // A fatal check, since the loop below indexes wanted by the size of seen.
                ASSERT_EQ(seen.size(), wanted.size()) << kind;
                for (std::size_t i = 0; i < seen.size(); ++i) {
                    SCOPED_TRACE(std::string(kind) + " " + std::to_string(i));
                    EXPECT_EQ(seen[i].role, wanted[i].role);
                    EXPECT_EQ(seen[i].sample, wanted[i].sample);
                    EXPECT_EQ(seen[i].channel, wanted[i].channel);
                    EXPECT_EQ(seen[i].stage, wanted[i].stage);
                    EXPECT_EQ(seen[i].forward, wanted[i].forward);
                    EXPECT_EQ(seen[i].before, wanted[i].before);
                    EXPECT_EQ(seen[i].after, wanted[i].after);
                }
            }
            const json report = readJson(dir / "out/report.json");
            EXPECT_EQ(report["trace"]["limit"], 1000);
            EXPECT_EQ(report["structure"], structure);
        }
    }
}

TEST_F(Command, TraceSummarisesTheFirstEventOfEachRoleOnStderr) {
    // Sample 1, stage 0: the backward sum s + h*f = 0.9 + 0.5 * 0.5 = 1.15.
    CommandResult result =
        run({"-k", "0.5,0.25", "-x", "0.9,0.5,-0.9,0.8", "--sum", "q15", "--trace"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Just the first line is compared, as further summary lines may follow it. The result
    // 0.999969482421875 is 32767 / 32768, the largest Q15 value.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
              "tarvolin: trace: first sum overflow: sample 1, stage 0, backward path (s + h*f), "
              "1.15 -> 0.999969482421875\n");
    // Complex arithmetic: the real part of f + k*s at the first sample, the
    // third sum of the stage after the two of k*s.
    result = run(
        {"-k", "0.5i", "-x", "1.5,0", "--sum", "q15", "--trace", "--trace-limit", "1", "-o", "c"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "tarvolin: trace: first sum overflow: sample 0, stage 0, forward path "
              "(re(f + k*s)), 1.5 -> 0.999969482421875\n");
    // At sample 1 the state is 1.5 and the backward sum overflows again, so it is the limit of 1
    // that keeps the list at one event.
    EXPECT_EQ(readJson(dir / "c/trace.json")["roles"]["sum"]["overflows"].size(), 1u);
    // One object in two roles: its calls are told apart by their order.
    result = run(
        {"-k", "0.5", "-x", "0.25,0.5", "--product", "q15", "--sum", "same:product", "--trace"});
    EXPECT_EQ(result.err, "tarvolin: trace: no quantizer overflowed or underflowed\n");
    // Channel 1 reads 0.1 and then 1.5. The product 0.05 has the code 1638.4, which rounds to 1638
    // or 0.04998779296875, and this gives the sum in the message. The channel is named because
    // there are two; the runs with one channel leave it out.
    write("x.csv", "0.1,0.1\n0.1,1.5\n");
    result =
        run({"-k", "0.5", "-x", "x.csv", "--product", "q15", "--sum", "same:product", "--trace"});
    // 1.5 + the product 0.5 * 0.1, rounded to Q15 by the same object.
    EXPECT_EQ(result.err,
              "tarvolin: trace: first sum overflow: sample 1, channel 1, stage 0, "
              "forward path (f + k*s), 1.54998779296875 -> 0.999969482421875\n");
    // A limit of 0 records no places: the quantizers' counts say what happened.
    result = run({"-k", "0.5", "-x", "x.csv", "--product", "q15", "--sum", "same:product",
                  "--trace", "--trace-limit", "0"});
    // Product and sum are one object with one count, so they are named together and the overflow
    // is not attributed to either.
    EXPECT_EQ(result.err,
              "tarvolin: trace: product and sum: 1 overflows (--trace-limit 0 records no "
              "places)\n");
    result = run({"-k", "0.5", "-x", "0.1,0.2", "--sum", "q15", "--trace", "--trace-limit", "0"});
    EXPECT_EQ(result.err, "tarvolin: trace: no quantizer overflowed or underflowed\n");
    // Values are printed as they read back: the largest value of a 32-bit
    // fraction is below 0.5, which eight digits would round to it.
    result = run({"-k", "0.9", "-x", "0.4,0.4", "--sum", "fixed:32:32", "--trace"});
    // With 32 bits, all of them fraction bits, the largest value is (2^31 - 1) / 2^32, that is 0.5
    // - 2^-32. The sum is 0.4 + 0.9 * 0.4 = 0.76.
    EXPECT_EQ(result.err,
              "tarvolin: trace: first sum overflow: sample 1, stage 0, forward path (f + k*s), "
              "0.76 -> 0.49999999976716936\n");
    result = run({"-k", "0.5", "-x", "1", "--trace", "--trace-limit", "-1"});
    EXPECT_EQ(result.status, 2);
    // rfind with position 0 can match at the start alone, so this asks for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(result.err.rfind("tarvolin: --trace-limit: \"-1\" is not a count of events: give a "
                               "whole number, 0 or more",
                               0),
              0u)
        << result.err;
}

// One run and one note it must give: kind is the key in the report, note the full text, the same
// on stderr and in the report.
struct TrapCase {
    std::vector<std::string> arguments;
    std::string kind;
    std::string note;
};

TEST_F(Command, SilentTrapsGetANoteAndAReportEntry) {
    write("two.csv", "1,2\n3,4\n5,6\n");
    write("wide.csv", "1,2,3\n");
    write("k.csv", "0.5,0.25\n0.1,0\n");
    // The 2x2 coefficients count as four, so that case needs five states. In the unscaled case the
    // multiplicand sees f = 1000, -2000 and 32767 and the states 0, 1000 and -2000: all but the
    // zero exceed Q15, which makes the 5 overflows in the note.
    const TrapCase cases[] = {
        {{"-k", "0.5", "-x", "two.csv", "-n", "3"},
         "three-outputs-first-channel",
         "with three outputs only the first channel is filtered: the other 1 columns of Y are "
         "zeros (run with -n 2 for every channel)"},
        {{"-k", "0.5", "-x", "wide.csv"},
         "data-maybe-transposed",
         "X has 1 samples (rows) and 3 channels (columns); samples run down the rows, so X may be "
         "transposed"},
        {{"-k", "k.csv", "-x", "1,2", "-z", "0,0,0,0,0"},
         "coefficients-matrix",
         "the coefficients are a 2x2 array; the plug-in reads them as one column of 4 coefficients "
         "in column-major order"},
        {{"-k", "0.5", "-x", "1,nan,inf", "--sum", "q15"},
         "non-finite-inputs",
         "the inputs hold NaN or infinite values: 2 in X"},
        // The NaN of sample 1 reaches one sum forward and, through f, the
        // backward multiply and sum; sample 2 reads it from the state. Fixed
        // point makes every NaN sum 0; the exact quantizers pass them unchanged.
        {{"-k", "0.5", "-x", "1,nan,inf", "--sum", "q15"},
         "non-finite-quantized",
         "the quantizers were handed 10 NaN or infinite values and changed 4 of them "
         "(multiplicand 0 of 3, product 0 of 3 and sum 4 of 4)"},
        // int16 codes read without --scale saturate every Q15 multiplicand.
        {{"-k", "0.5", "-x", "1000,-2000,32767", "--multiplicand", "q15"},
         "integer-data-unscaled",
         "X holds integers up to 32767 and the multiplicand quantizer overflowed 5 times: read as "
         "they are, such codes (an int16 .npy or PCM samples) exceed a fractional format; "
         "--scale 2^-15 reads int16 codes as Q15"},
        {{"-k", "0.5", "-x", "0.5,0.25", "-o", "w", "--format", "wav"},
         "default-sample-rate",
         "y.wav is written at 48000 Hz: X is not a sound file, so it has no sample rate of its "
         "own (--sample-rate HZ sets it)"},
    };
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--report", "r.json"});
        CommandResult result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        // A search, not an equality: one run can give several notes, as the input with nan and inf
        // does, and each case looks for its own.
        EXPECT_NE(result.err.find("tarvolin: note: " + c.note + "\n"), std::string::npos)
            << result.err;
        bool reported = false;
        const json report = readJson(dir / "r.json");
        for (const json& note : report["notes"]) {
            // Kind and message must match in the same entry, or a right message under a wrong kind
            // would pass.
            reported = reported || (note["kind"] == c.kind && note["message"] == c.note);
        }
        EXPECT_TRUE(reported);
    }
}

TEST_F(Command, ADirectoryNeverMixesRunsAndOtherFilesSurvive) {
    // With three outputs, CSV and a trace, this run leaves y.csv, states.csv, counts.csv,
    // trace.json and report.json. The next run writes .npy files and no trace, so all but the
    // report become stale.
    ASSERT_EQ(run({"-k", "0.5", "-x", "1,2", "-n", "3", "-o", "out", "--format", "csv", "--trace"})
                  .status,
              0);
    // These names come close to the command's outputs without being among them, so a removal by
    // stem or by extension would show up here.
    for (const char* other : {"out/notes.txt", "out/y.txt", "out/other.npy", "out/y.npy.bak"}) {
        write(other, "mine");
    }
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "-o", "out", "--report", "r.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Compared as a whole set, so a file left over fails just as a missing one does.
    EXPECT_EQ(listing(), (std::set<std::string>{"out", "out/y.npy", "out/states.npy",
                                                "out/report.json", "out/notes.txt", "out/y.txt",
                                                "out/other.npy", "out/y.npy.bak", "r.json"}));
    for (const char* other : {"out/notes.txt", "out/y.txt", "out/other.npy", "out/y.npy.bak"}) {
        EXPECT_EQ(read(other), "mine");
    }
    const std::string note =
        "removed from out the earlier outputs that this run does not write: y.csv, states.csv, "
        "counts.csv and trace.json";
    EXPECT_EQ(result.err, "tarvolin: note: " + note + "\n");
    const json report = readJson(dir / "r.json");
    // report.json is not listed as removed, because the second run writes that name itself.
    EXPECT_EQ(report["files"]["removed"],
              json({"y.csv", "states.csv", "counts.csv", "trace.json"}));
    EXPECT_EQ(report["notes"][0]["kind"], "stale-outputs-removed");
}

// Runs writing into one directory at once: each leaves its files whole, and the
// directory ends up with exactly the files of one run, consistent with each other.
TEST_F(Command, ConcurrentRunsIntoOneDirectoryLeaveOneRunsFiles) {
    // Which run finishes last is a matter of timing, so the race is repeated to meet different
    // orders.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(dir.path() / "out");
        std::vector<RunningCommand> runs;
        for (int i = 0; i < 6; ++i) {
            const std::string value = std::to_string(i + 1);
            std::vector<std::string> arguments = {"filter", "-k", "", "-x", value + "," + value,
                                                  "-o",     "out"};
            // The options vary the set of files: odd runs write CSV, and runs 2 and 5 add a third
            // output. A mixture of two runs then shows as a wrong listing.
            if (i % 2 == 1) arguments.insert(arguments.end(), {"--format", "csv"});
            if (i % 3 == 2) arguments.insert(arguments.end(), {"-n", "3"});
            runs.emplace_back(arguments, dir.path().string(), std::to_string(i));
        }
        // Waiting starts after all six runs are created; waiting inside the loop above would run
        // them one after another.
        for (RunningCommand& running : runs) {
            CommandResult result = running.wait();
            ASSERT_EQ(result.status, 0) << result.err;
        }
        const json report = readJson(dir / "out/report.json");
        // The report names the run that won, and its list must account for everything in the
        // directory. The directory itself is in the listing too.
        std::set<std::string> expected = {"out"};
        for (const json& name : report["files"]["written"]) {
            expected.insert("out/" + name.get<std::string>());
        }
        EXPECT_EQ(listing(), expected);
        // Y is the run's own X: the run named in the report wrote it.
        const std::string x = report["command_line"][5];
        // Index 5 is the text after -x, counting the program, filter, -k, its empty value and -x.
        // For "3,3" the part before the comma is 3, and with no coefficients Y repeats it.
        const std::string value = x.substr(0, x.find(','));
        if (fs::exists(dir.path() / "out/y.csv")) {
            EXPECT_EQ(read("out/y.csv"), value + "\n" + value + "\n");
        } else {
            EXPECT_EQ(read("out/y.npy"), npyHeader("<f8", true, "(2, 1)") +
                                             doubleBytes({std::stod(value), std::stod(value)}));
        }
    }
}

// Blocks of samples, the states carried over, give the very same files as one
// call: outputs, statistics and counts.
TEST_F(Command, BlocksChangeNoOutputStatisticOrCount) {
    std::string csv;
    std::mt19937 random(99);
    std::uniform_int_distribution<int> code(-40000, 40000);
    for (int n = 0; n < 25; ++n) {
        csv += std::to_string(code(random)) + "e-15," + std::to_string(code(random)) + "e-15\n";
    }
    write("x.csv", csv);
    // Two coefficients take three states per channel, so the file has three rows, and the 0.5i
    // makes the states complex.
    write("z.csv", "0.5i,0\n0,-0.25\n0,0\n");
    const std::vector<std::vector<std::string>> cases = {
        {"-k", "0.75,-0.5,0.25", "--sum", "q15", "--multiplicand", "q15", "--product", "q31"},
        {"-k", "0.75,-0.5,0.25", "--sum", "q15", "-n", "3"},
        {"-k", "0.5+0.25i,-0.5", "--sum", "fixed:24:20,overflow=wrap", "--product", "half"},
        {"-k", "0.5,0.125", "-z", "z.csv", "--sum", "half", "-n", "3"},
        {"-k", "0.9", "--sum", "single", "--product", "same:sum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1] + " " + c.back());
        std::string baseline;
        // The empty string must come first, as it makes the baseline. Of the 25 samples, blocks of
        // 4 and of 24 leave a last block of one, 25 fits exactly and 100 is more than there are.
        for (const char* block : {"", "1", "4", "24", "25", "100"}) {
            SCOPED_TRACE(block);
            // The baseline goes to b and the others to b1, b4 and so on, so its files stay in
            // place while a case's block sizes are compared with them.
            const std::string out = std::string("b") + block;
            std::vector<std::string> arguments = c;
            arguments.insert(arguments.end(), {"-x", "x.csv", "--scale", "2^-15", "--stats", "-o",
                                               out, "--format", "csv"});
            if (*block) arguments.insert(arguments.end(), {"--block-size", block});
            CommandResult result = run(arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            // The --stats table, before the line that names the files.
            const std::string stats = result.out.substr(0, result.out.find("wrote "));
            // The run without blocks has nothing to be compared with: it stores its table and
            // moves on.
            if (!*block) {
                baseline = stats;
                continue;
            }
            EXPECT_EQ(stats, baseline);
            for (const char* name : {"y.csv", "states.csv", "counts.csv"}) {
                // counts.csv exists just for the cases with -n 3, so presence is compared first
                // and the contents where there are any.
                EXPECT_EQ(fs::exists(dir.path() / out / name), fs::exists(dir.path() / "b" / name));
                if (fs::exists(dir.path() / "b" / name)) {
                    EXPECT_EQ(read(out + "/" + name), read(std::string("b/") + name)) << name;
                }
            }
            // The quantizers' section is compared and not the whole report, since the command line
            // and the run time differ between the runs.
            EXPECT_EQ(readJson(dir / (out + "/report.json"))["quantizers"],
                      readJson(dir / "b/report.json")["quantizers"]);
        }
    }
    // Unlike the cases above, this run gives no --sum, and the command then refuses to split it
    // into blocks.
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "--block-size", "1"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(
        result.err.rfind("tarvolin: --block-size: the states of this run need not be doubles", 0),
        0u)
        << result.err;
}

TEST_F(Command, MessagesNameTheMistake) {
    // These go through runCommand directly, because run() would put filter in front of the
    // misspelt subcommand and the top-level option. A name close to a known one gets a suggestion,
    // --zzzzzzzz gets none, and --reprot=r.json is quoted without its value.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"filter", "-k", "1", "-x", "1", "--sun", "q15"},
         "tarvolin: unknown option --sun (did you mean --sum?)\n"
         "Run tarvolin filter --help for the options.\n"},
        {{"filter", "-k", "1", "-x", "1", "--compre"},
         "tarvolin: unknown option --compre (did you mean --compare?)\n"
         "Run tarvolin filter --help for the options.\n"},
        {{"filter", "-k", "1", "-x", "1", "--reprot=r.json"},
         "tarvolin: unknown option --reprot (did you mean --report?)\n"
         "Run tarvolin filter --help for the options.\n"},
        {{"filter", "-k", "1", "-x", "1", "--zzzzzzzz"},
         "tarvolin: unknown option --zzzzzzzz\nRun tarvolin filter --help for the options.\n"},
        {{"--verison"},
         "tarvolin: unknown option --verison (did you mean --version?)\nRun tarvolin --help for "
         "the options.\n"},
        {{"filtr", "-k", "1"},
         "tarvolin: unknown subcommand \"filtr\" (did you mean \"filter\"?); run tarvolin --help "
         "for the subcommands\n"},
        {{"filter", "-k", "1", "-x", "1", "-n", "4"},
         "tarvolin: --outputs: Value 4 not in range 0 to 3\nRun tarvolin filter --help for the "
         "options.\n"},
    };
    for (const auto& [arguments, err] : cases) {
        CommandResult result = runCommand(arguments, dir.path().string());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, err);
    }
    // Negative numbers are values, not options.
    CommandResult result = runCommand({"filter", "-k", "-0.5", "-x", "-1"}, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace tarvolin::cli::testing
