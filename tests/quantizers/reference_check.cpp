/*
 * Quantizes one input once per number path and compares each outcome with a reference the caller
 * has worked out. A zero takes every path, since both signs can be built from a double; other
 * values take what pathsFor returns. Each path gets its own quantizer, so statistics and counter
 * start afresh.
 */
#include "reference_check.h"

#include <gtest/gtest.h>

#include <iterator>

#include "number_values.h"

void expectReference(const QuantizerMaker& make, const TestInput& input,
                     const ReferenceResult& expected, CounterCounts counts) {
    // A rational has no signed zero, so the sign travels in negativeZero.
    const bool signedZero = input.value == 0;
    const std::vector<NumberPath> paths =
        signedZero ? std::vector<NumberPath>(std::begin(allNumberPaths), std::end(allNumberPaths))
                   : pathsFor(input.value);
    ASSERT_FALSE(paths.empty()) << "no path holds " << input.value.get_str();
    for (const NumberPath path : paths) {
        SCOPED_TRACE(pathName(path));
        const std::shared_ptr<Quantizer> quantizer = make();
        number value = signedZero ? makeNumber(input.negativeZero ? -0.0 : 0.0, path)
                                  : makeNumber(input.value, path);
        const unsigned long precisionBefore = value.precision();
        quantizer->quantize(value);
        EXPECT_EQ(readExact(value), expected.value);
        // Quantizing may widen the number but must not narrow it.
        EXPECT_GE(value.precision(), precisionBefore);
        EXPECT_EQ(quantizer->stats().calls, 1u);
        EXPECT_EQ(quantizer->stats().overflows, expected.overflow ? 1u : 0u);
        EXPECT_EQ(quantizer->stats().underflows, expected.underflow ? 1u : 0u);
        const bool counted =
            counts == CounterCounts::overflows ? expected.overflow : expected.changed;
        EXPECT_EQ(quantizer->counter(), counted ? 1 : 0);
    }
}
