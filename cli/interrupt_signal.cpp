#include "interrupt_signal.h"

#include <csignal>

#include "tarvolin/host/interrupt.h"

namespace tarvolin::cli {
namespace {

// Only stores to a lock-free atomic, which is all a signal handler may do.
extern "C" void onInterrupt(int) {
    requestInterrupt();
}

}  // namespace

Interrupted::Interrupted() : std::runtime_error("interrupted") {}

void stopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler goes after its first signal, so the next one kills.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void throwIfInterrupted() {
    if (plgInterruptRequested()) throw Interrupted();
}

}  // namespace tarvolin::cli
