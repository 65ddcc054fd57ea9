// The progress line during one long plug-in call, which reports nothing until
// it ends: a thread that turns the quantize calls made so far into samples done
// (tarvolin/host/call_progress.h).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvolin::cli {

class CallProgress {
  public:
    using Report = std::function<void(std::size_t done, std::size_t total)>;

    // From now until destruction, reports the share of `expectedCalls` made
    // so far as a number of the `samples`, a few times a second. Nothing else
    // may use what `report` writes to meanwhile.
    CallProgress(Report report, std::size_t samples, std::uint64_t expectedCalls);
    ~CallProgress();
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;

  private:
    void watch();

    Report report_;
    std::size_t samples_;
    std::uint64_t expected_;
    std::uint64_t start_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tarvolin::cli
