#include "sound_header.h"

#include <unistd.h>

#include <array>
#include <cstring>

#include "byte_words.h"

namespace tarvolin::cli {
namespace {

// Chunks looked at before giving up: a header is a handful of them, and a
// file of garbage must not be walked chunk by chunk to its end.
constexpr int chunkLimit = 64;

template <std::size_t size>
bool readAt(int fd, std::uint64_t at, std::array<unsigned char, size>& into) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into.data() + got, size - got, static_cast<off_t>(at + got));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool isId(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

// RIFF chunks from offset 12: 'fmt ' gives the block size, 'data' the bytes.
std::optional<std::uint64_t> wavFrames(int fd, bool bigEndian) {
    std::uint64_t blockAlign = 0;
    std::uint64_t at = 12;
    for (int n = 0; n < chunkLimit; ++n) {
        std::array<unsigned char, 8> head{};
        if (!readAt(fd, at, head)) return std::nullopt;
        const std::uint64_t size = wordAt(head.data() + 4, 4, bigEndian);
        if (isId(head.data(), "fmt ")) {
            std::array<unsigned char, 2> align{};
            if (!readAt(fd, at + 8 + 12, align)) return std::nullopt;
            blockAlign = wordAt(align.data(), 2, bigEndian);
        } else if (isId(head.data(), "data")) {
            if (blockAlign == 0) return std::nullopt;
            return size / blockAlign;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// IFF chunks from offset 12, big-endian: 'COMM' holds the frame count after
// the channel count.
std::optional<std::uint64_t> aiffFrames(int fd) {
    std::uint64_t at = 12;
    for (int n = 0; n < chunkLimit; ++n) {
        std::array<unsigned char, 14> head{};
        if (!readAt(fd, at, head)) return std::nullopt;
        const std::uint64_t size = wordAt(head.data() + 4, 4, true);
        if (isId(head.data(), "COMM")) return wordAt(head.data() + 10, 4, true);
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> claimedFrames(int fd) {
    std::array<unsigned char, 12> head{};
    if (!readAt(fd, 0, head)) return std::nullopt;
    const unsigned char* form = head.data() + 8;
    if (isId(head.data(), "RIFF") && isId(form, "WAVE")) return wavFrames(fd, false);
    if (isId(head.data(), "RIFX") && isId(form, "WAVE")) return wavFrames(fd, true);
    if (isId(head.data(), "FORM") && (isId(form, "AIFF") || isId(form, "AIFC"))) {
        return aiffFrames(fd);
    }
    return std::nullopt;
}

}  // namespace tarvolin::cli
