// Sweep points against independent calls of the plug-in, the goal search
// against brute force, and the same rows however the points run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>

#include "tarvolin/host/error_metrics.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/sweep.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::sweep {
namespace {

// The position in this list is the role's number, the same index used for templates, described
// SPECs and statistics. Error messages quote these names, as the bad SPEC cases below check.
const RoleTexts names = {"--q4", "--q5", "--q6", "--multiplicand", "--product", "--sum"};

// Fills the first three roles with "exact", so a test states only the last three and those alone
// affect its widths and counts.
RoleTexts templates(const std::string& multiplicand, const std::string& product,
                    const std::string& sum) {
    return {"exact", "exact", "exact", multiplicand, product, sum};
}

// Turns texts such as "W=3..9" into variables and keeps their order.
std::vector<Variable> variablesOf(const std::vector<std::string>& texts) {
    std::vector<Variable> variables;
    for (const std::string& text : texts) variables.push_back(parseVariable(text));
    return variables;
}

// Builds a real array from values laid out column by column. The number of values must be a
// multiple of `columns`, because the row count is their quotient and the copy writes them all: 240
// values in 2 columns make 120 rows.
HostArrayPtr column(const std::vector<double>& values, std::size_t columns = 1) {
    HostArrayPtr array = makeDoubleArray({values.size() / columns, columns}, false);
    std::copy(values.begin(), values.end(), array->realData);
    return array;
}

// Holds the plug-in and one set of inputs with three coefficients, two channels of 120 samples and
// the initial states. GoogleTest builds a fresh fixture for each test, so a test may replace an
// input without disturbing the others.
class Sweep : public ::testing::Test {
  protected:
    Sweep() : plugin(TARVOLIN_PLUGIN_PATH) {
        // Two channels of a decaying chirp, loud enough that narrow sums overflow.
        std::vector<double> x;
        // The channel is the outer loop because column() expects one whole channel after the
        // other. The second channel differs by a phase of one radian.
        for (std::size_t channel = 0; channel < 2; ++channel) {
            for (std::size_t n = 0; n < 120; ++n) {
                double t = static_cast<double>(n);
                x.push_back(0.9 * std::sin(0.01 * t * t + static_cast<double>(channel)) *
                            std::exp(-t / 200.0));
            }
        }
        inputs.coefficients = column({0.6, -0.45, 0.3});
        inputs.data = column(x, 2);
        // Four rows, since the plug-in wants one state more than there are coefficients, and one
        // column per channel.
        inputs.states = makeDoubleArray({4, 2}, false);
    }

    // The point run by hand: its described SPECs, a call, the metrics from
    // first principles against a separately computed exact reference.
    PointMeasures byHand(const SweepPoint& point) {
        // Built anew for this point, so the statistics read below cover this one call and nothing
        // before it.
        QuantizerSet set = buildQuantizers(point.described);
        // Asks for one output, Y, and takes it out of the returned vector.
        HostArrayPtr y = std::move(callLattice(plugin, 1, inputs, set.inputs).front());
        QuantizerSet exact = exactQuantizers(referencePrecision);
        HostArrayPtr reference = std::move(callLattice(plugin, 1, inputs, exact.inputs).front());
        PointMeasures measures;
        long double signal = 0;
        long double noise = 0;
        // Counts the elements of both channels, so the sums below pool them instead of averaging
        // per channel.
        std::size_t count = haGetNumberOfElements(y.get());
        for (std::size_t n = 0; n < count; ++n) {
            long double error = std::fabs(y->realData[n] - reference->realData[n]);
            measures.maxAbsError = std::max(measures.maxAbsError, static_cast<double>(error));
            noise += error * error;
            signal += static_cast<long double>(reference->realData[n]) * reference->realData[n];
        }
        measures.rmsError = static_cast<double>(std::sqrt(noise / count));
        // Without error the quotient would divide by zero, so the SNR is set to infinity directly.
        measures.snrDb =
            noise == 0 ? INFINITY : static_cast<double>(10 * std::log10(signal / noise));
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            measures.roles[role] = set.quantizers[role]->stats();
            // A role given as same:ROLE shares the quantizer of another role. Its statistics are
            // recorded, but they are left out of the totals so that shared counts are not added
            // twice.
            if (set.sameAs[role]) continue;
            measures.overflows += measures.roles[role].overflows;
            measures.underflows += measures.roles[role].underflows;
        }
        return measures;
    }

