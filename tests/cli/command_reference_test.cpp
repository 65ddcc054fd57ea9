// --compare against a signal the user gives (--reference, in filter and sweep),
// and the reference and error that --compare writes as WAV to listen to.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

// Runs the command against a reference signal read from a file and checks the SNR it prints,
// reports and tabulates, plus the WAV files it writes for the comparison. The fixture's
// constructor comes first: it writes x.csv and makes the reference, wanted/y.csv, by running the
// command with a 10-bit sum. The tests then run an 8-bit sum against it, read the output files
// back through the helpers here, and compute the expected SNR from those samples rather than
// taking the command's own figure.
std::vector<double> csvColumn(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<double> values;
    for (std::string line; std::getline(file, line);) values.push_back(std::stod(line));
    return values;
}

// The samples of a one-channel sound file and its rate, by libsndfile.
std::vector<double> soundSamples(const std::filesystem::path& path, int& rate) {
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    // An ASSERT needs a function returning void, so the failure is recorded above and an empty
    // vector returned here, with rate left as it was.
    if (file == nullptr) return {};
    EXPECT_EQ(info.channels, 1);
    std::vector<double> samples(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

// The SNR of y against the reference, as the command rounds it.
std::string snrText(const std::vector<double>& y, const std::vector<double>& reference) {
    // Identical signals leave noise at 0: the quotient is then infinite, and so is its logarithm,
    // which prints as inf, the same word the command uses.
    double signal = 0;
    double noise = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        signal += reference[n] * reference[n];
        noise += (y[n] - reference[n]) * (y[n] - reference[n]);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", 10 * std::log10(signal / noise));
    return text;
}

// GoogleTest builds a new object for each test, so the run in the constructor is repeated in each
// one's own directory and no test sees another's files.
class Reference : public Command {
  protected:
    Reference() {
        std::ostringstream x;
        // The phase is 0.005 n^2, so the frequency climbs by 0.01 radian per sample and reaches
        // about 1.99 at n = 199.
        for (int n = 0; n < 200; ++n) x << 0.8 * std::sin(0.05 * n * n / 10.0) << '\n';
        write("x.csv", x.str());
        // The signal to compare against: the run with a 10-bit sum.
        EXPECT_EQ(run({"-k", "0.5,-0.3", "-x", "x.csv", "--sum", "fixed:10:9", "-o", "wanted",
                       "--format", "csv"})
                      .status,
                  0);
    }
};

TEST_F(Reference, FilterAndSweepMeasureAgainstTheGivenSignal) {
    ASSERT_EQ(run({"-k", "0.5,-0.3", "-x", "x.csv", "--sum", "fixed:8:7", "-o", "narrow",
                   "--format", "csv"})
                  .status,
              0);
    const std::vector<double> wanted = csvColumn(dir / "wanted/y.csv");
    const std::vector<double> narrow = csvColumn(dir / "narrow/y.csv");
    // This is the arithmetic that made wanted/y.csv, so the error is exactly zero and the SNR
    // infinite.
    CommandResult same = run(
        {"-k", "0.5,-0.3", "-x", "x.csv", "--sum", "fixed:10:9", "--reference", "wanted/y.csv"});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("compare: Y against wanted/y.csv\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("snr            inf dB\n"), std::string::npos) << same.out;
    CommandResult other = run({"-k", "0.5,-0.3", "-x", "x.csv", "--sum", "fixed:8:7", "--reference",
                               "wanted/y.csv", "-o", "out"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("snr            " + snrText(narrow, wanted) + " dB\n"),
              std::string::npos)
        << other.out;
    const nlohmann::json report = nlohmann::json::parse(read("out/report.json"));
    EXPECT_EQ(report["compare"]["reference_file"], "wanted/y.csv");
    // --reference turns the comparison on without --compare. The precision is null because the
    // reference was read, not computed.
    EXPECT_TRUE(report["compare"]["reference_precision"].is_null());

    // W takes 8 and 10, giving fixed:8:7 and fixed:10:9: the two sums already run by filter, whose
    // SNRs the table must repeat.
    CommandResult swept =
        runCommand({"sweep", "-k", "0.5,-0.3", "-x", "x.csv", "--reference", "wanted/y.csv",
                    "--vary", "W=8..10:2", "--sum", "fixed:{W}:{W-1}"},
                   dir.path().string());
    ASSERT_EQ(swept.status, 0) << swept.err;
    std::istringstream table(swept.out);
    std::vector<std::vector<std::string>> rows;
    std::size_t snrColumn = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        // The header names the column ("snr dB": two words).
        const auto snr = std::find(row.begin(), row.end(), "snr");
        if (row.size() > 1 && row[0] == "point" && snr != row.end()) {
            snrColumn = static_cast<std::size_t>(snr - row.begin());
        }
        if (row.size() > 3 && (row[1] == "8" || row[1] == "10")) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 2u) << swept.out;
    // Column 0 is headed point, so 0 here means that no header with snr was found.
    ASSERT_GT(snrColumn, 0u) << swept.out;
    EXPECT_EQ(rows[0][snrColumn], snrText(narrow, wanted));
    EXPECT_EQ(rows[1][snrColumn], "inf");
}

TEST_F(Reference, OfAnotherShapeIsAUsageErrorBeforeAnyRun) {
    write("short.csv", "0.5\n0.25\n");
    const std::string message =
        "tarvolin: --reference short.csv: 2x1 values, but Y has X's shape, 200x1\n";
    CommandResult filter =
        run({"-k", "0.5", "-x", "x.csv", "--reference", "short.csv", "-o", "out"});
    EXPECT_EQ(filter.status, 2);
    EXPECT_EQ(filter.err, message);
    CommandResult sweep = runCommand({"sweep", "-k", "0.5", "-x", "x.csv", "--reference",
                                      "short.csv", "--vary", "W=8..9", "--sum", "fixed:{W}:{W-1}"},
                                     dir.path().string());
    EXPECT_EQ(sweep.status, 2);
    EXPECT_EQ(sweep.err, message);
    // The shapes are checked before the output directory is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST_F(Reference, CompareAsWavWritesTheReferenceAndTheErrorToListenTo) {
    // The double subtype stores samples unrounded, so the comparisons below can ask for equality.
    CommandResult result =
        run({"-k", "0.5,-0.3", "-x", "x.csv", "--sum", "fixed:8:7", "--reference", "wanted/y.csv",
             "-o", "out", "--format", "wav", "--wav-subtype", "double", "--sample-rate", "8000"});
    ASSERT_EQ(result.status, 0) << result.err;
    int rate = 0;
    const std::vector<double> y = soundSamples(dir / "out/y.wav", rate);
    const std::vector<double> reference = soundSamples(dir / "out/reference.wav", rate);
    EXPECT_EQ(rate, 8000);
    const std::vector<double> error = soundSamples(dir / "out/error.wav", rate);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(reference, csvColumn(dir / "wanted/y.csv"));
    ASSERT_EQ(error.size(), y.size());
    // The error is Y minus the reference, in that sign.
    for (std::size_t n = 0; n < y.size(); ++n) EXPECT_EQ(error[n], y[n] - reference[n]) << n;
    // Without --compare, only Y.
    ASSERT_EQ(run({"-k", "0.5", "-x", "x.csv", "-o", "plain", "--format", "wav"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "plain/error.wav"));
}

}  // namespace
}  // namespace tarvolin::cli::testing
