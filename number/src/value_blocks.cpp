#include "value_blocks.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tarvolin::numbers {
namespace {

// The limbs start right after the MPFR header, aligned for a limb.
constexpr std::size_t headerBytes =
    (sizeof(__mpfr_struct) + alignof(mp_limb_t) - 1) / alignof(mp_limb_t) * alignof(mp_limb_t);

// Blocks up to this many limbs (2048 bits) are recycled; larger values are rare
// enough that malloc is cheap next to the arithmetic on them.
constexpr std::size_t pooledLimbs = 32;
// Bounds the memory parked in one list after a large working array is freed.
constexpr unsigned maxParkedPerSize = 256;

// A parked block reuses its header storage as the link to the next one.
struct ParkedBlock {
    ParkedBlock* next;
};
static_assert(sizeof(ParkedBlock) <= headerBytes);

struct FreeList {
    ParkedBlock* head;
    unsigned count;
};

// Freed regions' memory, kept for the next regions the thread opens. A call
// makes working arrays of the sizes the call before made; memory of that size
// comes fresh from the system each time otherwise, and every page of it is
// faulted in and zeroed again.
constexpr std::size_t spareRegionSlots = 4;
// Bounds the memory one thread keeps this way.
constexpr std::size_t maxSpareRegionBytes = std::size_t{64} << 20;

struct SpareRegions {
    void* storage[spareRegionSlots];  // null where a slot is empty
    std::size_t bytes[spareRegionSlots];
    std::size_t total;
};

// One thread's lists and spares. Constant-initialized and trivially
// destructible, so they stay readable by numbers destroyed after the thread's
// ThreadEnd has run (other thread-local or static objects that hold numbers).
struct ThreadLists {
    FreeList lists[pooledLimbs + 1];
    SpareRegions spares;
    bool endRegistered;  // the thread's ThreadEnd exists and will run
    bool closed;         // it has run: release straight to the system
};
constinit thread_local ThreadLists threadLists = {};

std::size_t limbCount(mpfr_prec_t precision) {
    return mpfr_custom_get_size(precision) / sizeof(mp_limb_t);
}

// Under AddressSanitizer every block goes back to the system, so that a use of a
// released value is reported instead of silently reading a recycled block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool poolingEnabled = false;
#else
constexpr bool poolingEnabled = true;
#endif

// Under AddressSanitizer a block that is not handed out, or was released, is
// poisoned, so that a use of a released value is reported as it is for lone
// blocks, which then go straight back to the system; so is a freed region's
// memory while it waits to be used again.
void poison([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(bytes, size);
#endif
}

void unpoison([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#endif
}

bool isPooled(std::size_t limbs) {
    return poolingEnabled && limbs <= pooledLimbs && !threadLists.closed;
}

// What a thread that used numbers leaves when it ends (the main thread at
// exit): its parked blocks, freed, and the caches MPFR keeps per thread (its
// pool of integers, constants), which a thread that ended without freeing
// them would leak. Blocks released after that go straight back to the system.
struct ThreadEnd {
    ThreadEnd() = default;
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;
    ~ThreadEnd() {
        threadLists.closed = true;
        for (FreeList& list : threadLists.lists) {
            while (list.head != nullptr) {
                ParkedBlock* block = list.head;
                list.head = block->next;
                std::free(block);
            }
            list.count = 0;
        }
        SpareRegions& spares = threadLists.spares;
        for (std::size_t k = 0; k < spareRegionSlots; ++k) {
            if (spares.storage[k] == nullptr) continue;
            unpoison(spares.storage[k], spares.bytes[k]);
            std::free(spares.storage[k]);
            spares.storage[k] = nullptr;
        }
        spares.total = 0;
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }
};

// A thread-local object with a destructor is made, and its destructor
// registered, on its first use; so it is touched once per thread, when the
// thread makes its first value.
void registerThreadEnd() {
    thread_local const ThreadEnd end;
    static_cast<void>(end);
    threadLists.endRegistered = true;
}

}  // namespace

mpfr_ptr acquireValue(mpfr_prec_t precision) {
    if (!threadLists.endRegistered) registerThreadEnd();
    const std::size_t limbs = limbCount(precision);
    void* storage = nullptr;
    if (isPooled(limbs) && threadLists.lists[limbs].head != nullptr) {
        FreeList& list = threadLists.lists[limbs];
        ParkedBlock* block = list.head;
        list.head = block->next;
        --list.count;
        block->~ParkedBlock();
        storage = block;
    } else {
        storage = std::malloc(headerBytes + limbs * sizeof(mp_limb_t));
        if (storage == nullptr) throw std::bad_alloc();
    }
    auto* value = ::new (storage) __mpfr_struct;
    void* significand = static_cast<char*>(storage) + headerBytes;
    mpfr_custom_init(significand, precision);
    mpfr_custom_init_set(value, MPFR_ZERO_KIND, 0, precision, significand);
    return value;
}

namespace {

// Where a region block keeps its link: right after the header, before its limbs.
constexpr std::size_t linkBytes = sizeof(Region*);
static_assert(linkBytes % alignof(mp_limb_t) == 0);

bool isRegionBlock(mpfr_srcptr value) {
    const void* significand = mpfr_custom_get_significand(value);
    return significand != reinterpret_cast<const char*>(value) + headerBytes;
}

void releaseRegionBlock(mpfr_ptr value) noexcept;

}  // namespace

void releaseValue(mpfr_ptr value) noexcept {
    if (isRegionBlock(value)) {
        releaseRegionBlock(value);
        return;
    }
    const std::size_t limbs = limbCount(mpfr_get_prec(value));
    if (isPooled(limbs) && threadLists.lists[limbs].count < maxParkedPerSize) {
        FreeList& list = threadLists.lists[limbs];
        list.head = ::new (static_cast<void*>(value)) ParkedBlock{list.head};
        ++list.count;
    } else {
        std::free(value);
    }
}

// A region's header; its blocks follow, `stride` bytes each.
struct Region {
    // The opener's, while open, and one per block it has handed out or may
    // still hand out.
    std::atomic<std::size_t> references;
    std::size_t capacity;
    std::size_t used;
    std::size_t stride;
    std::size_t bytes;  // of the whole allocation
    mpfr_prec_t precision;
};

namespace {

constexpr std::size_t regionHeaderBytes =
    (sizeof(Region) + alignof(mp_limb_t) - 1) / alignof(mp_limb_t) * alignof(mp_limb_t);

char* blockAt(Region* region, std::size_t k) {
    return reinterpret_cast<char*>(region) + regionHeaderBytes + k * region->stride;
}

// Memory of at least `bytes` and at most twice that from the thread's spares,
// the smallest that fits, with its size; null when none fits.
void* takeSpareRegion(std::size_t bytes, std::size_t& size) noexcept {
    SpareRegions& spares = threadLists.spares;
    std::size_t best = spareRegionSlots;
    for (std::size_t k = 0; k < spareRegionSlots; ++k) {
        const std::size_t b = spares.bytes[k];
        if (spares.storage[k] != nullptr && b >= bytes && b / 2 <= bytes &&
            (best == spareRegionSlots || b < spares.bytes[best])) {
            best = k;
        }
    }
    if (best == spareRegionSlots) return nullptr;
    void* storage = spares.storage[best];
    size = spares.bytes[best];
    unpoison(storage, size);
    spares.storage[best] = nullptr;
    spares.total -= size;
    return storage;
}

// Keeps a freed region's memory among the thread's spares, in place of smaller
// ones if need be, or gives it back to the system. A thread that made no value
// keeps none: nothing would free them when it ends.
void parkOrFreeRegion(void* storage, std::size_t bytes) noexcept {
    SpareRegions& spares = threadLists.spares;
    if (threadLists.closed || !threadLists.endRegistered || bytes > maxSpareRegionBytes) {
        std::free(storage);
        return;
    }
    for (;;) {
        std::size_t empty = spareRegionSlots;
        std::size_t smallest = spareRegionSlots;
        for (std::size_t k = 0; k < spareRegionSlots; ++k) {
            if (spares.storage[k] == nullptr) {
                empty = k;
            } else if (smallest == spareRegionSlots || spares.bytes[k] < spares.bytes[smallest]) {
                smallest = k;
            }
        }
        if (empty != spareRegionSlots && spares.total + bytes <= maxSpareRegionBytes) {
            // Poisoned while it waits, as a released block is.
            poison(storage, bytes);
            spares.storage[empty] = storage;
            spares.bytes[empty] = bytes;
            spares.total += bytes;
            return;
        }
        if (smallest == spareRegionSlots || spares.bytes[smallest] >= bytes) {
            std::free(storage);
            return;
        }
        unpoison(spares.storage[smallest], spares.bytes[smallest]);
        std::free(spares.storage[smallest]);
        spares.storage[smallest] = nullptr;
        spares.total -= spares.bytes[smallest];
    }
}

// Drops `count` references; the region goes with the last one.
void dropReferences(Region* region, std::size_t count) noexcept {
    if (region->references.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    const std::size_t bytes = region->bytes;
    unpoison(region, bytes);
    region->~Region();
    parkOrFreeRegion(region, bytes);
}

void releaseRegionBlock(mpfr_ptr value) noexcept {
    char* block = reinterpret_cast<char*>(value);
    Region* region = nullptr;
    std::memcpy(&region, block + headerBytes, linkBytes);
    poison(block, region->stride);
    dropReferences(region, 1);
}

}  // namespace

Region* openRegion(mpfr_prec_t precision, std::size_t capacity) {
    const std::size_t stride = headerBytes + linkBytes + limbCount(precision) * sizeof(mp_limb_t);
    if (capacity > (static_cast<std::size_t>(-1) - regionHeaderBytes) / stride) {
        throw std::bad_alloc();
    }
    const std::size_t needed = regionHeaderBytes + capacity * stride;
    std::size_t bytes = needed;
    void* storage = takeSpareRegion(needed, bytes);
    if (storage == nullptr) {
        storage = std::malloc(needed);
        if (storage == nullptr) throw std::bad_alloc();
    }
    // The opener's reference and one for each block it may hand out, taken
    // here at once; closing gives back those of the blocks never handed out.
    auto* region = ::new (storage) Region{{1 + capacity}, capacity, 0, stride, bytes, precision};
    poison(blockAt(region, 0), capacity * stride);
    return region;
}

mpfr_ptr acquireFromRegion(Region* region) noexcept {
    if (region->used == region->capacity) return nullptr;
    char* block = blockAt(region, region->used++);
    unpoison(block, region->stride);
    std::memcpy(block + headerBytes, &region, linkBytes);
    auto* value = ::new (static_cast<void*>(block)) __mpfr_struct;
    void* significand = block + headerBytes + linkBytes;
    mpfr_custom_init(significand, region->precision);
    mpfr_custom_init_set(value, MPFR_ZERO_KIND, 0, region->precision, significand);
    return value;
}

void closeRegion(Region* region) noexcept {
    dropReferences(region, 1 + region->capacity - region->used);
}

}  // namespace tarvolin::numbers