    // A grid with overflows at its narrow end: the sum has W+S bits, W-1 of
    // them fraction bits.
    SweepPlan grid() {
        // Seven values of W times three of S give 21 points. W=3, S=0 gives fixed:4:2, fixed:6:4
        // and fixed:3:2, or 13 bits. In general the width is 4W + S + 1, and as S stays below 4,
        // no two points have the same width.
        return planSweep(names,
                         templates("fixed:{W+1}:{W-1}", "fixed:{2*W}:{2*W-2}", "fixed:{W+S}:{W-1}"),
                         variablesOf({"W=3..9", "S=0..2"}));
    }

    Plugin plugin;
    LatticeInputs inputs;
};

void expectSameStats(const QuantizerStats& a, const QuantizerStats& b) {
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.overflows, b.overflows);
    EXPECT_EQ(a.underflows, b.underflows);
    EXPECT_EQ(a.seen, b.seen);
    // Bit for bit: the sign of a zero counts.
    EXPECT_EQ(std::signbit(a.min), std::signbit(b.min));
    // Equality takes -0.0 and 0.0 for the same number, so this check alone would miss a lost sign.
    // That is why signbit is compared beside it.
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(std::signbit(a.max), std::signbit(b.max));
    EXPECT_EQ(a.max, b.max);
}

// Everything but the wall time, to the last bit.
void expectSameMeasures(const PointMeasures& a, const PointMeasures& b) {
    // No tolerance: callers use this for rows that must come from identical arithmetic. Two
    // infinite SNRs count as equal, two NaNs would not.
    EXPECT_EQ(a.snrDb, b.snrDb);
    EXPECT_EQ(a.maxAbsError, b.maxAbsError);
    EXPECT_EQ(a.rmsError, b.rmsError);
    EXPECT_EQ(a.overflows, b.overflows);
    EXPECT_EQ(a.underflows, b.underflows);
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        SCOPED_TRACE("role " + std::to_string(role));
        expectSameStats(a.roles[role], b.roles[role]);
    }
}

// A row pairs the index of its point with the measures. The size check comes first because the
// loop indexes both lists; when it fails, ASSERT leaves this helper, not the calling test.
void expectSameRows(const SweepResult& a, const SweepResult& b) {
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(a.rows[r].first, b.rows[r].first);
        expectSameMeasures(a.rows[r].second, b.rows[r].second);
    }
}

TEST_F(Sweep, EveryPointEqualsTheSameCallByHand) {
    SweepPlan plan = grid();
    ASSERT_EQ(plan.points.size(), 21u);
    // The options in order start with the number of jobs, the goal and whether to bisect. This is
    // a full sweep by four workers with no goal.
    SweepResult result = runSweep(plugin, inputs, plan, SweepOptions{4, {}, false, {}});
    ASSERT_EQ(result.rows.size(), plan.points.size());
    std::uint64_t overflowing = 0;
    for (const auto& [index, measures] : result.rows) {
        const SweepPoint& point = plan.points[index];
        SCOPED_TRACE(describeValues(plan.variables, point.values));
        PointMeasures expected = byHand(point);
        // The sums by hand need not round as the engine's do, so the derived figures get small
        // tolerances, while the counts and quantizer statistics must agree exactly.
        EXPECT_NEAR(measures.snrDb, expected.snrDb, 1e-9 * std::fabs(expected.snrDb));
        EXPECT_NEAR(measures.maxAbsError, expected.maxAbsError, 1e-15);
        EXPECT_NEAR(measures.rmsError, expected.rmsError, 1e-12 * expected.rmsError);
        EXPECT_EQ(measures.overflows, expected.overflows);
        EXPECT_EQ(measures.underflows, expected.underflows);
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            SCOPED_TRACE("role " + std::to_string(role));
            expectSameStats(measures.roles[role], expected.roles[role]);
        }
        EXPECT_GT(measures.seconds, 0.0);
        // Counts points with at least one overflow. The grid is useful for the goal tests only if
        // some points overflow and others do not, which the two checks after the loop secure.
        if (measures.overflows > 0) ++overflowing;
    }
    // The grid reaches both sides of the no-overflow goal.
    EXPECT_GT(overflowing, 0u);
    EXPECT_LT(overflowing, plan.points.size());
}

