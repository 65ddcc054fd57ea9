/*
 * Derives the numbers Python sees on a quantizer from the text its describe() returns: each
 * attribute read parses that text again, checks the kind and computes a double from the parsed
 * widths, so no format value is cached. Equality and hashing use the same text unparsed, together
 * with the class name. Copying takes one reading of the counter and statistics, packs it beside
 * the text, and feeds both to a function that builds a new quantizer and adds the counts to it.
 */
#include "quantizer_format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <tarvolin/host/quantizer_spec.h>

namespace tarvolin::python {
namespace {

QuantizerSpec specOfQuantizer(const PythonQuantizer& q) {
    return parseQuantizerSpec(q.quantizer().describe());
}

// The pointer outlives the temporary string_view, so the names in quantizerKindNames must be
// null-terminated and live as long as the program.
const char* kindName(QuantizerKind kind) {
    return std::string_view(nameOf(quantizerKindNames, kind)).data();
}

// The spec, when the quantizer is of `kind`; otherwise the AttributeError
// that hasattr() reads as "no such attribute".
QuantizerSpec specOfKind(const PythonQuantizer& q, QuantizerKind kind, const char* attribute) {
    QuantizerSpec spec = specOfQuantizer(q);
    // Checked before a caller reads the part of the spec that belongs to `kind`, so the fields of
    // another kind are not handed out as numbers.
    if (spec.kind != kind) {
        throw py::attribute_error(std::string("a ") + kindName(spec.kind) + " quantizer has no " +
                                  attribute + " (only " + kindName(kind) + " quantizers have)");
    }
    return spec;
}

// 2^exponent times an integer of `bits` ones, as the largest double not above
// it: exact up to 53 ones, beyond that rounded toward zero, and infinity beyond
// the double range.
double allOnesTimesPowerOfTwo(int bits, long long exponent) {
    // A signed word of one bit would leave no ones after the sign, giving a largest value of 0.
    if (bits <= 0) return 0.0;
    // With 60 ones and exponent 0, 53 are kept and scaled by 2^7, giving 2^60 - 2^7. Converting
    // 2^60 - 1 directly would round up to 2^60, above the true value.
    const int kept = std::min(bits, std::numeric_limits<double>::digits);
    const double significand = std::ldexp(1.0, kept) - 1.0;  // exact
    return std::ldexp(significand, static_cast<int>(exponent + bits - kept));
}

// F = 4 gives 0.0625; a negative F would give a step above 1.
double fixedLsb(const FixedFormat& f) {
    return std::ldexp(1.0, -f.fraction);
}
// Signed W = 8 and F = 4 give -2^3 = -8.
double fixedMin(const FixedFormat& f) {
    return f.isSigned ? -std::ldexp(1.0, f.word - 1 - f.fraction) : 0.0;
}
// The sign bit is not one of the ones: W = 8 and F = 4 give 127/16 = 7.9375 signed and 255/16 =
// 15.9375 unsigned.
double fixedMax(const FixedFormat& f) {
    return allOnesTimesPowerOfTwo(f.isSigned ? f.word - 1 : f.word, -f.fraction);
}

// E = 5 gives 15. The shift is done in 64 bits because E above 31 would not fit an int; E must be
// at least 1, or the shift count is negative.
long long floatBias(const FloatFormat& f) {
    return (1LL << (f.exponent - 1)) - 1;
}
// (2 - 2^-M) 2^bias: M + 1 ones times 2^(bias - M).
double floatMax(const FloatFormat& f) {
    // E = 5 and M = 10 give 11 ones times 2^5, which is 2047 * 32 = 65504.
    return allOnesTimesPowerOfTwo(f.mantissa + 1, floatBias(f) - f.mantissa);
}
double floatSmallestNormal(const FloatFormat& f) {
    const long long exponent = 1 - floatBias(f);
    // Tested before the cast to int, which could not hold such an exponent: E = 33 gives 2 - 2^32.
    // The result would be below the double range anyway, so 0.0 is what ldexp would have returned.
    return exponent < std::numeric_limits<int>::min() ? 0.0
                                                      : std::ldexp(1.0, static_cast<int>(exponent));
}

// The getter keeps the `name` pointer, not a copy of the text, so callers must pass a string
// literal or something that lives as long as the class. The same name goes into the AttributeError
// for other kinds.
template <typename Read>
void fixedAttribute(py::class_<PythonQuantizer>& type, const char* name, Read read,
                    const char* doc) {
    type.def_property_readonly(
        name,
        [name, read](const PythonQuantizer& q) {
            return read(specOfKind(q, QuantizerKind::fixed, name).fixed);
        },
        doc);
}

template <typename Read>
void floatAttribute(py::class_<PythonQuantizer>& type, const char* name, Read read,
                    const char* doc) {
    type.def_property_readonly(
        name,
        [name, read](const PythonQuantizer& q) {
            return read(specOfKind(q, QuantizerKind::floating, name).floating);
        },
        doc);
}

// What pickle and copy hand back: a new quantizer of the SPEC with the
// statistics and counter of the one copied.
PythonQuantizer restore(const std::string& spec, std::int64_t counter, std::uint64_t calls,
                        std::uint64_t overflows, std::uint64_t underflows, bool seen, double min,
                        double max) {
    PythonQuantizer copy(makeQuantizer(spec));
    QuantizerStats stats;
    stats.calls = calls;
    stats.overflows = overflows;
    stats.underflows = underflows;
    stats.seen = seen;
    stats.min = min;
    stats.max = max;
    // The counts are added, not assigned, so this relies on a new quantizer starting from zero. A
    // negative counter arrives as a signed 64-bit integer and keeps its low 32 bits: -1 becomes
    // 4294967295.
    copy.quantizer().addStatistics(stats, static_cast<std::uint32_t>(counter));
    return copy;
}

}  // namespace

void bindQuantizerFormat(py::module_& module, py::class_<PythonQuantizer>& type) {
    fixedAttribute(
        type, "word", [](const FixedFormat& f) { return f.word; },
        "int: Fixed point: the word length W in bits, the sign bit included.");
    fixedAttribute(
        type, "fraction", [](const FixedFormat& f) { return f.fraction; },
        "int: Fixed point: the fraction length F; a code n stands for n * 2**-F.");
    fixedAttribute(type, "lsb", fixedLsb, "float: Fixed point: the step 2**-F between codes.");
    fixedAttribute(type, "min_value", fixedMin,
                   "float: Fixed point: the smallest value, -2**(W-1-F) (0 when unsigned).");
    // Two kinds have this attribute, so it tests the kind itself instead of using the single-kind
    // helpers.
    type.def_property_readonly(
        "max_value",
        [](const PythonQuantizer& q) {
            const QuantizerSpec spec = specOfQuantizer(q);
            if (spec.kind == QuantizerKind::fixed) return fixedMax(spec.fixed);
            if (spec.kind == QuantizerKind::floating) return floatMax(spec.floating);
            throw py::attribute_error(std::string("a ") + kindName(spec.kind) +
                                      " quantizer has no max_value (only fixed and float "
                                      "quantizers have)");
        },
        "float: The largest finite value: (2**(W-1) - 1) * 2**-F for fixed point "
        "((2**W - 1) * 2**-F unsigned), (2 - 2**-M) * 2**bias for float. Rounded toward "
        "zero when it has more than 53 significant bits; inf beyond the double range.");
    floatAttribute(
        type, "exponent", [](const FloatFormat& f) { return f.exponent; },
        "int: Float: the exponent bits E; the bias is 2**(E-1) - 1.");
    floatAttribute(
        type, "mantissa", [](const FloatFormat& f) { return f.mantissa; },
        "int: Float: the stored fraction bits M (M + 1 significant bits).");
    floatAttribute(type, "smallest_normal", floatSmallestNormal,
                   "float: Float: the smallest normal value 2**(1 - bias); 0.0 below the "
                   "double range.");
    type.def_property_readonly(
        "bits",
        [](const PythonQuantizer& q) {
            return specOfKind(q, QuantizerKind::trim, "bits").trim.bits;
        },
        "int: Trim: the significant bits P that values are rounded to.");

    type.def(
            "__eq__",
            [](const PythonQuantizer& q, const py::object& other) {
                // Another type compares unequal rather than raising, so a quantizer never equals
                // its own SPEC string.
                if (!py::isinstance<PythonQuantizer>(other)) return false;
                const Quantizer& o = other.cast<const PythonQuantizer&>().quantizer();
                return q.quantizer().describe() == o.describe() &&
                       q.quantizer().className() == o.className();
            },
            py::arg("other"),
            "Equal when the formats are: the same SPEC and the same class name (the "
            "statistics do not count).")
        .def(
            "__hash__",
            [](const PythonQuantizer& q) {
                // Built from the two values that equality compares, so equal quantizers hash
                // alike. The statistics stay out, or the hash would change while the object sits
                // in a dict or set.
                return py::hash(
                    py::make_tuple(q.quantizer().describe(), q.quantizer().className()));
            },
            "The hash of the format, which equality compares.")
        .def(
            "__reduce__",
            [](const PythonQuantizer& q) {
                // Read as the other readings are, between calls: a call in
                // another thread may be updating the statistics.
                const PythonQuantizer::Reading reading = q.read();
                const QuantizerStats& stats = reading.stats;
                // The arguments follow the parameter order of restore. Pickle stores the function
                // by module and name, so tarvolin._pickle.restore_quantizer must stay importable
                // for existing pickles to load.
                return py::make_tuple(
                    py::module_::import("tarvolin._pickle").attr("restore_quantizer"),
                    py::make_tuple(q.quantizer().describe(), reading.counter, stats.calls,
                                   stats.overflows, stats.underflows, stats.seen, stats.min,
                                   stats.max));
            },
            "copy.copy(), copy.deepcopy() and pickle make a new quantizer of the same format "
            "with the same counter and statistics; it counts on its own from then on.");
    module.def("_restore_quantizer", &restore,
               "The quantizer of a SPEC with a copied counter and statistics (for pickle).");
}

}  // namespace tarvolin::python
