// The six process-wide quantizer slots, one per quantizer argument, and what is
// derived from them.
//
// The slots do not own their quantizers: the host does. They are written at the
// start of every call, before anything reads them, and left as they are after it.
#pragma once

#include <cstdint>

#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// Arguments 4 to 6 only contribute to the working precision.
extern Quantizer* quantizer4;
extern Quantizer* quantizer5;
extern Quantizer* quantizer6;
// Arguments 7 to 9: the right operand of every multiplication, every partial
// product, every sum and difference.
extern Quantizer* multiplicandQuantizer;
extern Quantizer* productQuantizer;
extern Quantizer* sumQuantizer;

// The largest precision field of the six bound quantizers, compared unsigned.
std::uint32_t getWorkingPrecision();

// The counters of the three arithmetic quantizers added with wrap-around; one
// object bound in two roles counts twice.
std::uint32_t counterSum();

}  // namespace tarvolin
