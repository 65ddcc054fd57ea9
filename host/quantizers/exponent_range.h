// MPFR's exponent range as the host's quantizers see it.
//
// mpfr_get_emin and mpfr_get_emax are library calls that read thread-local
// storage, and the general path needs the range in every quantize(). Inside a
// plug-in call's bracket (Quantizer::beginCall, endCall) the range cannot
// change, so it is looked up once when the bracket opens; outside one, at each
// use, so that a range set between calls, or by code that calls quantize()
// directly, is always the one in force.
#pragma once

#include <mpfr.h>

namespace tarvolin::quantizers {

struct ExponentRange {
    mpfr_exp_t emin;
    mpfr_exp_t emax;

    static ExponentRange current() { return {mpfr_get_emin(), mpfr_get_emax()}; }
};

// One quantizer's view; used by one thread at a time, as the quantizer is.
class CallExponentRange {
  public:
    // Each open refreshes the range (a nested bracket sees the same one) and is
    // matched by one close.
    void open() {
        range_ = ExponentRange::current();
        ++depth_;
    }
    void close() noexcept {
        if (depth_ > 0) --depth_;
    }

    ExponentRange get() const { return depth_ > 0 ? range_ : ExponentRange::current(); }

  private:
    ExponentRange range_{};
    unsigned depth_ = 0;
};

}  // namespace tarvolin::quantizers
