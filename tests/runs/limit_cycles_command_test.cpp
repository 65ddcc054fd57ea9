// `tarvolin limit-cycles` end to end: its table and limit_cycles.json against
// brute force (fixed_point_synthesis.h), random starts, and its usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fixed_point_synthesis.h"
#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;
using tarvolin::testing::bruteForce;
using tarvolin::testing::BruteForce;
using tarvolin::testing::coefficientFraction;
using tarvolin::testing::everyStart;
using tarvolin::testing::Format;
using tarvolin::testing::sixteenths;
using tarvolin::testing::specOf;
using tarvolin::testing::States;
using Json = nlohmann::json;

// If the command wrote no file, the stream yields nothing and Json::parse throws, which fails the
// calling test instead of handing it an empty document.
Json readJson(const std::string& path) {
    std::ifstream file(path);
    return Json::parse(file);
}

// Gives the three roles one and the same format, because bruteForce takes a single Format for the
// whole section. Different formats here would make the two sides compute different recursions.
std::vector<std::string> formatOptions(const Format& format) {
    return {"--multiplicand", specOf(format), "--product", specOf(format), "--sum", specOf(format)};
}

// Turns integer codes into the decimal list that -k takes, dividing by 2^coefficientFraction.
// std::to_string prints six decimals, so a coefficient must be exact in six: 15/16 becomes
// "0.937500" without loss, while a finer code would be rounded and no longer match the brute
// force.
std::string coefficientList(const std::vector<std::int64_t>& k) {
    std::string list;
    for (std::int64_t code : k) {
        if (!list.empty()) list += ',';
        list += std::to_string(std::ldexp(static_cast<double>(code), -coefficientFraction));
    }
    return list;
}

// The table's rows of starts, each split at blanks: start, outcome, S, P, peak.
std::vector<std::vector<std::string>> tableRows(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    std::getline(lines, line);  // the title
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        // Only lines whose first word starts with a digit are rows of starts; blank lines and
        // lines of other text are dropped. The cast is needed because std::isdigit is undefined
        // for a negative char.
        if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0][0])))
            rows.push_back(row);
    }
    return rows;
}

// A record of limit_cycles.json against brute force from its own ZI.
void expectAsBruteForce(const Json& record, const std::vector<std::int64_t>& k,
                        const Format& format, std::uint64_t samples) {
    // Rebuilds the integer start from the record itself, so the same check serves starts given by
    // the test and starts drawn by the command.
    States start;
    for (std::size_t i = 0; i < k.size(); ++i) {
        // Scaling by 2^fraction recovers the code: with 3 fraction bits, -0.375 becomes -3. A
        // result that is not whole means the start is no value of the sum format.
        const double code = std::ldexp(record["zi"][i].get<double>(), format.fraction);
        // ASSERT returns from this helper only; the caller's loop goes on to its next record.
        ASSERT_EQ(code, std::floor(code));
        start.push_back(static_cast<std::int64_t>(code));
    }
    // ZI has one row more than there are coefficients, and that last row must be zero.
    EXPECT_EQ(record["zi"][k.size()], 0.0);
    const BruteForce truth = bruteForce(start, k, format, samples);
    // An undecided start has no start sample or period to compare, so the samples passed in must
    // be enough for the brute force to settle it.
    ASSERT_TRUE(truth.decided);
    EXPECT_EQ(record["start_sample"], truth.start);
    if (truth.allZero) {
        // A decaying start has no cycle, so its period is null and the checks on period and peak
        // below are skipped.
        EXPECT_EQ(record["outcome"], "decays");
        EXPECT_TRUE(record["period"].is_null());
        return;
    }
    EXPECT_EQ(record["outcome"], "limit-cycle");
    EXPECT_EQ(record["period"], truth.period);
    EXPECT_EQ(record["peak_lsbs"], static_cast<double>(truth.peak));
    // The same peak as a signal value: 4 steps of a format with 3 fraction bits are 4/8 = 0.5.
    EXPECT_EQ(record["peak"], std::ldexp(static_cast<double>(truth.peak), -format.fraction));
}

