// What the quantizers tell the plug-in about their formats, and statistics
// handed back in bulk.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

// Checks the description a quantizer hands out through format() and the bulk route for records,
// addStatistics. The description must carry the parameters given to the factory and follow later
// precision changes; a formatless wrapper gives null instead, while its inner quantizer does the
// work and keeps the records. The statistics tests use exact quantizers, which leave the value
// alone and count each call, so counter and range can be predicted from the inputs. logValue
// serves as the one-by-one reference for the merged result.
TEST(QuantizerFormat, EachKindGivesItsParameters) {
    FixedFormat fixed;
    fixed.word = 12;
    fixed.fraction = -3;
    fixed.isSigned = false;
    fixed.rounding = RoundingMode::floor;
    fixed.overflow = FixedOverflow::wrap;
    const auto f = makeFixedQuantizer(fixed, 70);
    // ASSERT stops the test here on null, before the lines below dereference the pointer.
    ASSERT_NE(f->format(), nullptr);
    EXPECT_EQ(f->format()->kind, FormatKind::fixed);
    EXPECT_EQ(f->format()->word, 12);
    EXPECT_EQ(f->format()->fraction, -3);
    EXPECT_FALSE(f->format()->isSigned);
    // The overflow enum reaches the description as a flag: wrap for fixed formats, saturate for
    // float formats.
    EXPECT_TRUE(f->format()->wrap);
    EXPECT_EQ(f->format()->rounding, RoundingMode::floor);
    EXPECT_EQ(f->format()->precision, 70u);
    // format() is asked again after the change and must show the new precision, not the one given
    // at creation.
    f->setPrecision(90);
    EXPECT_EQ(f->format()->precision, 90u);

    FloatFormat floating;
    floating.exponent = 6;
    floating.mantissa = 9;
    floating.rounding = RoundingMode::ceil;
    floating.subnormals = false;
    floating.overflow = FloatOverflow::saturate;
    const auto g = makeFloatQuantizer(floating);
    ASSERT_NE(g->format(), nullptr);
    EXPECT_EQ(g->format()->kind, FormatKind::floating);
    EXPECT_EQ(g->format()->exponent, 6);
    EXPECT_EQ(g->format()->mantissa, 9);
    EXPECT_EQ(g->format()->rounding, RoundingMode::ceil);
    EXPECT_FALSE(g->format()->subnormals);
    EXPECT_TRUE(g->format()->saturate);

    const auto t = makeTrimQuantizer(TrimFormat{7, RoundingMode::zero});
    ASSERT_NE(t->format(), nullptr);
    EXPECT_EQ(t->format()->kind, FormatKind::trim);
    EXPECT_EQ(t->format()->trimBits, 7);
    EXPECT_EQ(t->format()->rounding, RoundingMode::zero);

    const auto e = makeExactQuantizer(128);
    ASSERT_NE(e->format(), nullptr);
    EXPECT_EQ(e->format()->kind, FormatKind::exact);
    EXPECT_EQ(e->format()->precision, 128u);
}

TEST(QuantizerFormat, AFormatlessQuantizerGivesNoneButQuantizesAsItsInner) {
    const auto inner = makeTrimQuantizer(TrimFormat{3});
    const auto outer = makeFormatlessQuantizer(inner);
    EXPECT_EQ(outer->format(), nullptr);
    EXPECT_EQ(outer->precision(), inner->precision());
    number value(0.3, 53, false);
    outer->quantize(value);
    // 0.3 is 1.2 * 2^-2; with 3 significant bits the steps are 0.25, so 1.2 goes to 1.25 and the
    // result is 0.3125.
    EXPECT_EQ(value.todouble(), 0.3125);
    EXPECT_EQ(outer->counter(), 1);
    // The call made through the wrapper is recorded in the inner quantizer, and the reset below
    // reaches it the same way.
    EXPECT_EQ(inner->stats().calls, 1u);
    outer->reset();
    EXPECT_EQ(inner->counter(), 0);
    EXPECT_EQ(inner->stats().calls, 0u);
}

// The range ends are compared as bit patterns because == would accept -0 for +0, and which zero is
// kept depends on the order of the inputs.
bool sameStats(const QuantizerStats& a, const QuantizerStats& b) {
    return a.calls == b.calls && a.overflows == b.overflows && a.underflows == b.underflows &&
           a.seen == b.seen &&
           std::bit_cast<std::uint64_t>(a.min) == std::bit_cast<std::uint64_t>(b.min) &&
           std::bit_cast<std::uint64_t>(a.max) == std::bit_cast<std::uint64_t>(b.max);
}

