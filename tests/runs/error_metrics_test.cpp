#include "tarvolin/host/error_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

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

// Frames of two samples; each SNR worked out by hand from its definition.
//   frame 0: ref 2 2,      y 2.2 2   : 8 / 0.04  -> 23.0103 dB
//   frame 1: ref 0 0,      y 0 0.01  : silent, left out (its SNR is -inf)
//   frame 2: ref 1 -1,     y 5 -5    : 2 / 32    -> -12.0412 dB, clamped to -10
//   frame 3: ref .01 .01,  y 1 1     : 46 dB below frame 0 per sample, left out
//   frame 4: ref .5 (short), y .5    : exact, +inf, clamped to 35; 12 dB below, kept
// Segmental: (23.0103 - 10 + 35) / 3; the worst active frame is frame 2.
TEST(FrameErrorMetrics, MatchAHandComputationWithASilentFrame) {
    auto reference = column({2, 2, 0, 0, 1, -1, 0.01, 0.01, 0.5});
    auto y = column({2.2, 2, 0, 0.01, 5, -5, 1, 1, 0.5});
    FrameErrorMetrics frames = measureFrames(*y, *reference, 2, 1);
    ASSERT_EQ(frames.snrDb.size(), 5u);
    EXPECT_NEAR(frames.snrDb[0], 10 * std::log10(8 / 0.04), 1e-9);
    EXPECT_EQ(frames.snrDb[1], -INFINITY);
    EXPECT_NEAR(frames.snrDb[2], 10 * std::log10(2.0 / 32), 1e-12);
    EXPECT_EQ(frames.snrDb[4], INFINITY);
    EXPECT_EQ(frames.active, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_NEAR(frames.segmentalSnrDb, (10 * std::log10(200.0) - 10 + 35) / 3, 1e-9);
    EXPECT_EQ(frames.worstFrame, 2u);
    EXPECT_NEAR(frames.worstFrameSnrDb, -12.0412, 1e-4);
}

TEST(FrameErrorMetrics, PoolTheChannelsOfAFrameAndHandleEdges) {
    // Two channels of two samples, one frame: the frame's SNR is the pooled one.
    auto reference = makeDoubleArray({2, 2}, false);
    auto y = makeDoubleArray({2, 2}, false);
    const double refValues[] = {1, 1, 2, 0};
    const double yValues[] = {1, 1, 2, 0.5};  // column 0 exact
    std::copy(std::begin(refValues), std::end(refValues), reference->realData);
    std::copy(std::begin(yValues), std::end(yValues), y->realData);
    FrameErrorMetrics pooled = measureFrames(*y, *reference, 2, 2);
    ASSERT_EQ(pooled.snrDb.size(), 1u);
    EXPECT_DOUBLE_EQ(pooled.snrDb[0], measureError(*y, *reference).snrDb);
    EXPECT_DOUBLE_EQ(pooled.segmentalSnrDb, std::min(pooled.snrDb[0], segmentalCeilingDb));
    EXPECT_NEAR(pooled.snrDb[0], 10 * std::log10(6 / 0.25), 1e-12);
    // Only the first channel: frame 0 is exact.
    EXPECT_EQ(measureFrames(*y, *reference, 2, 1).worstFrameSnrDb, INFINITY);

    // A silent reference has no active frame to average.
    FrameErrorMetrics silent = measureFrames(*column({0.5, 0}), *column({0, 0}), 1, 1);
    EXPECT_TRUE(std::isnan(silent.segmentalSnrDb));
    EXPECT_TRUE(std::isnan(silent.worstFrameSnrDb));
    // A NaN in an active frame is the worst frame, and the mean is NaN.
    FrameErrorMetrics nan = measureFrames(*column({1, NAN}), *column({1, 1}), 1, 1);
    EXPECT_EQ(nan.worstFrame, 1u);
    EXPECT_TRUE(std::isnan(nan.segmentalSnrDb));
    EXPECT_THROW(measureFrames(*y, *reference, 0, 1), std::invalid_argument);
}

}  // namespace
}  // namespace tarvolin
