// The host's request that the plug-in call in progress end early, as when the
// user presses Ctrl-C.
//
// The host raises the request from outside the call (a signal handler, or the
// thread that waits for the call) and clears it once that call has ended. A
// call observes it by polling plgInterruptRequested(), a relaxed load of one
// atomic flag that is cheap enough for every quantized operation, and ends
// itself with plgEndInterruptedCall(), which throws the host's error as
// plgErrMsgTxt does: the plug-in's frames unwind and release what they hold,
// and the host reports the call as interrupted.
//
// The host's quantizers poll at the start of every quantize(). Plug-in code
// that computes for long without calling quantize (a kernel that rounds values
// itself) polls on its own, every few thousand operations or once per sample,
// so that a call still stops within a few milliseconds:
//
//     if (plgInterruptRequested()) plgEndInterruptedCall();
#pragma once

#include <atomic>

#include "tarvolin/platform/api.h"

// Written only by the host; read it through plgInterruptRequested().
TARVOLIN_API extern std::atomic<bool> plgInterruptRequest;

inline bool plgInterruptRequested() noexcept {
    return plgInterruptRequest.load(std::memory_order_relaxed);
}

// Ends the current plug-in call as interrupted. Never returns.
[[noreturn]] TARVOLIN_API void plgEndInterruptedCall();
