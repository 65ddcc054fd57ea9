#include "interrupt_signal.h"

#include <atomic>
#include <csignal>
#include <string>

#include "tarvolin/host/interrupt.h"

namespace tarvolin::cli {
namespace {

// The first stopping signal that arrived, 0 before any.
std::atomic<int> stoppingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int stoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only stores to lock-free atomics, which is all a signal handler may do.
extern "C" void onInterrupt(int signal) {
    int none = 0;
    stoppingSignal.compare_exchange_strong(none, signal);
    requestInterrupt();
}

std::string stopReason() {
    switch (stoppingSignal.load()) {
        case SIGTERM:
            return "terminated (SIGTERM)";
        case SIGHUP:
            return "hung up (SIGHUP)";
        default:
            return "interrupted";
    }
}

}  // namespace

Interrupted::Interrupted() : std::runtime_error(stopReason()) {}

void stopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler goes after its first signal, so the next one kills.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int signal : stoppingSignals) sigaction(signal, &action, nullptr);
}

int interruptedExitStatus() {
    const int signal = stoppingSignal.load();
    return signal == 0 ? exitInterrupted : 128 + signal;
}

void throwIfInterrupted() {
    if (plgInterruptRequested()) throw Interrupted();
}

}  // namespace tarvolin::cli
