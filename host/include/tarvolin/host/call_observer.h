// Watching the quantize calls of a run: where overflows and underflows happen
// (the trace of the command and of Python) and what became of NaN and infinite
// values.
//
// The observer hands the plug-in watched quantizers (watched_quantizers.h), so
// that values, counters and statistics are those of the real objects and a run
// it watches takes the plug-in's generic path with its quantize calls in their
// fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/call_places.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/watched_quantizers.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

struct TraceEvent {
    CallPlace place;  // sample counted over the whole run
    double before = 0.0;
    double after = 0.0;
    // Framewise (beginFrame): the frame, and the sample counted within it.
    std::optional<std::size_t> frame;
    std::size_t frameSample = 0;
};

struct RoleObservations {
    std::vector<TraceEvent> overflows;   // the first ones, up to the limit
    std::vector<TraceEvent> underflows;  // the first ones, up to the limit
    std::uint64_t nonFiniteInputs = 0;   // calls handed a NaN or an infinity
    std::uint64_t nonFiniteChanged = 0;  // of those, how many came back changed
};

class TARVOLIN_API CallObserver : private QuantizerListener {
  public:
    // `quantizers`: inputs 4 to 9 as they would go to the plug-in; an input
    // that holds no quantizer goes as it is, unwatched. `limit`: events kept
    // per role and kind; 0 records no places at all. `structure`: the
    // lattice of the plug-in that the calls go to, whose stage order and
    // labels the places follow.
    CallObserver(const RoleInputs& quantizers, bool complexKernel, std::size_t stages,
                 std::size_t limit, steps::Structure structure = steps::Structure::analysis);
    ~CallObserver() override;
    CallObserver(const CallObserver&) = delete;
    CallObserver& operator=(const CallObserver&) = delete;

    // Inputs 4 to 9 for the plug-in: the wrappers, one per distinct object.
    const RoleInputs& inputs() const { return watched_.inputs(); }

    // Before each plug-in call: which samples it filters (per channel).
    void beginCall(std::size_t firstSample, std::size_t samples);
    // The same for the call of one frame of a framewise run: its events name
    // the frame and their sample within it as well.
    void beginFrame(std::size_t frame, std::size_t firstSample, std::size_t samples);

    // After the last plug-in call: puts the events in the order of a single
    // call (channel by channel) and keeps the first `limit` of each kind.
    void finish();
    const std::array<RoleObservations, roleCount>& observations() const { return seen_; }

  private:
    void before(std::size_t object, const Quantizer& inner, const number& value) override;
    void after(std::size_t object, const Quantizer& inner, const number& value) override;

    WatchedQuantizers watched_;
    // The call in progress: its value and its quantizer's counts before it.
    double before_ = 0.0;
    std::uint64_t overflowsBefore_ = 0;
    std::uint64_t underflowsBefore_ = 0;
    std::array<RoleObservations, roleCount> seen_;
    // Events kept so far per role, kind (overflow, underflow) and channel.
    std::array<std::array<std::vector<std::size_t>, 2>, roleCount> kept_;
    std::size_t limit_;
    std::size_t firstSample_ = 0;
    std::optional<std::size_t> frame_;
};

}  // namespace tarvolin