// Logging a sequence in one go must equal logging its first part into the
// quantizer and handing the rest over in bulk, wherever the split falls.
TEST(FormatDescription, StatisticsInBulkEqualStatisticsOneByOne) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> sequences = {
        {-0.0, 0.0, -0.0}, {0.0, -0.0},      {nan, -0.0, 0.0},           {nan, nan},
        {1.0, -inf, 0.0},  {0.0, -0.0, 2.0}, {3.0, 1.0, 5.0, -1.0, 5.0},
    };
    // A fixed seed repeats the same 50 extra sequences on each run.
    std::mt19937 random(7);
    std::vector<std::vector<double>> all = sequences;
    for (int k = 0; k < 50; ++k) {
        std::vector<double> s;
        for (int i = 0; i < 8; ++i) {
            const double pool[] = {-0.0, 0.0, nan, 1.5, -1.5, inf, -2.0};
            s.push_back(pool[random() % 7]);
        }
        all.push_back(s);
    }
    for (const auto& sequence : all) {
        QuantizerStats oneByOne;
        for (double v : sequence) logValue(oneByOne, v);
        // Both extremes are included: at split 0 everything arrives in bulk, and at the full size
        // the bulk part is empty and must leave the range as it was.
        for (std::size_t split = 0; split <= sequence.size(); ++split) {
            const auto quantizer = makeExactQuantizer();
            for (std::size_t i = 0; i < split; ++i) {
                number value(sequence[i], 53, false);
                quantizer->quantize(value);
            }
            QuantizerStats later;
            for (std::size_t i = split; i < sequence.size(); ++i) logValue(later, sequence[i]);
            // An exact quantizer counts every value, so the counter must rise by the number handed
            // over: five values split at 2 give 2 + 3 = 5.
            quantizer->addStatistics(later, static_cast<std::uint32_t>(sequence.size() - split));
            EXPECT_TRUE(sameStats(quantizer->stats(), oneByOne)) << "split " << split;
            EXPECT_EQ(quantizer->counter(), static_cast<std::int32_t>(sequence.size()));
        }
    }
}

// Statistics log each value as its nearest double, also where it is read from
// MPFR's limbs: ties at the 54th bit, carries into the next binade, signs.
TEST(FormatDescription, StatisticsLogTheNearestDoubleOfWideValues) {
    // The seed is new on each run, and the trace shows it on failure so that the run can be
    // repeated.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1e3, 1e3);
    // These are fractions of the last bit of head: 0.5 and -0.5 make ties, and their close
    // neighbours fall just to either side.
    const double tails[] = {0.5, -0.5, 0.25, 0.75, 0.4999999, 0.5000001, -0.9999999};
    for (int round = 0; round < 20000; ++round) {
        // Precisions run from 54 to 303, so the number can hold bits that a double has to round
        // away.
        const unsigned long precision = 54 + random() % 250;
        const double head = round % 50 == 0 ? std::ldexp(1.0, 60) - 1.0 : uniform(random);
        // A tail around the last bit of head, so that rounding to a double decides.
        const double tail = std::ldexp(tails[random() % 7], std::ilogb(head) - 52) *
                            (random() % 2 == 0 ? 1.0 : std::ldexp(1.0, -(int)(random() % 40)));
        number value(head, precision, false);
        value += number(tail, precision, false);
        // With a fresh quantizer per round, min is the one value just logged.
        const auto quantizer = makeExactQuantizer();
        number copy = value;
        quantizer->quantize(copy);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quantizer->stats().min),
                  std::bit_cast<std::uint64_t>(value.todouble()))
            << "precision " << precision << " round " << round;
    }
}

// The rise is unsigned and the counter signed: 0 + 0xffffffff reads as -1, and 2 more give 1. The
// empty statistics keep the range out of this test.
TEST(FormatDescription, CounterRiseWrapsModulo32Bits) {
    const auto quantizer = makeExactQuantizer();
    quantizer->addStatistics(QuantizerStats{}, 0xffffffffu);
    EXPECT_EQ(quantizer->counter(), -1);
    quantizer->addStatistics(QuantizerStats{}, 2u);
    EXPECT_EQ(quantizer->counter(), 1);
}

}  // namespace
