// The tarvolin command end to end, on the built plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

namespace fs = std::filesystem;

// A 2 x 3 x 4 array with element (i, j, k) = 100i + 10j + k (imaginary part its
// negative), stored in C or Fortran order.
std::vector<double> cube(bool fortran, bool complex) {
    // Each value spells its own index, so 112 can stand at (1, 1, 2) and nowhere else, and a
    // swapped axis shows up as wrong numbers.
    std::vector<double> values;
    // The lambda takes the index, not the position: the loops below choose the storage order by
    // the order in which they call it.
    auto add = [&](std::size_t i, std::size_t j, std::size_t k) {
        double value = static_cast<double>(100 * i + 10 * j + k);
        values.push_back(value);
        // The imaginary part goes right after its real part, the layout of a '<c16' element: two
        // doubles in a row.
        if (complex) values.push_back(-value);
    };
    // The innermost loop runs over the first index, which makes the order Fortran: 0, 100, 10,
    // 110, 20, 120, 1 and so on. With `fortran` false these loops append nothing and the block
    // below fills the vector.
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t c = 0; c < 2; ++c) {
                if (fortran) add(c, b, a);
            }
    // C order, the last index fastest: 0, 1, 2, 3, 10, 11 and so on.
    if (!fortran) {
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 4; ++k) add(i, j, k);
    }
    return values;
}

// With no coefficients the lattice passes X through, so Y shows how X was read.
TEST_F(Command, NpyInEveryOrderComesBackInFortranOrderWithItsShape) {
    for (bool fortran : {false, true}) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "fortran " << fortran << " complex " << complex);
            const std::string descr = complex ? "<c16" : "<f8";
            // The header's order flag and the order of the bytes change together, so all four
            // files describe the same array.
            write("x.npy",
                  npyHeader(descr, fortran, "(2, 3, 4)") + doubleBytes(cube(fortran, complex)));
            // The four passes share one directory. Clearing it makes the files compared below, and
            // the missing counts.npy, the work of this pass.
            fs::remove_all(dir.path() / "out");
            CommandResult result = run({"-k", "", "-x", "x.npy", "-o", "out"});
            ASSERT_EQ(result.status, 0) << result.err;
            // The first dimension counts the samples and the others multiply into channels: 3 * 4
            // = 12 for 2 samples, a wide enough X for the note. The whole of stderr is compared,
            // so a second note would fail here too.
            EXPECT_EQ(result.err,
                      "tarvolin: note: X has 2 samples (rows) and 12 channels (columns); samples "
                      "run down the rows, so X may be transposed\n");
            // The order expected is Fortran whatever the input's was, and the shape stays
            // three-dimensional although the command counts 12 channels. Header and data are
            // compared byte for byte.
            EXPECT_EQ(read("out/y.npy"),
                      npyHeader(descr, true, "(2, 3, 4)") + doubleBytes(cube(true, complex)));
            // One zero state per channel, complex whenever the data are.
            EXPECT_EQ(read("out/states.npy"),
                      npyHeader(descr, true, "(1, 12)") +
                          doubleBytes(std::vector<double>(complex ? 24 : 12, 0.0)));
            // Counts are an output of runs that ask for three outputs, as with -n 3 further down;
            // this run does not.
            EXPECT_FALSE(fs::exists(dir.path() / "out/counts.npy"));
        }
    }
}

// The first run turns C order into Fortran order, so the second one reads a file laid out as the
// command itself writes it. Passing it through again must change no byte, header included.
TEST_F(Command, ReadsItsOwnNpyOutputAgain) {
    write("x.npy", npyHeader("<c16", false, "(2, 3, 4)") + doubleBytes(cube(false, true)));
    ASSERT_EQ(run({"-k", "", "-x", "x.npy", "-o", "first"}).status, 0);
    ASSERT_EQ(run({"-k", "", "-x", "first/y.npy", "-o", "second"}).status, 0);
    EXPECT_EQ(read("second/y.npy"), read("first/y.npy"));
}

