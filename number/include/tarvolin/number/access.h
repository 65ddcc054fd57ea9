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
    // Inline, so that the quantizers' hot paths make no call for it.
    static mpfr_srcptr mpfr(const number& n) { return static_cast<mpfr_srcptr>(n.block_); }
    static mpfr_ptr mpfr(number& n) { return static_cast<mpfr_ptr>(n.block_); }

    // Writes the exact value of n into out, whose precision must be at least
    // n.precision() (53 for a number on the double path, whatever its label).
    static void get(mpfr_ptr out, const number& n);

    // Bits needed to hold n exactly in MPFR: precision(), or 53 on the double path.
    static unsigned long exactBits(const number& n);

    // Gives n the exact value of src at the given precision and flag, on the
    // path that holds it: the double path when unforced, at most 53 bits and a
    // double holds the value, else MPFR. src must have at most `precision`
    // significant bits (it may be n's own value).
    static void place(number& n, mpfr_srcptr src, unsigned long precision, bool forced);

    // Gives n the exact value of src; n's precision becomes the larger of its own
    // and src's (so it only grows), n keeps its flag, and the value goes on the
    // path that holds it (place).
    static void assign(number& n, mpfr_srcptr src);

    // Gives n the value block `value`, a value of exactly `precision` bits from
    // the number library's blocks, on the multiple-precision path with the given
    // flag, releasing what n held.
    static void adopt(number& n, mpfr_ptr value, unsigned long precision, bool forced) {
        if (n.isMultiplePrecision()) n.release();
        n.block_ = value;
        n.precision_ = static_cast<std::uint32_t>(precision);
        n.bits_ = number::multipleBit | (forced ? number::forcedBit : 0);
    }

    // Puts a double on the double path at the given precision, unforced, without
    // rounding: value must have at most `precision` (<= 53) significant bits.
    static void setDouble(number& n, double value, unsigned long precision) {
        if (n.isMultiplePrecision()) n.release();
        n.value_ = value;
        n.precision_ = static_cast<std::uint32_t>(precision);
        n.bits_ = 0;
    }
};
