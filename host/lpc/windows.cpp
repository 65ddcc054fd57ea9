// Analysis windows and the frames they are laid on.
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tarvolin/host/lpc.h"

namespace tarvolin::lpc {
namespace {

// Maps windows to and from their names through one table, computes the window weights, and counts
// the frames that cover a signal. A frame length of 0 stands for a single frame over the whole
// signal, in which case the hop is ignored.
struct WindowEntry {
    const char* name;
    Window window;
};

constexpr std::array<WindowEntry, 3> windowTable = {{
    {"rect", Window::rectangular},
    {"hamming", Window::hamming},
    {"hann", Window::hann},
}};

}  // namespace

const char* windowName(Window window) {
    for (const WindowEntry& entry : windowTable) {
        if (entry.window == window) return entry.name;
    }
    // Reached only for a value that has no table entry.
    return "?";
}

std::optional<Window> windowNamed(std::string_view name) {
    for (const WindowEntry& entry : windowTable) {
        if (name == entry.name) return entry.window;
    }
    return std::nullopt;
}

std::string windowNames() {
    std::string text;
    for (std::size_t i = 0; i < windowTable.size(); ++i) {
        // The last separator differs, giving "rect, hamming or hann".
        if (i > 0) text += i + 1 == windowTable.size() ? " or " : ", ";
        text += windowTable[i].name;
    }
    return text;
}

std::vector<double> makeWindow(Window window, std::size_t length) {
    std::vector<double> values(length, 1.0);
    // Length 1 would make the divisor length - 1 zero, so it keeps the weight 1.
    if (window == Window::rectangular || length < 2) return values;
    // Raised cosines a - (1 - a) cos(2 pi n / (length - 1)), symmetric.
    const double a = window == Window::hamming ? 0.54 : 0.5;
    const double step = 2.0 * std::numbers::pi / static_cast<double>(length - 1);
    // Hamming at length 3 has step pi and gives 0.08, 1, 0.08.
    for (std::size_t n = 0; n < length; ++n) {
        values[n] = a - (1.0 - a) * std::cos(step * static_cast<double>(n));
    }
    return values;
}

void checkFraming(const Framing& framing) {
    if (framing.frame == 0) return;
    // A hop longer than the frame would leave samples between frames uncovered.
    if (framing.hop == 0 || framing.hop > framing.frame) {
        throw std::invalid_argument("the hop must be 1 to the frame length (" +
                                    std::to_string(framing.frame) + "), got " +
                                    std::to_string(framing.hop));
    }
}

std::size_t frameCount(std::size_t sampleCount, const Framing& framing) {
    checkFraming(framing);
    if (framing.frame == 0 || sampleCount == 0) return 1;
    // Rounds up, so each frame starts inside the signal: 10 samples with hop 4 make 3 frames, at
    // 0, 4 and 8. The check above has already ruled out a zero hop.
    return (sampleCount + framing.hop - 1) / framing.hop;
}

}  // namespace tarvolin::lpc
