/*
 * Builds the message for a refused allocation, giving the exact byte count and, from 1 KiB up, a
 * rounded size in a binary unit.
 */
#include "allocation_failure.h"

#include <array>
#include <cstdio>

namespace tarvolin::cli {

std::string allocationFailureMessage(const std::string& what, std::size_t bytes) {
    // The size also in the largest binary unit that keeps it at least 1.
    static constexpr std::array<const char*, 6> units = {"bytes", "KiB", "MiB",
                                                         "GiB",   "TiB", "PiB"};
    double size = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 1536 bytes become 1.5 KiB; sizes beyond the last unit stay in PiB, so the index never leaves
    // the table.
    while (size >= 1024 && unit + 1 < units.size()) {
        size /= 1024;
        ++unit;
    }
    std::string text = what + ": " + std::to_string(bytes) + " bytes";
    if (unit != 0) {
        char scaled[32];
        std::snprintf(scaled, sizeof scaled, " (%.1f %s)", size, units[unit]);
        text += scaled;
    }
    return text + ", more memory than the system grants";
}

}  // namespace tarvolin::cli
