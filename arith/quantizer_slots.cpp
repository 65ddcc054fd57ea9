/*
 * Holds the quantizer slots and computes two values by calling through them, so all six must be
 * bound before getWorkingPrecision runs, and the last three before counterSum.
 */
#include "arith/quantizer_slots.h"

#include <algorithm>

namespace tarvolin {

Quantizer* quantizer4 = nullptr;
Quantizer* quantizer5 = nullptr;
Quantizer* quantizer6 = nullptr;
Quantizer* multiplicandQuantizer = nullptr;
Quantizer* productQuantizer = nullptr;
Quantizer* sumQuantizer = nullptr;

std::uint32_t getWorkingPrecision() {
    return std::max({quantizer4->precision(), quantizer5->precision(), quantizer6->precision(),
                     multiplicandQuantizer->precision(), productQuantizer->precision(),
                     sumQuantizer->precision()});
}

std::uint32_t counterSum() {
    // Unsigned 32-bit addition wraps: counters 4294967295, 2 and 0 add up to 1.
    return static_cast<std::uint32_t>(sumQuantizer->counter()) +
           static_cast<std::uint32_t>(productQuantizer->counter()) +
           static_cast<std::uint32_t>(multiplicandQuantizer->counter());
}

}  // namespace tarvolin
