// The two element types of the working arrays, number and complexNumber, and
// everything that differs between them: how one is made from nothing, whether it
// is complex on the host's side, how it is read from and written to host data,
// and how it takes an input sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/number.h"
#include "tarvolin/platform/number_region.h"

namespace tarvolin {

// The one way a number is made from nothing: zero at the defaults in force.
inline number freshZero() {
    return number(0.0, number::getDefaultPrecision(), number::getDefaultForceMultiplePrecision());
}

// Whether a host array holds imaginary parts the plug-in may read. The complex
// bit alone is not enough: without imaginary data the array is real.
inline bool isComplexArray(const HostArray* array) {
    return (array->flags & haComplexFlag) != 0 && array->imagData != nullptr;
}

// A real part and an imaginary part, each a number.
struct complexNumber {
    // Both parts zero at the current defaults, the real part made first.
    complexNumber() : real(freshZero()), imag(freshZero()) {}
    complexNumber(const number& realPart, const number& imagPart)
        : real(realPart), imag(imagPart) {}
    complexNumber(number&& realPart, number&& imagPart)
        : real(std::move(realPart)), imag(std::move(imagPart)) {}

    // The implicit copies and assignments work on the real part first; the
    // imaginary part is destroyed first.
    number real;
    number imag;
};

template <class Element>
struct ElementTraits;

template <>
struct ElementTraits<number> {
    static constexpr int hostComplexity = haReal;
    static constexpr int parts = 1;  // numbers per element

    static number zero() { return freshZero(); }
    // The same zero, its block (if it takes one) from the region.
    static number zero(NumberRegion& region) { return region.zero(); }

    // A real element never looks at imaginary data, nor at the source's flags.
    static const double* imaginaryParts(const HostArray*) { return nullptr; }
    static void load(number& element, const double* real, const double*, std::size_t k) {
        element = real[k];
    }
    // Element k of host data as load() makes it once the working precision is
    // number's default, whatever the defaults are now.
    static number fromHost(const double* real, const double*, std::size_t k,
                           std::uint32_t workingPrecision) {
        return number(real[k], workingPrecision, false);
    }
    static void store(const number& element, HostArray* target, std::size_t k) {
        store(element, target->realData, nullptr, k);
    }
    static void store(const number& element, double* real, double*, std::size_t k) {
        real[k] = element.todouble();
    }

    static void takeSample(number& g, const number& sample) { g = sample; }
};

template <>
struct ElementTraits<complexNumber> {
    static constexpr int hostComplexity = haComplex;
    static constexpr int parts = 2;

    static complexNumber zero() { return complexNumber(); }
    static complexNumber zero(NumberRegion& region) {
        number realPart = region.zero();  // the real part made first
        number imagPart = region.zero();
        return complexNumber(std::move(realPart), std::move(imagPart));
    }

    // Null for a source that counts as real: its elements get zero imaginary parts.
    static const double* imaginaryParts(const HostArray* source) {
        return isComplexArray(source) ? source->imagData : nullptr;
    }
    static void load(complexNumber& element, const double* real, const double* imag,
                     std::size_t k) {
        element.real = real[k];
        element.imag = imag != nullptr ? imag[k] : 0.0;
    }
    static complexNumber fromHost(const double* real, const double* imag, std::size_t k,
                                  std::uint32_t workingPrecision) {
        number realPart(real[k], workingPrecision, false);  // the real part made first
        number imagPart(imag != nullptr ? imag[k] : 0.0, workingPrecision, false);
        return complexNumber(std::move(realPart), std::move(imagPart));
    }
    static void store(const complexNumber& element, HostArray* target, std::size_t k) {
        store(element, target->realData, target->imagData, k);
    }
    static void store(const complexNumber& element, double* real, double* imag, std::size_t k) {
        real[k] = element.real.todouble();
        imag[k] = element.imag.todouble();
    }

    static void takeSample(complexNumber& g, const complexNumber& sample) { g = sample; }
    // A real sample enters complex arithmetic with a zero imaginary part.
    static void takeSample(complexNumber& g, const number& sample) {
        g.real = sample;
        g.imag = 0.0;
    }
};

}  // namespace tarvolin
