// The six process-wide quantizer slots, one per quantizer argument, how they are
// bound, and what is derived from them.
//
// The slots do not own their quantizers: the host does. They are written at the
// start of every call, before anything reads them, and left as they are after it.
#pragma once

#include <cstdint>

#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

struct QuantizerSlots {
    // Arguments 4 to 6 only contribute to the working precision.
    Quantizer* quantizer4 = nullptr;
    Quantizer* quantizer5 = nullptr;
    Quantizer* quantizer6 = nullptr;
    // Arguments 7 to 9: the right operand of every multiplication, every partial
    // product, every sum and difference.
    Quantizer* multiplicandQuantizer = nullptr;
    Quantizer* productQuantizer = nullptr;
    Quantizer* sumQuantizer = nullptr;
};

extern QuantizerSlots quantizerSlots;

// The quantizer that the argument carries. Ends the call with "This parameter
// must be a quantizer." when the argument is of none of the accepted classes or
// carries no quantizer.
Quantizer* resolveQuantizer(const HostArray* argument);

// Resolves the six quantizer arguments in order, storing each in its slot before
// the next is examined; the first that is no quantizer ends the call.
void bindQuantizers(const HostArray* const quantizerArguments[6]);

// The largest precision field of the six bound quantizers, compared unsigned.
std::uint32_t getWorkingPrecision();

// The counters of the three arithmetic quantizers added with wrap-around; one
// object bound in two roles counts twice.
std::uint32_t counterSum();

// The bracket of a call's arithmetic (Quantizer::beginCall, endCall) around the
// three arithmetic quantizers, opened in role order and closed in reverse, also
// when an error unwinds the call, and also when a later quantizer's beginCall
// throws: only the brackets opened are closed.
class ArithmeticBracket {
  public:
    ArithmeticBracket()
        : multiplicand_(quantizerSlots.multiplicandQuantizer),
          product_(quantizerSlots.productQuantizer),
          sum_(quantizerSlots.sumQuantizer) {}

  private:
    class Opened {
      public:
        explicit Opened(Quantizer* quantizer) : quantizer_(quantizer) { quantizer_->beginCall(); }
        ~Opened() { quantizer_->endCall(); }
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;

      private:
        Quantizer* quantizer_;
    };

    Opened multiplicand_;
    Opened product_;
    Opened sum_;
};

}  // namespace tarvolin
