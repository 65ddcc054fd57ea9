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
#pragma once

#include <mpfr.h>

namespace tarvolin::numbers {

// A fresh value of exactly the given precision, equal to +0. The precision of a
// block's value never changes: a different precision takes a different block.
// Throws std::bad_alloc when memory runs out.
mpfr_ptr acquireValue(mpfr_prec_t precision);

// Gives back a value obtained from acquireValue.
void releaseValue(mpfr_ptr value) noexcept;

}  // namespace tarvolin::numbers
