// `tarvolin lpc`, `tarvolin convert` and `tarvolin filter --frame` end to end:
// what they print, write and refuse. Their numbers are checked against SciPy in
// the Python tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "npy_bytes.h"
#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TempDir, and every command runs with that directory as its working
// directory. Bare names such as "x.csv" or "out" therefore mean the same file to the test and to
// the command.
class LinearPrediction : public ::testing::Test {
  protected:
    // Blocks until the command has ended, so the files it wrote can be read right after.
    CommandResult run(const std::vector<std::string>& arguments) {
        return runCommand(arguments, dir.path().string());
    }
    void write(const std::string& name, const std::string& text) { writeBytes(dir / name, text); }
    // A file that cannot be opened reads as an empty string, not as an error.
    std::string read(const std::string& name) { return readBytes(dir / name); }
    bool exists(const std::string& name) { return fs::exists(dir / name); }

    TempDir dir;
};

// x = 1, 1: r = [2, 1], so k_0 = -1/2, a = [1, -1/2] and the error power is
// 2 (1 - 1/4) = 3/2: a gain of 10 log10(4/3) dB.
TEST_F(LinearPrediction, PrintsTheCoefficientsPolynomialAndGain) {
    CommandResult result = run({"lpc", "-x", "1,1", "--order", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The gain is 1.249387..., and cutting the text after six characters leaves "1.2493". Cutting
    // rather than rounding keeps it a prefix of the printed number however many more digits the
    // command shows; rounding to four decimals would give 1.2494 and never match.
    const std::string gain = std::to_string(10 * std::log10(4.0 / 3.0)).substr(0, 6);
    // rfind with position 0 can match only at the start, so this is a starts-with test: what
    // follows the first digits of the gain is left open.
    EXPECT_EQ(result.out.rfind("lpc: order 1, rect window, one frame of 2 samples\n"
                               "k: 1x1 real\n  -0.5\na: 2x1 real\n     1\n  -0.5\n"
                               "gain: 1x1 real\n  " +
                                   gain,
                               0),
              0u)
        << result.out;
    EXPECT_EQ(result.out.find("not stable"), std::string::npos);
}

// Frames start at every hop inside the signal: 50 samples with a hop of 10 give starts 0, 10, 20,
// 30 and 40, so five frames. The last has only samples 40 to 49 of its own, yet it still gets a
// row in each file.
TEST_F(LinearPrediction, FramesGiveOneRowEachAndFilesHoldThem) {
    std::string column;
    for (int n = 0; n < 50; ++n) column += std::to_string(std::sin(0.4 * n)) + "\n";
    write("x.csv", column);
    CommandResult result = run({"lpc", "-x", "x.csv", "--order", "3", "--window", "hann", "--frame",
                                "20", "--hop", "10", "-o", "out", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("lpc: order 3, hann window, 5 frames of 20 samples every 10\n", 0),
              0u)
        << result.out;
    // Columns per file for order 3: one reflection coefficient per stage, four polynomial
    // coefficients because a_0 is stored too, and a single gain.
    const std::pair<const char*, std::size_t> files[] = {{"k", 3}, {"a", 4}, {"gain", 1}};
    for (const auto& [stem, width] : files) {
        const std::string text = read("out/" + std::string(stem) + ".csv");
        std::size_t lines = 0;
        // Counts line ends, so the last row must end in a newline as well for the total to be 5.
        for (char c : text) lines += c == '\n';
        EXPECT_EQ(lines, 5u) << stem;  // one row per frame
        const std::string first = text.substr(0, text.find('\n'));
        // A row of `width` entries has one comma fewer than entries, so the gain file must have
        // none at all.
        EXPECT_EQ(static_cast<std::size_t>(std::count(first.begin(), first.end(), ',')), width - 1)
            << stem << ": " << first;
    }
    // The polynomial's leading coefficient is exactly 1 and is written without decimals.
    EXPECT_EQ(read("out/a.csv").substr(0, 2), "1,");
}

// A constant signal's first coefficient is -(N-1)/N; three fraction bits of a
// float round -0.99 to -1, which no stable lattice has.
TEST_F(LinearPrediction, QuantizingReportsTheChangeAndFlagsUnstableFrames) {
    // With N = 100 the autocorrelation is 100 * 0.25 = 25 at lag 0 and 99 * 0.25 = 24.75 at lag 1,
    // so k = -0.99 before quantizing.
    std::string column;
    for (int n = 0; n < 100; ++n) column += "0.5\n";
    write("x.txt", column);
    CommandResult result = run({"lpc", "-x", "x.txt", "--order", "1", "--quantize", "float:4:3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("k: 1x1 real\n  -1\n"), std::string::npos) << result.out;
    // The change is measured from the unquantized coefficient: |-1 - (-0.99)| = 0.01. The text
    // stops after ten decimals, so rounding noise further on does not matter.
    EXPECT_NE(result.out.find("largest coefficient change (float:4:3): 0.0100000000"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("not stable: some |k| >= 1\n"), std::string::npos) << result.out;

    // A full frame of 50 gives k = -49/50 = -0.98. The q15 grid has steps of 2^-15, so the rounded
    // value stays well short of -1 and no frame may be flagged.
    result = run({"lpc", "-x", "x.txt", "--order", "1", "--frame", "50", "--quantize", "q15"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("not stable"), std::string::npos) << result.out;
    // The starts 0, 25, 50 and 75 make four frames. Three fraction bits space the values between
    // 0.5 and 1 by 1/16, so the candidates near the top are 0.9375 and 1, with the midpoint at
    // 0.96875. Full frames have 0.98 and round up to 1. Frame 3 has 24 products over 25 squares,
    // which is 0.96, and rounds down to 0.9375, so it stays out of the list.
    result = run({"lpc", "-x", "x.txt", "--order", "1", "--frame", "50", "--hop", "25",
                  "--quantize", "float:4:3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Frames 0 to 2 are full of the constant; frame 3 holds 25 samples and zeros.
    EXPECT_NE(result.out.find("not stable (some |k| >= 1): 3 of 4 frames: 0 1 2\n"),
              std::string::npos)
        << result.out;
}

TEST_F(LinearPrediction, ConvertStepsUpAndDown) {
    // a = [1, k0 + k0 k1, k1] for two stages.
    CommandResult result = run({"convert", "-k", "0.5,-0.25"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a: 3x1 real\n      1\n  0.375\n  -0.25\n");
    // Step-down takes the last coefficient as k_1 = -0.25, then k_0 = (0.375 + 0.25 * 0.375) / (1
    // - 0.0625) = 0.46875 / 0.9375 = 0.5, the set that the step-up began with.
    result = run({"convert", "-a", "1,0.375,-0.25"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "k: 2x1 real\n    0.5\n  -0.25\n");
    // One set per row.
    write("k.csv", "0.5,0\n0,0.5\n");
    // --frames makes each row a set of its own: (0.5, 0) gives 1, 0.5, 0 and (0, 0.5) gives 1, 0,
    // 0.5. The same file without --frames is refused, as the usage error cases below check.
    result = run({"convert", "--frames", "-k", "k.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a: 2x3 real\n    1 0.5   0\n    1   0 0.5\n");
    // A row vector is one set too.
    write("row.csv", "0.5,-0.25\n");
    // Without --frames the orientation of a single vector does not matter, and the result is the
    // same 3x1 column as for the inline list.
    result = run({"convert", "-k", "row.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a: 3x1 real\n      1\n  0.375\n  -0.25\n");
}

struct RefusedCase {
    // Given without -o, which the loop adds to every case.
    std::vector<std::string> arguments;
    const char* message;  // the start of what stderr says
};

// An order that reaches the frame length is allowed (the lags beyond it see
// zeros) but noted; one below it is not.
TEST_F(LinearPrediction, AnOrderThatReachesTheFrameLengthIsNoted) {
    const std::string note = "tarvolin: note: order ";
    // Three samples have pairs at lags 0, 1 and 2 only, so order 3 is the first that asks for a
    // lag without any. The note goes to stderr and the run still succeeds.
    CommandResult whole = run({"lpc", "-x", "1,2,3", "--order", "3"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, note +
                             "3 is not below the signal's length (3 samples): the lags from 3 "
                             "on see no pair of samples, so their autocorrelation is zero\n");
    // Once frames are in use the order is held against the frame length: the signal has 4 samples,
    // but a frame has only 2.
    CommandResult framed = run({"lpc", "-x", "1,2,3,4", "--order", "2", "--frame", "2"});
    ASSERT_EQ(framed.status, 0) << framed.err;
    EXPECT_EQ(framed.err.rfind(note + "2 is not below the frame length (2 samples)", 0), 0u)
        << framed.err;
    // The highest lag is 2, and the first and third samples still meet there.
    CommandResult below = run({"lpc", "-x", "1,2,3", "--order", "2"});
    ASSERT_EQ(below.status, 0) << below.err;
    EXPECT_EQ(below.err, "");
}

TEST_F(LinearPrediction, MistakesAreUsageErrorsThatWriteNothing) {
    // Inputs of the wrong shape or content: two rows where one vector is wanted, a second
    // polynomial whose step-down gives k = 2, and a table that is neither a column nor a row.
    write("k.csv", "0.5,0\n0,0.5\n");
    write("a.csv", "1,0.5\n1,2\n");
    write("two.csv", "1,2\n3,4\n5,6\n");
    write("empty.csv", "");
    // Some cases rest on arithmetic. 18446744073709551615 is 2^64 - 1, where adding to a 64-bit
    // length would wrap around. Squaring 1e300 overflows a double. The nan is sample 4, which lies
    // in frame 2 because frames of 2 without --hop follow each other end to end. In 1,0,1 the last
    // coefficient is itself k = 1. Five samples in frames of 2 need ceil(5 / 2) = 3 rows, and
    // k.csv has two. Rows and frames in the messages count from 0.
    const RefusedCase cases[] = {
        {{"lpc", "-x", "1,2,3", "--order", "1", "--hop", "2"}, "tarvolin: --hop needs --frame"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--frame", "2", "--hop", "3"},
         "tarvolin: --hop: the hop must be 1 to the frame length (2), got 3"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--window", "kaiser"},
         "tarvolin: --window \"kaiser\": unknown window (rect, hamming or hann expected)"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--quantize", "q17"},
         "tarvolin: --quantize \"q17\": unknown quantizer \"q17\""},
        {{"lpc", "-x", "1,2i", "--order", "1"},
         "tarvolin: --data: complex values are not supported here"},
        {{"lpc", "-x", "two.csv", "--order", "1"},
         "tarvolin: --data: the signal is one real channel (a column or a row), got 3x2 real"},
        {{"lpc", "-x", "empty.csv", "--order", "2"}, "tarvolin: --data: the signal is empty"},
        // Lengths checked against the signal before anything is allocated.
        {{"lpc", "-x", "1,2,3", "--order", "2", "--frame", "2000000000"},
         "tarvolin: a frame of 2000000000 samples is longer than the signal (3 samples)"},
        {{"lpc", "-x", "1,2,3", "--order", "2", "--frame", "18446744073709551615"},
         "tarvolin: a frame of 18446744073709551615 samples is longer than the signal"},
        {{"lpc", "-x", "1e300,1e300,1e300", "--order", "1"},
         "tarvolin: --data: the autocorrelation of the signal is not finite"},
        {{"lpc", "-x", "1,2,3,4,nan,6", "--order", "1", "--frame", "2"},
         "tarvolin: --data: the autocorrelation of frame 2 (samples 4 to 5) is not finite"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--frame", "0"},
         "tarvolin: --frame: \"0\" is not a count of samples: give a whole number, 1 or more"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--frame", "2", "--hop", "0"},
         "tarvolin: --hop: \"0\" is not a count of samples"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--frame", "20ms"},
         "tarvolin: --frame: \"20ms\" is a time, which needs a sample rate"},
        {{"lpc", "-x", "1,2,3", "--order", "1", "--frame", "20 ms"},
         "tarvolin: --frame: \"20 ms\" is neither a count of samples nor a time"},
        {{"lpc", "-x", "1,2", "--order", "0"}, ""},
        {{"lpc", "-x", "1,2"}, ""},
        {{"convert", "-k", "0.5", "-a", "1,0.5"}, ""},
        {{"convert"}, "tarvolin: give either -k"},
        {{"convert", "-k", "k.csv"}, "tarvolin: -k: expected one vector (a column or a row)"},
        {{"convert", "-a", "1,0,1"}, "tarvolin: -a: step-down meets |k| >= 1 at stage 1 (k = 1)"},
        {{"convert", "-a", "2,1"}, "tarvolin: -a: the polynomial must start with a_0 = 1, got 2"},
        {{"convert", "--frames", "-a", "a.csv"}, "tarvolin: -a: row 1: step-down meets |k| >= 1"},
        {{"filter", "-k", "k.csv", "--frame", "2", "-x", "1,2,3,4,5"},
         "tarvolin: --frame: framewise coefficients have 2 rows, but 5 samples in frames of 2 "
         "make 3 frames"},
        {{"filter", "-k", "k.csv", "--frame", "0", "-x", "1,2,3"}, ""},
    };
    for (const RefusedCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Asking for an output directory is what makes "writes nothing" testable. It also gives
        // the bare `convert` case a second word, which the failure text below reads as
        // arguments[1].
        arguments.insert(arguments.end(), {"-o", "out"});
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments[0] << " " << arguments[1] << ": " << result.err;
        // Only the start is compared, so a message may go on with more detail than the table
        // gives.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_NE(result.err, "");
        // All cases share one directory, so a case that did create "out" would make the later ones
        // fail here too; look at the first failure.
        EXPECT_FALSE(exists("out")) << result.err;
    }
}

// With the same coefficients in every row, changing rows at a frame boundary must not alter
// anything. A filter that dropped its state there, or quantized a value twice, would differ from
// the plain run.
TEST_F(LinearPrediction, FramesOfOneRowRepeatedFilterAsOnePlainCall) {
    // The length is no multiple of the frame: frames of 10 leave 7 samples for the fourth row.
    std::string x;
    for (int n = 0; n < 37; ++n) x += std::to_string(std::cos(0.7 * n) / 3) + "\n";
    write("x.txt", x);
    std::string frames;
    for (int i = 0; i < 4; ++i) frames += "0.5,-0.25,0.125\n";  // ceil(37 / 10) rows
    write("k.csv", frames);
    const std::vector<std::string> quantizers = {
        "--multiplicand", "q15", "--product", "q31", "--sum", "fixed:24:20", "--stats"};
    std::vector<std::string> plain = {"filter", "-k",    "0.5,-0.25,0.125", "-x", "x.txt",
                                      "-o",     "plain", "--format",        "csv"};
    std::vector<std::string> framed = {"filter", "-k", "k.csv",  "--frame",  "10", "-x",
                                       "x.txt",  "-o", "framed", "--format", "csv"};
    plain.insert(plain.end(), quantizers.begin(), quantizers.end());
    framed.insert(framed.end(), quantizers.begin(), quantizers.end());
    for (const char* outputs : {"2", "3"}) {
        std::vector<std::string> p = plain;
        std::vector<std::string> f = framed;
        p.insert(p.end(), {"-n", outputs});
        f.insert(f.end(), {"-n", outputs});
        // Both rounds write to the same names, so the old directories go first; otherwise files
        // left from -n 2 could stand in for those of -n 3.
        fs::remove_all(dir / "plain");
        fs::remove_all(dir / "framed");
        const CommandResult one = run(p);
        const CommandResult many = run(f);
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(many.status, 0) << many.err;
        // The same statistics: the quantizers saw the same values over the
        // signal. (The last line names the directory each wrote.)
        EXPECT_EQ(one.out.substr(0, one.out.rfind("wrote ")),
                  many.out.substr(0, many.out.rfind("wrote ")));
        // 222 is 37 samples times 6, that is two values for each of the three coefficients. A
        // fixed count shows that the statistics were really gathered, which two equal texts alone
        // would not.
        EXPECT_NE(one.out.find("multiplicand fixed:16:15   222"), std::string::npos) << one.out;
        // The CSV files are compared as text, so a difference in the last digit of one sample is
        // enough to fail.
        for (const char* stem : {"y", "states"}) {
            EXPECT_EQ(read("framed/" + std::string(stem) + ".csv"),
                      read("plain/" + std::string(stem) + ".csv"))
                << stem << ", -n " << outputs;
        }
        // The counts are the third output, so they are compared only for -n 3. The std::string is
        // needed because == on two const char* would compare addresses.
        if (std::string(outputs) == "3") {
            EXPECT_EQ(read("framed/counts.csv"), read("plain/counts.csv"));
        }
    }
}

TEST_F(LinearPrediction, HelpExplainsTheOptionsWithExamples) {
    // Each list mixes option names with pieces of the explanations and examples, so that an option
    // cannot drop out of the help unnoticed.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"lpc",
         {"--data", "--order", "--window", "--frame", "--hop", "--quantize", "--out", "--format",
          "rect, hamming or hann", "tarvolin lpc -x"}},
        {"convert", {"--reflection", "--polynomial", "--frames", "--out", "tarvolin convert -k"}},
        {"filter", {"--frame", "tarvolin filter -k frames.npy --frame"}},
    };
    for (const auto& [command, words] : cases) {
        CommandResult result = run({command, "--help"});
        EXPECT_EQ(result.status, 0);
        for (const char* word : words) {
            EXPECT_NE(result.out.find(word), std::string::npos) << command << ": " << word;
        }
    }
    // The general help has to show the lpc example as well, not only the command's own page.
    CommandResult result = run({"--help"});
    EXPECT_NE(result.out.find("tarvolin lpc -x"), std::string::npos);
}

}  // namespace
}  // namespace tarvolin::cli::testing