// Framewise points against the frames chained by hand: one call per frame of
// 40 samples with its own row of coefficients, the states each call returns
// handed to the next, the measures from the joined Y.
TEST_F(Sweep, FramewisePointsEqualTheChainedCallsOfTheirFrames) {
    constexpr std::size_t hop = 40;
    // Three frames of two channels, a row of three coefficients each.
    inputs.coefficients = column({0.6, -0.2, 0.5, -0.45, 0.3, 0.1, 0.3, -0.6, 0.2}, 3);
    const std::size_t rows = 120;
    auto byFrames = [&](const QuantizerInputs& quantizers) {
        HostArrayPtr y = makeDoubleArray({rows, 2}, false);
        // Eight zeros in two columns: four starting states for each channel, set once before the
        // first frame.
        HostArrayPtr states = column(std::vector<double>(8, 0.0), 2);
        for (std::size_t frame = 0; frame < 3; ++frame) {
            HostArrayPtr k = column({inputs.coefficients->realData[frame],
                                     inputs.coefficients->realData[frame + 3],
                                     inputs.coefficients->realData[frame + 6]});
            HostArrayPtr x = makeDoubleArray({hop, 2}, false);
            for (std::size_t c = 0; c < 2; ++c) {
                // A channel begins at c * rows and a frame lies frame * hop further on. For c = 1
                // and frame = 2 that is 120 + 80 = 200, so samples 200 to 239 are copied.
                std::copy_n(inputs.data->realData + c * rows + frame * hop, hop,
                            x->realData + c * hop);
            }
            // The call's inputs take ownership of the states, which leaves the local pointer empty
            // until the returned states are moved into it after the call. Without that step the
            // next frame would have none.
            LatticeInputs part{std::move(k), std::move(x), std::move(states)};
            // Two outputs this time: the frame's samples and the states after its last sample.
            std::vector<HostArrayPtr> out = callLattice(plugin, 2, part, quantizers);
            for (std::size_t c = 0; c < 2; ++c) {
                std::copy_n(out[0]->realData + c * hop, hop, y->realData + c * rows + frame * hop);
            }
            states = std::move(out[1]);
        }
        return y;
    };
    SweepPlan plan = grid();
    SweepOptions options{3, {}, false, {}};
    options.frame = hop;
    SweepResult result = runSweep(plugin, inputs, plan, options);
    ASSERT_EQ(result.rows.size(), plan.points.size());
    // The exact reference must go through the same frames, as the coefficients change from one to
    // the next and a single call could not stand in for it.
    HostArrayPtr reference = byFrames(exactQuantizers(referencePrecision).inputs);
    for (const auto& [index, measures] : result.rows) {
        SCOPED_TRACE(describeValues(plan.variables, plan.points[index].values));
        QuantizerSet set = buildQuantizers(plan.points[index].described);
        // The one quantizer set serves all three calls, so its statistics add up over the frames
        // and can be compared with the point's afterwards.
        HostArrayPtr y = byFrames(set.inputs);
        ErrorMetrics whole = measureError(*y, *reference);
        FrameErrorMetrics frames = measureFrames(*y, *reference, hop, 2);
        // Exact equality is right here, unlike in the test by hand above, because the expected
        // figures come from the library's own metric functions applied to the joined output.
        EXPECT_EQ(measures.snrDb, whole.snrDb);
        EXPECT_EQ(measures.maxAbsError, whole.maxAbsError);
        EXPECT_EQ(measures.segmentalSnrDb, frames.segmentalSnrDb);
        EXPECT_EQ(measures.worstFrame, frames.worstFrame);
        EXPECT_EQ(measures.worstFrameSnrDb, frames.worstFrameSnrDb);
        for (std::size_t role = 0; role < sweepRoles; ++role) {
            expectSameStats(measures.roles[role], set.quantizers[role]->stats());
        }
    }
    // A goal on the worst frame is harder to meet than the same goal on the whole signal.
    Goal overall{20.0, false};
    Goal worst{20.0, false, false, SnrMeasure::worstFrame};
    auto best = cheapest(overall, plan, result.rows);
    auto bestWorst = cheapest(worst, plan, result.rows);
    ASSERT_TRUE(best && bestWorst);
    // Summed signal over summed noise cannot fall below the smallest ratio among the frames. A
    // point whose worst frame reaches 20 dB thus reaches 20 dB overall too, so the stricter goal
    // chooses among fewer points and cannot find a cheaper one.
    EXPECT_GE(plan.points[result.rows[*bestWorst].first].totalBits,
              plan.points[result.rows[*best].first].totalBits);
    EXPECT_GE(result.rows[*bestWorst].second.worstFrameSnrDb, 20.0);
}

