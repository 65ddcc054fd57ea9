// The figures of filter --compare as the command prints them.
#include "compare_report.h"

#include <gtest/gtest.h>

#include <cmath>

#include "array_view.h"

namespace tarvolin::cli {
namespace {

// One row per value, so an empty list gives a 0 by 1 array for the no-samples case.
HostArrayPtr column(std::initializer_list<double> values) {
    HostArrayPtr array = makeArray({values.size(), 1}, false);
    std::copy(values.begin(), values.end(), array->realData);
    return array;
}

TEST(CompareReport, IdenticalResultsShowAnInfiniteSnr) {
    // Equal columns leave zero error to divide by, hence inf. Both arrays die with this statement,
    // so metrics must not refer to them.
    auto metrics = measureError(*column({1, 2}), *column({1, 2}));
    EXPECT_NE(formatMetrics(metrics, 256).find("snr            inf dB"), std::string::npos);
    EXPECT_NE(formatMetrics(measureError(*column({}), *column({})), 256).find("no samples"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvolin::cli
