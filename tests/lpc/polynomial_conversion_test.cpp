// Step-up against the lattice itself run exactly, step-down as its inverse, and
// the polynomials that have no lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "exact_prediction.h"
#include "tarvolin/host/lpc.h"

namespace {

using namespace tarvolin::lpc;

std::vector<double> randomReflection(std::mt19937_64& random, std::size_t order, double bound) {
    std::uniform_real_distribution<double> uniform(-bound, bound);
    std::vector<double> k(order);
    for (double& value : k) value = uniform(random);
    return k;
}

// The lattice's impulse response is A(z): a_0 ... a_M, then zeros.
TEST(StepUp, IsTheLatticesImpulseResponse) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    for (std::size_t order : {0, 1, 2, 5, 12}) {
        SCOPED_TRACE("order " + std::to_string(order) + ", seed " + std::to_string(seed));
        // Any k, also beyond 1: the step-up is a polynomial identity.
        const std::vector<double> k = randomReflection(random, order, 1.5);
        const std::vector<double> a = reflectionToPolynomial(k);
        const std::vector<mpq_class> impulse = lpctest::exactLatticeImpulse(k, order + 4);
        ASSERT_EQ(a.size(), order + 1);
        for (std::size_t n = 0; n <= order; ++n) {
            const double expected = impulse[n].get_d();
            EXPECT_NEAR(a[n], expected, 1e-13 * std::max(1.0, std::abs(expected))) << "a_" << n;
        }
        for (std::size_t n = order + 1; n < impulse.size(); ++n) EXPECT_EQ(impulse[n], 0);
    }
}

TEST(StepDown, InvertsTheStepUp) {
    const unsigned seed = std::random_device{}();
    std::mt19937_64 random(seed);
    for (std::size_t order : {0, 1, 3, 10, 20}) {
        for (double bound : {0.5, 0.95}) {
            SCOPED_TRACE("order " + std::to_string(order) + ", |k| < " + std::to_string(bound) +
                         ", seed " + std::to_string(seed));
            const std::vector<double> k = randomReflection(random, order, bound);
            const std::vector<double> back = polynomialToReflection(reflectionToPolynomial(k));
            ASSERT_EQ(back.size(), order);
            // Each stage down divides by 1 - k^2, so rounding errors grow by the
            // product of 1 / (1 - k_i^2) over the stages: the step-down's own
            // conditioning, not a fault of the code.
            double growth = 1.0;
            for (double value : k) growth /= 1.0 - value * value;
            const double tolerance = 256.0 * static_cast<double>(order + 1) * 0x1p-52 * growth;
            for (std::size_t i = 0; i < order; ++i) EXPECT_NEAR(back[i], k[i], tolerance) << i;
        }
    }
}

struct UnstableCase {
    const char* name;
    std::vector<double> a;
    const char* message;  // a part of the error's text
};

const double nan = std::numeric_limits<double>::quiet_NaN();

// 1 + z^-1 ... has a zero on the unit circle; [1, 0.5, 2] has k_1 = 2; the
// last one steps down to k_0 = 2 / (1 - 0.04) / ... beyond 1 at stage 0.
const UnstableCase unstableCases[] = {
    {"empty", {}, "a_0 = 1"},
    {"a_0 not 1", {2, 0.5}, "a_0 = 1, got 2"},
    {"last coefficient 1", {1, 0, 1}, "at stage 1 (k = 1)"},
    {"last coefficient -1", {1, -1}, "at stage 0 (k = -1)"},
    {"last coefficient beyond 1", {1, 0.5, 2}, "at stage 1 (k = 2)"},
    {"inner stage beyond 1", {1, 2.5, 0.5}, "at stage 0"},
    {"not a number", {1, nan}, "at stage 0 (k = nan)"},
};

TEST(StepDown, PolynomialsWithoutAStableLatticeAreRefused) {
    for (const UnstableCase& c : unstableCases) {
        SCOPED_TRACE(c.name);
        try {
            polynomialToReflection(c.a);
            ADD_FAILURE() << "no error";
        } catch (const PolynomialError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(StepDown, ReachesTheStableLatticeOfAMinimumPhasePolynomial) {
    // (1 - 0.5 z^-1)(1 + 0.25 z^-1) = 1 - 0.25 z^-1 - 0.125 z^-2: k_1 = -0.125,
    // k_0 = -0.25 / (1 - 0.125) = -2/7.
    const std::vector<double> k = polynomialToReflection(std::vector<double>{1, -0.25, -0.125});
    ASSERT_EQ(k.size(), 2u);
    EXPECT_DOUBLE_EQ(k[0], -2.0 / 7.0);
    EXPECT_DOUBLE_EQ(k[1], -0.125);
}

}  // namespace
