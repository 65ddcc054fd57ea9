/*
 * Finds the first difference between two arrays or two quantizers' records and describes it as
 * text, with an empty string for no difference. Both comparisons go from coarse properties to
 * single values, and doubles pass through one shared bitwise test.
 */
#include "fuzz_support.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvolin::fuzz {
namespace {

// Bits decide, so 0.0 and -0.0 differ although == calls them equal. Without anyNaN, two NaNs match
// only if their payloads and signs do.
bool sameValue(double a, double b, bool anyNaN) {
    if (anyNaN && std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string twoValues(const char* what, double a, double b) {
    char text[160];
    // The hexadecimal forms show differences that rounded decimals would hide, such as a last bit
    // or a NaN's payload.
    std::snprintf(text, sizeof text, "%s: %a (0x%016" PRIx64 ") vs %a (0x%016" PRIx64 ")", what, a,
                  std::bit_cast<std::uint64_t>(a), b, std::bit_cast<std::uint64_t>(b));
    return text;
}

template <class Count>
std::string twoCounts(const char* what, Count a, Count b) {
    return std::string(what) + ": " + std::to_string(a) + " vs " + std::to_string(b);
}

}  // namespace

std::string arrayDifference(const HostArray& a, const HostArray& b, bool anyNaN) {
    if (haGetClassID(&a) != haGetClassID(&b)) return "classes differ";
    // The counts are compared first, so that memcmp reads the same number of dimensions from both
    // arrays.
    if (a.dimCount != b.dimCount ||
        std::memcmp(haGetDimensions(&a), haGetDimensions(&b),
                    static_cast<std::size_t>(a.dimCount) * sizeof(std::size_t)) != 0) {
        return "dimensions differ";
    }
    if (haIsComplex(&a) != haIsComplex(&b)) return "complexities differ";
    // Arrays of other classes are compared by class, dimensions and complexity only; the loop
    // below reads doubles.
    if (haGetClassID(&a) != haDoubleClass) return "";
    const std::size_t count = haGetNumberOfElements(&a);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "element " + std::to_string(i);
        if (!sameValue(a.realData[i], b.realData[i], anyNaN)) {
            return twoValues((at + " real").c_str(), a.realData[i], b.realData[i]);
        }
        // Testing a alone is enough, since the complexities were found equal above.
        if (haIsComplex(&a) && !sameValue(a.imagData[i], b.imagData[i], anyNaN)) {
            return twoValues((at + " imag").c_str(), a.imagData[i], b.imagData[i]);
        }
    }
    return "";
}

std::string recordDifference(const Quantizer& a, const Quantizer& b) {
    const QuantizerStats& s = a.stats();
    const QuantizerStats& t = b.stats();
    if (a.counter() != b.counter()) return twoCounts("counter", a.counter(), b.counter());
    if (s.calls != t.calls) return twoCounts("calls", s.calls, t.calls);
    if (s.overflows != t.overflows) return twoCounts("overflows", s.overflows, t.overflows);
    if (s.underflows != t.underflows) return twoCounts("underflows", s.underflows, t.underflows);
    if (s.seen != t.seen) return twoCounts("seen", s.seen, t.seen);
    if (!sameValue(s.min, t.min, false)) return twoValues("min", s.min, t.min);
    if (!sameValue(s.max, t.max, false)) return twoValues("max", s.max, t.max);
    return "";
}

}  // namespace tarvolin::fuzz
