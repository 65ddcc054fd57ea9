#include "complex_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace tarvolin::cli {
namespace {

bool isImaginaryUnit(char c) {
    return c == 'i' || c == 'j';
}

// The default NaN's fraction field: the quiet bit alone. Its text is "nan".
constexpr std::uint64_t defaultNanFraction = std::uint64_t{1} << 51;
constexpr std::uint64_t fractionMask = (std::uint64_t{1} << 52) - 1;

// "nan(0xF)" at the front of `text`: the NaN whose 52-bit fraction field is F,
// and the length of the text.
std::optional<std::pair<double, std::size_t>> takeNanPayload(std::string_view text) {
    constexpr std::string_view prefix = "nan(0x";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::uint64_t fraction = 0;
    auto [end, error] =
        std::from_chars(text.data() + prefix.size(), text.data() + close, fraction, 16);
    if (error != std::errc() || end != text.data() + close || fraction == 0 ||
        fraction > fractionMask) {
        return std::nullopt;
    }
    const double nan = std::bit_cast<double>((std::uint64_t{0x7ff} << 52) | fraction);
    return std::pair{nan, close + 1};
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
    if (text.substr(at).starts_with("nan(")) {
        // Only the payload form this file writes; from_chars would take any
        // n-char sequence and drop it.
        auto payload = takeNanPayload(text.substr(at));
        if (!payload) return std::nullopt;
        text.remove_prefix(at + payload->second);
        return negative ? -payload->first : payload->first;
    }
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
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (std::isnan(value) && (bits & fractionMask) != defaultNanFraction) {
        char payload[32];
        std::snprintf(payload, sizeof payload, "%snan(0x%llx)", std::signbit(value) ? "-" : "",
                      static_cast<unsigned long long>(bits & fractionMask));
        return payload;
    }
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
