#include "fixed_wires.h"

#include <algorithm>
#include <string>

namespace tarvolin::rtl {
namespace {

std::string bit(const Wire& wire, int index) {
    return wire.name + withNumber("[", index) + "]";
}

// A wire's bits sign-extended to `width` (at least its own), spelled out so
// that every operand has its result's width and no lint has to trust
// Verilog's implicit extension.
std::string extended(const Wire& wire, int width) {
    if (width <= wire.width) return wire.name;
    return withNumber("$signed({{", width - wire.width) + "{" + bit(wire, wire.width - 1) + "}}, " +
           wire.name + "})";
}

// A one-bit flag as a `width`-bit number, 0 or 1.
std::string zeroExtended(const std::string& flag, int width) {
    return withNumber("{", width - 1) + "'b0, " + flag + "}";
}

// The value's bits above the point.
int integerBits(const Wire& wire) {
    return wire.width - wire.fraction;
}

// The bias that makes an arithmetic shift right by `shift` (which floors) round
// in the format's mode: what a step of the rounded value is, in units of the
// dropped bits, for a value whose sign is `negative` and whose kept part's
// lowest bit is `odd`. The same rule as the host's integer rounding, as logic.
std::string roundingBias(RoundingMode rounding, int width, int shift, const std::string& negative,
                         const std::string& odd) {
    const std::string half = bitRangeConstant(width, shift - 1, shift);
    const std::string halfLessOne = bitRangeConstant(width, 0, shift - 1);
    const std::string stepLessOne = bitRangeConstant(width, 0, shift);
    switch (rounding) {
        case RoundingMode::nearestAway:
            return half + " - " + zeroExtended(negative, width);
        case RoundingMode::nearestEven:
            return halfLessOne + " + " + zeroExtended(odd, width);
        case RoundingMode::floor:
            return bitRangeConstant(width, 0, 0);
        case RoundingMode::ceil:
            return stepLessOne;
        case RoundingMode::zero:
            break;
    }
    return withNumber("{", width) + "{" + negative + "}} & " + stepLessOne;
}

}  // namespace

std::string withNumber(std::string_view text, long number) {
    std::string result(text);
    result += std::to_string(number);
    return result;
}

std::string bitRange(int width) {
    return withNumber("[", width - 1) + ":0]";
}

int internalWidth(const FixedFormat& format) {
    return format.word + (format.isSigned ? 0 : 1);
}

std::string bitRangeConstant(int width, int low, int high) {
    std::string digits;
    for (int nibble = (width + 3) / 4 - 1; nibble >= 0; --nibble) {
        int value = 0;
        for (int b = 0; b < 4; ++b) {
            const int index = nibble * 4 + b;
            if (index >= low && index < high && index < width) value |= 1 << b;
        }
        digits += "0123456789abcdef"[value];
    }
    return std::to_string(width) + "'h" + digits;
}

Wire WireList::define(std::string name, int width, int fraction, std::string_view expression) {
    text_ +=
        "    wire signed " + bitRange(width) + " " + name + " = " + std::string(expression) + ";\n";
    widest_ = std::max(widest_, width);
    return {std::move(name), width, fraction};
}

Wire WireList::fromCode(std::string name, const FixedFormat& format, std::string_view bits) {
    const std::string code(bits);
    return define(std::move(name), internalWidth(format), format.fraction,
                  format.isSigned ? code : "{1'b0, " + code + "}");
}

Wire WireList::align(std::string name, const Wire& value, int fraction, int width) {
    const int shift = fraction - value.fraction;
    // Sign extension to the width first, then the shift within it.
    std::string expression = extended(value, width);
    if (shift > 0) expression += withNumber(" <<< ", shift);
    return define(std::move(name), width, fraction, expression);
}

Wire WireList::product(std::string name, const Wire& left, const Wire& right) {
    // Both operands signed: each is sign-extended to the product's width.
    return define(std::move(name), left.width + right.width, left.fraction + right.fraction,
                  left.name + " * " + right.name);
}

Wire WireList::sum(std::string name, const Wire& left, const Wire& right, bool difference) {
    const int fraction = std::max(left.fraction, right.fraction);
    const int width = std::max(integerBits(left), integerBits(right)) + fraction + 1;
    const Wire a = align(name + "_l", left, fraction, width);
    const Wire b = align(name + "_r", right, fraction, width);
    return define(std::move(name), width, fraction, a.name + (difference ? " - " : " + ") + b.name);
}

Wire WireList::negation(std::string name, const Wire& value) {
    std::string expression = "-";
    expression += extended(value, value.width + 1);
    return define(std::move(name), value.width + 1, value.fraction, expression);
}

Wire WireList::quantize(std::string name, const Wire& exact, const FixedFormat& format) {
    // 1. Round to the format's last bit: a value c * 2^-f with f > F becomes
    //    (c + bias) >> (f - F); one with f <= F is shifted left, exactly.
    const int shift = exact.fraction - format.fraction;
    Wire rounded;
    if (shift > 0) {
        // Wide enough for the bias (below 2^shift) and the sum without overflow.
        const int width = std::max(exact.width, shift + 1) + 1;
        const Wire wide = align(name + "_e", exact, exact.fraction, width);
        const Wire bias = define(
            name + "_b", width, exact.fraction,
            roundingBias(format.rounding, width, shift, bit(wide, width - 1), bit(wide, shift)));
        const Wire biased =
            define(name + "_t", width, exact.fraction, wide.name + " + " + bias.name);
        // The arithmetic shift right by `shift` (a floor) is the biased value's
        // bits above the dropped ones.
        rounded = define(name + "_r", width - shift, format.fraction,
                         biased.name + withNumber("[", width - 1) + withNumber(":", shift) + "]");
    } else if (shift < 0) {
        rounded = align(name + "_r", exact, format.fraction, exact.width - shift);
    } else {
        rounded = exact;
    }

    // 2. Into the format's range [low, high]: saturate or keep the low W bits.
    //    Only the bounds that the rounded wire can pass are checked.
    const int word = format.word;
    const int target = internalWidth(format);
    const int highBits = format.isSigned ? word - 1 : word;  // high = 2^highBits - 1
    const int r = rounded.width;
    const bool aboveHigh = r - 1 > highBits;
    const bool belowLow = !format.isSigned || r - 1 > word - 1;
    if (!aboveHigh && !belowLow)
        return define(std::move(name), target, format.fraction, extended(rounded, target));

    // The rounded value's low bits, sign-extended first where it is narrower.
    const Wire full = r >= target ? rounded : align(name + "_w", rounded, format.fraction, target);
    const std::string lowWord = full.name + withNumber("[", word - 1) + ":0]";
    const std::string wrapped = format.isSigned ? lowWord : "{1'b0, " + lowWord + "}";
    if (format.overflow == FixedOverflow::wrap) {
        return define(std::move(name), target, format.fraction, wrapped);
    }
    std::string over = "1'b0";
    std::string under = "1'b0";
    if (aboveHigh) {
        const Wire high =
            define(name + "_hi", r, format.fraction, bitRangeConstant(r, 0, highBits));
        over = "(" + rounded.name + " > " + high.name + ")";
    }
    if (format.isSigned) {
        const Wire low = define(name + "_lo", r, format.fraction, bitRangeConstant(r, word - 1, r));
        under = "(" + rounded.name + " < " + low.name + ")";
    } else {
        under = bit(rounded, r - 1);
    }
    const std::string highCode = bitRangeConstant(target, 0, highBits);
    const std::string lowCode =
        bitRangeConstant(target, format.isSigned ? word - 1 : 0, format.isSigned ? word : 0);
    return define(std::move(name), target, format.fraction,
                  over + " ? " + highCode + " : " + under + " ? " + lowCode + " : " + wrapped);
}

}  // namespace tarvolin::rtl
