// The limit-cycle search against brute force (fixed_point_synthesis.h) from
// every start of few-bit sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fixed_point_synthesis.h"
#include "tarvolin/host/limit_cycles.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/sweep.h"

namespace {

using namespace tarvolin;
using namespace tarvolin::limit_cycles;
using namespace tarvolin::testing;

// The plugin is loaded on first use and then shared by the tests of this process. Being static, it
// outlives the RingingCheck that keeps a pointer to it.
Plugin& synthesisPlugin() {
    static Plugin plugin(TARVOLIN_SYNTHESIS_PLUGIN_PATH);
    return plugin;
}

// A setup with the coefficients it points to.
struct OwnedSetup {
    // Owns the array behind setup.coefficients, so a copy of setup must not be used after this
    // object is gone.
    HostArrayPtr coefficients;
    SearchSetup setup;
};

// Builds the search for a section whose last three roles share one format, matching the single
// Format that bruteForce takes.
OwnedSetup setupOf(const std::vector<std::int64_t>& k, const Format& format,
                   std::uint64_t samples) {
    OwnedSetup owned;
    owned.coefficients = makeDoubleArray({k.size(), 1}, false);
    for (std::size_t i = 0; i < k.size(); ++i) {
        owned.coefficients->realData[i] =
            std::ldexp(static_cast<double>(k[i]), -coefficientFraction);
    }
    SearchSetup& setup = owned.setup;
    setup.coefficients = owned.coefficients.get();
    // The position is the role: index 4 is the product and 5 the sum, which the test of refused
    // sum formats relies on when it overwrites specs[5].
    setup.specs = {"exact", "exact", "exact", specOf(format), specOf(format), specOf(format)};
    for (std::size_t role = 0; role < roleCount; ++role) {
        // These option names end up in error messages, such as the --sum "exact" looked for below.
        setup.names[role] = roleOption(static_cast<Role>(role));
    }
    setup.samples = samples;
    return owned;
}

// What a case must show beyond agreeing with brute force, so that a table entry cannot quietly
// stop exercising the behavior it is there for.
enum class Expect { rings, decays, wrapOscillation, someUndecided };

struct Case {
    const char* name;
    std::vector<std::int64_t> k;  // over 2^coefficientFraction
    Format format;
    // Upper limit on the samples run from a start; the same wrap-around section appears with 400
    // and with 20 to get both decided and undecided starts.
    std::uint64_t samples;
    Expect expect;
};

// Worked in codes: 4 x 15/16 = 3.75 rounds to nearest back to 4, so the size never shrinks, while
// rounding toward zero gives 3 and so on down to 0. With 13/16, code 3 gives 2.4375 and falls to
// 2, but 2 gives 1.625 and stays at 2, so the ringing is smaller yet still there.
const Case cases[] = {
    // 15/16 s rounds back to s: the sign flips each sample and never decays.
    {"first order, rounding to nearest, rings",
     {sixteenths(15)},
     {4, 3, false, false},
     200,
     Expect::rings},
    {"first order, negative coefficient, rings",
     {sixteenths(-13)},
     {5, 4, false, false},
     200,
     Expect::rings},
    // Magnitude truncation shrinks |s| every sample: every start decays.
    {"first order, rounding toward zero, decays",
     {sixteenths(15)},
     {4, 3, true, false},
     200,
     Expect::decays},
    {"second order, rounding toward zero, decays",
     {sixteenths(-11), sixteenths(9)},
     {4, 3, true, false},
     200,
     Expect::decays},
    // A stable second-order section whose sums wrap around keeps a large cycle going.
    {"second order, wrap-around overflow oscillation",
     {sixteenths(15), sixteenths(15)},
     {5, 4, false, true},
     400,
     Expect::wrapOscillation},
    // Too few samples for the long cycles: those starts stay undecided.
    {"second order, wrap-around, few samples",
     {sixteenths(15), sixteenths(15)},
     {5, 4, false, true},
     20,
     Expect::someUndecided},
};

TEST(LimitCycles, EveryStartOfAFewBitSectionAsBruteForceFindsIt) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t stages = c.k.size();
        const std::vector<States> starts = everyStart(stages, c.format);
        HostArrayPtr zi = makeDoubleArray({stages + 1, starts.size()}, false);
        for (std::size_t t = 0; t < starts.size(); ++t) {
            for (std::size_t i = 0; i < stages; ++i) {
                // Columns are contiguous, one start in each, with stages + 1 rows. For two stages,
                // start 1 fills indices 3 and 4, and index 5, its last row, is not written.
                zi->realData[t * (stages + 1) + i] =
                    std::ldexp(static_cast<double>(starts[t][i]), -c.format.fraction);
            }
        }
        // The temporary OwnedSetup lives until the end of the full expression, so the coefficients
        // it owns stay valid throughout the search.
        const std::vector<StartResult> found =
            findLimitCycles(synthesisPlugin(), setupOf(c.k, c.format, c.samples).setup, *zi);
        ASSERT_EQ(found.size(), starts.size());

