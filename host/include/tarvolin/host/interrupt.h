// Interrupting a plug-in call from outside it: the host's side of
// tarvolin/platform/interrupt.h.
//
// requestInterrupt() only stores to a lock-free atomic, so a signal handler may
// call it, as may any thread. The request applies to the call in progress and
// to every call that starts while it stands (Plugin::call refuses to start
// one); it stands until clearInterrupt(). Whoever requests clears, once the
// call it meant has ended: Plugin::call never clears it, so a request that
// arrives between two steps of a host's work is not lost.
//
// A call observes the request inside quantize() (every host quantizer polls it)
// or wherever the plug-in polls it itself, and ends with CallInterrupted, which
// Plugin::call reports as PluginCallInterrupted.
#pragma once

#include "tarvolin/host/error.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/interrupt.h"

TARVOLIN_API void requestInterrupt() noexcept;
TARVOLIN_API void clearInterrupt() noexcept;

inline constexpr const char* interruptedCallMessage = "the call was interrupted";

// The host's error that plgEndInterruptedCall throws.
class TARVOLIN_API CallInterrupted : public HostError {
  public:
    CallInterrupted();
    ~CallInterrupted() override;
};
