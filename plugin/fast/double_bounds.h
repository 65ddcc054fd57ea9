// What the formats of a call's roles prove about its sums and products on
// doubles: where every coefficient, state and sample lies in a range told
// from the formats, no product or sum of finite values leaves the normal
// double range, and a value that is not finite comes only from an overflow of
// a quantizer that gives infinity. The double kernel then needs no range check
// on each result.
//
// The proof, for values v that are zero or normal with 2^e <= |v| < 2^(e+1):
// - a sum of two values that are multiples of 2^-1022 and below 2^1022 is a
//   multiple of 2^-1022, hence zero or at least the smallest normal double,
//   and below 2^1023, so that no rounding (to 53 bits or fewer) overflows;
// - a product of a coefficient of binade e and a nonzero multiplicand of at
//   least 2^lowest and below 2^(highest + 1) lies in [2^(e + lowest),
//   2^(e + highest + 2)): at least 2^-968 (where a fused multiply-add gives
//   its error exactly, and far above the subnormals), below 2^1023;
// - the values of a format (fixed point, or floating within a double's
//   exponent range) are multiples of its smallest quantum and below 2^(highest
//   + 1); a product and a sum are quantized before a sum takes them, a
//   multiplicand before a product does.
#pragma once

#include <bit>
#include <cstdint>

#include "tarvolin/platform/format_rounding.h"
#include "tarvolin/platform/quantizer_format.h"

namespace tarvolin::fast {

// A format's values as exponents: every nonzero value is a multiple of
// 2^lowest and at least that, every finite one below 2^(highest + 1); and
// whether an overflow can give infinity. Unbounded for the kinds whose values
// are the inputs' own (trim, exact).
struct FormatBounds {
    bool bounded = false;
    long lowest = 0;
    long highest = 0;
    bool mayGiveInfinity = false;

    explicit FormatBounds(const QuantizerFormat& format) {
        switch (format.kind) {
            case FormatKind::fixed:
                // The lowest signed code, -2^(W-1), has the greatest
                // magnitude; the highest unsigned one is below 2^W.
                bounded = true;
                lowest = -static_cast<long>(format.fraction);
                highest = format.word - 1l - format.fraction;
                break;
            case FormatKind::floating: {
                const long minExponent = rounding::minNormalExponent(format);
                bounded = true;
                lowest = minExponent - format.mantissa;
                highest = 1 - minExponent;
                mayGiveInfinity = rounding::overflowGivesInfinity(format, false) ||
                                  rounding::overflowGivesInfinity(format, true);
                break;
            }
            case FormatKind::trim:
            case FormatKind::exact:
                break;
        }
    }

    // Whether a sum may take its values: multiples of 2^-1022, below 2^1022.
    bool summable() const { return bounded && lowest >= -1022 && highest <= 1021; }
};

// The binades of the values a kernel may load (coefficients, states and
// samples alike) for the proof to hold, when the formats allow one.
class ProvenRange {
  public:
    ProvenRange() = default;
    ProvenRange(const QuantizerFormat& multiplicand, const QuantizerFormat& product,
                const QuantizerFormat& sum) {
        const FormatBounds m(multiplicand), p(product), s(sum);
        if (!m.bounded || !p.summable() || !s.summable()) return;
        // A sum's operand is a multiple of 2^-1022 from binade -970 on; a
        // coefficient's products stay between 2^-968 and 2^1023.
        lowestBinade_ = std::max(-970l, -968 - m.lowest);
        highestBinade_ = std::min(1021l, 1021 - m.highest);
        holds_ = lowestBinade_ <= highestBinade_;
    }

    // Whether the formats prove anything.
    bool holds() const { return holds_; }

    // Whether v is a zero or a normal double in the range; no infinity or NaN is.
    bool takes(double v) const {
        const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(v) & ~rounding::doubleSignBit;
        const auto binade = static_cast<long>(magnitude >> rounding::doubleFractionBits) -
                            rounding::doubleExponentBias;
        return magnitude == 0 || (binade >= lowestBinade_ && binade <= highestBinade_);
    }

  private:
    bool holds_ = false;
    long lowestBinade_ = 0;
    long highestBinade_ = -1;
};

}  // namespace tarvolin::fast
