// Every heap allocation of the benchmark's process, counted, so that a row can
// say how many blocks one plug-in call asks for.
//
// This program replaces malloc and its relatives with forwarders to glibc's
// allocator that count. Everything in the process ends there: C++'s operator
// new (replaced here as well, to count its part), GMP's allocation functions,
// which MPFR uses (wrapped through mp_set_memory_functions, to count theirs),
// and the number library's value blocks, which take malloc directly.
#pragma once

#include <cstdint>

namespace bench {

struct AllocationCounts {
    std::uint64_t all = 0;  // blocks from malloc, calloc, realloc and the aligned forms
    std::uint64_t cxx = 0;  // the part through operator new
    std::uint64_t gmp = 0;  // the part through GMP's allocate and reallocate (MPFR's too)
};

// The counts since the program started.
AllocationCounts allocationCounts();

AllocationCounts operator-(const AllocationCounts& later, const AllocationCounts& earlier);
AllocationCounts& operator+=(AllocationCounts& total, const AllocationCounts& more);

}  // namespace bench
