/*
 * Saves the counter and statistics of the quantizers found among the input arrays, and puts them
 * back on restore(). A quantizer that arrives in several arrays is saved once.
 */
#include "tarvolin/host/quantizer_checkpoint.h"

#include <algorithm>

namespace tarvolin {

std::vector<std::shared_ptr<Quantizer>> distinctQuantizers(
    std::span<const HostArray* const> inputs) {
    std::vector<std::shared_ptr<Quantizer>> distinct;
    for (const HostArray* input : inputs) {
        // The cast gives null for an object that is not a Quantizer, and such an input is skipped.
        auto quantizer = std::dynamic_pointer_cast<Quantizer>(haGetObject(input));
        if (!quantizer) continue;
        if (std::find(distinct.begin(), distinct.end(), quantizer) == distinct.end()) {
            distinct.push_back(quantizer);
        }
    }
    return distinct;
}

QuantizerCheckpoint::QuantizerCheckpoint(std::span<const HostArray* const> inputs) {
    for (auto& quantizer : distinctQuantizers(inputs)) {
        // Both are read before the pointer is moved into kept_, since the move leaves `quantizer`
        // null.
        const std::int32_t counter = quantizer->counter();
        const QuantizerStats stats = quantizer->stats();
        kept_.push_back({std::move(quantizer), counter, stats});
    }
}

void QuantizerCheckpoint::restore() const {
    // Statistics added to cleared ones are those statistics exactly, and a
    // counter risen from zero is that rise.
    for (const Kept& kept : kept_) {
        // addStatistics adds to what is there, so the reset must come first.
        kept.quantizer->reset();
        kept.quantizer->addStatistics(kept.stats, static_cast<std::uint32_t>(kept.counter));
    }
}

}  // namespace tarvolin
