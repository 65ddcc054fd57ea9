// The progress line of a long run on a terminal: samples done, rate, time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace tarvolin::cli {

class ProgressMeter {
  public:
    // Shows nothing until the run is expected to take more than a second, or
    // the seconds in $TARVOLIN_PROGRESS_AFTER (0: from the first update on, so
    // that tests see the line however fast the machine). `unit` names what is
    // counted ("samples", "points").
    explicit ProgressMeter(std::ostream& err, std::string unit = "samples");
    ~ProgressMeter();  // clears the line
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void update(std::size_t done, std::size_t total);

  private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    std::chrono::duration<double> threshold_;
    std::string unit_;
    Clock::time_point start_;
    Clock::time_point shown_;
    bool showing_ = false;
};

}  // namespace tarvolin::cli
