// The general paths' view of the value handed to quantize(): its exact value,
// and that value times a power of two, read in place wherever MPFR allows.
//
// A multiple-precision number is read where it lies, and a scaled value shares
// its limbs and differs only in the exponent, so the common call copies nothing
// and makes no scaling pass. Only a double is copied (into 53 bits), and only a
// scaling beyond MPFR's exponent range takes a copy and mpfr_mul_2si.
#pragma once

#include <mpfr.h>

#include "exponent_range.h"
#include "mpfr_value.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::quantizers {

class InputValue {
  public:
    InputValue() = default;
    InputValue(const InputValue&) = delete;
    InputValue& operator=(const InputValue&) = delete;

    // The exact value of `value`, at exactly the bits it holds. Valid until the
    // number changes or load is called again.
    mpfr_srcptr load(const number& value);

    // The loaded value times 2^shift, as mpfr_mul_2si gives it: exact unless the
    // exponent leaves MPFR's range, which is `range`. Valid as long as the
    // loaded value is.
    mpfr_srcptr scaled(long shift, ExponentRange range);

  private:
    mpfr_srcptr loaded_ = nullptr;
    MpfrValue copy_;
    __mpfr_struct view_{};
};

}  // namespace tarvolin::quantizers
