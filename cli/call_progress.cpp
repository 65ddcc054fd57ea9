/*
 * Runs a background thread that wakes about every 20 ms, turns the growth of the quantize-call
 * counter into samples done, and hands that to the report callback until the destructor stops and
 * joins it.
 */
#include "call_progress.h"

#include <chrono>
#include <utility>

#include "tarvolin/host/call_progress.h"

namespace tarvolin::cli {

CallProgress::CallProgress(Report report, std::size_t samples, std::uint64_t expectedCalls)
    : report_(std::move(report)),
      samples_(samples),
      expected_(expectedCalls),
      start_(quantizeCallsMade()),
      thread_(&CallProgress::watch, this) {}

CallProgress::~CallProgress() {
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // thread's check and its sleep.
        const std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    thread_.join();
}

void CallProgress::watch() {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> guard(mutex_);
    while (!stopping_.wait_for(guard, 20ms, [this] { return stop_; })) {
        if (expected_ == 0) continue;
        // With 1200 calls expected, 300 made and 200 samples, done is 50.
        const std::uint64_t made = quantizeCallsMade() - start_;
        // Long double: the product may exceed 64 bits, and the share need not be exact.
        const auto done = static_cast<std::size_t>(static_cast<long double>(made) /
                                                   static_cast<long double>(expected_) *
                                                   static_cast<long double>(samples_));
        if (done < samples_) report_(done, samples_);
    }
}

}  // namespace tarvolin::cli
