// The quantizer that leaves every value as it is and counts its calls.
#include <memory>
#include <string>
#include <utility>

#include "quantizer_options.h"
#include "quantizer_with_format.h"
#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {
namespace {

class ExactQuantizer final : public QuantizerWithFormat {
  public:
    // The base gets a default-constructed QuantizerFormat, as there is no rounding mode or word
    // layout to pass on.
    ExactQuantizer(std::uint32_t precision, std::string className)
        : QuantizerWithFormat(std::move(className), precision, QuantizerFormat{}) {}

    // Unlike the fixed and float quantizers, this one has no rounding step and no store after the
    // input is recorded.
    void quantize(number& value) override {
        recordInput(value);
        bumpCounter();
    }

    // A default-constructed spec stands in here, because there is no format for specOf to convert.
    std::string describe() const override { return describeAs(QuantizerSpec{}, *this); }

    const char* kind() const override { return "exact"; }
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> tarvolin::makeExactQuantizer(std::optional<std::uint32_t> precision,
                                                        const std::string& className) {
    using namespace tarvolin::quantizers;
    tarvolin::validateClassName(className);
    // With no mantissa or word width to derive a precision from, the fallback is
    // exactDefaultPrecision.
    return std::make_shared<ExactQuantizer>(
        chooseQuantizerPrecision(precision, exactDefaultPrecision), className);
}
