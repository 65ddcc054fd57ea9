// The only arithmetic on signal values in the general path: one step of a
// stage (tarvolin/platform/stage_steps.h) in number, quantized by the quantizer
// in the step's role, so that a quantizer sees exactly the values and the
// sequence that hardware with its format would.
//
// A step works on values the caller keeps from one step to the next, so that
// the recursion makes no number at all: a number assigned another takes its
// value, precision and flag whatever it held before.
#pragma once

#include "arith/quantizers.h"
#include "tarvolin/platform/number.h"
#include "tarvolin/platform/stage_steps.h"

namespace tarvolin {

template <Role R>
Quantizer* quantizerIn() {
    static_assert(R == Role::multiplicand || R == Role::product || R == Role::sum);
    if constexpr (R == Role::multiplicand) {
        return quantizerSlots.multiplicandQuantizer;
    } else if constexpr (R == Role::product) {
        return quantizerSlots.productQuantizer;
    } else {
        return quantizerSlots.sumQuantizer;
    }
}

// result := left (a multiplicand), left * right (a product), left - right
// (a difference) or left + right (a sum), then quantized in place. result may be left itself; a
// product's left operand, its coefficient, is never quantized.
template <steps::StepCode Code>
void quantizedStep(number& result, const number& left, const number& right) {
    using steps::Operation;
    result = left;
    if constexpr (Code.operation == Operation::product) {
        result *= right;
    } else if constexpr (Code.operation == Operation::difference ||
                         Code.operation == Operation::pathDifference) {
        result -= right;
    } else if constexpr (Code.operation == Operation::sum || Code.operation == Operation::pathSum) {
        result += right;
    }
    quantizerIn<Code.role>()->quantize(result);
}

}  // namespace tarvolin
