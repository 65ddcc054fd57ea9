// Watching the quantize calls of a run: where overflows and underflows happen
// (the trace of the command and of Python) and what became of NaN and infinite
// values.
//
// The observer hands the plug-in, in place of each quantizer object, a wrapper
// of the same class name and precision that passes every value to the real
// object and mirrors its counter, so that values, counters and statistics are
// those of the real objects. The wrapper gives the plug-in no format, so a run it watches always
// takes the plug-in's generic path with its quantize calls in their fixed order (call_places.h); a
// fast kernel that bypassed quantize would leave it blind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/call_places.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

struct TraceEvent {
    CallPlace place;  // sample counted over the whole run
    double before = 0.0;
    double after = 0.0;
};

struct RoleObservations {
    std::vector<TraceEvent> overflows;   // the first ones, up to the limit
    std::vector<TraceEvent> underflows;  // the first ones, up to the limit
    std::uint64_t nonFiniteInputs = 0;   // calls handed a NaN or an infinity
    std::uint64_t nonFiniteChanged = 0;  // of those, how many came back changed
};

// Inputs 4 to 9 of the plug-in.
using RoleInputs = std::array<const HostArray*, roleCount>;

class TARVOLIN_API CallObserver {
  public:
    // `quantizers`: inputs 4 to 9 as they would go to the plug-in; an input
    // that holds no quantizer goes as it is, unwatched. `limit`: events kept
    // per role and kind; 0 records no places at all. `structure`: the
    // lattice of the plug-in that the calls go to, whose stage order and
    // labels the places follow.
    CallObserver(const RoleInputs& quantizers, bool complexKernel, std::size_t stages,
                 std::size_t limit, steps::Structure structure = steps::Structure::analysis);
    ~CallObserver();
    CallObserver(const CallObserver&) = delete;
    CallObserver& operator=(const CallObserver&) = delete;

    // Inputs 4 to 9 for the plug-in: the wrappers, one per distinct object.
    const RoleInputs& inputs() const { return inputs_; }

    // Before each plug-in call: which samples it filters (per channel).
    void beginCall(std::size_t firstSample, std::size_t samples);

    // After the last plug-in call: puts the events in the order of a single
    // call (channel by channel) and keeps the first `limit` of each kind.
    void finish();
    const std::array<RoleObservations, roleCount>& observations() const { return seen_; }

    // Called by the wrappers.
    void record(std::size_t object, double before, double after, bool overflow, bool underflow);

  private:
    struct Watched;
    std::vector<std::unique_ptr<Watched>> watched_;
    RoleInputs inputs_{};
    std::array<RoleObservations, roleCount> seen_;
    // Events kept so far per role, kind (overflow, underflow) and channel.
    std::array<std::array<std::vector<std::size_t>, 2>, roleCount> kept_;
    bool complexKernel_;
    steps::Structure structure_;
    std::size_t stages_;
    std::size_t limit_;
    std::size_t firstSample_ = 0;
};

}  // namespace tarvolin
