// One number as text: a real value or a complex one written as 1.5+2i, -3j or
// 2.5-1e-3i (j accepted for i). Writing gives the shortest text that reads back
// to the same bits: "nan" and "-nan" for the default NaN of either sign, and
// "nan(0xF)" for a NaN whose 52-bit fraction field F differs from it
// (signalling NaNs and payloads).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvolin::cli {

struct ParsedNumber {
    double re = 0.0;
    double im = 0.0;
    bool complex = false;  // written with an imaginary part, even a zero one
};

// The number the whole token spells, or nothing when it is not one.
std::optional<ParsedNumber> parseNumber(std::string_view token);

std::string formatReal(double value);
// a+bi, with the sign of b always written.
std::string formatComplex(double re, double im);

}  // namespace tarvolin::cli
