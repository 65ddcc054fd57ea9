// The coefficient format and the hardware cost end to end: `filter
// --coefficient-format` against filtering coefficients rounded by hand, and
// the cost, the front and the cheapest point of `tarvolin sweep`'s records
// against the model's formula and the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_command.h"
#include "temp_dir.h"

namespace tarvolin::cli::testing {
namespace {

using json = nlohmann::json;

// Three reflection coefficients, so three lattice stages. givenKText spells the same numbers for
// the command line, and the two must change together, since the expected values come from this
// vector and the runs from the text.
const std::vector<double> givenK = {0.7, -0.53, 0.261};
const char* const givenKText = "0.7,-0.53,0.261";

// Gives a test its own directory with an input x.csv in it. Commands run against that directory,
// so the relative names in their arguments and the names passed to read() mean the same files.
class CostCommand : public ::testing::Test {
  protected:
    CostCommand() {
        std::ofstream data(dir / "x.csv");
        // A chirp whose phase grows as n squared, kept within 0.9 of zero. The stream writes its
        // default six significant digits, which does no harm because the commands under comparison
        // read the same file.
        for (int n = 0; n < 200; ++n) data << 0.9 * std::sin(0.004 * n * n) << '\n';
    }
    CommandResult run(std::vector<std::string> arguments) {
        return runCommand(arguments, dir.path().string());
    }
    // A file that cannot be opened reads as an empty string, which json::parse then rejects with
    // an exception.
    std::string read(const std::string& name) const {
        std::ifstream file(dir / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDir dir;
};

// fixed:W:W-1 by its definition: the nearest multiple of 2^-(W-1) (no value
// here is a tie), saturated to [-1, 1 - 2^-(W-1)].
double roundedByHand(double k, int w) {
    // For w = 4 the step is 2^-3 = 0.125, so 0.7 / 0.125 = 5.6 rounds to 6 and gives 0.75, while
    // -0.53 / 0.125 = -4.24 rounds to -4 and gives -0.5.
    const double step = std::ldexp(1.0, 1 - w);
    // The upper bound is one step short of 1 because a signed word with w - 1 fraction bits holds
    // -1 but not +1. At w = 4 the largest value is 0.875.
    return std::clamp(std::round(k / step) * step, -1.0, 1.0 - step);
}

TEST_F(CostCommand, FilterWithACoefficientFormatIsFilteringKRoundedFirst) {
    for (int w : {4, 6, 9, 14}) {
        SCOPED_TRACE("W=" + std::to_string(w));
        std::string rounded;
        double largest = 0.0;
        for (double k : givenK) {
            char text[40];
            // Seventeen significant digits bring a double back unchanged when the text is parsed,
            // so the run by hand gets exactly the rounded value and no second rounding.
            std::snprintf(text, sizeof text, "%.17g", roundedByHand(k, w));
            if (!rounded.empty()) rounded += ',';
            rounded += text;
            // Tracks the greatest distance a coefficient moves, in plain double arithmetic. At W=4
            // it is about 0.05, from 0.7 going to 0.75. The report is later held to this number
            // without a tolerance.
            largest = std::max(largest, std::abs(roundedByHand(k, w) - k));
        }
        const std::string format = "fixed:" + std::to_string(w) + ":" + std::to_string(w - 1);
        // Both commands get the same signal quantizers, so a difference between their outputs can
        // come only from how the coefficients were rounded.
        const std::vector<std::string> quantizers = {"--multiplicand", "q15", "--product", "q31",
                                                     "--sum",          "q31"};
        std::vector<std::string> byHand = {"filter", "-k",   rounded,    "-x", "x.csv",
                                           "-o",     "hand", "--format", "csv"};
        byHand.insert(byHand.end(), quantizers.begin(), quantizers.end());
        std::vector<std::string> withFormat = {
            "filter", "-k",       givenKText, "-x",       "x.csv", "--coefficient-format",
            format,   "-o",       "format",   "--format", "csv",   "--report",
            "r.json", "--compare"};
        withFormat.insert(withFormat.end(), quantizers.begin(), quantizers.end());
        ASSERT_EQ(run(byHand).status, 0);
        CommandResult result = run(withFormat);
        ASSERT_EQ(result.status, 0) << result.err;
        // Compares the text of the output and of the final states, not parsed numbers. One
        // differing last digit would show that the format was not applied before filtering.
        for (const char* file : {"y.csv", "zf.csv"}) {
            EXPECT_EQ(read(std::string("format/") + file), read(std::string("hand/") + file))
                << file;
        }
        const json report = json::parse(read("r.json"));
        const json& rounding = report.at("coefficient_format");
        EXPECT_EQ(rounding.at("spec"), format);
        // The coefficient quantizer is called once per coefficient, which makes 3 here, and not
        // once per sample.
        EXPECT_EQ(rounding.at("calls"), givenK.size());
        EXPECT_EQ(rounding.at("largest_change").get<double>(), largest);
        EXPECT_EQ(rounding.at("stable"), true);
        // The reference keeps k as given: the error includes the rounding's.
        std::vector<std::string> exact = {"filter", "-k",    givenKText, "-x", "x.csv",
                                          "-o",     "exact", "--format", "csv"};
        ASSERT_EQ(run(exact).status, 0);
        std::istringstream y(read("format/y.csv"));
        std::istringstream reference(read("exact/y.csv"));
        double maxError = 0.0;
        // Reads the two outputs in step, value by value, and keeps the largest distance, which is
        // the pooled maximum the report should hold for this single channel.
        for (double a, b; y >> a && reference >> b;) maxError = std::max(maxError, std::abs(a - b));
        // The reference runs at 256 bits, this one in doubles.
        EXPECT_NEAR(report.at("compare").at("pooled").at("max_abs_error").get<double>(), maxError,
                    1e-12);
        EXPECT_NE(result.out.find("coefficients: " + format), std::string::npos) << result.out;
    }
}

TEST_F(CostCommand, FilterNamesABadCoefficientFormatAndNotesAnUnstableSet) {
    CommandResult bad =
        run({"filter", "-k", givenKText, "-x", "x.csv", "--coefficient-format", "fixed:8"});
    // "fixed:8" lacks the fraction field. The command must end with status 2 and quote both the
    // option and the text it was given.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--coefficient-format \"fixed:8\""), std::string::npos) << bad.err;
    // 0.999 rounds to 1 with four fraction bits and room above 1.
    CommandResult unstable = run({"filter", "-k", "0.5,0.999", "-x", "x.csv",
                                  "--coefficient-format", "fixed:8:4", "--stats"});
    // A set with |k| >= 1 is still filtered and the command succeeds. The warning goes to stderr
    // as a note, and the statistics on stdout mention it too. Here the step is 1/16, so 0.999 * 16
    // = 15.984 rounds to 16, which is exactly 1.
    ASSERT_EQ(unstable.status, 0) << unstable.err;
    EXPECT_NE(unstable.out.find("some |k| >= 1"), std::string::npos) << unstable.out;
    EXPECT_NE(unstable.err.find("note: the rounded coefficients have some |k| >= 1"),
              std::string::npos)
        << unstable.err;
    EXPECT_NE(unstable.out.find("coefficient  fixed:8:4"), std::string::npos) << unstable.out;
}

TEST_F(CostCommand, SweepRecordsTheModelsCostTheFrontAndTheCheapestByCost) {
    // Three real stages. Multipliers: 3 stages x 2 products x multiplicand
    // word 16 x coefficient word C; adders: 3 x 2 sums x sum word S; registers:
    // 3 x 1 state x S; here S = C + 14.
    CommandResult result = run({"sweep",
                                "-k",
                                givenKText,
                                "-x",
                                "x.csv",
                                "--vary",
                                "C=3..11",
                                "--coefficient-format",
                                "fixed:{C}:{C-1}",
                                "--multiplicand",
                                "fixed:16:13",
                                "--product",
                                "q31",
                                "--sum",
                                "fixed:{C+14}:{C+10}",
                                "--target-snr",
                                "35",
                                "-j",
                                "2",
                                "-o",
                                "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json records = json::parse(read("out/sweep.json"));
    EXPECT_EQ(records.at("goal").at("minimize"), "cost");
    const json& points = records.at("points");
    // C runs over 3 to 11 with both ends included, hence nine points.
    ASSERT_EQ(points.size(), 9u);
    for (const json& point : points) {
        const int c = point.at("values").at("C");
        const int s = c + 14;
        SCOPED_TRACE("C=" + std::to_string(c));
        const json& cost = point.at("cost");
        // Traced for C=3, where S is 17: multipliers 6 * 16 * 3 = 288, adders 6 * 17 = 102 and
        // registers 3 * 17 = 51, for a total of 441.
        EXPECT_EQ(cost.at("multipliers"), 3 * 2 * 16 * c);
        EXPECT_EQ(cost.at("adders"), 3 * 2 * s);
        EXPECT_EQ(cost.at("registers"), 3 * 1 * s);
        EXPECT_EQ(cost.at("total"), 3 * 2 * 16 * c + 3 * 2 * s + 3 * s);
        // Total bits simply add the word widths: multiplicand, product (q31 has 32), sum and
        // coefficient. For C=3 that is 16 + 32 + 17 + 3 = 68, a different measure from the cost of
        // 441.
        EXPECT_EQ(point.at("total_bits"), 16 + 32 + s + c);
        EXPECT_EQ(point.at("coefficient").at("spec"),
                  "fixed:" + std::to_string(c) + ":" + std::to_string(c - 1));
        EXPECT_EQ(point.at("coefficient").at("stats").at("calls"), 3);
    }
    // The front by its definition, and the cheapest meeting the goal by hand.
    std::optional<std::size_t> cheapest;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int cost = points[i].at("cost").at("total");
        const double snr = points[i].at("snr_db");
        bool dominated = false;
        for (const json& other : points) {
            const int otherCost = other.at("cost").at("total");
            const double otherSnr = other.at("snr_db");
            // A point is dominated when another is no worse in both cost and SNR and strictly
            // better in one of them. The strict part matters because the inner loop also compares
            // the point with itself, and it must not dominate itself.
            dominated |=
                otherCost <= cost && otherSnr >= snr && (otherCost < cost || otherSnr > snr);
        }
        EXPECT_EQ(points[i].at("pareto"), !dominated) << i;
        // The cost here is 105 * C + 126, different at each point, so no tie has to be broken.
        if (snr >= 35 && (!cheapest || cost < points[*cheapest].at("cost").at("total"))) {
            cheapest = i;
        }
    }
    ASSERT_TRUE(cheapest);
    EXPECT_EQ(records.at("best"), points[*cheapest].at("point"));
    // The best point's filter line gives its SNR again.
    std::istringstream line(points[*cheapest].at("filter").get<std::string>());
    std::vector<std::string> words;
    for (std::string word; line >> word;) words.push_back(word);
    ASSERT_GE(words.size(), 2u);
    // run() takes the arguments after the program name, so the first word of the recorded line
    // must go.
    words.erase(words.begin());  // "tarvolin"
    words.push_back("--report");
    words.push_back("best.json");
    words.push_back("--compare");
    ASSERT_EQ(run(words).status, 0);
    // The SNR must agree exactly, which holds only if the recorded line carries the coefficients
    // and formats of the point in full.
    EXPECT_EQ(json::parse(read("best.json")).at("compare").at("pooled").at("snr_db"),
              points[*cheapest].at("snr_db"));
}

TEST_F(CostCommand, SweepMinimizesBitsWhenAskedAndRefusesAnUnknownMeasure) {
    CommandResult bits =
        run({"sweep", "-k", givenKText, "-x", "x.csv", "--vary", "C=3..6", "--coefficient-format",
             "fixed:{C}:{C-1}", "--minimize", "bits", "--target-snr", "10", "-o", "out"});
    ASSERT_EQ(bits.status, 0) << bits.err;
    EXPECT_EQ(json::parse(read("out/sweep.json")).at("goal").at("minimize"), "bits");
    CommandResult unknown = run({"sweep", "-k", givenKText, "-x", "x.csv", "--minimize", "area"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--minimize"), std::string::npos) << unknown.err;
    // At C=3 the template's width becomes 0. The message has to show the template, the point and
    // the expanded text, so that a user can tell which value of the variable broke it.
    CommandResult badTemplate = run({"sweep", "-k", givenKText, "-x", "x.csv", "--vary", "C=3..4",
                                     "--coefficient-format", "fixed:{C-3}:0"});
    EXPECT_EQ(badTemplate.status, 2);
    EXPECT_NE(
        badTemplate.err.find("--coefficient-format \"fixed:{C-3}:0\" at C=3 gives \"fixed:0:0\""),
        std::string::npos)
        << badTemplate.err;
}

TEST_F(CostCommand, BisectionByCostNeedsTheCostToGrowAndAClusterTakesNoCoefficientFormat) {
    // An exact multiplicand makes every multiplier 0 bits wide: the cost of
    // each C is that of the adders and registers alone, the same for all.
    CommandResult flat =
        run({"sweep", "-k", givenKText, "-x", "x.csv", "--vary", "C=3..6", "--coefficient-format",
             "fixed:{C}:{C-1}", "--sum", "q31", "--target-snr", "10", "--bisect"});
    EXPECT_EQ(flat.status, 2);
    EXPECT_NE(flat.err.find("bisection needs the cost to grow from point to point, and C=4 has "
                            "no more than C=3"),
              std::string::npos)
        << flat.err;
    // A 16 bit multiplicand brings the multipliers back: the cost is 96 * C + 288, that is 576 at
    // C=3 and 672 at C=4, so it grows strictly and bisection may run.
    CommandResult growing =
        run({"sweep", "-k", givenKText, "-x", "x.csv", "--vary", "C=3..12", "--coefficient-format",
             "fixed:{C}:{C-1}", "--multiplicand", "fixed:16:13", "--sum", "fixed:32:28",
             "--target-snr", "30", "--bisect", "-j", "2"});
    ASSERT_EQ(growing.status, 0) << growing.err;
    EXPECT_NE(growing.out.find("bisected"), std::string::npos) << growing.out;
    // The combination is refused as a usage error with status 2, and the message names the option
    // rather than a failed connection.
    CommandResult cluster = run({"sweep", "-k", givenKText, "-x", "x.csv", "--coefficient-format",
                                 "q15", "--scheduler", "tcp://127.0.0.1:9"});
    EXPECT_EQ(cluster.status, 2);
    EXPECT_NE(cluster.err.find("--coefficient-format: not yet on a cluster"), std::string::npos)
        << cluster.err;
}

}  // namespace
}  // namespace tarvolin::cli::testing
