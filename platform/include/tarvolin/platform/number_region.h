// Numbers made together, their MPFR values in one heap allocation.
//
// A number above 53 bits (or forced) holds its value in a heap block of its own,
// so an array of n of them made one by one costs n allocations, and as many
// frees. A NumberRegion made for n numbers takes the blocks of all of them in
// one allocation; the numbers it makes are ordinary numbers in every respect:
// they are copied, moved, assigned, computed with and destroyed like any other,
// and a number that takes a value of another precision simply leaves its block.
//
// Ownership and lifetime: the memory is shared by the NumberRegion object and
// every block it handed out, and goes back to the system once the object is
// destroyed and each of those blocks has been released, in whatever order. A
// number made from a region may therefore outlive the object (a working array
// needs the object only while it makes its elements), and a number moved out
// of the array carries its block along and keeps the memory until it lets go.
//
// Threads: a NumberRegion is used by one thread at a time, as a number is. The
// numbers it made may be used and destroyed on any thread, one thread per
// number at a time, as every number may.
#pragma once

#include <cstddef>

#include "tarvolin/platform/api.h"
#include "tarvolin/platform/number.h"

class TARVOLIN_API NumberRegion {
  public:
    // Room for `count` zeros at the precision and flag of number's defaults now.
    // Takes no memory where those defaults hold a zero as a double. Throws
    // std::bad_alloc when memory runs out.
    explicit NumberRegion(std::size_t count);
    ~NumberRegion();
    NumberRegion(const NumberRegion&) = delete;
    NumberRegion& operator=(const NumberRegion&) = delete;

    // A zero at the defaults in force, exactly as
    // number(0.0, getDefaultPrecision(), getDefaultForceMultiplePrecision())
    // makes it; its block comes from the region while the region has room and
    // the defaults are those it was made for, and from the usual place
    // otherwise.
    number zero();

  private:
    void* region_ = nullptr;  // null when the defaults needed no blocks
    unsigned long precision_;
    bool forced_;
};
