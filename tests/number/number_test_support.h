// Reference values for the number tests: MPFR values that own their storage
// and the exact rational value of a number.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "tarvolin/number/access.h"

namespace tarvolin::testing {

// Restores the process-wide defaults that a test changes.
class DefaultsGuard {
  public:
    DefaultsGuard()
        : precision_(number::getDefaultPrecision()),
          forced_(number::getDefaultForceMultiplePrecision()) {}
    DefaultsGuard(const DefaultsGuard&) = delete;
    DefaultsGuard& operator=(const DefaultsGuard&) = delete;
    ~DefaultsGuard() { number::setDefaultPrecision(precision_, forced_); }

  private:
    unsigned long precision_;
    bool forced_;
};

class Mpfr {
  public:
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    ~Mpfr() { mpfr_clear(value_); }

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};

// The rational q rounded to nearest-even at the given precision, exponent unbounded.
inline void roundRational(Mpfr& out, const mpq_class& q) {
    mpfr_set_q(out.get(), q.get_mpq_t(), MPFR_RNDN);
}

// The exact value of a finite number.
inline mpq_class exactValue(const number& n) {
    Mpfr held(static_cast<mpfr_prec_t>(numberAccess::exactBits(n)));
    numberAccess::get(held.get(), n);
    mpq_class q;
    mpfr_get_q(q.get_mpq_t(), held.get());
    return q;
}

// Whether n holds exactly the value of expected (NaN matching NaN, zeros by sign).
inline bool holds(const number& n, mpfr_srcptr expected) {
    Mpfr held(static_cast<mpfr_prec_t>(numberAccess::exactBits(n)));
    numberAccess::get(held.get(), n);
    if (mpfr_nan_p(expected)) return mpfr_nan_p(held.get()) != 0;
    return mpfr_equal_p(held.get(), expected) != 0 &&
           mpfr_signbit(held.get()) == mpfr_signbit(expected);
}

inline std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// A number of the given precision and flag whose value is q rounded once to
// that precision (exponent unbounded), on whichever path holds it.
inline number makeNumber(const mpq_class& q, unsigned long precision, bool forced) {
    Mpfr rounded(static_cast<mpfr_prec_t>(precision));
    roundRational(rounded, q);
    number n(0.0, precision, forced);
    numberAccess::place(n, rounded.get(), precision, forced);
    return n;
}

// Whether a double holds q exactly.
inline bool isDouble(const mpq_class& q) {
    const double nearest = q.get_d();  // truncates, which is enough to test
    return std::isfinite(nearest) && mpq_class(nearest) == q;
}

// Whether a double holds x exactly (NaN and infinities included).
inline bool fitsDouble(mpfr_srcptr x) {
    if (!mpfr_number_p(x)) return true;
    const double nearest = mpfr_get_d(x, MPFR_RNDN);
    return std::isfinite(nearest) && mpfr_cmp_d(x, nearest) == 0;
}

}  // namespace tarvolin::testing
