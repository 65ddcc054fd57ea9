#include "tarvolin/host/error_metrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvolin {
namespace {

HostArrayPtr column(std::initializer_list<double> re, std::initializer_list<double> im = {}) {
    HostArrayPtr array = makeDoubleArray({re.size(), 1}, im.size() != 0);
    std::copy(re.begin(), re.end(), array->realData);
    std::copy(im.begin(), im.end(), array->imagData);
    return array;
}

TEST(ErrorMetrics, MatchTheirDefinitions) {
    // Errors 0.5, 0, 0, 0 on a reference of power 4: rms sqrt(0.25/4), snr 10 log10(4/0.25).
    auto metrics = measureError(*column({1.5, 1, -1, 1}), *column({1, 1, -1, 1}));
    EXPECT_EQ(metrics.count, 4u);
    EXPECT_EQ(metrics.maxAbsError, 0.5);
    EXPECT_DOUBLE_EQ(metrics.rmsError, 0.25);
    EXPECT_DOUBLE_EQ(metrics.snrDb, 10 * std::log10(16.0));
}

TEST(ErrorMetrics, UseTheComplexModulus) {
    // y - ref = 3+4i: modulus 5; ref = 0+2i against real-less y.
    auto metrics = measureError(*column({3, 0}, {6, 2}), *column({0, 0}, {2, 2}));
    EXPECT_EQ(metrics.maxAbsError, 5);
    EXPECT_DOUBLE_EQ(metrics.rmsError, std::sqrt(25.0 / 2));
    EXPECT_DOUBLE_EQ(metrics.snrDb, 10 * std::log10(8.0 / 25.0));
    // A real result against a complex reference counts its imaginary parts as zero.
    EXPECT_EQ(measureError(*column({1}), *column({1}, {-2})).maxAbsError, 2);
}

TEST(ErrorMetrics, ANanSampleShowsInEveryMeasure) {
    for (const auto& y : {column({NAN, 1}), column({1, NAN}), column({1, 0}, {0, NAN})}) {
        auto metrics = measureError(*y, *column({1, 1}));
        EXPECT_TRUE(std::isnan(metrics.maxAbsError));
        EXPECT_TRUE(std::isnan(metrics.rmsError));
        EXPECT_TRUE(std::isnan(metrics.snrDb));
    }
}

TEST(ErrorMetrics, IdenticalResultsHaveInfiniteSnr) {
    auto metrics = measureError(*column({1, 2}), *column({1, 2}));
    EXPECT_EQ(metrics.maxAbsError, 0);
    EXPECT_EQ(metrics.rmsError, 0);
    EXPECT_EQ(metrics.snrDb, INFINITY);
}

}  // namespace
}  // namespace tarvolin
