// Unsigned integers stored in a file's bytes, in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolin::cli {

// The `count`-byte word at `bytes`, most significant byte first when `bigEndian`.
inline std::uint64_t wordAt(const unsigned char* bytes, std::size_t count, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
    }
    return value;
}

}  // namespace tarvolin::cli
