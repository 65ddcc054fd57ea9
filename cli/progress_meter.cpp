/*
 * Forecasts the whole duration of a run from its speed so far and prints a progress line only if
 * that forecast reaches a threshold fixed at construction. Once shown, the line is rewritten at
 * intervals until the destructor erases it.
 */
#include "progress_meter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace tarvolin::cli {

namespace {

std::chrono::duration<double> thresholdFromEnvironment() {
    std::chrono::duration<double> threshold = std::chrono::seconds(1);
    if (const char* text = std::getenv("TARVOLIN_PROGRESS_AFTER")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // The whole text must be a finite number from 0 up; "", "2s", "-1" and "inf" all leave the
        // one second in place.
        if (end != text && *end == '\0' && seconds >= 0 && std::isfinite(seconds)) {
            threshold = std::chrono::duration<double>(seconds);
        }
    }
    return threshold;
}

}  // namespace

ProgressMeter::ProgressMeter(std::ostream& err, std::string unit)
    : err_(err),
      threshold_(thresholdFromEnvironment()),
      unit_(std::move(unit)),
      start_(Clock::now()) {}

ProgressMeter::~ProgressMeter() {
    // Carriage return, then erase to the end of the line.
    if (showing_) err_ << "\r\033[K" << std::flush;
}

void ProgressMeter::update(std::size_t done, std::size_t total) {
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Past this line the rate is above zero and total - done cannot wrap below zero.
    if (done == 0 || done >= total || elapsed <= 0) return;
    const double rate = static_cast<double>(done) / elapsed;
    const double left = static_cast<double>(total - done) / rate;
    // Elapsed plus left is the expected total: 10 of 100 after 0.2 s gives 50 per second, 1.8 s
    // left and 2 s in all, so a one-second threshold shows the line at once.
    if (!showing_ && elapsed + left < threshold_.count()) return;
    if (showing_ && now - shown_ < std::chrono::milliseconds(200)) return;
    char line[160];
    // Adding 0.5 before %.0f rounds the time left up, so 2.2 s prints as 3.
    std::snprintf(line, sizeof line, "\rtarvolin: %zu of %zu %s, %.0f %s/s, %.0f s left\033[K",
                  done, total, unit_.c_str(), rate, unit_.c_str(), left + 0.5);
    err_ << line << std::flush;
    showing_ = true;
    shown_ = now;
}

}  // namespace tarvolin::cli
