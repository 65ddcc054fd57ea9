// Runs one input through fresh quantizers on every path that can hold it and
// compares value, statistics and counter with a reference result.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <memory>

#include "rational_reference.h"
#include "tarvolin/platform/quantizer.h"

using QuantizerMaker = std::function<std::shared_ptr<Quantizer>()>;

// Which event the kind's counter counts.
enum class CounterCounts { overflows, changes };

// A test input: a rational, or a zero with a sign.
struct TestInput {
    mpq_class value;
    bool negativeZero = false;
};

void expectReference(const QuantizerMaker& make, const TestInput& input,
                     const ReferenceResult& expected, CounterCounts counts);