TEST(LimitCyclesCommand, TableAndJsonOfEveryStartAreBruteForcesAnswers) {
    TempDir dir;
    const std::vector<std::int64_t> k = {sixteenths(15)};
    const Format format = {4, 3, false, false};
    // ZI: one start a column, the last row zero.
    const std::vector<States> starts = everyStart(k.size(), format);
    // The two rows of the CSV are built side by side, a column for each start: the state of the
    // single stage above, the zero row below.
    std::string states;
    std::string zeros;
    for (std::size_t t = 0; t < starts.size(); ++t) {
        if (t > 0) {
            states += ',';
            zeros += ',';
        }
        // Reads only starts[t][0], which is enough because k has one coefficient. Multiples of 1/8
        // are exact in the six decimals printed.
        states += std::to_string(std::ldexp(static_cast<double>(starts[t][0]), -format.fraction));
        zeros += '0';
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command opens it.
    std::ofstream(dir / "zi.csv") << states << "\n" << zeros << "\n";

    std::vector<std::string> arguments = {
        "limit-cycles", "-k", coefficientList(k), "-z", "zi.csv", "--samples", "100", "-o", "out"};
    for (const std::string& option : formatOptions(format)) arguments.push_back(option);
    const CommandResult result = runCommand(arguments, dir.path().string());
    ASSERT_EQ(result.status, 0) << result.err;

    const Json json = readJson(dir / "out/limit_cycles.json");
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["samples"], 100);
    EXPECT_EQ(json["specs"]["sum"], specOf(format));
    // The starts were given and not drawn, so there is no seed to report.
    EXPECT_TRUE(json["seed"].is_null());
    ASSERT_EQ(json["starts"].size(), starts.size());
    const auto rows = tableRows(result.out);
    // Both size checks must be fatal, as the loop below indexes the JSON and the table by the same
    // t.
    ASSERT_EQ(rows.size(), starts.size()) << result.out;
    // Guards the test itself: if no start rang, the comparison would cover only the decaying
    // branch.
    bool rings = false;
    for (std::size_t t = 0; t < starts.size(); ++t) {
        SCOPED_TRACE("start " + std::to_string(t));
        const Json& record = json["starts"][t];
        EXPECT_EQ(record["start"], t);
        expectAsBruteForce(record, k, format, 100);
        rings = rings || record["outcome"] == "limit-cycle";
        // The table says the same.
        const std::vector<std::string>& row = rows[t];
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0], std::to_string(t));
        EXPECT_EQ(row[1], record["outcome"].get<std::string>());
        EXPECT_EQ(row[2], std::to_string(record["start_sample"].get<std::uint64_t>()));
        // The table shows a missing period as "-" where the JSON has null.
        EXPECT_EQ(row[3], record["period"].is_null()
                              ? "-"
                              : std::to_string(record["period"].get<std::uint64_t>()));
        EXPECT_EQ(std::stod(row[4]), record["peak_lsbs"].get<double>());
    }
    EXPECT_TRUE(rings);
}

TEST(LimitCyclesCommand, RandomStartsOfAWrapAroundSectionFollowTheSeed) {
    TempDir dir;
    const std::vector<std::int64_t> k = {sixteenths(15), sixteenths(15)};
    const Format format = {5, 4, false, true};
    // Runs the command into its own directory and returns its JSON. The status is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    auto run = [&](const std::string& seed, const std::string& out) {
        std::vector<std::string> arguments = {
            "limit-cycles", "-k", coefficientList(k), "--trials", "12", "--seed", seed, "-o", out};
        for (const std::string& option : formatOptions(format)) arguments.push_back(option);
        const CommandResult result = runCommand(arguments, dir.path().string());
        EXPECT_EQ(result.status, 0) << result.err;
        return readJson(dir / (out + "/limit_cycles.json"));
    };
    const Json json = run("5", "a");
    EXPECT_EQ(json["trials"], 12);
    EXPECT_EQ(json["seed"], 5);
    ASSERT_EQ(json["starts"].size(), 12u);
    for (const Json& record : json["starts"]) {
        SCOPED_TRACE(record.dump());
        // The command gets no --samples here, so the bound for the brute force is set by hand;
        // expectAsBruteForce requires each start to be decided within it.
        expectAsBruteForce(record, k, format, 10000);
    }
    // The whole documents must be equal although they went to different directories, so the JSON
    // must not depend on the output path.
    EXPECT_EQ(run("5", "again"), json);
    // Only the starts are compared, since the seed field would make the documents differ in any
    // case.
    EXPECT_NE(run("6", "other")["starts"], json["starts"]);
}

TEST(LimitCyclesCommand, UsageErrorsNameWhatIsWrongAndWriteNothing) {
    TempDir dir;
    const std::string format = specOf({4, 3, false, false});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // One coefficient needs two rows of states, which is why "0.5,0" has the right size and "0.5"
    // is refused. The messages speak of --states even where the short -z was given.
    const Case cases[] = {
        {{"-k", "0.9"}, "either with -z ZI or with --trials T"},
        {{"-k", "0.9", "-z", "0.5,0", "--trials", "3"}, "--states excludes --trials"},
        {{"-k", "0.9", "-z", "0.5"}, "--states must have one more row"},
        {{"-k", "0.9", "--trials", "3", "--sum", "exact"}, "--sum \"exact\""},
        {{"-k", "0.9", "--trials", "3", "--sum", "float:5:10"}, "fixed-point sum format"},
        {{"-k", "0.9", "--trials", "3", "--samples", "0"}, "--samples"},
        {{"-k", "0.9", "--seed", "3", "-z", "0.5,0"}, "--seed requires --trials"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"limit-cycles", "--multiplicand", format, "--product",
                                              format};
        // Adds a valid --sum only when the case brings none of its own, so that the option is not
        // given twice and hides the error under test.
        if (std::find(c.arguments.begin(), c.arguments.end(), "--sum") == c.arguments.end()) {
            arguments.insert(arguments.end(), {"--sum", format});
        }
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"-o", "out"});
        const CommandResult result = runCommand(arguments, dir.path().string());
        SCOPED_TRACE(c.message);
        // Usage errors end with status 2, apart from success (0) and an interrupted run (130).
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Every case passes -o out, so a missing directory shows that the arguments were refused
        // before any output was made.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(LimitCyclesCommand, HelpShowsExamples) {
    TempDir dir;
    const CommandResult help = runCommand({"limit-cycles", "--help"}, dir.path().string());
    EXPECT_EQ(help.status, 0);
    // Pins the layout as well: the first example follows its heading directly, indented by two
    // spaces.
    EXPECT_NE(help.out.find("EXAMPLES\n  tarvolin limit-cycles -k"), std::string::npos);
    const CommandResult overview = runCommand({"--help"}, dir.path().string());
    EXPECT_NE(overview.out.find("tarvolin limit-cycles --help"), std::string::npos);
}

