// Significand trim: rounds to P significant bits at whatever exponent the value
// has.
#include <memory>
#include <string>
#include <utility>

#include "exact_store.h"
#include "input_value.h"
#include "integer_rounding.h"
#include "mpfr_value.h"
#include "quantizer_options.h"
#include "quantizer_with_format.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/number/access.h"

namespace tarvolin::quantizers {
namespace {

// Leaves the precision out because format() in the base class writes it afresh at each request.
QuantizerFormat quantizerFormatOf(const TrimFormat& format) {
    QuantizerFormat d;
    d.kind = FormatKind::trim;
    d.rounding = format.rounding;
    d.trimBits = format.bits;
    return d;
}

class TrimQuantizer final : public QuantizerWithFormat {
  public:
    TrimQuantizer(const TrimFormat& format, std::uint32_t precision, std::string className)
        : QuantizerWithFormat(std::move(className), precision, quantizerFormatOf(format)),
          format_(format) {}

    // recordInput comes first because the double path may then record overflow, underflow or a
    // counted change for this input.
    void quantize(number& value) override {
        recordInput(value);
        if (!quantizeOnDoubles(value)) quantizeGeneral(value);
    }

    std::string describe() const override { return describeAs(specOf(format_), *this); }

    const char* kind() const override { return "trim"; }

  private:
    std::uint32_t significantBits() const { return static_cast<std::uint32_t>(format_.bits); }

    void quantizeGeneral(number& value) {
        const mpfr_srcptr exact = input_.load(value);
        if (!mpfr_regular_p(exact)) return;  // zeros, infinities and NaN stay
        // With MPFR's significand in [0.5, 1), scaling by 2^-quantum puts the magnitude in
        // [2^(bits-1), 2^bits), so rounding to an integer leaves the wanted significant bits. For
        // 3 bits, 9 has exponent 4 and quantum 1: 4.5 goes to 4 under nearestEven and the result
        // is 8.
        const long quantum = static_cast<long>(mpfr_get_exp(exact)) - format_.bits;
        const mpfr_srcptr scaled = input_.scaled(-quantum, exponentRange());
        result_.reservePrecision(mpfr_get_prec(scaled));
        mpfr_ptr result = result_.get();
        roundToInteger(result, scaled, format_.rounding);
        // A value that already fits is neither stored again nor counted.
        if (mpfr_equal_p(result, scaled)) return;
        bumpCounter();
        // Rounding up to 2^bits needs no renormalizing: with 3 bits, 15 scales to 7.5, rounds to 8
        // and comes back as 16, which still fits.
        mpfr_mul_2si(result, result, quantum, MPFR_RNDN);
        storeExact(value, result);
    }

    TrimFormat format_;
    InputValue input_;
    MpfrValue result_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> tarvolin::makeTrimQuantizer(const TrimFormat& format,
                                                       std::optional<std::uint32_t> precision,
                                                       const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateFormat(format);
    tarvolin::validateClassName(className);
    return std::make_shared<TrimQuantizer>(
        format, chooseQuantizerPrecision(precision, defaultPrecisionOf(format)), className);
}
