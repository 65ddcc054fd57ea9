// Points done of total, rate and time left, on one line of a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>

namespace tarvolin::cli {

class ProgressDisplay {
  public:
    // Shows nothing unless `enabled`; then only once the work has taken a
    // second, and at most ten times a second.
    ProgressDisplay(std::ostream& terminal, bool enabled);
    // Clears the line.
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void update(std::size_t done, std::size_t total);

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& terminal_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
};

}  // namespace tarvolin::cli
