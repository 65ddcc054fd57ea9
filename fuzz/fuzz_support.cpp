#include "fuzz_support.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvolin::fuzz {
namespace {

bool sameValue(double a, double b, bool anyNaN) {
    if (anyNaN && std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

bool sameArray(const HostArray& a, const HostArray& b, bool anyNaN) {
    if (haGetClassID(&a) != haGetClassID(&b) || a.dimCount != b.dimCount) return false;
    if (std::memcmp(haGetDimensions(&a), haGetDimensions(&b),
                    static_cast<std::size_t>(a.dimCount) * sizeof(std::size_t)) != 0) {
        return false;
    }
    if (haIsComplex(&a) != haIsComplex(&b)) return false;
    if (haGetClassID(&a) != haDoubleClass) return true;
    const std::size_t count = haGetNumberOfElements(&a);
    for (std::size_t i = 0; i < count; ++i) {
        if (!sameValue(a.realData[i], b.realData[i], anyNaN)) return false;
        if (haIsComplex(&a) && !sameValue(a.imagData[i], b.imagData[i], anyNaN)) return false;
    }
    return true;
}

}  // namespace tarvolin::fuzz
