/*
 * Works out in exact GMP rationals what a lattice with fixed-point quantizers returns for one
 * channel, so that the formats' own rounding is the only rounding. rationalsOf lifts test data
 * into rationals; the two lattice functions then run the samples in order and send each product
 * and sum through RationalArithmetic, which ends in quantizeFixed. States travel by value: a call
 * takes the starting states, carries them from sample to sample and returns the final ones beside
 * the outputs.
 */
#include "rational_lattice.h"

namespace plugintest {
namespace {

mpq_class powerOfTwo(int exponent) {
    mpz_class magnitude = 1;
    mpz_mul_2exp(magnitude.get_mpz_t(), magnitude.get_mpz_t(),
                 static_cast<mp_bitcnt_t>(exponent < 0 ? -exponent : exponent));
    return exponent < 0 ? mpq_class(1, magnitude) : mpq_class(magnitude);
}

mpz_class floorOf(const mpq_class& v) {
    mpz_class result;
    mpz_fdiv_q(result.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    return result;
}

class RationalArithmetic {
  public:
    RationalArithmetic(const ArithmeticFormats& formats, bool complexArithmetic)
        : formats_(formats), complex_(complexArithmetic) {}

    // The operands are not interchangeable: b is the signal, whose parts are quantized to the
    // multiplicand format, while the coefficient a is used as given. With a = 0.5 + 0.25i and b =
    // 2 + 3i, in formats that hold every value, p1 to p4 are 1, 0.75, 1.5 and 0.5, and the result
    // is 0.25 + 2i.
    RationalComplex multiply(const RationalComplex& a, const RationalComplex& b) const {
        const mpq_class mr = quantizeFixed(b.real, formats_.multiplicand);
        if (!complex_) return {quantizeFixed(a.real * mr, formats_.product), 0};
        const mpq_class mi = quantizeFixed(b.imag, formats_.multiplicand);
        const mpq_class p1 = quantizeFixed(a.real * mr, formats_.product);
        const mpq_class p2 = quantizeFixed(a.imag * mi, formats_.product);
        const mpq_class p3 = quantizeFixed(a.real * mi, formats_.product);
        const mpq_class p4 = quantizeFixed(a.imag * mr, formats_.product);
        return {quantizeFixed(p1 - p2, formats_.sum), quantizeFixed(p3 + p4, formats_.sum)};
    }

    RationalComplex add(const RationalComplex& a, const RationalComplex& b) const {
        const mpq_class real = quantizeFixed(a.real + b.real, formats_.sum);
        if (!complex_) return {real, 0};
        return {real, quantizeFixed(a.imag + b.imag, formats_.sum)};
    }

    RationalComplex subtract(const RationalComplex& a, const RationalComplex& b) const {
        const mpq_class real = quantizeFixed(a.real - b.real, formats_.sum);
        if (!complex_) return {real, 0};
        return {real, quantizeFixed(a.imag - b.imag, formats_.sum)};
    }

  private:
    ArithmeticFormats formats_;
    bool complex_;
};

RationalComplex backwardCoefficient(const RationalComplex& k, KernelKind kind) {
    return kind.complexCoefficients ? RationalComplex{k.real, -k.imag} : k;
}

}  // namespace

mpq_class quantizeFixed(const mpq_class& v, FixedPoint format) {
    const mpq_class scaled = v * powerOfTwo(format.fraction);
    const mpq_class half(1, 2);
    // Adding a half and flooring sends ties upwards, so a negative value is mirrored first to send
    // its ties away from zero: a scaled -2.5 becomes -floor(3) = -3, where floor(-2.5 + 0.5) would
    // give -2.
    mpz_class code = scaled >= 0 ? floorOf(scaled + half) : mpz_class(-floorOf(-scaled + half));
    // The code range is that of two's complement: a word of 8 gives 127 here and -128 below.
    const mpz_class largest = mpz_class(floorOf(powerOfTwo(format.word - 1))) - 1;
    const mpz_class smallest = -largest - 1;
    if (code > largest) code = largest;
    if (code < smallest) code = smallest;
    return mpq_class(code) / powerOfTwo(format.fraction);
}

RationalResult rationalLattice(const std::vector<RationalComplex>& coefficients,
                               const std::vector<RationalComplex>& x,
                               std::vector<RationalComplex> states, KernelKind kind,
                               const ArithmeticFormats& formats) {
    const RationalArithmetic arithmetic(formats, kind.complexArithmetic);
    RationalResult result;
    for (const RationalComplex& sample : x) {
        RationalComplex f = sample;
        RationalComplex g = sample;
        for (std::size_t i = 0; i < coefficients.size(); ++i) {
            const RationalComplex k = coefficients[i];
            const RationalComplex h = backwardCoefficient(k, kind);
            const RationalComplex fi = f;
            // Both results need the state and the forward value from before this stage, so each is
            // copied before it is overwritten.
            const RationalComplex t = states[i];
            states[i] = g;
            f = arithmetic.add(fi, arithmetic.multiply(k, t));
            g = arithmetic.add(t, arithmetic.multiply(h, fi));
        }
        result.y.push_back(f);
    }
    result.states = std::move(states);
    return result;
}

RationalResult rationalSynthesisLattice(const std::vector<RationalComplex>& coefficients,
                                        const std::vector<RationalComplex>& x,
                                        std::vector<RationalComplex> states, KernelKind kind,
                                        const ArithmeticFormats& formats) {
    const RationalArithmetic arithmetic(formats, kind.complexArithmetic);
    const std::size_t stages = coefficients.size();
    RationalResult result;
    for (const RationalComplex& sample : x) {
        RationalComplex f = sample;
        for (std::size_t i = stages; i-- > 0;) {
            const RationalComplex& k = coefficients[i];
            // Takes back what the analysis stage added: with k = 0.5 and a state of 2, analysis
            // turns 1 into 2, and this turns 2 into 1 again. The backward product below must use
            // this new f.
            f = arithmetic.subtract(f, arithmetic.multiply(k, states[i]));
            const RationalComplex g =
                arithmetic.add(states[i], arithmetic.multiply(backwardCoefficient(k, kind), f));
            // The descending loop has already read state i + 1, so it may be overwritten. The last
            // stage's g is dropped, which leaves the final state as it came in.
            if (i + 1 < stages) states[i + 1] = g;
        }
        if (stages > 0) states[0] = f;
        result.y.push_back(f);
    }
    result.states = std::move(states);
    return result;
}

std::vector<RationalComplex> rationalsOf(const Data& data, std::size_t start, std::size_t count) {
    std::vector<RationalComplex> values;
    for (std::size_t k = start; k < start + count; ++k) {
        // A finite double converts to a rational without error. The imaginary part is read only
        // for complex data, since it is empty otherwise.
        values.push_back({mpq_class(data.real[k]), data.complex ? mpq_class(data.imag[k]) : 0});
    }
    return values;
}

}  // namespace plugintest
