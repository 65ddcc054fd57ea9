#include "tarvolin/host/call_observer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "tarvolin/platform/quantizer.h"

namespace tarvolin {
namespace {

class ObservingQuantizer final : public Quantizer {
  public:
    ObservingQuantizer(std::shared_ptr<Quantizer> inner, CallObserver& observer, std::size_t object)
        : Quantizer(inner->className(), inner->precision()),
          inner_(std::move(inner)),
          observer_(observer),
          object_(object) {
        counter_ = inner_->counter();
    }

    void quantize(number& value) override {
        const QuantizerStats& stats = inner_->stats();
        const std::uint64_t overflows = stats.overflows;
        const std::uint64_t underflows = stats.underflows;
        const double before = value.todouble();
        inner_->quantize(value);
        counter_ = inner_->counter();
        observer_.record(object_, before, value.todouble(), stats.overflows != overflows,
                         stats.underflows != underflows);
    }

    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }

  private:
    std::shared_ptr<Quantizer> inner_;
    CallObserver& observer_;
    std::size_t object_;
};

}  // namespace

struct CallObserver::Watched {
    std::shared_ptr<Quantizer> inner;
    std::shared_ptr<ObservingQuantizer> quantizer;
    HostArrayPtr array;
    std::array<bool, roleCount> serves{};
    std::optional<CallMap> map;
    std::size_t calls = 0;  // in the current plug-in call
};

CallObserver::CallObserver(const RoleInputs& quantizers, bool complexKernel, std::size_t stages,
                           std::size_t limit, steps::Structure structure)
    : complexKernel_(complexKernel), structure_(structure), stages_(stages), limit_(limit) {
    for (std::size_t role = 0; role < roleCount; ++role) {
        inputs_[role] = quantizers[role];
        auto inner = std::dynamic_pointer_cast<Quantizer>(haGetObject(quantizers[role]));
        if (!inner) continue;  // the plug-in's to refuse
        // One wrapper per distinct object, so that one object in two roles
        // stays one object.
        std::size_t object = 0;
        while (object < watched_.size() && watched_[object]->inner != inner) ++object;
        if (object == watched_.size()) {
            auto entry = std::make_unique<Watched>();
            entry->inner = inner;
            entry->quantizer = std::make_shared<ObservingQuantizer>(inner, *this, object);
            entry->array.reset(
                haCreateObjectArray(entry->quantizer, entry->quantizer->className().c_str()));
            watched_.push_back(std::move(entry));
        }
        watched_[object]->serves[role] = true;
        inputs_[role] = watched_[object]->array.get();
    }
    beginCall(0, 0);
}

CallObserver::~CallObserver() = default;

void CallObserver::beginCall(std::size_t firstSample, std::size_t samples) {
    firstSample_ = firstSample;
    for (auto& entry : watched_) {
        entry->map.emplace(structure_, complexKernel_, stages_, samples, entry->serves);
        entry->calls = 0;
    }
}

void CallObserver::record(std::size_t object, double before, double after, bool overflow,
                          bool underflow) {
    Watched& entry = *watched_[object];
    const std::size_t index = entry.calls++;
    const bool nonFinite = !std::isfinite(before);
    if (!overflow && !underflow && !nonFinite) return;
    std::optional<CallPlace> place = entry.map->place(index);
    if (!place) return;
    place->sample += firstSample_;
    RoleObservations& seen = seen_[static_cast<std::size_t>(place->step.role)];
    if (nonFinite) {
        ++seen.nonFiniteInputs;
        if (std::bit_cast<std::uint64_t>(before) != std::bit_cast<std::uint64_t>(after)) {
            ++seen.nonFiniteChanged;
        }
    }
    // Up to the limit per channel: blocks of samples reach the channels in
    // turn, and finish() keeps the first ones in the order of one call.
    auto keep = [&](std::vector<TraceEvent>& events, std::vector<std::size_t>& perChannel) {
        if (perChannel.size() <= place->channel) perChannel.resize(place->channel + 1, 0);
        if (perChannel[place->channel] < limit_) {
            ++perChannel[place->channel];
            events.push_back({*place, before, after});
        }
    };
    const auto role = static_cast<std::size_t>(place->step.role);
    if (overflow) keep(seen.overflows, kept_[role][0]);
    if (underflow) keep(seen.underflows, kept_[role][1]);
}

void CallObserver::finish() {
    for (RoleObservations& seen : seen_) {
        for (std::vector<TraceEvent>* events : {&seen.overflows, &seen.underflows}) {
            std::stable_sort(events->begin(), events->end(),
                             [](const TraceEvent& a, const TraceEvent& b) {
                                 return a.place.channel < b.place.channel;
                             });
            if (events->size() > limit_) events->resize(limit_);
        }
    }
}

}  // namespace tarvolin
