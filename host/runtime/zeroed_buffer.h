// Zeroed numeric storage for host arrays, on transparent huge pages when large.
//
// A large array that the plug-in fills (the state history of the three-output
// mode runs to 9-18 MB) arrives as fresh memory more often than not, and its
// first touch then costs a page fault for every 4 KiB page. From
// hugePageBytes up, the storage is whole 2 MiB-aligned huge pages that the
// kernel is advised to back with transparent huge pages, which cuts those faults
// 512-fold. Smaller storage cannot fill even one huge page; it comes from
// operator new[] as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The size and alignment of a transparent huge page with 4 KiB base pages
// (x86-64, arm64). Storage of this size or more is placed on huge pages: there,
// rounding up to whole huge pages adds less than the storage itself.
inline constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

// Releases a zeroed buffer the way it was obtained.
struct ZeroedBufferRelease {
    // true for huge-page storage (std::aligned_alloc), false for operator new[].
    bool onHugePages = false;
    void operator()(void* block) const noexcept;
};

template <typename T>
using ZeroedBuffer = std::unique_ptr<T[], ZeroedBufferRelease>;

// `count` zeroed elements; never null, also for count 0. Throws std::bad_alloc
// when memory runs out or the size does not fit in size_t, as operator new[]
// does.
ZeroedBuffer<double> zeroedDoubles(std::size_t count);
ZeroedBuffer<std::int32_t> zeroedInt32s(std::size_t count);
