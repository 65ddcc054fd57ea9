// What the host's quantizer kinds share: the format they give the plug-in,
// their double path, which runs the shared double quantization that the
// plug-in's inline kernels run too, and MPFR's exponent range for their
// general paths, looked up once per plug-in call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "exact_store.h"
#include "exponent_range.h"
#include "tarvolin/number/access.h"
#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::quantizers {

class QuantizerWithFormat : public Quantizer {
  public:
    QuantizerWithFormat(std::string className, std::uint32_t precision,
                        const QuantizerFormat& format)
        : Quantizer(std::move(className), precision), quantizerFormat_(format), doubles_(format) {}

    const QuantizerFormat* format() const override {
        quantizerFormat_.precision = precision();  // the field may have been set since
        return &quantizerFormat_;
    }

    void beginCall() override { range_.open(); }
    void endCall() noexcept override { range_.close(); }

  protected:
    const QuantizerFormat& quantizerFormat() const { return quantizerFormat_; }

    ExponentRange exponentRange() const { return range_.get(); }

    // Quantizes a value on the double path of the format; false (with nothing
    // changed) when the general path must take it. Call after recordInput.
    bool quantizeOnDoubles(number& value) {
        if (!doubles_.available() || value.isMultiplePrecision()) return false;
        const rounding::DoubleOutcome out = doubles_.apply(numberAccess::doubleValue(value));
        if (out.general) return false;
        if (out.overflow) recordOverflow();
        if (out.underflow) recordUnderflow();
        if (out.counted) bumpCounter();
        if (out.store) storeDouble(value, out.value);
        return true;
    }

    void countOverflow() {
        recordOverflow();
        bumpCounter();
    }

  private:
    mutable QuantizerFormat quantizerFormat_;
    rounding::DoubleQuantization doubles_;
    CallExponentRange range_;
};

}  // namespace tarvolin::quantizers
