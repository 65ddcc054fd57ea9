// Plain hardware forms a product or a sum exactly and rounds it once, in its
// quantizer. The plug-in rounds every result to the working precision first,
// so the two agree only where that precision holds every exact result.
#include <algorithm>
#include <vector>

#include "exact_operands.h"
#include "tarvolin/host/vectors.h"

namespace tarvolin::vectors {
namespace {

struct Operand {
    const char* what;  // "an input sample"
    const QuantizerSpec* spec;
};

// The values a path adds a product part to, in both lattices: the lattice's
// input (f_0 and s_0 in the analysis lattice, f_M in the synthesis one) and
// the sums of earlier steps.
std::vector<Operand> addends(const RunFormats& formats) {
    return {{"an input sample", &formats.input}, {"a sum", &formats.sum}};
}

// The signals that enter a multiplication: the analysis lattice multiplies
// its input (s_0 and f_0) too; the synthesis lattice only sums.
std::vector<Operand> signals(const RunFormats& formats, Structure structure) {
    if (structure == Structure::analysis) return addends(formats);
    return {{"a sum", &formats.sum}};
}

// The part of a product a path adds: the product itself in a real stage, the
// sum quantizer's real or imaginary part of a complex product.
Operand productPart(const RunFormats& formats, bool complexKernel) {
    if (complexKernel) return {"a part of a complex product", &formats.sum};
    return {"a product", &formats.product};
}

std::string describe(const Operand& operand) {
    return std::string(operand.what) + " (" + formatQuantizerSpec(*operand.spec) + ")";
}

[[noreturn]] void refuse(const std::string& role, const QuantizerSpec& spec,
                         const std::string& operation, long bits, unsigned long precision) {
    throw VectorsError(role + " " + formatQuantizerSpec(spec) + ": " + operation + " needs " +
                       std::to_string(bits) + " bits, beyond the working precision of " +
                       std::to_string(precision) +
                       " bits, which would round it before its quantizer does; give one of "
                       "the six quantizers precision=" +
                       std::to_string(bits) + " or more");
}

// The exact sum of two values: up to twice the larger magnitude, on the finer grid.
long sumBits(const ValueGrid& a, const ValueGrid& b) {
    return std::max(a.top, b.top) + 1 - std::min(a.quantum, b.quantum);
}

}  // namespace

ValueGrid gridOf(const QuantizerSpec& spec) {
    if (spec.kind == QuantizerKind::floating) {
        const long bias = (1L << (spec.floating.exponent - 1)) - 1;
        return {bias + 1, 1 - bias - spec.floating.mantissa, spec.floating.mantissa + 1L};
    }
    const FixedFormat& fixed = spec.fixed;
    const long magnitudeBits = fixed.isSigned ? std::max(fixed.word - 1, 1) : fixed.word;
    const long top = (fixed.isSigned ? fixed.word - 1L : fixed.word) - fixed.fraction;
    return {top, -static_cast<long>(fixed.fraction), magnitudeBits};
}

void checkExactArithmetic(const RunFormats& formats, bool complexKernel,
                          unsigned long workingPrecision) {
    const auto precision = static_cast<long>(workingPrecision);
    // The coefficients and the samples enter as numbers of the working precision.
    for (const auto& [name, spec] : {std::pair{"coefficient format", &formats.coefficients},
                                     std::pair{"input format", &formats.input}}) {
        const long bits = gridOf(*spec).bits;
        if (bits > precision) refuse(name, *spec, "each value", bits, workingPrecision);
    }
    const ValueGrid coefficient = gridOf(formats.coefficients);
    const ValueGrid multiplicand = gridOf(formats.multiplicand);
    const long productBits = coefficient.bits + multiplicand.bits;
    if (productBits > precision) {
        refuse("product", formats.product,
               "the exact product of a coefficient (" + formatQuantizerSpec(formats.coefficients) +
                   ") and a multiplicand (" + formatQuantizerSpec(formats.multiplicand) + ")",
               productBits, workingPrecision);
    }
    if (complexKernel) {
        const long bits = sumBits(gridOf(formats.product), gridOf(formats.product));
        if (bits > precision) {
            refuse("sum", formats.sum, "the exact sum of two partial products", bits,
                   workingPrecision);
        }
    }
    const Operand part = productPart(formats, complexKernel);
    for (const Operand& addend : addends(formats)) {
        const long bits = sumBits(gridOf(*addend.spec), gridOf(*part.spec));
        if (bits > precision) {
            refuse("sum", formats.sum,
                   "the exact sum of " + describe(addend) + " and " + describe(part), bits,
                   workingPrecision);
        }
    }
}

std::array<long, roleCount> exactFractions(const RunFormats& formats, Structure structure,
                                           bool complexKernel) {
    std::array<long, roleCount> fractions{};
    auto finest = [](const std::vector<Operand>& operands) {
        long quantum = gridOf(*operands.front().spec).quantum;
        for (const Operand& operand : operands) {
            quantum = std::min(quantum, gridOf(*operand.spec).quantum);
        }
        return -quantum;
    };
    fractions[static_cast<std::size_t>(Role::multiplicand)] = finest(signals(formats, structure));
    fractions[static_cast<std::size_t>(Role::product)] =
        -(gridOf(formats.coefficients).quantum + gridOf(formats.multiplicand).quantum);
    std::vector<Operand> summed = addends(formats);
    summed.push_back(productPart(formats, complexKernel));
    if (complexKernel) summed.push_back({"a product", &formats.product});
    fractions[static_cast<std::size_t>(Role::sum)] = finest(summed);
    return fractions;
}

}  // namespace tarvolin::vectors