        // Gathered over all the starts of the case and checked against c.expect at the end;
        // agreement with brute force alone would not show that any start rang or wrapped.
        bool anyRings = false;
        bool anyWraps = false;
        bool allDecay = true;
        bool anyUndecided = false;
        for (std::size_t t = 0; t < starts.size(); ++t) {
            SCOPED_TRACE("start " + std::to_string(t));
            const BruteForce truth = bruteForce(starts[t], c.k, c.format, c.samples);
            const StartResult& result = found[t];
            // Handled first, because an undecided start has no start sample or period: the search
            // must say so with an empty startSample instead of offering a guess.
            if (!truth.decided) {
                EXPECT_EQ(result.outcome, Outcome::undecided);
                EXPECT_FALSE(result.startSample);
                allDecay = false;
                anyUndecided = true;
                continue;
            }
            // Compares an optional with a number, so an empty result fails here too. It applies to
            // decaying starts as well as ringing ones.
            EXPECT_EQ(result.startSample, truth.start);
            if (truth.allZero) {
                EXPECT_EQ(result.outcome, Outcome::decays);
                EXPECT_FALSE(result.period);
                continue;
            }
            allDecay = false;
            anyRings = true;
            // Counts only overflow inside the repeating cycle; a wrap on the way to it would not
            // make an overflow oscillation.
            anyWraps = anyWraps || truth.overflowInCycle;
            EXPECT_EQ(result.outcome, Outcome::limitCycle);
            EXPECT_EQ(result.period, truth.period);
            EXPECT_EQ(result.peakLsbs, static_cast<double>(truth.peak));
            // The peak once more as a value: with 4 fraction bits, 8 steps are 0.5.
            EXPECT_EQ(result.peak, std::ldexp(static_cast<double>(truth.peak), -c.format.fraction));
        }
        // The case shows what it is named for.
        switch (c.expect) {
            case Expect::rings:
                EXPECT_TRUE(anyRings);
                break;
            case Expect::decays:
                // An undecided start clears allDecay as well, so this also demands that 200
                // samples settle every start.
                EXPECT_TRUE(allDecay);
                break;
            case Expect::wrapOscillation:
                EXPECT_TRUE(anyWraps);
                break;
            case Expect::someUndecided:
                EXPECT_TRUE(anyUndecided);
                break;
        }
    }
}

TEST(LimitCycles, ACycleLongerThanTheVectorsKeptIsFoundAsBruteForceFindsIt) {
    // Poles just inside the unit circle: rounding to nearest keeps the state
    // going round, returning to the start itself only after 14801 samples, so
    // the search must run again from the start to confirm the repeat.
    const std::vector<std::int64_t> k = {5033164, (std::int64_t{1} << 24) - 1};
    const Format format = {20, 18, false, false};
    const States start = {200000, 0};
    // The 20000 samples must cover the full period of 14801, or the brute force could not decide.
    const BruteForce truth = bruteForce(start, k, format, 20000);
    ASSERT_TRUE(truth.decided);
    // Keeps the test meaningful: with a shorter period the search might confirm the repeat without
    // running again from the start.
    ASSERT_GT(truth.period, 8192u);
    // Two stages and the final row. Only the first state is set, to 200000 / 2^18, about 0.763;
    // the second is zero in start as well.
    HostArrayPtr zi = makeDoubleArray({3, 1}, false);
    zi->realData[0] = std::ldexp(static_cast<double>(start[0]), -format.fraction);
    const std::vector<StartResult> found =
        findLimitCycles(synthesisPlugin(), setupOf(k, format, 20000).setup, *zi);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].outcome, Outcome::limitCycle);
    EXPECT_EQ(found[0].startSample, truth.start);
    EXPECT_EQ(found[0].period, truth.period);
    EXPECT_EQ(found[0].peakLsbs, static_cast<double>(truth.peak));
}

