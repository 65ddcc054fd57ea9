// The quantizer that leaves every value as it is and counts its calls.
#include <memory>
#include <string>
#include <utility>

#include "quantizer_options.h"
#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {
namespace {

constexpr std::uint32_t exactDefaultPrecision = 53;

class ExactQuantizer final : public Quantizer {
  public:
    ExactQuantizer(std::uint32_t precision, std::string className)
        : Quantizer(std::move(className), precision) {}

    void quantize(number& value) override {
        recordInput(value);
        bumpCounter();
    }

    std::string describe() const override {
        return DescriptionBuilder("exact")
            .common(precision(), exactDefaultPrecision, className(), exactDefaultClass)
            .text();
    }

    const char* kind() const override { return "exact"; }
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> makeExactQuantizer(std::optional<std::uint32_t> precision,
                                              const std::string& className) {
    using namespace tarvolin::quantizers;
    requireClassName(className);
    const std::uint32_t chosen =
        precision ? chooseQuantizerPrecision(precision, 0) : exactDefaultPrecision;
    return std::make_shared<ExactQuantizer>(chosen, className);
}
