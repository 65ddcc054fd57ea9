// Heap blocks for multiple-precision values.
//
// A block holds an MPFR value and its limbs together, so a value costs one
// allocation. Released blocks wait in free lists keyed by limb count and are
// handed out again to the next value of the same size, so that temporaries do
// not reach malloc each time. Each thread has lists of its own, so threads
// never contend for them; a block released on another thread than the one that
// acquired it simply joins the releasing thread's lists, and a thread's parked
// blocks go back to the system when the thread ends, with the caches MPFR
// keeps for the thread.
//
// A region holds the blocks of many values of one precision in one allocation
// (NumberRegion, tarvolin/platform/number_region.h). Its blocks keep a link to
// the region between the MPFR header and the limbs, which is how a released
// block is told from a lone one: a lone block's limbs follow its header. So a
// block's significand never moves (no mpfr_swap, no mpfr_set_prec on a
// number's value). A released region block is counted off, never parked; the
// region goes with its last reference, and its memory waits among a few spares
// of the releasing thread for the next region of about its size (up to 64 MiB
// in all per thread, freed when the thread ends).
#pragma once

#include <mpfr.h>

#include <cstddef>

namespace tarvolin::numbers {

// A fresh value of exactly the given precision, equal to +0. The precision of a
// block's value never changes: a different precision takes a different block.
// Throws std::bad_alloc when memory runs out.
mpfr_ptr acquireValue(mpfr_prec_t precision);

// Gives back a value obtained from acquireValue or acquireFromRegion.
void releaseValue(mpfr_ptr value) noexcept;

struct Region;

// Room for `capacity` values of the given precision, with one reference: the
// caller's, dropped by closeRegion. Throws std::bad_alloc when memory runs out.
Region* openRegion(mpfr_prec_t precision, std::size_t capacity);

// A fresh value of the region's precision, equal to +0, holding a reference to
// the region; null when the region has no room left.
mpfr_ptr acquireFromRegion(Region* region) noexcept;

// Drops the caller's reference; the region goes once no block holds one.
void closeRegion(Region* region) noexcept;

}  // namespace tarvolin::numbers
