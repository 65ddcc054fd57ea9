/*
 * Counts the process's heap requests by standing in for the allocation functions. Operator new
 * adds to its own counter and then goes through the replaced malloc or aligned_alloc, so its
 * blocks also appear in the total; GMP's hooks count and pass the request to the functions that
 * were installed before them. Counting comes before allocating, so a failed request counts too,
 * while frees are not counted. Callers take a reading before and after some work and subtract the
 * two.
 */
#include "allocation_count.h"

#include <gmp.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's allocator under the names that stay its own when a program replaces
// malloc.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Constant-initialized, so the counters are ready even for allocations made before dynamic
// initialization; atomic because several threads may allocate at once.
std::atomic<std::uint64_t> allBlocks{0};
std::atomic<std::uint64_t> cxxBlocks{0};
std::atomic<std::uint64_t> gmpBlocks{0};

void count(std::atomic<std::uint64_t>& counter) {
    // Relaxed order is enough because no other data is published through a counter.
    counter.fetch_add(1, std::memory_order_relaxed);
}

void* (*gmpAllocate)(std::size_t) = nullptr;
void* (*gmpReallocate)(void*, std::size_t, std::size_t) = nullptr;
void (*gmpFree)(void*, std::size_t) = nullptr;

void* countedGmpAllocate(std::size_t size) {
    count(gmpBlocks);
    return gmpAllocate(size);
}

void* countedGmpReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
    count(gmpBlocks);
    return gmpReallocate(block, oldSize, newSize);
}

// Before main, so that every GMP and MPFR value of the benchmark comes through
// the wrappers; blocks the defaults gave earlier go back to the same defaults.
const bool gmpCounted = [] {
    // The current functions must be fetched before the wrappers are installed, otherwise each
    // wrapper would end up calling itself. The free function is put back unchanged.
    mp_get_memory_functions(&gmpAllocate, &gmpReallocate, &gmpFree);
    mp_set_memory_functions(countedGmpAllocate, countedGmpReallocate, gmpFree);
    return true;
}();

void* newBlock(std::size_t size, std::size_t alignment) {
    count(cxxBlocks);
    // Operator new must not return null for a size of zero, but malloc(0) may, so 0 becomes 1.
    if (size == 0) size = 1;
    // The ordinary forms pass alignment 0 and take malloc, which already suits alignments up to
    // that of max_align_t; a larger one, such as 64 where that limit is 16, needs aligned_alloc.
    void* block = alignment <= alignof(std::max_align_t) ? std::malloc(size)
                                                         : std::aligned_alloc(alignment, size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    count(allBlocks);
    return __libc_malloc(size);
}

void* calloc(std::size_t count_, std::size_t size) noexcept {
    count(allBlocks);
    return __libc_calloc(count_, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    count(allBlocks);
    return __libc_realloc(block, size);
}

void free(void* block) noexcept {
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    count(allBlocks);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    count(allBlocks);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    // Rejected requests are not counted. With 8-byte pointers, alignment 24 passes the first test
    // but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    count(allBlocks);
    void* made = __libc_memalign(alignment, size);
    if (made == nullptr) return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t size) {
    return newBlock(size, 0);
}
void* operator new[](std::size_t size) {
    return newBlock(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return newBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return newBlock(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The exception must be caught here: leaving a noexcept function, it would terminate the
    // program.
    try {
        return newBlock(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return newBlock(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Blocks of every operator new form come from malloc or aligned_alloc, and free takes both, so the
// delete forms below can ignore size and alignment.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace bench {

AllocationCounts allocationCounts() {
    // Three separate loads, so the fields may not match one instant while other threads allocate.
    return {allBlocks.load(std::memory_order_relaxed), cxxBlocks.load(std::memory_order_relaxed),
            gmpBlocks.load(std::memory_order_relaxed)};
}

AllocationCounts operator-(const AllocationCounts& later, const AllocationCounts& earlier) {
    // The later reading goes first; the fields are unsigned and would wrap the other way round.
    return {later.all - earlier.all, later.cxx - earlier.cxx, later.gmp - earlier.gmp};
}

AllocationCounts& operator+=(AllocationCounts& total, const AllocationCounts& more) {
    total.all += more.all;
    total.cxx += more.cxx;
    total.gmp += more.gmp;
    return total;
}

}  // namespace bench
