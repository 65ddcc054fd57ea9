// Access to the inside of a number, for the host's own code (quantizers, tests).
// The plug-in never includes this header.
#pragma once

#include <mpfr.h>

#include "tarvolin/platform/number.h"

struct TARVOLIN_API numberAccess {
    // The double of a number on the double path.
    static double doubleValue(const number& n) { return n.value_; }

    // The MPFR value of a multiple-precision number (precision() bits). It may be
    // changed in place, but never given another precision (mpfr_set_prec): the
    // value shares one block with its limbs.
    static mpfr_srcptr mpfr(const number& n);
    static mpfr_ptr mpfr(number& n);

    // Writes the exact value of n into out, whose precision must be at least
    // n.precision() (53 for a number on the double path, whatever its label).
    static void get(mpfr_ptr out, const number& n);

    // Bits needed to hold n exactly in MPFR: precision(), or 53 on the double path.
    static unsigned long exactBits(const number& n);

    // Gives n the exact value of src. n's precision becomes the larger of its own
    // and src's, and n changes path when that precision requires it.
    //
    // Exactness comes first: when n would be on the double path but a double
    // cannot hold src (its exponent lies outside a double's range, or it is too
    // fine for the subnormals), n is held by MPFR at that precision, unforced.
    // Copies and assignments keep such a value exactly; arithmetic on it follows
    // the double path, computing with the operands as doubles; assigning a
    // double brings it back to the double path.
    static void assign(number& n, mpfr_srcptr src);
};
