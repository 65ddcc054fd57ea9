#include "complex_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarvolin::cli {
namespace {

bool isImaginaryUnit(char c) {
    return c == 'i' || c == 'j';
}

// A signed real at the front of `text`; advances past it. std::from_chars takes
// no leading '+', so the sign is read here and applied by negation, which keeps
// the bits of -0 and of NaN's sign.
std::optional<double> takeSignedReal(std::string_view& text) {
    bool negative = false;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size() || text[at] == '+' || text[at] == '-') return std::nullopt;
    double magnitude = 0.0;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, magnitude);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow or underflow; strtod's
        // answer (infinity or a rounded subnormal/zero) is the one wanted.
        std::string copy(first, static_cast<std::size_t>(end - first));
        magnitude = std::strtod(copy.c_str(), nullptr);
    } else if (error != std::errc()) {
        if (!isImaginaryUnit(*first)) return std::nullopt;
        // A bare unit: "i", "-j" and the imaginary part of "2+i" are 1i.
        magnitude = 1.0;
        end = first;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return negative ? -magnitude : magnitude;
}

std::string toShortest(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // 64 characters hold every double
    return std::string(buffer, end);
}

}  // namespace

std::optional<ParsedNumber> parseNumber(std::string_view token) {
    std::string_view rest = token;
    auto first = takeSignedReal(rest);
    if (!first) return std::nullopt;
    if (rest.empty()) return ParsedNumber{*first, 0.0, false};
    if (isImaginaryUnit(rest.front()) && rest.size() == 1) {
        return ParsedNumber{0.0, *first, true};
    }
    if (rest.front() != '+' && rest.front() != '-') return std::nullopt;
    auto second = takeSignedReal(rest);
    if (!second || rest.size() != 1 || !isImaginaryUnit(rest.front())) return std::nullopt;
    return ParsedNumber{*first, *second, true};
}

std::string formatReal(double value) {
    return toShortest(value);
}

std::string formatComplex(double re, double im) {
    std::string imaginary = toShortest(im);
    if (imaginary.front() != '-') imaginary.insert(imaginary.begin(), '+');
    return toShortest(re) + imaginary + "i";
}

}  // namespace tarvolin::cli