TEST_F(Sweep, RowsAreTheSameInOneProcessAndInWorkers) {
    SweepPlan plan = grid();
    // One job keeps the work in the calling process, four hand it to worker processes. Apart from
    // the wall time, the rows must match to the last bit.
    SweepResult here = runSweep(plugin, inputs, plan, SweepOptions{1, {}, false, {}});
    SweepResult workers = runSweep(plugin, inputs, plan, SweepOptions{4, {}, false, {}});
    expectSameRows(here, workers);

    // Complex inputs: the reference the workers wait for has imaginary parts too.
    HostArrayPtr complexData = makeDoubleArray({120, 2}, true);
    for (std::size_t n = 0; n < 240; ++n) {
        complexData->realData[n] = inputs.data->realData[n];
        // The imaginary part is the real one shifted by seven places, wrapping round over both
        // channels, so it is not just a multiple of the real part.
        complexData->imagData[n] = -0.5 * inputs.data->realData[(n + 7) % 240];
    }
    // Must follow the loop, which still reads the real data being replaced.
    inputs.data = std::move(complexData);
    here = runSweep(plugin, inputs, plan, SweepOptions{1, {}, false, {}});
    workers = runSweep(plugin, inputs, plan, SweepOptions{4, {}, false, {}});
    expectSameRows(here, workers);
}

TEST_F(Sweep, APointStartsFromTheInitialNumberDefaults) {
    SweepPlan plan = grid();
    // Computed once, before the defaults change, and used for both evaluations. A difference
    // between them can then come only from evaluatePoint.
    HostArrayPtr reference = computeReference(plugin, inputs);
    PointMeasures plain = evaluatePoint(plugin, inputs, *reference, plan.points[4]);
    number::setDefaultPrecision(300, true);
    PointMeasures odd = evaluatePoint(plugin, inputs, *reference, plan.points[4]);
    // The evaluation must also leave the caller's own defaults in place, odd as they are, and not
    // the initial ones it worked with.
    EXPECT_EQ(number::getDefaultPrecision(), 300u);
    EXPECT_TRUE(number::getDefaultForceMultiplePrecision());
    // The defaults outlive this test, so they are put back before later tests in the same process
    // run.
    number::setDefaultPrecision(number::doublePrecision, false);
    expectSameMeasures(plain, odd);
}

