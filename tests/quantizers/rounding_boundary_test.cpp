// The double path rounds by converting to a 64-bit integer below 2^52 and leaves
// larger magnitudes alone; these tests aim at that seam (codes just below and
// above 2^52, ties on both sides, both signs, every mode) and compare every path
// with exact arithmetic. A second group runs one quantizer over inputs of mixed
// precisions, where the general path's scratch values have grown, against a
// fresh quantizer per input.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "number_values.h"
#include "rational_reference.h"
#include "reference_check.h"
#include "tarvolin/host/quantizers.h"

using namespace tarvolin;

namespace {

constexpr RoundingMode fixedRoundings[] = {RoundingMode::nearestAway, RoundingMode::nearestEven,
                                           RoundingMode::floor, RoundingMode::ceil,
                                           RoundingMode::zero};
constexpr RoundingMode floatRoundings[] = {RoundingMode::nearestEven, RoundingMode::zero,
                                           RoundingMode::ceil, RoundingMode::floor};

// Codes (values times the format's scale) at and around 2^52, with the
// fractions that decide each rounding mode: none, a tie, just below and just
// above a tie. Those with more bits than a double run on the wide path only.
std::vector<mpq_class> codesAroundTheSeam(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<mpq_class> codes;
    const mpq_class fractions[] = {0, mpq_class(1, 2), mpq_class(1, 4), mpq_class(3, 4)};
    for (const long binadeOfCode : {0L, 1L, 30L, 50L, 51L}) {
        for (const mpq_class& fraction : fractions) {
            const mpz_class whole = pow2(binadeOfCode).get_num() + random() % 1000;
            codes.push_back(whole + fraction);
            codes.push_back(whole + 1 + fraction);  // the other parity
        }
    }
    // Largest codes below 2^52 with a fraction bit, and integers from 2^52 on.
    codes.push_back(pow2(52) - mpq_class(1, 2));
    codes.push_back(pow2(52) - mpq_class(3, 2));
    codes.push_back(pow2(52));
    codes.push_back(pow2(52) + 1);
    codes.push_back(pow2(53) - 2);
    std::vector<mpq_class> signedCodes;
    for (const mpq_class& code : codes) {
        signedCodes.push_back(code);
        signedCodes.push_back(-code);
    }
    return signedCodes;
}

TEST(RoundingBoundary, FixedCodesAroundTwoToThe52) {
    const std::uint64_t seed = 52;
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const int fraction : {0, 3, -2}) {
        for (const RoundingMode rounding : fixedRoundings) {
            FixedFormat format;
            format.word = 53;
            format.fraction = fraction;
            format.rounding = rounding;
            for (const mpq_class& code : codesAroundTheSeam(seed)) {
                const mpq_class value = code * pow2(-fraction);
                SCOPED_TRACE(makeFixedQuantizer(format)->describe() + " of " + value.get_str());
                expectReference([&] { return makeFixedQuantizer(format); }, {value},
                                fixedReference(value, format), CounterCounts::overflows);
                if (HasFailure()) return;
            }
        }
    }
}

TEST(RoundingBoundary, TrimAndFloatCodesAroundTwoToThe52) {
    const std::uint64_t seed = 53;
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const RoundingMode rounding : floatRoundings) {
        // trim(52) keeps codes in [2^51, 2^52); float(11, 52) in [2^52, 2^53).
        TrimFormat trim;
        trim.bits = 52;
        trim.rounding = rounding;
        FloatFormat binary64;
        binary64.exponent = 11;
        binary64.mantissa = 52;
        binary64.rounding = rounding;
        for (const mpq_class& code : codesAroundTheSeam(seed)) {
            for (const long scale : {-60L, 0L, 40L}) {
                const mpq_class value = code * pow2(scale);
                SCOPED_TRACE(value.get_str());
                expectReference([&] { return makeTrimQuantizer(trim); }, {value},
                                trimReference(value, false, trim), CounterCounts::changes);
                expectReference([&] { return makeFloatQuantizer(binary64); }, {value},
                                floatReference(value, false, binary64), CounterCounts::overflows);
                if (HasFailure()) return;
            }
        }
    }
}

// A number of a random one of several paths and precisions: the product of two
// random values, which carries more bits than a double at the wider precisions.
number randomInput(std::mt19937_64& random) {
    const unsigned long precisions[] = {24, 53, 65, 128, 300};
    const unsigned long precision = precisions[random() % 5];
    const bool forced = random() % 3 == 0;
    std::uniform_real_distribution<double> uniform(-2.0, 2.0);
    number n(uniform(random), precision, forced);
    n *= number(uniform(random), precision, forced);
    return n;
}

struct Kind {
    const char* name;
    std::shared_ptr<Quantizer> (*make)();
};

const Kind kinds[] = {
    {"fixed", [] { return makeFixedQuantizer(FixedFormat{}); }},
    {"fixed wrap 32:30",
     [] {
         FixedFormat format;
         format.word = 32;
         format.fraction = 30;
         format.overflow = FixedOverflow::wrap;
         return makeFixedQuantizer(format);
     }},
    {"float", [] { return makeFloatQuantizer(FloatFormat{}); }},
    {"trim", [] { return makeTrimQuantizer(TrimFormat{}); }},
};

TEST(RoundingBoundary, OneQuantizerOverMixedPrecisionsAgreesWithFreshOnes) {
    const std::uint64_t seed = 4096;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::shared_ptr<Quantizer> reused = kind.make();
        for (int call = 0; call < 400; ++call) {
            const number input = randomInput(random);
            number viaReused = input;
            number viaFresh = input;
            reused->quantize(viaReused);
            kind.make()->quantize(viaFresh);
            ASSERT_EQ(readExact(viaReused), readExact(viaFresh)) << "call " << call;
            ASSERT_EQ(viaReused.precision(), viaFresh.precision()) << "call " << call;
            ASSERT_EQ(viaReused.isMultiplePrecision(), viaFresh.isMultiplePrecision())
                << "call " << call;
        }
    }
}

}  // namespace
