// `tarvolin sweep` end to end: its files, its errors, and rows that
// `tarvolin filter` reproduces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;

// The CSV's fields, with quoted fields unquoted.
std::vector<std::string> fieldsOf(const std::string& line) {
    // Starting with one empty field keeps fields.back() valid from the first character on. A line
    // with n separating commas gives n+1 fields, so an empty line gives one empty field and a
    // trailing comma gives an empty last one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Inside quotes a doubled quote stands for one literal quote. This case must come before
        // the plain quote below, or the pair would close and reopen the field and the character
        // would be lost: "a""b" in the file reads as a"b.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            // A lone quote only switches the state and is not stored. While it is on, commas
            // belong to the field, so a quoted fixed:8:6,rounding=floor stays one field instead of
            // two.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

using Record = std::map<std::string, std::string>;

// Each data line becomes a map keyed by the header's names, so the tests look columns up by name
// and do not depend on their order. A file that cannot be opened gives an empty vector rather than
// an error. A quoted field must not span lines, since the file is split at newlines before the
// quotes are read.
std::vector<Record> readCsv(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<std::string> header = fieldsOf(line);
    std::vector<Record> records;
    while (std::getline(file, line)) {
        std::vector<std::string> fields = fieldsOf(line);
        // EXPECT rather than ASSERT, because the fatal form can only be used in a function
        // returning void. The loop below therefore has to stop at the shorter of the two lengths
        // when a row is ragged.
        EXPECT_EQ(fields.size(), header.size()) << line;
        Record record;
        for (std::size_t f = 0; f < header.size() && f < fields.size(); ++f) {
            record[header[f]] = fields[f];
        }
        records.push_back(record);
    }
    return records;
}

// The format must take exactly one double. The result is cut at 63 characters, which is ample for
// the "%.2f" and "%.6g" of ordinary decibels and errors used here.
std::string decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// GoogleTest builds a new fixture for each test, so every test has its own directory holding a
// freshly written x.csv, and output names such as "out" can be reused between tests.
class SweepCommand : public ::testing::Test {
  protected:
    // The directory member is initialised before this body runs, and the stream is closed when the
    // body ends, so x.csv is complete before a test starts its first command.
    SweepCommand() {
        std::ofstream data(dir / "x.csv");
        // One sample per line, 300 in all, of a sine whose frequency rises with n and whose
        // magnitude stays within 0.95. The product is evaluated from the left, so it is already a
        // double before the second factor of n. The count matters to the framing tests, whose
        // frame numbers follow from 300.
        for (int n = 0; n < 300; ++n) data << 0.95 * std::sin(0.003 * n * n) << '\n';
    }
    CommandResult sweep(std::vector<std::string> arguments) {
        // The subcommand has to come first, so the common part is inserted ahead of the caller's
        // options. The vector is taken by value, which leaves the caller's copy as it was.
        arguments.insert(arguments.begin(), {"sweep", "-k", "0.7,-0.5,0.25", "-x", "x.csv"});
        return runCommand(arguments, dir.path().string());
    }
    CommandResult filter(std::vector<std::string> arguments) {
        // Coefficients and input must stay identical to those in sweep() above, or the figures of
        // the two commands could not be compared.
        arguments.insert(arguments.begin(), {"filter", "-k", "0.7,-0.5,0.25", "-x", "x.csv"});
        return runCommand(arguments, dir.path().string());
    }

    TempDir dir;
};

// Five values of W (4, 6, 8, 10, 12) times two of R make 10 points. At W=4 and R=floor the
// templates give multiplicand fixed:5:3, product fixed:8:6,rounding=floor and sum
// fixed:5:3,rounding=floor. The tests copy this list before adding options.
const std::vector<std::string> fixedGrid = {"--vary",         "W=4..12:2",
                                            "--vary",         "R=nearest,floor",
                                            "--multiplicand", "fixed:{W+1}:{W-1}",
                                            "--product",      "fixed:{2*W}:{2*W-2},rounding={R}",
                                            "--sum",          "fixed:{W+1}:{W-1},rounding={R}"};

// Either structure: each point is the filter of that structure, its reference
// the exact run through the same lattice.
TEST_F(SweepCommand, EveryRowRunsAgainInFilterWithTheSameFigures) {
    // Rows are kept beyond the loop so that the two structures can be compared with each other at
    // the end.
    std::map<std::string, std::vector<Record>> sweeps;
    for (const std::string structure : {"analysis", "synthesis"}) {
        SCOPED_TRACE(structure);
        std::vector<std::string> arguments = fixedGrid;
        // The structure's name is also the output directory, so the second sweep does not write
        // over the first one's files.
        arguments.insert(arguments.end(), {"--structure", structure, "-j", "3", "-o", structure});
        CommandResult result = sweep(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::ifstream json(dir.path() / structure / "sweep.json");
        std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the version and the structure must open the JSON in this order and layout.
        EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"structure\": \"" + structure + "\",\n", 0),
                  0u)
            << text;
        std::vector<Record> rows = readCsv(dir.path() / structure / "sweep.csv");
        ASSERT_EQ(rows.size(), 10u);
        sweeps[structure] = rows;
        // Each name serves three times: as a CSV column holding the role's format, as the filter
        // option that sets it, and as the first word of its line in the stats table. q4, q5 and q6
        // are not varied by the grid, but their recorded formats are passed back as well.
        const char* roles[] = {"q4", "q5", "q6", "multiplicand", "product", "sum"};
        for (const Record& row : rows) {
            SCOPED_TRACE("point " + row.at("point"));
            std::vector<std::string> options = {"--structure", structure, "--stats", "--compare"};
            for (const char* role : roles) {
                options.push_back(std::string("--") + role);
                options.push_back(row.at(role));
            }
            CommandResult again = filter(options);
            ASSERT_EQ(again.status, 0) << again.err;
            // The compare block writes the same figures rounded for reading.
            EXPECT_NE(again.out.find("snr            " +
                                     decimal(std::stod(row.at("snr_db")), "%.2f") + " dB"),
                      std::string::npos)
                << again.out;
            EXPECT_NE(again.out.find("max abs error  " +
                                     decimal(std::stod(row.at("max_abs_error")), "%.6g")),
                      std::string::npos);
            // Each role's line of the stats table: its SPEC, calls, overflows,
            // underflows, min and max, exactly as the sweep recorded them.
            for (const char* role : roles) {
                // Prefix of the role's counter columns, such as sum_calls or sum_overflows.
                std::string prefix = std::string(role) + "_";
                std::istringstream stats(again.out);
                std::string line;
                bool found = false;
                while (std::getline(stats, line)) {
                    std::istringstream words(line);
                    std::vector<std::string> w;
                    for (std::string word; words >> word;) w.push_back(word);
                    // A role's name may also begin other lines of the report. Only a line of
                    // exactly seven words is taken as its stats row, which relies on a format
                    // being printed without spaces.
                    if (w.size() != 7 || w[0] != role) continue;
                    found = true;
                    EXPECT_EQ(w[1], row.at(role));
                    EXPECT_EQ(w[2], row.at(prefix + "calls"));
                    EXPECT_EQ(w[3], row.at(prefix + "overflows"));
                    EXPECT_EQ(w[4], row.at(prefix + "underflows"));
                    // Where no minimum was recorded the CSV leaves the cell empty while the table
                    // prints a dash, so the empty cell is translated before comparing. The maximum
                    // is handled the same way.
                    EXPECT_EQ(w[5], row.at(prefix + "min").empty() ? "-" : row.at(prefix + "min"));
                    EXPECT_EQ(w[6], row.at(prefix + "max").empty() ? "-" : row.at(prefix + "max"));
                }
                // Without this check a role missing from the table would pass, as none of the
                // comparisons above would have run.
                EXPECT_TRUE(found) << role;
            }
        }
    }
    // The two lattices make different errors of the same formats.
    EXPECT_NE(sweeps["analysis"].front().at("snr_db"), sweeps["synthesis"].front().at("snr_db"));
}