TEST(LimitCycles, RandomStartsAreCodesOfTheSumFormatAndFollowTheSeed) {
    const QuantizerSpec sum = parseQuantizerSpec("fixed:6:4");
    // Three stages and 50 starts from seed 7, complex: 4 rows by 50 columns, with a real and an
    // imaginary part.
    HostArrayPtr a = randomStarts(sum, "--sum", 3, 50, 7, true);
    HostArrayPtr b = randomStarts(sum, "--sum", 3, 50, 7, true);
    HostArrayPtr other = randomStarts(sum, "--sum", 3, 50, 8, true);
    bool differs = false;
    std::map<double, int> seen;
    for (std::size_t at = 0; at < 4 * 50; ++at) {
        // Both parts have to be codes of the format; the draw is not allowed to leave the
        // imaginary part out of range or off the grid.
        for (const double* part : {a->realData, a->imagData}) {
            const double value = part[at];
            if (at % 4 == 3) {
                EXPECT_EQ(value, 0.0);  // the last state, which the lattice passes through
                continue;
            }
            // With 6 bits, 4 of them fraction, the codes run from -32 to 31, that is from -2 to
            // 1.9375 in steps of 1/16.
            const double code = std::ldexp(value, 4);
            EXPECT_EQ(code, std::floor(code));
            EXPECT_GE(code, -32);
            EXPECT_LE(code, 31);
            ++seen[code];
        }
        EXPECT_EQ(a->realData[at], b->realData[at]);
        EXPECT_EQ(a->imagData[at], b->imagData[at]);
        // One differing real part is enough, since two seeds may agree at single places.
        differs = differs || a->realData[at] != other->realData[at];
    }
    EXPECT_TRUE(differs);
    // There are 3 x 50 x 2 = 300 draws, so more than 40 distinct codes is a loose bound that still
    // catches a generator stuck in a narrow range.
    EXPECT_GT(seen.size(), 40u);  // spread over the 64 codes
    // A float sum has no fixed grid of codes to draw from.
    EXPECT_THROW(randomStarts(parseQuantizerSpec("float:5:10"), "--sum", 3, 1, 7, false),
                 std::invalid_argument);
}

TEST(LimitCycles, ASumFormatWhoseValuesAreNotDoublesIsRefused) {
    OwnedSetup owned = setupOf({sixteenths(15)}, {4, 3, false, false}, 10);
    SearchSetup& setup = owned.setup;
    HostArrayPtr zi = makeDoubleArray({2, 1}, false);
    // In fixed:64:62 a code can need more bits than the 53 of a double's significand, so states
    // could not be carried exactly.
    for (const char* sum : {"exact", "fixed:64:62", "trim:24"}) {
        setup.specs[5] = sum;
        try {
            findLimitCycles(synthesisPlugin(), setup, *zi);
            ADD_FAILURE() << sum;
        } catch (const std::invalid_argument& error) {
            // The message must name both the option and the offending spec, taken from setup.names
            // and setup.specs.
            EXPECT_NE(std::string(error.what()).find("--sum \"" + std::string(sum) + "\""),
                      std::string::npos)
                << error.what();
        }
    }
    // A sum given by reference to the product is accepted and resolves to the product's own
    // format.
    setup.specs[5] = "same:product";
    EXPECT_EQ(sumFormat(setup), parseQuantizerSpec(setup.specs[4]));
}

