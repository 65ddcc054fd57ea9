// Exact fixed-point arithmetic as Verilog wires. A wire holds a signed two's
// complement integer c that stands for c * 2^-fraction, and every operation
// makes a wire wide enough for its exact result, so that nothing rounds or
// overflows but a quantizer, which does what its format says.
#pragma once

#include <string>
#include <string_view>

#include "tarvolin/host/quantizers.h"

namespace tarvolin::rtl {

struct Wire {
    std::string name;
    int width = 1;     // bits, two's complement
    int fraction = 0;  // the value is the code times 2^-fraction
};

// `text` followed by the decimal digits of `number`: the names and ranges of
// wires. (Built by appending: GCC 12 warns wrongly about a literal added to a
// temporary string.)
std::string withNumber(std::string_view text, long number);

// A Verilog range of `width` bits: [width-1:0].
std::string bitRange(int width);

// The bits a wire of a format's values takes: an unsigned code gets a zero
// sign bit above it.
int internalWidth(const FixedFormat& format);

// An unsized Verilog constant of `width` bits with the bits [low, high) set,
// as `width'h...`: the patterns every bound and rounding bias is made of.
std::string bitRangeConstant(int width, int low, int high);

// The declarations of a module's wires, in the order they are made.
class WireList {
  public:
    // wire signed [width-1:0] name = expression;
    Wire define(std::string name, int width, int fraction, std::string_view expression);
    // A W-bit code (the low bits of `bits`, a Verilog part-select) as a wire.
    Wire fromCode(std::string name, const FixedFormat& format, std::string_view bits);
    // The same value with `fraction` fraction bits (at least the wire's) in a
    // wire of `width` bits that holds it.
    Wire align(std::string name, const Wire& value, int fraction, int width);
    Wire product(std::string name, const Wire& left, const Wire& right);
    Wire sum(std::string name, const Wire& left, const Wire& right, bool difference);
    Wire negation(std::string name, const Wire& value);
    // The format's quantizer: rounds to the format's last bit in its mode, then
    // saturates or wraps into its range.
    Wire quantize(std::string name, const Wire& exact, const FixedFormat& format);

    const std::string& text() const { return text_; }
    // The widest wire made so far.
    int widest() const { return widest_; }

  private:
    std::string text_;
    int widest_ = 0;
};

}  // namespace tarvolin::rtl