// Rows are compared by position, so the worker count must change neither the figures nor the order
// in which points are written.
TEST_F(SweepCommand, OneWorkerAndFourWriteTheSameRows) {
    std::vector<std::string> one = fixedGrid;
    one.insert(one.end(), {"-j", "1", "-o", "one"});
    std::vector<std::string> four = fixedGrid;
    four.insert(four.end(), {"-j", "4", "-o", "four"});
    ASSERT_EQ(sweep(one).status, 0);
    ASSERT_EQ(sweep(four).status, 0);
    std::vector<Record> a = readCsv(dir / "one/sweep.csv");
    std::vector<Record> b = readCsv(dir / "four/sweep.csv");
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        // Elapsed time differs from run to run, so it is removed from both sides before the whole
        // rows are compared.
        a[r].erase("seconds");
        b[r].erase("seconds");
        EXPECT_EQ(a[r], b[r]) << "row " << r;
    }
}

TEST_F(SweepCommand, TheTableMarksTheCheapestPointAndHowToRunIt) {
    std::vector<std::string> arguments = fixedGrid;
    // The two goals given here are the same ones the loop below applies by hand: at least 30 dB
    // and no overflows.
    arguments.insert(arguments.end(), {"--target-snr", "30", "--no-overflow", "-o", "out"});
    CommandResult result = sweep(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<Record> rows = readCsv(dir / "out/sweep.csv");
    // The cheapest by hand from the file: fewest bits, then highest SNR.
    const Record* best = nullptr;
    for (const Record& row : rows) {
        if (std::stod(row.at("snr_db")) < 30 || row.at("overflows") != "0") continue;
        // Bits are compared as numbers, since as text "100" would sort before "96". With equal
        // bits the higher SNR wins: 60 bits at 35 dB replaces 60 bits at 33 dB. Both comparisons
        // are strict, so on a complete tie the earlier row stays.
        if (!best || std::stoi(row.at("total_bits")) < std::stoi(best->at("total_bits")) ||
            (row.at("total_bits") == best->at("total_bits") &&
             std::stod(row.at("snr_db")) > std::stod(best->at("snr_db")))) {
            best = &row;
        }
    }
    // Stops the test before the pointer is dereferenced, and requires that the grid holds at least
    // one point meeting both goals.
    ASSERT_NE(best, nullptr);
    // The variables are expected in the order of the --vary options, W before R.
    EXPECT_NE(result.out.find("cheapest: point " + best->at("point") + " (W=" + best->at("W") +
                              ", R=" + best->at("R") + ")"),
              std::string::npos)
        << result.out;
    // The match ends after the multiplicand's format; the options that follow it in the printed
    // command are not compared.
    EXPECT_NE(result.out.find("run it: tarvolin filter -k 0.7,-0.5,0.25 -x x.csv --multiplicand " +
                              best->at("multiplicand")),
              std::string::npos)
        << result.out;
    std::ifstream json(dir / "out/sweep.json");
    std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    // The trailing comma ends the number, so that point 1 cannot match a best of 10.
    EXPECT_NE(text.find("\"best\": " + best->at("point") + ","), std::string::npos);
}

TEST_F(SweepCommand, BisectionSaysSo) {
    // Without a step the range advances by one, so W=4..30 makes 27 points. Bisection is given a
    // goal to search for, here 50 dB without overflow; the usage test below shows it refused
    // without one.
    CommandResult result =
        sweep({"--vary", "W=4..30", "--multiplicand", "fixed:{W+1}:{W-1}", "--sum",
               "fixed:{W+2}:{W-1}", "--target-snr", "50", "--no-overflow", "--bisect", "-j", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The text stops just before the number of points actually run, so the test does not depend on
    // how many the search needs.
    EXPECT_NE(result.out.find("sweep: 27 points, bisected: ran "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("cheapest: point "), std::string::npos) << result.out;
}

// Unlike the usage errors below, which exit with 2, this failure exits with 1. Comparing the whole
// of stderr also means that four workers meeting the same error must report it once.
TEST_F(SweepCommand, AFailingPointExitsOneWithThePluginsMessageAndWritesNothing) {
    for (const char* jobs : {"1", "4"}) {
        std::vector<std::string> arguments = fixedGrid;
        // Three coefficients need an initial state of four values, so the two given here are
        // rejected.
        arguments.insert(arguments.end(), {"-z", "0,0", "-j", jobs, "-o", "out"});
        CommandResult result = sweep(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tarvolin: length(zi) must be equal to length(lattice)+1.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
        // Counts the directory's entries. Anything left beside x.csv, such as a temporary file
        // under another name, would raise the count above one.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << "only x.csv";
    }
}

TEST_F(SweepCommand, UsageErrorsNameTheFirstBadPointAndRunNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Two cases show that points are checked in order before any is run. With W=1..3 the unknown
    // variable is reported at W=1, the first point. With W=3,2,1,0 only the fourth point is bad,
    // and the sweep is still refused as a whole.
    const Case cases[] = {
        {{"--vary", "W=8..4", "--sum", "fixed:{W}:0"}, "tarvolin: --vary W=8..4: empty range\n"},
        {{"--vary", "W=1..3", "--sum", "fixed:{W}:{V}"},
         "tarvolin: --sum \"fixed:{W}:{V}\" at W=1: {V}: unknown variable V\n"},
        {{"--vary", "W=3..0:-1", "--sum", "fixed:{W}:0"},
         "tarvolin: --vary W=3..0:-1: the step must be positive\n"},
        {{"--vary", "W=2..0", "--sum", "fixed:{W}:0"}, "tarvolin: --vary W=2..0: empty range\n"},
        {{"--vary", "W=..4", "--sum", "fixed:{W}:0"},
         "tarvolin: --vary W=..4: bad start \"\" (an integer expected)\n"},
        {{"--vary", "W=1..2", "--vary", "W=3..4", "--sum", "fixed:{W}:0"},
         "tarvolin: --vary W: given twice\n"},
        {{"--vary", "W=1..2", "--sum", "fixed:8:0"}, "tarvolin: --vary W: no template uses {W}\n"},
        {{"--vary", "W=3,2,1,0", "--sum", "fixed:{W}:0"},
         "tarvolin: --sum \"fixed:{W}:0\" at W=0 gives \"fixed:0:0\": "},
        {{"--vary", "W=1..2", "--sum", "fixed:{W}:0", "--bisect"},
         "tarvolin: bisection needs a goal"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.message);
        std::vector<std::string> arguments = bad.arguments;
        arguments.insert(arguments.end(), {"-o", "out"});
        CommandResult result = sweep(arguments);
        EXPECT_EQ(result.status, 2);
        // Only the beginning is compared, because some expected messages stop where a more
        // detailed explanation follows, as after "fixed:0:0" above. If stderr is shorter than the
        // message, substr returns what there is and the comparison fails.
        EXPECT_EQ(result.err.substr(0, bad.message.size()), bad.message);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(SweepCommand, InputsWithNothingToMeasureAreUsageErrorsNamingTheOption) {
    {
        // Each stream is a temporary, closed at the end of its own statement, so the files are on
        // disk before any command reads them. This one is left empty on purpose.
        std::ofstream(dir / "empty.csv");
        std::ofstream(dir / "comments.csv") << "# no samples here\n# nor here\n";
        std::ofstream(dir / "k2x3.csv") << "0.5,0.1,0.2\n-0.3,0.4,0.1\n";
        std::ofstream(dir / "k1x3.csv") << "0.5,0.1,0.2\n";
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string input;    // standard input's file, if any
        std::string message;  // the whole of stderr
    };
    // The messages name the long options --data and --coefficients although the cases pass -x and
    // -k. In the frame count case, 300 samples in frames of 100 need three rows of coefficients
    // and k2x3.csv has two.
    const Case cases[] = {
        {{"sweep", "-k", "0.5", "-x", "empty.csv"},
         "",
         "tarvolin: --data: empty.csv: no samples\n"},
        {{"sweep", "-k", "0.5", "-x", "comments.csv"},
         "",
         "tarvolin: --data: comments.csv: no samples\n"},
        {{"sweep", "-k", "0.5", "-x", "-"},
         "empty.csv",
         "tarvolin: --data: standard input: no samples\n"},
        {{"filter", "-k", "0.5", "-x", "empty.csv"},
         "",
         "tarvolin: --data: empty.csv: no samples\n"},
        {{"filter", "-k", "0.5", "-x", "comments.csv"},
         "",
         "tarvolin: --data: comments.csv: no samples\n"},
        {{"filter", "-k", "0.5", "-x", "-"},
         "empty.csv",
         "tarvolin: --data: standard input: no samples\n"},
        {{"sweep", "-k", "k2x3.csv", "-x", "x.csv"},
         "",
         "tarvolin: --coefficients: a matrix of 2x3 coefficients needs --frame N (one row per "
         "frame, as `tarvolin lpc --frame` writes them); without it sweep takes one set (a "
         "vector)\n"},
        {{"sweep", "-k", "k2x3.csv", "-x", "x.csv", "--frame", "100"},
         "",
         "tarvolin: --frame: framewise coefficients have 2 rows, but 300 samples in frames of "
         "100 make 3 frames\n"},
        {{"sweep", "-k", "0.5", "-x", "x.csv", "--snr", "segmental", "--target-snr", "20"},
         "",
         "tarvolin: --snr segmental: frames are measured only with --frame\n"},
        {{"sweep", "-k", "k2x3.csv", "-x", "x.csv", "--frame", "20ms"},
         "",
         "tarvolin: --frame: \"20ms\" is a time, which needs a sample rate: X from a WAV file, "
         "or --rate HZ; or give the length in samples\n"},
        {{"filter", "-k", "k2x3.csv", "-x", "x.csv", "--frame", "20ms", "--hop", "10ms"},
         "",
         "tarvolin: --frame: \"20ms\" is a time, which needs a sample rate: X from a WAV file, "
         "or --rate HZ; or give the length in samples\n"},
        {{"sweep", "-k", "k2x3.csv", "-x", "x.csv", "--frame", "100", "--hop", "150"},
         "",
         "tarvolin: --hop: \"150\" is 150 samples, more than the frame's 100\n"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.message);
        std::vector<std::string> arguments = bad.arguments;
        if (arguments.front() == "sweep") {
            // A sweep needs something to vary, so its cases share a small valid grid and the only
            // fault left is the one under test. The filter cases go without these options.
            arguments.insert(arguments.end(), {"--vary", "W=4..6", "--sum", "fixed:{W}:{W-2}"});
        }
        arguments.insert(arguments.end(), {"-o", "out"});
        // The third argument names the file fed to standard input, used by the cases that read
        // with "-x -"; it is empty for the others.
        CommandResult result =
            runCommand(arguments, dir.path().string(), bad.input.empty() ? "" : dir / bad.input);
        EXPECT_EQ(result.status, 2);
        // The whole of stderr is compared here, so a second message or a missing newline would
        // fail.
        EXPECT_EQ(result.err, bad.message);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // One row of coefficients is a vector, as one column is.
    CommandResult row = runCommand(
        {"sweep", "-k", "k1x3.csv", "-x", "x.csv", "--vary", "W=4..6", "--sum", "fixed:{W}:{W-2}"},
        dir.path().string());
    EXPECT_EQ(row.status, 0) << row.err;
}

TEST_F(SweepCommand, APointWhoseSnrIsNotANumberFailsNamingItsValues) {
    // Inputs near the largest double: the exact reference overflows to
    // infinity, so signal and noise are both infinite.
    for (const char* jobs : {"1", "3"}) {
        // The input is given as a literal list instead of a file.
        SCOPED_TRACE(jobs);
        CommandResult result =
            runCommand({"sweep", "-k", "0.5,-0.3", "-x", "1e308,-1e308,1e308", "--vary", "W=2..4",
                        "--sum", "fixed:{W}:0", "-j", jobs, "-o", "out"},
                       dir.path().string());
        EXPECT_EQ(result.status, 1);
        // The checks require a point and its W to be named but leave open which of W=2, 3 or 4 it
        // is.
        EXPECT_EQ(result.err.rfind("tarvolin: point ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(" (W="), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("): the SNR is not a number (maximum error "), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(SweepCommand, FilterAcrossWorkersEqualsOneCall) {
    {
        // Five columns of 200 samples, each shifted in phase by its column number. As no two
        // columns are alike, an exchange of columns between workers would show in the output.
        std::ofstream data(dir / "x5.csv");
        for (int n = 0; n < 200; ++n) {
            for (int c = 0; c < 5; ++c) data << (c ? "," : "") << 0.9 * std::sin(0.002 * n * n + c);
            data << '\n';
        }
    }
    // The runs differ only in worker count and output directory, so any other difference in their
    // results comes from how the work was split.
    auto run = [&](const char* jobs, const char* out) {
        return runCommand({"filter", "-k", "0.7,-0.5,0.25", "-x", "x5.csv", "--multiplicand",
                           "fixed:8:6", "--product", "fixed:12:9,overflow=wrap", "--sum",
                           "same:product", "--stats", "--compare", "-j", jobs, "-o", out},
                          dir.path().string());
    };
    CommandResult one = run("1", "one");
    ASSERT_EQ(one.status, 0) << one.err;
    // Two workers cannot share five columns evenly, while five can take one each. The job count is
    // also used as the output directory's name.
    for (const char* jobs : {"2", "5", "0"}) {
        SCOPED_TRACE(jobs);
        CommandResult split = run(jobs, jobs);
        ASSERT_EQ(split.status, 0) << split.err;
        // The same report but for the directory it names.
        std::string expected = one.out;
        // Every "one/" in the reference report becomes the current directory, for example
        // one/y.npy becomes 2/y.npy. The loop ends because the replacement never contains "one/"
        // itself.
        for (std::size_t at; (at = expected.find("one/")) != std::string::npos;) {
            expected.replace(at, 4, std::string(jobs) + "/");
        }
        EXPECT_EQ(split.out, expected);
        // Both files are read in binary and compared byte for byte, so the results must be
        // identical and not merely close.
        for (const char* file : {"y.npy", "states.npy"}) {
            std::ifstream a(dir / (std::string("one/") + file), std::ios::binary);
            std::ifstream b(dir / (std::string(jobs) + "/" + file), std::ios::binary);
            std::string left((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
            std::string right((std::istreambuf_iterator<char>(b)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(left, right) << file;
        }
    }
    CommandResult framed = runCommand(
        {"filter", "-k", "0.5", "-x", "x5.csv", "--frame", "10", "-j", "2"}, dir.path().string());
    // The framewise run with two jobs is expected to be refused with the status of a usage error.
    EXPECT_EQ(framed.status, 2);
}

// Framewise coefficients: three rows of three for frames of 100 samples of
// the 300, each point of the sweep run again by `tarvolin filter --frame`,
// with lengths in samples and the same lengths in time at 8 kHz.
TEST_F(SweepCommand, FramewisePointsRunAgainInFilterWithTheSameFrameFigures) {
    // Frames of 200 samples every 100 start at 0, 100 and 200 within the 300 samples, hence one
    // row of coefficients for each of three frames.
    std::ofstream(dir / "frames.csv") << "0.7,-0.5,0.25\n0.3,0.2,-0.1\n-0.6,0.4,0.2\n";
    // The positions in this list matter: elements 6 and 8 and the last one are replaced further
    // down for the timed run. W takes 6, 9 and 12, and W=6 gives fixed:7:5, fixed:12:10 and
    // fixed:8:5.
    std::vector<std::string> arguments = {"sweep",
                                          "-k",
                                          "frames.csv",
                                          "-x",
                                          "x.csv",
                                          "--frame",
                                          "200",
                                          "--hop",
                                          "100",
                                          "--vary",
                                          "W=6..12:3",
                                          "--multiplicand",
                                          "fixed:{W+1}:{W-1}",
                                          "--product",
                                          "fixed:{2*W}:{2*W-2}",
                                          "--sum",
                                          "fixed:{W+2}:{W-1}",
                                          "-o",
                                          "out"};
    CommandResult result = runCommand(arguments, dir.path().string());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("framewise: frames of 200 samples, hop 100 samples"),
              std::string::npos)
        << result.out;
    std::vector<Record> rows = readCsv(dir / "out/sweep.csv");
    ASSERT_EQ(rows.size(), 3u);
    // At 8000 samples per second 25 ms are 200 samples and 12.5 ms are 100, the same framing as
    // before.
    arguments[6] = "25ms";
    arguments[8] = "12.5ms";
    // The directory has to be replaced while it is still the last element, before --rate is
    // appended. The rate is needed because x.csv carries none.
    arguments.back() = "timed";
    arguments.insert(arguments.end(), {"--rate", "8000"});
    ASSERT_EQ(runCommand(arguments, dir.path().string()).status, 0);
    std::vector<Record> timed = readCsv(dir / "timed/sweep.csv");
    ASSERT_EQ(timed.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Record& row = rows[r];
        SCOPED_TRACE("point " + row.at("point"));
        Record a = row;
        Record b = timed[r];
        a.erase("seconds");
        b.erase("seconds");
        // Apart from the elapsed time, a row must not show whether the lengths were given in
        // samples or in time.
        EXPECT_EQ(a, b);
        // Only the three formats set by the sweep are passed on; the remaining roles are left to
        // the defaults in both commands.
        CommandResult again =
            runCommand({"filter", "-k", "frames.csv", "-x", "x.csv", "--frame", "200", "--hop",
                        "100", "--multiplicand", row.at("multiplicand"), "--product",
                        row.at("product"), "--sum", row.at("sum"), "--compare"},
                       dir.path().string());
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("snr            " + decimal(std::stod(row.at("snr_db")), "%.2f") +
                                 " dB\n"),
                  std::string::npos)
            << again.out;
        // The match stops after "over ", so the number of frames averaged is not checked.
        EXPECT_NE(
            again.out.find("segmental snr  " +
                           decimal(std::stod(row.at("segmental_snr_db")), "%.2f") + " dB over "),
            std::string::npos)
            << again.out;
        // Index, start sample and SNR are matched as one line, so the filter must pick the same
        // worst frame as the sweep and not just reach the same figure.
        EXPECT_NE(again.out.find("worst frame    " + row.at("worst_frame") + " (sample " +
                                 row.at("worst_frame_start") +
                                 "): " + decimal(std::stod(row.at("worst_frame_snr_db")), "%.2f") +
                                 " dB\n"),
                  std::string::npos)
            << again.out;
    }
}

}  // namespace
}  // namespace tarvolin::cli::testing
