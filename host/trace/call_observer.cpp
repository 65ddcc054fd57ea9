/*
 * Notes which quantizer calls of a plug-in run overflowed, underflowed or were handed a non-finite
 * value, and where in the lattice they happened. The observer listens to its own watched
 * quantizers: before() saves the input and the counters, the inner quantizer runs, and after()
 * compares them. beginCall() or beginFrame() has to precede a plug-in call, as it restarts the
 * counting of places, and finish() comes last to order and trim what was kept.
 */
#include "tarvolin/host/call_observer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// watched_ gets a reference to this observer while it is still being built; that works because its
// constructor only stores the reference and makes no quantizer call.
CallObserver::CallObserver(const RoleInputs& quantizers, bool complexKernel, std::size_t stages,
                           std::size_t limit, steps::Structure structure)
    : watched_(quantizers, complexKernel, stages, *this, structure), limit_(limit) {}

CallObserver::~CallObserver() = default;

void CallObserver::beginFrame(std::size_t frame, std::size_t firstSample, std::size_t samples) {
    beginCall(firstSample, samples);
    // Set after beginCall(), which clears frame_.
    frame_ = frame;
}

void CallObserver::beginCall(std::size_t firstSample, std::size_t samples) {
    firstSample_ = firstSample;
    frame_.reset();
    watched_.beginCall(samples);
}

void CallObserver::before(std::size_t, const Quantizer& inner, const number& value) {
    // The quantizer overwrites its argument, so the input is saved here.
    before_ = value.todouble();
    overflowsBefore_ = inner.stats().overflows;
    underflowsBefore_ = inner.stats().underflows;
}

void CallObserver::after(std::size_t object, const Quantizer& inner, const number& value) {
    const double before = before_;
    const double after = value.todouble();
    const bool overflow = inner.stats().overflows != overflowsBefore_;
    const bool underflow = inner.stats().underflows != underflowsBefore_;
    // Taken ahead of the early returns because nextPlace() also counts the call; skipping an
    // uneventful one would shift the place of every later call.
    std::optional<CallPlace> place = watched_.nextPlace(object);
    const bool nonFinite = !std::isfinite(before);
    if (!overflow && !underflow && !nonFinite) return;
    if (!place) return;
    const std::size_t frameSample = place->sample;
    // With firstSample_ 100, sample 3 of the call becomes 103, while frameSample stays 3.
    place->sample += firstSample_;
    RoleObservations& seen = seen_[static_cast<std::size_t>(place->step.role)];
    if (nonFinite) {
        ++seen.nonFiniteInputs;
        // Compared as bits, since a NaN is unequal even to itself and would count as changed.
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
            events.push_back({*place, before, after, frame_, frame_ ? frameSample : 0});
        }
    };
    const auto role = static_cast<std::size_t>(place->step.role);
    if (overflow) keep(seen.overflows, kept_[role][0]);
    if (underflow) keep(seen.underflows, kept_[role][1]);
}

void CallObserver::finish() {
    for (RoleObservations& seen : seen_) {
        for (std::vector<TraceEvent>* events : {&seen.overflows, &seen.underflows}) {
            // A stable sort leaves each channel's events in order of arrival. With limit_ 2 and
            // events arriving from channels 0, 1, 0, all three are kept until here, sorted to 0,
            // 0, 1 and cut to the two of channel 0.
            std::stable_sort(events->begin(), events->end(),
                             [](const TraceEvent& a, const TraceEvent& b) {
                                 return a.place.channel < b.place.channel;
                             });
            if (events->size() > limit_) events->resize(limit_);
        }
    }
}

}  // namespace tarvolin