TEST_F(Sweep, TheCheapestPointIsTheOneBruteForceFinds) {
    SweepPlan plan = grid();
    std::vector<PointMeasures> all;
    for (const SweepPoint& point : plan.points) all.push_back(byHand(point));
    // The goals cover SNR alone, SNR without overflow, overflow alone (no target) and a target of
    // 1e9 dB that no point with an error can reach.
    const Goal goals[] = {{20.0, false},        {20.0, true}, {35.0, true},
                          {std::nullopt, true}, {0.0, false}, {1e9, false}};
    for (const Goal& goal : goals) {
        SCOPED_TRACE(std::to_string(goal.targetSnrDb.value_or(-1)) +
                     (goal.noOverflow ? " no overflow" : ""));
        // Brute force: (bits, -SNR, index) of every point that meets the goal.
        std::vector<std::tuple<unsigned, double, std::size_t>> meeting;
        // Tuples compare from left to right, so the minimum has the fewest bits, then the highest
        // SNR because that is negated, then the lowest index.
        for (std::size_t p = 0; p < all.size(); ++p) {
            bool snrOk = !goal.targetSnrDb || all[p].snrDb >= *goal.targetSnrDb;
            bool overflowOk = !goal.noOverflow || all[p].overflows == 0;
            if (snrOk && overflowOk)
                meeting.emplace_back(plan.points[p].totalBits, -all[p].snrDb, p);
        }
        SweepResult result = runSweep(plugin, inputs, plan, SweepOptions{3, goal, false, {}});
        // When no point qualifies the sweep must still succeed and report an empty best, not the
        // nearest miss.
        if (meeting.empty()) {
            EXPECT_FALSE(result.best.has_value());
            continue;
        }
        ASSERT_TRUE(result.best.has_value());
        // best is an index into the rows, and the row's first member is the index into the plan.
        // Brute force yields the latter, so the extra step is needed.
        EXPECT_EQ(result.rows[*result.best].first,
                  std::get<2>(*std::min_element(meeting.begin(), meeting.end())));
    }
}

TEST_F(Sweep, TotalBitsAddTheSixFormatsWidths) {
    // Covers a fixed width beside a varying one, an exact role that adds nothing, and a chain in
    // which the sum follows the product and the product follows the multiplicand. The totals are
    // 69 for P=5 and 73 for P=6.
    SweepPlan plan = planSweep(
        names, {"trim:{P}", "exact", "q15", "float:{P}:10", "same:multiplicand", "same:product"},
        variablesOf({"P=5..6"}));
    ASSERT_EQ(plan.points.size(), 2u);
    // trim P + 0 + 16 + (1 + P + 10), and the float format twice more.
    EXPECT_EQ(plan.points[0].totalBits, 5u + 16u + 3u * 16u);
    EXPECT_EQ(plan.points[1].totalBits, 6u + 16u + 3u * 17u);
    // Variables are filled in, but a same:ROLE text stays as written even though its width was
    // resolved for the total.
    EXPECT_EQ(plan.points[1].described[3], "float:6:10");
    EXPECT_EQ(plan.points[1].described[5], "same:product");
}

