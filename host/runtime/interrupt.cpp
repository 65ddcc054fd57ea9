// The interrupt request: one process-wide flag, as only one plug-in call runs
// at a time.
#include "tarvolin/host/interrupt.h"

std::atomic<bool> plgInterruptRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler stores to the flag");

void requestInterrupt() noexcept {
    plgInterruptRequest.store(true, std::memory_order_relaxed);
}

void clearInterrupt() noexcept {
    plgInterruptRequest.store(false, std::memory_order_relaxed);
}

CallInterrupted::CallInterrupted() : HostError(interruptedCallMessage) {}
CallInterrupted::~CallInterrupted() = default;

void plgEndInterruptedCall() {
    throw CallInterrupted();
}
