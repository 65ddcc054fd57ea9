/*
 * Wraps the quantizer objects given to a plug-in so that a listener hears of a quantize call just
 * before and just after it. The wrappers go into host arrays that replace the original inputs; an
 * input that holds no Quantizer is passed on unchanged. Each distinct object counts its own calls,
 * and nextPlace() turns that count into a place through the object's CallMap. beginCall() must run
 * before each plug-in call, with its sample count, to restart both.
 */
#include "tarvolin/host/watched_quantizers.h"

namespace tarvolin {
namespace {

// Leaves the rounding to the inner quantizer and reports under its class name, precision,
// description and kind. The listener is held by reference and must outlive the wrapper.
class WatchingQuantizer final : public Quantizer {
  public:
    WatchingQuantizer(std::shared_ptr<Quantizer> inner, QuantizerListener& listener,
                      std::size_t object)
        : Quantizer(inner->className(), inner->precision()),
          inner_(std::move(inner)),
          listener_(listener),
          object_(object) {
        counter_ = inner_->counter();
    }

    void quantize(number& value) override {
        listener_.before(object_, *inner_, value);
        inner_->quantize(value);
        // The inner quantizer does the counting, so its counter is copied again after each call,
        // before the listener runs. If the inner call throws, neither happens.
        counter_ = inner_->counter();
        listener_.after(object_, *inner_, value);
    }

    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }

  private:
    std::shared_ptr<Quantizer> inner_;
    QuantizerListener& listener_;
    std::size_t object_;
};

}  // namespace

struct WatchedQuantizers::Watched {
    std::shared_ptr<Quantizer> inner;
    std::shared_ptr<WatchingQuantizer> quantizer;
    // Owns the array whose raw pointer stands in inputs_, so the entry must live as long as those
    // inputs are used.
    HostArrayPtr array;
    std::array<bool, roleCount> serves{};
    std::optional<CallMap> map;
    std::size_t calls = 0;  // in the current plug-in call
};

WatchedQuantizers::WatchedQuantizers(const RoleInputs& quantizers, bool complexKernel,
                                     std::size_t stages, QuantizerListener& listener,
                                     steps::Structure structure)
    : complexKernel_(complexKernel), stages_(stages), structure_(structure) {
    for (std::size_t role = 0; role < roleCount; ++role) {
        inputs_[role] = quantizers[role];
        auto inner = std::dynamic_pointer_cast<Quantizer>(haGetObject(quantizers[role]));
        if (!inner) continue;  // the plug-in's to refuse
        // One wrapper per distinct object, so that one object in two roles
        // stays one object.
        std::size_t object = 0;
        while (object < watched_.size() && watched_[object]->inner != inner) ++object;
        // Roles holding objects A, B, A get entries 0, 1, 0, and entry 0 serves two roles.
        if (object == watched_.size()) {
            auto entry = std::make_unique<Watched>();
            entry->inner = inner;
            entry->quantizer = std::make_shared<WatchingQuantizer>(inner, listener, object);
            entry->array.reset(
                haCreateObjectArray(entry->quantizer, entry->quantizer->className().c_str()));
            watched_.push_back(std::move(entry));
        }
        watched_[object]->serves[role] = true;
        inputs_[role] = watched_[object]->array.get();
    }
    // Gives every entry a map at once; with 0 samples it yields no place, so a call made too early
    // is still answered.
    beginCall(0);
}

// Defined here, where Watched is a complete type and its entries can be deleted.
WatchedQuantizers::~WatchedQuantizers() = default;

void WatchedQuantizers::beginCall(std::size_t samples) {
    for (auto& entry : watched_) {
        entry->map.emplace(structure_, complexKernel_, stages_, samples, entry->serves);
        entry->calls = 0;
    }
}

std::optional<CallPlace> WatchedQuantizers::nextPlace(std::size_t object) {
    Watched& entry = *watched_[object];
    // Counts the call even when it has no place, so a listener must ask exactly once per quantize
    // call.
    return entry.map->place(entry.calls++);
}

}  // namespace tarvolin