namespace sweeping {

using namespace tarvolin::sweep;

// The ringing starts of a few-bit section's random starts, by brute force.
std::uint64_t ringingByBruteForce(const std::vector<std::int64_t>& k, const Format& format,
                                  std::size_t trials, std::uint64_t seed) {
    // Draws with the same format, seed and number of trials as the sweep's check; any difference
    // would make the two counts describe different starts.
    HostArrayPtr starts =
        randomStarts(parseQuantizerSpec(specOf(format)), "--sum", k.size(), trials, seed, false);
    std::uint64_t ringing = 0;
    for (std::size_t t = 0; t < trials; ++t) {
        States start;
        for (std::size_t i = 0; i < k.size(); ++i) {
            // The cast loses nothing because random starts are whole codes. The index skips the
            // last row of each column, as bruteForce takes one state per stage.
            start.push_back(static_cast<std::int64_t>(
                std::ldexp(starts->realData[t * (k.size() + 1) + i], format.fraction)));
        }
        const BruteForce truth = bruteForce(start, k, format, 10000);
        // An undecided start does not count as ringing, and neither does one that decays to zero.
        ringing += truth.decided && !truth.allZero ? 1 : 0;
    }
    return ringing;
}

TEST(LimitCyclesInASweep, APointWhoseDecoderRingsIsNoLongerTheCheapest) {
    const std::vector<std::int64_t> k = {sixteenths(15), sixteenths(15)};
    // Used only for its coefficients, which are moved into the inputs below; the format and
    // samples given here do not reach the sweep.
    OwnedSetup owned = setupOf(k, {5, 4, false, false}, 10000);
    // The sweep's own measures come from this plugin, while the limit-cycle check is handed the
    // synthesis plugin.
    Plugin analysis(TARVOLIN_PLUGIN_PATH);
    LatticeInputs inputs;
    inputs.coefficients = std::move(owned.coefficients);
    inputs.data = makeDoubleArray({40, 1}, false);
    for (std::size_t n = 0; n < 40; ++n)
        inputs.data->realData[n] = 0.1 * std::sin(0.3 * static_cast<double>(n));
    inputs.states = makeDoubleArray({3, 1}, false);

    RoleTexts names;
    for (std::size_t role = 0; role < roleCount; ++role) {
        names[role] = roleOption(static_cast<Role>(role));
    }
    const std::string format = "fixed:5:4,rounding={R},overflow=wrap";
    // Two points in the order of the list: 0 rounds to nearest, 1 toward zero.
    const SweepPlan plan = planSweep(names, {"exact", "exact", "exact", format, format, format},
                                     {parseVariable("R=nearest,zero")});
    // Six starts, seed 3 and at most 10000 samples. ringingByBruteForce is called with the same
    // trials and seed and has the 10000 written in, so they must change together.
    limit_cycles::RingingCheck check{&synthesisPlugin(), 6, 3, 10000};

    // The goal asks for no overflow but not for freedom from limit cycles, and no check is passed,
    // so this run shows which point wins without one.
    SweepOptions plain{1, {std::nullopt, true}, false, {}};
    const SweepResult unchecked = runSweep(analysis, inputs, plan, plain);
    ASSERT_TRUE(unchecked.best);
    // Both without overflow; to nearest has the better SNR.
    EXPECT_EQ(unchecked.rows[*unchecked.best].first, 0u);
    // Without a check the count is absent, which is not the same as a count of zero.
    EXPECT_FALSE(unchecked.rows[0].second.ringingStarts);

    SweepOptions checked{1, {std::nullopt, true, true}, false, {}, check};
    const SweepResult result = runSweep(analysis, inputs, plan, checked);
    ASSERT_EQ(result.rows.size(), 2u);
    // In the order of the grid's points: the third field selects rounding toward zero, the fourth
    // wrap-around.
    const std::vector<Format> formats = {{5, 4, false, true}, {5, 4, true, true}};
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(result.rows[p].second.ringingStarts, ringingByBruteForce(k, formats[p], 6, 3));
        // Adding the check must leave the measured SNR exactly as it was.
        EXPECT_EQ(result.rows[p].second.snrDb, unchecked.rows[p].second.snrDb);
    }
    EXPECT_GT(*result.rows[0].second.ringingStarts, 0u);
    EXPECT_EQ(*result.rows[1].second.ringingStarts, 0u);
    // Fatal because result.best is dereferenced next.
    ASSERT_TRUE(result.best);
    EXPECT_EQ(result.rows[*result.best].first, 1u);

    // The measures cross a process boundary with the count.
    EXPECT_EQ(decodeMeasures(encodeMeasures(result.rows[0].second)).ringingStarts,
              result.rows[0].second.ringingStarts);
    // An absent count must come back absent, not as 0, which would read as a point that was
    // checked and found not to ring.
    EXPECT_FALSE(decodeMeasures(encodeMeasures(unchecked.rows[0].second)).ringingStarts);
}

}  // namespace sweeping

}  // namespace
