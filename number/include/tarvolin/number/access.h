// Access to the inside of a number, for the host's own code (quantizers, tests).
// The plug-in never includes this header.
#pragma once

#include <mpfr.h>

#include <bit>
#include <cstdint>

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

    // x rounded to the nearest double (ties to even), as mpfr_get_d gives it:
    // read from the limbs wherever the result is a normal double, which saves
    // a library call for every value a quantizer logs or a call stores.
    static double nearestDouble(mpfr_srcptr x) {
        static_assert(GMP_NUMB_BITS == 64, "one limb holds a double's significand");
        // MPFR's exponent e has 2^(e-1) <= |x| < 2^e.
        if (!mpfr_regular_p(x) || mpfr_get_exp(x) < -1020 || mpfr_get_exp(x) > 1023) {
            return mpfr_get_d(x, MPFR_RNDN);
        }
        const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x));
        const long count = (mpfr_get_prec(x) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
        const std::uint64_t top = limbs[count - 1];  // the leading limb is the last
        bool sticky = (top & 0x3ff) != 0;
        for (long k = count - 2; k >= 0 && !sticky; --k) sticky = limbs[k] != 0;
        std::uint64_t kept = top >> 11;
        if (((top >> 10) & 1) != 0 && (sticky || (kept & 1) != 0)) ++kept;
        long binade = static_cast<long>(mpfr_get_exp(x)) - 1;
        if ((kept >> 53) != 0) {
            kept >>= 1;
            ++binade;
        }
        const std::uint64_t sign = mpfr_signbit(x) ? std::uint64_t{1} << 63 : 0;
        return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(binade + 1023) << 52) |
                                     (kept & ((std::uint64_t{1} << 52) - 1)));
    }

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