TEST_F(Command, CsvWithComplexEntriesComesBackAsAPlusBi) {
    // The rows mix what the reader accepts: a comma with a blank after it, a blank alone as
    // separator, i and j for the imaginary unit, an exponent inside an imaginary part, and a
    // negative zero.
    write("x.csv", "1+2i, 0.1\n-3j 2\n2.5-1e-3i,-0\n");
    CommandResult result = run({"-k", "", "-x", "x.csv", "-o", "out", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    // One complex entry makes the whole array complex, so 2 comes back as 2+0i. A lone -3j gets
    // the real part 0, and -0 keeps its sign.
    EXPECT_EQ(read("out/y.csv"), "1+2i,0.1+0i\n0-3i,2+0i\n2.5-0.001i,-0+0i\n");
    // No coefficients leave one state a channel, so two columns of X give one row of two zeros.
    EXPECT_EQ(read("out/states.csv"), "0+0i,0+0i\n");
}

TEST_F(Command, InlineListsAreColumnsAndTheResultIsPrinted) {
    // y_n = x_n + k x_(n-1) with k = 0.5; the final states are x_(N-1) and the
    // untouched last state.
    CommandResult result = run({"-k", "0.5", "-x", "1,2,3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Traced: 1 + 0.5 * 0 = 1, 2 + 0.5 * 1 = 2.5, 3 + 0.5 * 2 = 4. The comparison covers the
    // layout as well, with the numbers of a column aligned on the right.
    EXPECT_EQ(result.out, "y: 3x1 real\n    1\n  2.5\n    4\nstates: 2x1 real\n  3\n  0\n");

    // A complex coefficient: the forward path uses k unconjugated; the first
    // state ends as the last sample, the second as given.
    result = run({"-k", "0.5i", "-x", "1,0,-2", "-z", "0,7"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Traced: 1 + 0.5i * 0 = 1, 0 + 0.5i * 1 = 0.5i, -2 + 0.5i * 0 = -2. The 7 given as last state
    // comes back as it went in and does not reach y. All values print as complex once one input
    // is.
    EXPECT_EQ(
        result.out,
        "y: 3x1 complex\n    1+0i\n  0+0.5i\n   -2+0i\nstates: 2x1 complex\n  -2+0i\n   7+0i\n");
}

TEST_F(Command, LargeOutputsAreShownByTheirShape) {
    std::string column;
    // The values repeat 0 to 6, which fixes the last two samples by hand: 98 is a multiple of 7,
    // so x_98 is 0 and x_99 is 1.
    for (int n = 0; n < 100; ++n) column += std::to_string(n % 7) + "\n";
    write("x.txt", column);
    // Final states: x_99 = 1, then x_98 + 0.25 x_99 = 0.25, then the untouched one.
    CommandResult result = run({"-k", "0.25,0.5", "-x", "x.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Each output is judged by its own size: the 100 values of y are replaced by their count and a
    // hint, while the three states of the same run are still printed.
    EXPECT_EQ(result.out,
              "y: 100x1 real (100 values; --out DIR writes them)\nstates: 3x1 real\n"
              "     1\n  0.25\n     0\n");
}

TEST_F(Command, ThreeOutputsGiveTheHistoryAndTheCounts) {
    // Exact quantizers count their calls: 2 per stage and sample on each of the
    // three arithmetic quantizers.
    CommandResult result =
        run({"-k", "0.5", "-x", "1,2,3", "-n", "3", "-o", "out", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read("out/y.csv"), "1\n2.5\n4\n");
    // The history has one column more than there are samples: the initial states come first, then
    // the states after each sample. The first state follows x as 1, 2, 3, and the last one stays
    // 0.
    EXPECT_EQ(read("out/states.csv"), "0,1,2,3\n0,0,0,0\n");
    EXPECT_EQ(read("out/counts.csv"), "6\n6\n6\n");

    // One object in all three roles counts 6 calls a sample and enters the sum
    // three times.
    result = run({"-k", "0.5", "-x", "1,2,3", "-n", "3", "-o", "shared", "--format", "csv",
                  "--product", "same:multiplicand", "--sum", "same:product"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The product role points at the multiplicand and the sum role at the product, so the chain of
    // references ends at one object. Its 6 calls a sample are added once for each role: 3 * 6 =
    // 18.
    EXPECT_EQ(read("shared/counts.csv"), "18\n18\n18\n");
    // Sharing changes the counting and not the arithmetic: y is the same as with three separate
    // exact quantizers.
    EXPECT_EQ(read("shared/y.csv"), "1\n2.5\n4\n");
}

// Finds a row of the printed table by its first word and splits it at blanks. The name stays in
// the result, so for a statistics row index 0 is the role, 1 the quantizer and the numbers start
// at 2.
std::vector<std::string> wordsOfLine(const std::string& text, const std::string& first) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        // A blank line yields no words, and front() on an empty vector is undefined, hence the
        // test before it.
        if (!words.empty() && words.front() == first) return words;
    }
    // No such line gives an empty vector, so the row's size has to be looked at before its words
    // are used.
    return {};
}

TEST_F(Command, StatsShowWhatEachQuantizerSaw) {
    // Products k*s and k*f, sample by sample: 0 and 0.5, 0.5 and 1, 1 and 1.5;
    // q15 holds none of 1, 1 and 1.5.
    CommandResult result = run({"-k", "0.5", "-x", "1,2,3", "--product", "q15", "--q4",
                                "same:product", "--stats", "-o", "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> product = wordsOfLine(result.out, "product");
    // Two words of naming and five figures. This is an ASSERT because the indexing and iterator
    // arithmetic below need all seven.
    ASSERT_EQ(product.size(), 7u) << result.out;
    // q15 is reported under its general form, a 16-bit word with 15 fraction bits. rfind with
    // position 0 is a starts-with test, so options may follow the form.
    EXPECT_EQ(product[1].rfind("fixed:16:15", 0), 0u) << product[1];
    const std::vector<std::string> seen = {"6", "3", "0", "0", "1.5"};
    // The first figure is the 6 calls, 2 for each of 3 samples, the second the 3 products beyond
    // the range, and the last the largest magnitude, 0.5 * 3 = 1.5. The largest value q15 holds is
    // 1 - 2^-15, which is why even a product of exactly 1 counts.
    EXPECT_EQ(std::vector<std::string>(product.begin() + 2, product.end()), seen) << result.out;
    // q4 is the same object: its own line says so and shows the same totals.
    std::vector<std::string> q4 = wordsOfLine(result.out, "q4");
    ASSERT_EQ(q4.size(), 7u) << result.out;
    EXPECT_EQ(q4[1], "same:product");
    EXPECT_EQ(std::vector<std::string>(q4.begin() + 2, q4.end()), seen) << result.out;
    // q5 quantizes nothing; sum sees k*s + f and k*f + s (6 sums).
    std::vector<std::string> q5 = wordsOfLine(result.out, "q5");
    // A quantizer that was never called shows zero counts, and dashes where there is no value to
    // report.
    EXPECT_EQ(std::vector<std::string>(q5.begin() + 2, q5.end()),
              (std::vector<std::string>{"0", "0", "0", "-", "-"}))
        << result.out;
    EXPECT_EQ(wordsOfLine(result.out, "sum").at(2), "6") << result.out;
    // A 128-byte header and three 8-byte doubles make 152 bytes: --stats prints its table and the
    // files are still written.
    EXPECT_EQ(read("out/y.npy").size(), 128u + 3 * 8);
}

TEST_F(Command, CompareMeasuresAgainstExactArithmetic) {
    // With k = 0 and a single sample, the sum quantizer is the one source of error, so the
    // expected figures can be worked out by hand.
    CommandResult result = run({"-k", "0", "-x", "0.3", "--sum", "q15", "--compare"});
    ASSERT_EQ(result.status, 0) << result.err;
    // y = 0.3 rounded to a multiple of 2^-15; the reference is 0.3 itself.
    const double error = std::abs(std::round(0.3 * 32768) / 32768 - 0.3);
    // 0.3 * 32768 = 9830.4 rounds to 9830, an error of 0.4 / 32768, about 1.22e-05. The ratio 0.3
    // / error is 24576, or 87.81 dB. With one sample the maximum and the rms error are the same
    // number.
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "  samples        1\n  max abs error  %.6g\n  rms error      %.6g\n"
                  "  snr            %.2f dB\n",
                  error, error, 20 * std::log10(0.3 / error));
    // The comparison is searched for inside the output, since y and the states are printed as
    // well.
    EXPECT_NE(result.out.find("compare: Y against exact arithmetic at 256 bits\n" +
                              std::string(expected)),
              std::string::npos)
        << result.out;

    result = run({"-k", "0.5", "-x", "1,2,3", "--compare"});
    // Exact quantizers leave no error on these inputs, so the ratio divides by zero and is shown
    // as inf.
    EXPECT_NE(result.out.find("  max abs error  0\n  rms error      0\n  snr            inf dB\n"),
              std::string::npos)
        << result.out;
}

// A command line with its exit status and the whole of its stderr. Among the cases below, 1 goes
// with arguments that can be read but that the filter turns down, and 2 with options, numbers or
// files that the command cannot make sense of.
struct ErrorCase {
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

TEST_F(Command, ErrorsGiveTheirStatusAndMessageAndWriteNothing) {
    // The bad entry sits in the third row, first column, which is where the message has to point:
    // x.csv:3:1.
    write("x.csv", "1\n2\nfoo\n");
    // Two rows are the right number of states for one coefficient. The two columns against an X of
    // one channel are then the one thing wrong, so the message about dimensions is reached.
    write("zi.csv", "0,0\n0,0\n");
    const ErrorCase cases[] = {
        {{"-k", "0.5", "-x", "1,2", "-z", "0,0,0"},
         1,
         "tarvolin: length(zi) must be equal to length(lattice)+1.\n"},
        {{"-k", "0.5", "-x", "1,2", "--sum", "q15,class=no.such"},
         1,
         "This parameter must be a quantizer.\ntarvolin: that parameter is the --sum quantizer "
         "(input 9), handed over under class \"no.such\"\n"},
        {{"-k", "0.5", "-x", "1,2", "-z", "zi.csv"}, 1, "Dimensions of X and ZI must match.\n"},
        {{"-k", "0.5", "-x", "1,2", "--product", "q16"},
         2,
         "tarvolin: --product \"q16\": unknown quantizer \"q16\" (exact, fixed:W:F, float:E:M, "
         "trim:P, q15, q31, half, bfloat16, single, double or same:ROLE expected); did you "
         "mean \"fixed:17:16\"?\n"},
        {{"-k", "0.5", "-x", "1,2", "--sum", "q15,rounding=up"},
         2,
         "tarvolin: --sum \"q15,rounding=up\": unknown rounding \"up\" "
         "(nearest|convergent|floor|ceil|zero expected)\n"},
        {{"-k", "0.5", "-x", "x.csv"}, 2, "tarvolin: --data: x.csv:3:1: not a number: \"foo\"\n"},
        {{"-k", "0.5,x", "-x", "1"},
         2,
         "tarvolin: --coefficients: \"0.5,x\":1:5: not a number: \"x\"\n"},
        {{"-k", "k.npy", "-x", "1"},
         2,
         "tarvolin: --coefficients: k.npy: cannot open the file: No such file or directory\n"},
        {{"-k", "0.5", "-x", "1", "-z", "z.txt"},
         2,
         "tarvolin: --states: z.txt: cannot open the file: No such file or directory\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> arguments = c.arguments;
        // Every kind of output is asked for, so that a failing run would have something to print
        // and to write if it got that far.
        arguments.insert(arguments.end(), {"-o", "out", "--stats", "--compare"});
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        // The cases share one directory, so the listing must hold just the two inputs after each
        // of them: not even an empty `out` may be left.
        EXPECT_EQ(listing(), (std::set<std::string>{"x.csv", "zi.csv"}));
    }
}

// No file that a run reads is replaced or removed by its outputs, and an
// earlier run's files go only where its report lists them.
TEST_F(Command, NothingARunReadsIsReplacedOrRemoved) {
    struct Case {
        std::vector<std::string> arguments;  // in a directory holding d/y.csv and d/states.csv
        int status;
        std::string err;  // its start
    };
    const Case cases[] = {
        // Writing npy leaves the CSV it read (no report lists it).
        {{"filter", "-k", "0.5", "-x", "d/y.csv", "-o", "d"}, 0, ""},
        {{"filter", "-k", "0.5", "-x", "1,2", "-z", "d/states.csv", "-o", "d"}, 0, ""},
        {{"lpc", "-x", "d/y.csv", "--order", "1", "-o", "d"},
         0,
         "tarvolin: note: d also holds k.csv"},
        // An output of the input's own name would replace it.
        {{"filter", "-k", "0.5", "-x", "d/y.csv", "-o", "d", "--format", "csv"},
         2,
         "tarvolin: --out: "},
        {{"filter", "-k", "0.5", "-x", "d/y.csv", "--report", "d/y.csv"},
         2,
         "tarvolin: --report: d/y.csv: is an input of this run"},
        // convert -k writes a: read from a.csv, it would replace it.
        {{"convert", "-k", "d/a.csv", "-o", "d", "--format", "csv"}, 2, "tarvolin: --out: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        // Each case starts from a fresh d with the same four files and no report.json, so nothing
        // in d marks them as an earlier run's output.
        std::filesystem::remove_all(dir.path() / "d");
        std::filesystem::create_directory(dir.path() / "d");
        write("d/y.csv", "1\n2\n3\n");
        write("d/states.csv", "0\n0\n");
        write("d/k.csv", "0.5\n");
        write("d/a.csv", "1\n0.5\n");
        // The cases name their own subcommand, so they go through runCommand directly.
        const CommandResult result = runCommand(c.arguments, dir.path().string());
        EXPECT_EQ(result.status, c.status) << result.err;
        // An empty `err` is a prefix of everything: those cases check the status and the files but
        // not what a note may say.
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
        // Checked after failures and successes alike: a refused run must leave its input whole,
        // and so must one that writes .npy files beside it.
        EXPECT_EQ(read("d/y.csv"), "1\n2\n3\n");
        EXPECT_EQ(read("d/states.csv"), "0\n0\n");
        EXPECT_EQ(read("d/a.csv"), "1\n0.5\n");
    }
    // Chained runs: the second reads the first's y.csv, which the first's
    // report lists, and writes npy into the same directory: y.csv stays, the
    // first run's other files go.
    std::filesystem::remove_all(dir.path() / "d");
    ASSERT_EQ(run({"-k", "0.5", "-x", "1,2", "-o", "d", "--format", "csv"}).status, 0);
    const CommandResult chained = run({"-k", "0.5", "-x", "d/y.csv", "-o", "d"});
    ASSERT_EQ(chained.status, 0) << chained.err;
    // states.csv is the file that goes: the first run's report lists it and the second run does
    // not read it. y.csv is listed as well, but being the second run's input saves it.
    EXPECT_EQ(listing(),
              (std::set<std::string>{"d", "d/y.csv", "d/y.npy", "d/states.npy", "d/report.json"}));
    // A failed write into a new nested directory leaves none of its parents.
    const CommandResult failed =
        run({"-k", "0", "-x", "2", "-o", "a/b/out", "--format", "wav", "--wav-subtype", "pcm16"});
    // With k = 0 the output is y = 2, beyond the full scale of 1 that 16-bit PCM can hold, so the
    // run fails at writing.
    EXPECT_EQ(failed.status, 2) << failed.err;
    // Looking at the topmost name is enough: without `a` neither a/b nor a/b/out can exist.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
}

// --report into what is not a regular file is written straight through; a
// regular file is replaced whole, never through a name that a link could
// have been planted at.
TEST_F(Command, ReportsGoIntoFifosAndLinksAreNotFollowed) {
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread
    // and has to start before the command runs.
    std::thread reader([&] { received = readBytes(fifo); });
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "--report", "pipe"});
    // The thread fills `received`, so it must have ended before the string is looked at. It ends
    // when the command closes its end of the pipe.
    reader.join();
    EXPECT_EQ(result.status, 0) << result.err;
    // Replacing the name with a new file would have turned the pipe into a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(received.rfind("{", 0), 0u) << received;
    // The old temporary name is no way to make the run write elsewhere.
    write("target", "mine");
    std::filesystem::create_symlink(dir / "target", dir / "r.json.partial");
    result = run({"-k", "0.5", "-x", "1,2", "--report", "r.json"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Had the report been written through the link, it would have landed in `target`.
    EXPECT_EQ(read("target"), "mine");
    EXPECT_EQ(read("r.json").rfind("{", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::path(dir / "r.json.partial")));
    // (listing() names the link by its target.)
    EXPECT_EQ(listing(), (std::set<std::string>{"pipe", "target", "r.json"}));
}

TEST_F(Command, AnErrorLeavesAnExistingOutputDirectoryAsItWas) {
    fs::create_directory(dir.path() / "out");
    write("out/y.npy", "old");
    // One coefficient needs two states and -z gives one, so the run is refused with status 1.
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "-z", "0", "-o", "out"});
    EXPECT_EQ(result.status, 1);
    // The directory is there already, so the proof is in its content: nothing added and the old
    // y.npy still in place.
    EXPECT_EQ(listing(), (std::set<std::string>{"out", "out/y.npy"}));
    EXPECT_EQ(read("out/y.npy"), "old");

    // A run that succeeds writes its own files; y.npy, which no report of an
    // earlier run lists, may be the user's and stays.
    result = run({"-k", "0.5", "-x", "1,2", "-o", "out", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(listing(), (std::set<std::string>{"out", "out/y.csv", "out/states.csv",
                                                "out/report.json", "out/y.npy"}));
    EXPECT_EQ(read("out/y.csv"), "1\n2.5\n");
    EXPECT_EQ(read("out/y.npy"), "old");

    // A regular file where a directory is wanted, even an empty one, is refused and not replaced.
    write("file", "");
    result = run({"-k", "0.5", "-x", "1,2", "-o", "file"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "tarvolin: --out: " + (dir / "file") + ": exists and is not a directory\n");
}

TEST_F(Command, AnOutputNameTakenByADirectoryStopsBeforeAnyFileMoves) {
    // `states.npy` is a directory with something in it, so it can be neither overwritten by a file
    // nor removed as an empty directory.
    fs::create_directories(dir.path() / "out/states.npy/inside");
    write("out/y.npy", "old");
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "-o", "out"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tarvolin: --out: " + (dir / "out/states.npy") + ": is a directory\n");
    EXPECT_EQ(listing(), (std::set<std::string>{"out", "out/y.npy", "out/states.npy",
                                                "out/states.npy/inside"}));
    // y.npy could have been replaced without trouble. That it is still the old one shows the clash
    // was found before the first output was put in place.
    EXPECT_EQ(read("out/y.npy"), "old");
}

TEST_F(Command, ANewOutputDirectoryHasTheUsualPermissions) {
    // A directory made the ordinary way serves as the yardstick: the mode depends on the umask of
    // the process, so a fixed number could not be expected here.
    fs::create_directory(dir.path() / "usual");
    ASSERT_EQ(run({"-k", "0.5", "-x", "1,2", "-o", "made/out"}).status, 0);
    EXPECT_EQ(fs::status(dir.path() / "made/out").permissions(),
              fs::status(dir.path() / "usual").permissions());
}

TEST_F(Command, WritesIntoAnExistingDirectoryWhoseParentIsReadOnly) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directories(dir.path() / "locked/out");
    // Without write permission on the parent no entry can be created or renamed beside `out`, so
    // the run has to do its work inside `out` itself.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    CommandResult result = run({"-k", "0.5", "-x", "1,2", "-o", "locked/out"});
    // Restored before the assertion, which returns from the test on failure: deleting `out` later
    // needs write permission on its parent.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(listing(), (std::set<std::string>{"locked", "locked/out", "locked/out/y.npy",
                                                "locked/out/states.npy"}));
}

TEST_F(Command, CommandLineMistakesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"-x", "1"},                                // no coefficients
        {"-k", "1", "-x", "1", "-n", "4"},          // outputs out of range
        {"-k", "1", "-x", "1", "--format", "csv"},  // --format without --out
        {"-k", "1", "-x", "1", "-o", "out", "--format", "mat"},
        {"-k", "1", "-x", "1", "--bogus"},
    };
    for (const auto& arguments : cases) {
        CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back() << ": " << result.err;
        // The wording is left open here; what counts is that the status is 2 and that some message
        // is given.
        EXPECT_NE(result.err, "");
    }
    CommandResult result = run({"-k", "1", "-x", "1", "--plugin", "no/such/plugin.so"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --plugin: cannot load the plug-in: ", 0), 0u)
        << result.err;
    // A command line without even a subcommand is a usage error as well.
    EXPECT_EQ(runCommand({}, dir.path().string()).status, 2);

    // An empty array with more columns than the host can hold.
    write("big.npy", npyHeader("<f8", false, "(0, 1099511627777)"));
    // Zero rows mean that no data follow the header, so the file is complete as it stands, and the
    // count of 2^40 + 1 columns is itself what has to be refused.
    result = run({"-k", "1", "-x", "big.npy"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tarvolin: --data: big.npy: ", 0), 0u) << result.err;
}

TEST_F(Command, HelpExplainsEveryOptionWithExamples) {
    // The general help and the help of filter must both contain every string of the list.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"filter", "--help"}}) {
        CommandResult result = runCommand(arguments, dir.path().string());
        EXPECT_EQ(result.status, 0);
        // The strings are matched literally, spaces and line breaks included: the formulas with
        // their alignment, and the sentence that wraps after "quantizer;". Wrapping that help text
        // differently means changing the entry here.
        for (const char* word : {"--coefficients",
                                 "--data",
                                 "--states",
                                 "--q4",
                                 "--q5",
                                 "--q6",
                                 "--multiplicand",
                                 "--product",
                                 "--sum",
                                 "--outputs",
                                 "--out",
                                 "--format",
                                 "--stats",
                                 "--compare",
                                 "--plugin",
                                 "--structure",
                                 "tarvolin filter --structure synthesis",
                                 "f_i     = f_(i+1) - k_i * s_i",
                                 "same:ROLE",
                                 "bfloat16",
                                 "overflow=saturate|wrap",
                                 "tarvolin filter -k",
                                 "--wav-subtype",
                                 "--sample-rate",
                                 "--stdin-format",
                                 "--scale",
                                 "--scale 2^-15",
                                 "--report",
                                 "--compare-precision",
                                 "--trace",
                                 "--trace-limit",
                                 "--block-size",
                                 "--quiet",
                                 "--verbose",
                                 "f_(i+1) = f_i + k_i * s_i",
                                 "g_(i+1) = s_i + h_i * f_i",
                                 "conjugate",
                                 "VARIANTS",
                                 "A  coefficients and data complex",
                                 "E  everything real",
                                 "NAN AND INFINITY",
                                 "no rounding by the quantizer;\n  the arithmetic rounds at the "
                                 "working precision",
                                 "--q4 exact,precision=256",
                                 "report.json",
                                 "trace.json"}) {
            // An EXPECT, so one run reports every missing string, each with the command line it
            // was missing from.
            EXPECT_NE(result.out.find(word), std::string::npos)
                << arguments.front() << ": " << word;
        }
    }
}

TEST_F(Command, ColumnsTakeXsColumnsByNumberOrHeaderName) {
    // A spreadsheet's export: a time column, then two channels.
    write("rec.csv", "time,left,right\n0,0.5,0.25\n1,0.125,-0.5\n2,-0.75,1\n");
    // The expected selections written out by hand, without a header: left is column 2 of rec.csv
    // and right is column 3.
    write("left.csv", "0.5\n0.125\n-0.75\n");
    write("right-left.csv", "0.25,0.5\n-0.5,0.125\n1,-0.75\n");
    write("both.csv", "0.5,0.25\n0.125,-0.5\n-0.75,1\n");
    // One sample and 2 * 2 = 4 columns, stored in Fortran order, so column n holds the value n and
    // column 3 must give 3.
    write("cube.npy", npyHeader("<f8", true, "(1, 2, 2)") + doubleBytes({1, 2, 3, 4}));
    write("cube-3.csv", "3\n");
    struct Case {
        std::string x;
        std::string columns;
        std::string same;  // X with just those columns
    };
    // Columns come in the order asked for, not in the file's order: "right,2" gives column 3, then
    // column 2. Numbers, ranges and names can be mixed, and blanks around a name are dropped.
    const Case cases[] = {
        {"rec.csv", "2", "left.csv"},
        {"rec.csv", "left", "left.csv"},
        {"rec.csv", "2,3", "both.csv"},
        {"rec.csv", "2-3", "both.csv"},
        {"rec.csv", " left , right ", "both.csv"},
        {"rec.csv", "right,2", "right-left.csv"},
        {"rec.csv", "3,left", "right-left.csv"},
        // Columns are all the dimensions after the first, in column-major order.
        {"cube.npy", "3", "cube-3.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const CommandResult result = run({"-k", "0.5,-0.25", "-x", c.x, "--columns", c.columns});
        ASSERT_EQ(result.status, 0) << result.err;
        const CommandResult same = run({"-k", "0.5,-0.25", "-x", c.same});
        ASSERT_EQ(same.status, 0) << same.err;
        // Equal printed output means equal shape, values and final states, so a selected column is
        // filtered just like a file that holds nothing else.
        EXPECT_EQ(result.out, same.out);
    }
    // lpc takes one channel: --columns picks it.
    const CommandResult lpc =
        runCommand({"lpc", "-x", "rec.csv", "--columns", "left", "--order", "1"}, dir.path());
    const CommandResult lpcSame = runCommand({"lpc", "-x", "left.csv", "--order", "1"}, dir.path());
    ASSERT_EQ(lpc.status, 0) << lpc.err;
    // rec.csv has three columns, so this also shows that the selection is made before lpc looks at
    // the number of channels.
    EXPECT_EQ(lpc.out, lpcSame.out);
}

TEST_F(Command, ColumnsNamingNoColumnOfXAreUsageErrors) {
    write("rec.csv", "time,left,right\n0,0.5,0.25\n1,0.125,-0.5\n");
    // The first row is numeric, so it is data: this file has two columns and no names to select
    // by.
    write("bare.csv", "0,0.5\n1,0.125\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // Each message repeats the option as typed and then says what would have been accepted: the
    // header's names, the range of numbers, or the range turned round.
    const Case cases[] = {
        {{"-x", "rec.csv", "--columns", "centre"},
         "tarvolin: --columns \"centre\": \"centre\" is not a column of rec.csv; its header "
         "names: \"time\", \"left\", \"right\"\n"},
        {{"-x", "rec.csv", "--columns", "4"},
         "tarvolin: --columns \"4\": column 4 is not one of rec.csv's 3 columns (1 to 3)\n"},
        {{"-x", "rec.csv", "--columns", "0"},
         "tarvolin: --columns \"0\": column 0 is not one of rec.csv's 3 columns (1 to 3)\n"},
        {{"-x", "rec.csv", "--columns", "3-2"},
         "tarvolin: --columns \"3-2\": the range 3-2 runs backwards (write 2-3)\n"},
        {{"-x", "rec.csv", "--columns", "2,,3"},
         "tarvolin: --columns \"2,,3\": an empty item (numbers from 1, ranges a-b or header "
         "names)\n"},
        {{"-x", "bare.csv", "--columns", "left"},
         "tarvolin: --columns \"left\": \"left\" names no column: bare.csv has no header row "
         "of names (give column numbers, 1 to 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // Giving -o lets the last check tell that the selection failed before any directory was
        // made.
        std::vector<std::string> arguments = {"-k", "0.5", "-o", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    }
}

}  // namespace
}  // namespace tarvolin::cli::testing
