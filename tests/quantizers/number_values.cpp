/*
 * Builds numbers that hold a given rational or double in a chosen representation, and reads a
 * number back as an exact rational with flags for what a rational cannot express. pathsFor tells
 * which representations hold a rational without rounding, and makeNumber builds on one of them,
 * throwing if the value does not fit, so a rounded input cannot slip into a test. The wide paths
 * go through a temporary MPFR variable, whose conversion result serves as the test for exactness.
 */
#include "number_values.h"

#include <mpfr.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "tarvolin/number/access.h"

namespace {

constexpr unsigned long twoLimbPrecision = 65;
constexpr unsigned long widePrecision = 200;

// An MPFR variable for the tests' own conversions.
struct TestMpfr {
    explicit TestMpfr(mpfr_prec_t precision) { mpfr_init2(value, precision); }
    ~TestMpfr() { mpfr_clear(value); }
    // An mpfr_t holds a pointer to its limbs; a memberwise copy would share them, and both
    // destructors would free them.
    TestMpfr(const TestMpfr&) = delete;
    TestMpfr& operator=(const TestMpfr&) = delete;
    mpfr_t value;
};

unsigned long precisionOf(NumberPath path) {
    switch (path) {
        case NumberPath::hardwareDouble:
        case NumberPath::forced53:
            return 53;
        case NumberPath::wide65:
            return twoLimbPrecision;
        case NumberPath::wide200:
            return widePrecision;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an enumerator that is not handled.
    return 53;
}

}  // namespace

std::string pathName(NumberPath path) {
    switch (path) {
        case NumberPath::hardwareDouble:
            return "double path";
        case NumberPath::forced53:
            return "forced 53-bit MPFR";
        case NumberPath::wide65:
            return "65-bit MPFR";
        case NumberPath::wide200:
            return "200-bit MPFR";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, const ExactValue& value) {
    switch (value.kind) {
        case ExactValue::Kind::positiveInfinity:
            return out << "+inf";
        case ExactValue::Kind::negativeInfinity:
            return out << "-inf";
        case ExactValue::Kind::nan:
            return out << "NaN";
        case ExactValue::Kind::finite:
            break;
    }
    // The rational is plain 0 here, so the sign has to be printed from the flag.
    if (value.negativeZero) return out << "-0";
    return out << value.value.get_str() << " (~" << value.value.get_d() << ")";
}

ExactValue finiteValue(const mpq_class& value, bool negativeZero) {
    ExactValue result;
    result.value = value;
    result.negativeZero = negativeZero;
    return result;
}

ExactValue readExact(const number& value) {
    // The temporary takes its width from the number, because a narrower one would round the value
    // while reading it.
    TestMpfr exact(static_cast<mpfr_prec_t>(numberAccess::exactBits(value)));
    numberAccess::get(exact.value, value);
    ExactValue result;
    // NaN and infinities must be sorted out before mpfr_get_q, which has no rational to return for
    // them. Zero gets its own branch to save its sign, and the rational keeps its initial 0.
    if (mpfr_nan_p(exact.value)) {
        result.kind = ExactValue::Kind::nan;
    } else if (mpfr_inf_p(exact.value)) {
        result.kind = mpfr_sgn(exact.value) > 0 ? ExactValue::Kind::positiveInfinity
                                                : ExactValue::Kind::negativeInfinity;
    } else if (mpfr_zero_p(exact.value)) {
        result.negativeZero = mpfr_signbit(exact.value) != 0;
    } else {
        mpfr_get_q(result.value.get_mpq_t(), exact.value);
    }
    return result;
}

mpq_class pow2(long exponent) {
    mpq_class result(1);
    // GMP's shift counts are unsigned, so a negative exponent becomes a division: pow2(-3) is 1/8.
    if (exponent >= 0) {
        mpq_mul_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(exponent));
    } else {
        mpq_div_2exp(result.get_mpq_t(), result.get_mpq_t(), static_cast<mp_bitcnt_t>(-exponent));
    }
    return result;
}

bool isDouble(const mpq_class& value) {
    const double nearest = value.get_d();  // truncates, which is enough to test
    // The finiteness test must come first, since GMP cannot convert an infinity to a rational.
    // 1/10 fails the second test because its truncated double is a different rational.
    return std::isfinite(nearest) && mpq_class(nearest) == value;
}

std::vector<NumberPath> pathsFor(const mpq_class& value) {
    std::vector<NumberPath> paths;
    if (isDouble(value)) {
        paths.push_back(NumberPath::hardwareDouble);
        paths.push_back(NumberPath::forced53);
    }
    for (const NumberPath wide : {NumberPath::wide65, NumberPath::wide200}) {
        TestMpfr exact(static_cast<mpfr_prec_t>(precisionOf(wide)));
        // mpfr_set_q returns 0 only if nothing was rounded. 1 + 2^-60 needs 61 bits and so gets
        // both wide paths but no double path; 1/10 gets none, and the list stays empty.
        if (mpfr_set_q(exact.value, value.get_mpq_t(), MPFR_RNDN) == 0) paths.push_back(wide);
    }
    return paths;
}

number makeNumber(const mpq_class& value, NumberPath path) {
    if (path != NumberPath::wide65 && path != NumberPath::wide200) {
        if (!isDouble(value)) throw std::logic_error("test value is no double");
        // get_d truncates, but after the isDouble check there is nothing to cut off.
        return makeNumber(value.get_d(), path);
    }
    const unsigned long precision = precisionOf(path);
    TestMpfr exact(static_cast<mpfr_prec_t>(precision));
    if (mpfr_set_q(exact.value, value.get_mpq_t(), MPFR_RNDN) != 0) {
        throw std::logic_error("test value needs more bits than " + pathName(path) + " has");
    }
    // The last argument must match the overload for doubles: forced at 200 bits, not forced at 65.
    number result(0.0, precision, path == NumberPath::wide200);
    numberAccess::assign(result, exact.value);
    return result;
}

number makeNumber(double value, NumberPath path) {
    switch (path) {
        case NumberPath::hardwareDouble:
            // At 53 bits the last argument alone separates the two paths: false leaves the value a
            // double, true forces MPFR.
            return number(value, 53, false);
        case NumberPath::forced53:
            return number(value, 53, true);
        case NumberPath::wide65:
            return number(value, twoLimbPrecision, false);
        case NumberPath::wide200:
            return number(value, widePrecision, true);
    }
    return number(value, 53, false);
}