TEST(LimitCyclesCommand, ASweepLeavesOutAPointWhoseDecoderRings) {
    TempDir dir;
    // Forty samples of a sine of amplitude 0.1, small enough that neither point overflows;
    // otherwise --no-overflow would already exclude a point, and the limit-cycle check would not
    // be what moves the best one.
    std::string x;
    for (int n = 0; n < 40; ++n) {
        if (n > 0) x += ',';
        x += std::to_string(0.1 * std::sin(0.3 * n));
    }
    const std::string format = "fixed:5:4,rounding={R},overflow=wrap";
    // The output directory has to stay the last argument, because the second run replaces it
    // through arguments.back().
    std::vector<std::string> arguments = {"sweep",
                                          "-k",
                                          "0.9375,0.9375",
                                          "-x",
                                          x,
                                          "--vary",
                                          "R=nearest,zero",
                                          "--multiplicand",
                                          format,
                                          "--product",
                                          format,
                                          "--sum",
                                          format,
                                          "--no-overflow",
                                          "-j",
                                          "1",
                                          "-o",
                                          "plain"};
    const CommandResult plain = runCommand(arguments, dir.path().string());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without the check, the point rounding to nearest is the cheapest (the better SNR).
    EXPECT_EQ(readJson(dir / "plain/sweep.json")["best"], 0);
    EXPECT_EQ(plain.out.find("ringing"), std::string::npos);

    // Must come before the insertion below, after which back() would be the number of trials.
    arguments.back() = "checked";
    arguments.insert(arguments.end(), {"--no-limit-cycles", "--trials", "6"});
    const CommandResult checked = runCommand(arguments, dir.path().string());
    ASSERT_EQ(checked.status, 0) << checked.err;
    const Json json = readJson(dir / "checked/sweep.json");
    EXPECT_EQ(json["goal"]["no_limit_cycles"], true);
    // The best point moves from 0 (nearest) to 1 (zero), as the ringing point no longer meets the
    // goal.
    EXPECT_EQ(json["best"], 1);
    EXPECT_NE(checked.out.find("no overflow and no limit cycles"), std::string::npos);
    EXPECT_NE(checked.out.find("<- rings"), std::string::npos);
    // Each point's count is that of `tarvolin limit-cycles` on its formats from the same starts.
    for (const Json& point : json["points"]) {
        // The three roles share one template, so the sum's expanded text serves as the
        // multiplicand and product format too.
        const std::string sum = point["specs"]["sum"];
        // Neither this command nor the sweep is given --seed or --samples, so the equal counts
        // rest on both using the same defaults. The point's number in the directory name keeps the
        // searches apart.
        const CommandResult search =
            runCommand({"limit-cycles", "-k", "0.9375,0.9375", "--multiplicand", sum, "--product",
                        sum, "--sum", sum, "--trials", "6", "-o", "search" + point["point"].dump()},
                       dir.path().string());
        ASSERT_EQ(search.status, 0) << search.err;
        const Json found =
            readJson(dir / ("search" + point["point"].dump() + "/limit_cycles.json"));
        std::size_t ringing = 0;
        for (const Json& start : found["starts"]) {
            ringing += start["outcome"] == "limit-cycle" ? 1 : 0;
        }
        EXPECT_EQ(point["ringing_starts"], ringing) << sum;
    }
    // Together with the next line this keeps the comparison from holding merely because both
    // counts are zero.
    EXPECT_GT(json["points"][0]["ringing_starts"].get<int>(), 0);
    EXPECT_EQ(json["points"][1]["ringing_starts"], 0);
}

TEST(LimitCyclesCommand, CtrlCStopsALongSearchAndWritesNothing) {
    TempDir dir;
    // 4000-bit working precision over many starts: far longer than the second
    // after which the test presses Ctrl-C.
    RunningCommand run({"limit-cycles", "-k", "0.999,-0.5", "--q4", "exact,precision=4000", "--sum",
                        "q31", "--trials", "100000", "--samples", "1000000", "-o", "out"},
                       dir.path().string(), "interrupted");
    // The search must have started and still be running when the signal arrives; a run that ended
    // sooner would exit with its normal status and fail the checks below.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.interrupt();
    const CommandResult result = run.wait();
    // 130 is the shell convention for a process ended by SIGINT, 128 + 2.
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_EQ(result.err, "tarvolin: interrupted\n");
    // An interrupted search prints no partial table either.
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace tarvolin::cli::testing
