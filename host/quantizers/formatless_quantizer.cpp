// A quantizer that hides its format behind another one's quantize().
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tarvolin/host/quantizers.h"

namespace tarvolin::quantizers {
namespace {

class FormatlessQuantizer final : public Quantizer {
  public:
    explicit FormatlessQuantizer(std::shared_ptr<Quantizer> inner)
        : Quantizer(inner->className(), inner->precision()), inner_(std::move(inner)) {}

    void quantize(number& value) override {
        inner_->quantize(value);
        counter_ = inner_->counter();
    }

    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }

    // The inner quantizer sees the bracket of every call this one is bound in.
    void beginCall() override { inner_->beginCall(); }
    void endCall() noexcept override { inner_->endCall(); }

    void reset() override {
        inner_->reset();
        Quantizer::reset();
    }

  private:
    std::shared_ptr<Quantizer> inner_;
};

}  // namespace
}  // namespace tarvolin::quantizers

std::shared_ptr<Quantizer> tarvolin::makeFormatlessQuantizer(std::shared_ptr<Quantizer> inner) {
    if (!inner)
        throw std::invalid_argument("a formatless quantizer needs a quantizer to forward to");
    return std::make_shared<tarvolin::quantizers::FormatlessQuantizer>(std::move(inner));
}
