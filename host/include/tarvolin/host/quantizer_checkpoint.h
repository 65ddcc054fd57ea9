// The counters and statistics of a call's quantizers, kept before the call and
// put back when it is interrupted, so that an interrupted call leaves nothing
// behind in them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// The distinct quantizer objects that these inputs carry, in input order; an
// input that holds no quantizer is left out.
TARVOLIN_API std::vector<std::shared_ptr<Quantizer>> distinctQuantizers(
    std::span<const HostArray* const> inputs);

// Take it while no call uses the quantizers (holding a PluginCallLock).
// Restoring gives each quantizer the very counter and statistics it had; a
// quantizer whose counts live in another object (a formatless wrapper) is not
// one to restore.
class TARVOLIN_API QuantizerCheckpoint {
  public:
    explicit QuantizerCheckpoint(std::span<const HostArray* const> inputs);

    void restore() const;

  private:
    struct Kept {
        std::shared_ptr<Quantizer> quantizer;
        std::int32_t counter;
        QuantizerStats stats;
    };
    std::vector<Kept> kept_;
};

}  // namespace tarvolin
