// The integer codes of a number format, as hardware stores its values, and the
// values they stand for.
//
// Fixed point fixed:W:F: the code n of the value n * 2^-F, a W-bit two's
// complement word (unsigned: a plain W-bit word). Float float:E:M: the word
// sign | biased exponent (E bits, bias 2^(E-1)-1) | fraction (M bits), W = 1+E+M,
// with IEEE 754's meaning: exponent 0 for zeros and subnormals, all ones for
// infinities (fraction 0) and NaN (any other fraction; a NaN is coded as the
// quiet NaN of its sign, fraction 100...0, which float:E:0 cannot hold).
//
// Both ways are exact: a value is coded only when it is a value of the format,
// and every code decodes to exactly its value. That holds for the formats whose
// values are all doubles and whose words fit 64 bits, the only ones taken here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

// A format without codes, a value that is not one of the format's, or a code
// beyond the format's word; the message names the format and the value.
class TARVOLIN_API CodeError : public std::invalid_argument {
  public:
    explicit CodeError(const std::string& message);
    ~CodeError() override;
};

// A format that has codes.
struct CodeFormat {
    QuantizerSpec spec;
    unsigned width = 0;     // W: the fixed word, 1 + E + M for float
    bool isSigned = false;  // two's complement fixed point
    bool isFloat = false;
};

// CodeError for exact and trim (which have no word), a word beyond 64 bits, or
// values that are not all doubles.
TARVOLIN_API CodeFormat codeFormat(const QuantizerSpec& spec);

// The W-bit word of `value`, negative codes in two's complement; CodeError
// when the value is not one of the format's (-0 is fixed point's 0).
TARVOLIN_API std::uint64_t codeOf(double value, const CodeFormat& format);

// The value of a W-bit word; CodeError for a word that needs more than W bits.
TARVOLIN_API double valueOf(std::uint64_t word, const CodeFormat& format);

// A signed fixed-point word as the integer it stands for; any other word as it is.
TARVOLIN_API std::int64_t signedCode(std::uint64_t word, const CodeFormat& format);

// The word of a code given as an integer: a signed fixed-point code in
// [-2^(W-1), 2^(W-1)), or any format's word in [0, 2^W). CodeError otherwise.
TARVOLIN_API std::uint64_t wordOfCode(std::int64_t code, const CodeFormat& format);

enum class Radix { hex, bin };
inline constexpr NamedValue<Radix> radixNames[] = {{"hex", Radix::hex}, {"bin", Radix::bin}};

// The word as Verilog's $readmemh / $readmemb read it: ceil(W/4) lower-case hex
// digits, or W binary digits.
TARVOLIN_API std::string wordText(std::uint64_t word, unsigned width, Radix radix);

}  // namespace tarvolin
