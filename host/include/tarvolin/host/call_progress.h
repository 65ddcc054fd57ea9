// How far a long plug-in call has come, read from another thread while the
// call runs, for a progress line.
//
// Every quantizer of the host counts its quantize() calls in one process-wide
// counter. A call that takes the plug-in's general path makes a fixed number of
// them per sample (call_places.h), so the calls made since it started tell the
// samples done. A fast kernel that quantizes inline makes none: it shows no
// progress this way (such runs go in blocks of samples instead).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvolin/platform/api.h"

namespace tarvolin {

// The quantize() calls of the host's quantizers since the process started.
TARVOLIN_API std::uint64_t quantizeCallsMade() noexcept;

// The quantize() calls of a call on the general path that filters `samples`
// samples of `channels` channels through `stages` stages.
TARVOLIN_API std::uint64_t generalPathCalls(bool complexKernel, std::size_t stages,
                                            std::size_t samples, std::size_t channels);

}  // namespace tarvolin