TEST_F(Sweep, BisectionFindsWhatBruteForceFinds) {
    // One variable with 23 values and a width of 5W + 2, from 12 bits at W=2 upwards in steps of
    // 5, which is the steady growth that bisection requires.
    SweepPlan plan = planSweep(
        names, templates("fixed:{W}:{W-1}", "fixed:{2*W}:{2*W-2}", "fixed:{2*W+2}:{2*W-2}"),
        variablesOf({"W=2..24"}));
    std::vector<PointMeasures> all;
    for (const SweepPoint& point : plan.points) all.push_back(byHand(point));
    // The last target is out of reach, so it checks that the search ends without a best point.
    for (double target : {10.0, 40.0, 61.5, 90.0, 1e9}) {
        for (unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE("target " + std::to_string(target) + ", jobs " + std::to_string(jobs));
            Goal goal{target, true};
            // Since the width grows with W, the first point that meets the goal is also the
            // cheapest.
            auto first = std::find_if(all.begin(), all.end(),
                                      [&](const PointMeasures& m) { return goal.metBy(m); });
            // The goal holds from some point on, so bisection applies.
            ASSERT_TRUE(std::all_of(first, all.end(),
                                    [&](const PointMeasures& m) { return goal.metBy(m); }));
            SweepResult result = runSweep(plugin, inputs, plan, SweepOptions{jobs, goal, true, {}});
            EXPECT_TRUE(result.bisected);
            // Fewer rows than points shows that the search skipped some of them and did not fall
            // back to a full sweep.
            EXPECT_LT(result.rows.size(), plan.points.size());
            // Bisection does not visit the points in index order, but the rows must still be
            // returned that way.
            EXPECT_TRUE(
                std::is_sorted(result.rows.begin(), result.rows.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
            if (first == all.end()) {
                EXPECT_FALSE(result.best.has_value());
            } else {
                ASSERT_TRUE(result.best.has_value());
                EXPECT_EQ(result.rows[*result.best].first,
                          static_cast<std::size_t>(first - all.begin()));
            }
        }
    }
}

TEST_F(Sweep, BisectionNeedsOneVariableGrowingInBitsAndAGoal) {
    std::string why;
    // The grid varies both W and S, which leaves no single line of points to bisect.
    EXPECT_FALSE(canBisect(grid(), why));
    EXPECT_NE(why.find("exactly one"), std::string::npos);
    // The width 10-W goes 9, 8, 7, so W=2 is already narrower than W=1, and the reason given must
    // name that first pair.
    SweepPlan shrinking =
        planSweep(names, templates("fixed:{10-W}:1", "exact", "exact"), variablesOf({"W=1..3"}));
    EXPECT_FALSE(canBisect(shrinking, why));
    EXPECT_NE(why.find("W=2 has no more than W=1"), std::string::npos) << why;
    SweepPlan growing =
        planSweep(names, templates("fixed:{W}:1", "exact", "exact"), variablesOf({"W=2..3"}));
    // This plan grows as required, so the missing goal is the sole reason to refuse it. The next
    // call has a goal but the shrinking plan, and must fail as well.
    EXPECT_THROW(runSweep(plugin, inputs, growing, SweepOptions{1, {}, true, {}}), GridError);
    EXPECT_THROW(runSweep(plugin, inputs, shrinking, SweepOptions{1, {30.0, false}, true, {}}),
                 GridError);
}

TEST_F(Sweep, BadSpecsNameTheFirstBadPoint) {
    struct Case {
        RoleTexts templates;
        std::vector<std::string> vary;
        std::string message;
    };
    // The first bad point counts in the order given: W=13 is named although W=14 would give a
    // negative width, and E=1 although E=0 follows it. In the last case R=sum makes product and
    // sum point at each other, while R=multiplicand would have been fine.
    const Case cases[] = {
        {templates("fixed:{13-W}:0", "exact", "exact"),
         {"W=8..14"},
         "--multiplicand \"fixed:{13-W}:0\" at W=13 gives \"fixed:0:0\": "},
        {templates("exact", "float:{E}:3", "exact"),
         {"E=4,1,0"},
         "--product \"float:{E}:3\" at E=1 gives \"float:1:3\": "},
        {templates("exact", "fixed:8:0,rounding={R}", "exact"),
         {"R=floor,up"},
         "--product \"fixed:8:0,rounding={R}\" at R=up gives \"fixed:8:0,rounding=up\": unknown "
         "rounding"},
        {templates("exact", "same:{R}", "same:product"),
         {"R=sum,multiplicand"},
         "same:ROLE goes round in a circle at R=sum"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.message);
        try {
            // Planning alone must throw, before a plug-in call is made.
            planSweep(names, bad.templates, variablesOf(bad.vary));
            ADD_FAILURE() << "no error";
        } catch (const GridError& error) {
            // Looks for the message as a part of the text, so a case may leave out the parser's
            // own explanation at the end.
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(Sweep, AFailingCallEndsTheSweepWithThePluginsMessage) {
    // Three rows of states where three coefficients call for four.
    inputs.states = makeDoubleArray({3, 2}, false);
    // The error must have the same type and text whether the call failed in this process or in a
    // worker, from which it has to be carried back.
    for (unsigned jobs : {1u, 4u}) {
        try {
            runSweep(plugin, inputs, grid(), SweepOptions{jobs, {}, false, {}});
            ADD_FAILURE() << "no failure";
        } catch (const PluginCallError& error) {
            EXPECT_STREQ(error.what(), "tarvolin: length(zi) must be equal to length(lattice)+1.");
        }
    }
}

// Measures built in memory that held `fill`, as the bytes of a worker's
// reply; the struct's padding keeps the fill.
std::string encodedOver(unsigned char fill) {
    // Raw storage aligned for the struct, so that it can be filled with a known byte before the
    // object is built in it.
    alignas(PointMeasures) unsigned char memory[sizeof(PointMeasures)];
    std::memset(memory, fill, sizeof memory);
    // Written without parentheses on purpose of the test: value initialization could clear the
    // whole storage, padding included, and the fill would be lost.
    auto* measures = new (memory) PointMeasures;
    measures->snrDb = 41.5;
    measures->maxAbsError = 0.125;
    // A negative zero, to see whether the sign survives the trip.
    measures->rmsError = -0.0;
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        // The numbers differ from role to role, so swapped roles or fields would show. Role 2 gets
        // 1002 calls, 2 overflows, 4 underflows and a minimum of -3; odd roles stay unseen with
        // zero bounds.
        QuantizerStats& stats = measures->roles[role];
        stats.calls = 1000 + role;
        stats.overflows = role;
        stats.underflows = 2 * role;
        stats.seen = role % 2 == 0;
        stats.min = stats.seen ? -1.5 * static_cast<double>(role) : 0.0;
        stats.max = stats.seen ? 0.75 : 0.0;
    }
    measures->overflows = 15;
    measures->underflows = 30;
    measures->seconds = 0.002;
    measures->coefficient = {12, 1, 0, true, -0.53, 0.7};
    measures->largestCoefficientChange = 0.0078125;
    measures->coefficientsStable = false;
    std::string bytes = encodeMeasures(*measures);
    // An object made by placement new has to be destroyed by hand, and only after its bytes have
    // been encoded.
    measures->~PointMeasures();
    return bytes;
}

TEST(Measures, TheirBytesAreTheFieldsAloneAndComeBackWhole) {
    // Equal fields over two different fills must encode to equal bytes; a plain copy of the
    // struct's memory could carry the fill along in its padding.
    const std::string a = encodedOver(0xAA);
    const std::string b = encodedOver(0x55);
    EXPECT_EQ(a, b) << "padding travels with the measures";
    EXPECT_EQ(a.size(), encodedMeasuresSize);
    PointMeasures back = decodeMeasures(a);
    EXPECT_EQ(back.snrDb, 41.5);
    EXPECT_EQ(back.maxAbsError, 0.125);
    // Checked by its sign, because comparing with 0.0 would pass for either zero.
    EXPECT_TRUE(std::signbit(back.rmsError));
    EXPECT_EQ(back.overflows, 15u);
    EXPECT_EQ(back.underflows, 30u);
    EXPECT_EQ(back.seconds, 0.002);
    EXPECT_EQ(back.coefficient.calls, 12u);
    EXPECT_EQ(back.coefficient.overflows, 1u);
    EXPECT_TRUE(back.coefficient.seen);
    EXPECT_EQ(back.coefficient.min, -0.53);
    EXPECT_EQ(back.coefficient.max, 0.7);
    EXPECT_EQ(back.largestCoefficientChange, 0.0078125);
    EXPECT_FALSE(back.coefficientsStable);
    for (std::size_t role = 0; role < sweepRoles; ++role) {
        SCOPED_TRACE(role);
        const QuantizerStats& stats = back.roles[role];
        EXPECT_EQ(stats.calls, 1000 + role);
        EXPECT_EQ(stats.overflows, role);
        EXPECT_EQ(stats.underflows, 2 * role);
        EXPECT_EQ(stats.seen, role % 2 == 0);
        EXPECT_EQ(stats.min, stats.seen ? -1.5 * static_cast<double>(role) : 0.0);
        EXPECT_EQ(stats.max, stats.seen ? 0.75 : 0.0);
    }
    // A text one byte short must be refused by its length and not decoded from shifted bytes.
    EXPECT_THROW(decodeMeasures(a.substr(1)), std::invalid_argument);
}

}  // namespace
}  // namespace tarvolin::sweep
