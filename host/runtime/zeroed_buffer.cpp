#include "zeroed_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t sizeMax = std::numeric_limits<std::size_t>::max();

// `bytes` (at least hugePageBytes) rounded up to whole huge pages, on a huge
// page boundary, zeroed.
void* hugePageBlock(std::size_t bytes) {
    if (bytes > sizeMax - (hugePageBytes - 1)) throw std::bad_alloc();
    const std::size_t rounded = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    void* block = std::aligned_alloc(hugePageBytes, rounded);
    if (block == nullptr) throw std::bad_alloc();
    // Only a hint: where transparent huge pages are off or unsupported, madvise
    // fails and the storage stays on ordinary pages.
    static_cast<void>(madvise(block, rounded, MADV_HUGEPAGE));
    // Large blocks are fresh mappings only until the allocator starts reusing
    // freed heap for them, so they are zeroed here; on huge pages that is one
    // fault per 2 MiB and costs no measurable time next to the plug-in's writes.
    std::memset(block, 0, bytes);
    return block;
}

template <typename T>
ZeroedBuffer<T> zeroed(std::size_t count) {
    if (count > sizeMax / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count == 0 ? sizeof(T) : count * sizeof(T);
    if (bytes >= hugePageBytes) {
        return ZeroedBuffer<T>(static_cast<T*>(hugePageBlock(bytes)), ZeroedBufferRelease{true});
    }
    void* block = ::operator new[](bytes);
    std::memset(block, 0, bytes);
    return ZeroedBuffer<T>(static_cast<T*>(block), ZeroedBufferRelease{false});
}

}  // namespace

void ZeroedBufferRelease::operator()(void* block) const noexcept {
    if (onHugePages) {
        std::free(block);
    } else {
        ::operator delete[](block);
    }
}

ZeroedBuffer<double> zeroedDoubles(std::size_t count) {
    return zeroed<double>(count);
}

ZeroedBuffer<std::int32_t> zeroedInt32s(std::size_t count) {
    return zeroed<std::int32_t>(count);
}
