/*
 * Logs each incoming value, lets the optional inner quantizer change it in place, then sets the
 * counter to the inner count plus the steps added so far.
 */
#include "recording_quantizer.h"

#include <utility>

namespace plugintest {

RecordingQuantizer::RecordingQuantizer(std::uint32_t precision, char role,
                                       std::shared_ptr<QuantizeLog> log, std::int32_t counterStep,
                                       std::shared_ptr<Quantizer> inner,
                                       const std::string& className)
    : Quantizer(className, precision),
      role_(role),
      log_(std::move(log)),
      counterStep_(counterStep),
      inner_(std::move(inner)) {}

void RecordingQuantizer::quantize(number& value) {
    ++calls_;
    if (log_) log_->push_back({role_, value.todouble(), value.precision()});
    if (inner_) inner_->quantize(value);
    // Unsigned sums wrap modulo 2^32 instead of overflowing; a step of -1 adds 2^32 - 1, which
    // lowers the count by one.
    ownCount_ += static_cast<std::uint32_t>(counterStep_);
    const std::uint32_t innerCount = inner_ ? static_cast<std::uint32_t>(inner_->counter()) : 0u;
    counter_ = static_cast<std::int32_t>(innerCount + ownCount_);
}

}  // namespace plugintest
