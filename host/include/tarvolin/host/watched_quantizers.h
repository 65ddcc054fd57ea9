// Quantizer objects watched through a plug-in call: each distinct object of the
// six inputs handed over as a wrapper of the same class name and precision that
// passes every value to the real object, mirrors its counter and tells a
// listener about each call, placed by a CallMap (call_places.h).
//
// A wrapper gives the plug-in no format, so a watched run always takes the
// plug-in's generic path with its quantize calls in their fixed order; a fast
// kernel that bypassed quantize would leave the listener blind. Values,
// counters and statistics are those of the real objects.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/call_places.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/number.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// Inputs 4 to 9 of the plug-in.
using RoleInputs = std::array<const HostArray*, roleCount>;

class QuantizerListener {
  public:
    virtual ~QuantizerListener() = default;
    // Around each quantize() of watched object `object` (0, 1, ... in the order
    // of the roles that first hand it over); `inner` is the real object.
    virtual void before(std::size_t object, const Quantizer& inner, const number& value) = 0;
    virtual void after(std::size_t object, const Quantizer& inner, const number& value) = 0;
};

class TARVOLIN_API WatchedQuantizers {
  public:
    // An input that holds no quantizer goes as it is, unwatched. `listener`
    // must outlive the object.
    // The places follow the stage walk of `structure`.
    WatchedQuantizers(const RoleInputs& quantizers, bool complexKernel, std::size_t stages,
                      QuantizerListener& listener,
                      steps::Structure structure = steps::Structure::analysis);
    ~WatchedQuantizers();
    WatchedQuantizers(const WatchedQuantizers&) = delete;
    WatchedQuantizers& operator=(const WatchedQuantizers&) = delete;

    // Inputs 4 to 9 for the plug-in: the wrappers, one per distinct object.
    const RoleInputs& inputs() const { return inputs_; }

    // Before each plug-in call: how many samples (per channel) it filters.
    void beginCall(std::size_t samples);

    // The place of the object's next call in the current plug-in call, which
    // it counts; sample and channel are the call's own.
    std::optional<CallPlace> nextPlace(std::size_t object);

  private:
    struct Watched;
    std::vector<std::unique_ptr<Watched>> watched_;
    RoleInputs inputs_{};
    bool complexKernel_;
    std::size_t stages_;
    steps::Structure structure_;
};

}  // namespace tarvolin
