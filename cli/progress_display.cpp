/*
 * Rewrites one terminal line in place as work advances: update() decides from the elapsed time
 * whether to print, and the destructor erases the line if one was ever shown.
 */
#include "progress_display.h"

#include <cstdio>

namespace tarvolin::cli {

ProgressDisplay::ProgressDisplay(std::ostream& terminal, bool enabled)
    : terminal_(terminal), enabled_(enabled) {}

ProgressDisplay::~ProgressDisplay() {
    if (shown_) terminal_ << "\r\033[K" << std::flush;
}

void ProgressDisplay::update(std::size_t done, std::size_t total) {
    if (!enabled_) return;
    Clock::time_point now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // last_ has no meaning until a line is shown, so the 100 ms gap is tested only after that.
    if (elapsed < 1.0 || (shown_ && now - last_ < std::chrono::milliseconds(100))) return;
    last_ = now;
    shown_ = true;
    double rate = static_cast<double>(done) / elapsed;
    // With nothing done yet the rate is 0, and the time left prints as 0 rather than dividing by
    // zero.
    double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
    char line[128];
    std::snprintf(line, sizeof line, "\r\033[K%zu of %zu points, %.1f points/s, %.0f s left", done,
                  total, rate, left);
    terminal_ << line << std::flush;
}

}  // namespace tarvolin::cli
