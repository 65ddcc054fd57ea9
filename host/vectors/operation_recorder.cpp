/*
 * Logs the quantizer calls of a run in order, each with its place, its exact input as hexadecimal
 * integer text and its result as a double. The recorder listens to its own watched quantizers:
 * before() appends an operation and after() fills in its result. beginCall() must precede each
 * plug-in call, so that places restart and samples are numbered from the right offset.
 */
#include "operation_recorder.h"

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <stdexcept>

#include "../quantizers/mpfr_value.h"
#include "tarvolin/number/access.h"

namespace tarvolin::vectors {
namespace {

// The owner of the GMP integer a conversion needs.
struct Integer {
    Integer() { mpz_init(value); }
    ~Integer() { mpz_clear(value); }
    // A copy would share the integer's memory and clear it twice.
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_t value;
};

}  // namespace

// Gives value times 2^fraction in base 16: 0.75 with fraction 4 is 12, so "c", and -0.75 is "-c".
std::string exactCodeText(const number& value, long fraction) {
    const auto bits = static_cast<mpfr_prec_t>(numberAccess::exactBits(value));
    // Enough bits to hold the value unrounded, but no fewer than MPFR accepts.
    quantizers::MpfrValue exact(std::max<mpfr_prec_t>(bits, MPFR_PREC_MIN));
    numberAccess::get(exact.get(), value);
    // NaN and infinities have no integer code and would fail the integer test below.
    if (mpfr_nan_p(exact.get())) return "nan";
    if (mpfr_inf_p(exact.get())) return mpfr_signbit(exact.get()) ? "-inf" : "inf";
    mpfr_mul_2si(exact.get(), exact.get(), fraction, MPFR_RNDN);
    if (!mpfr_integer_p(exact.get())) {
        throw std::logic_error("a quantizer's input is not a multiple of 2^-" +
                               std::to_string(fraction));
    }
    Integer code;
    mpfr_get_z(code.value, exact.get(), MPFR_RNDN);
    // The digit count leaves out the sign and the terminator, hence 2 more; resize then drops what
    // was not used.
    std::string text(mpz_sizeinbase(code.value, 16) + 2, '\0');
    mpz_get_str(text.data(), 16, code.value);
    text.resize(text.find('\0'));
    return text;
}

OperationRecorder::OperationRecorder(const QuantizerInputs& quantizers, bool complexKernel,
                                     std::size_t stages,
                                     const std::array<long, roleCount>& fractions,
                                     steps::Structure structure)
    : watched_(quantizers, complexKernel, stages, *this, structure), fractions_(fractions) {}

OperationRecorder::~OperationRecorder() = default;

void OperationRecorder::beginCall(std::size_t firstSample, std::size_t samples) {
    firstSample_ = firstSample;
    watched_.beginCall(samples);
}

void OperationRecorder::before(std::size_t object, const Quantizer&, const number& value) {
    std::optional<CallPlace> place = watched_.nextPlace(object);
    // Tells after() whether an operation was added; without it, a call with no place would
    // overwrite the previous operation's result.
    pending_ = place.has_value();
    if (!place) return;
    place->sample += firstSample_;
    const long fraction = fractions_[static_cast<std::size_t>(place->step.role)];
    // The text is made now, as the quantizer is about to overwrite the value; 0.0 holds the
    // result's slot until after().
    operations_.push_back({*place, exactCodeText(value, fraction), 0.0});
}

void OperationRecorder::after(std::size_t, const Quantizer&, const number& value) {
    if (pending_) operations_.back().after = value.todouble();
    pending_ = false;
}

}  // namespace tarvolin::vectors
