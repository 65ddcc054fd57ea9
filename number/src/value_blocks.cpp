#include "value_blocks.h"

#include <cstddef>
#include <cstdlib>
#include <new>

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

// One thread's lists. Constant-initialized and trivially destructible, so they
// stay readable by numbers destroyed after the thread's ThreadEnd has run
// (other thread-local or static objects that hold numbers).
struct ThreadLists {
    FreeList lists[pooledLimbs + 1];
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

void releaseValue(mpfr_ptr value) noexcept {
    const std::size_t limbs = limbCount(mpfr_get_prec(value));
    if (isPooled(limbs) && threadLists.lists[limbs].count < maxParkedPerSize) {
        FreeList& list = threadLists.lists[limbs];
        list.head = ::new (static_cast<void*>(value)) ParkedBlock{list.head};
        ++list.count;
    } else {
        std::free(value);
    }
}

}  // namespace tarvolin::numbers
