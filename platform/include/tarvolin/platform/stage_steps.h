// The quantize calls of one lattice stage, in their order: one table that the
// plug-in's arithmetic walks and the host's trace reads the places of calls
// from.
//
// A stage runs two paths, each forming addend + coefficient * signal: the
// forward path f + k*s, then the backward path s + h*f, where h is k or, for a
// complex coefficient, its conjugate, and f is the forward path's input. Each
// step is one quantize call in one role: the multiplicand quantizer on a part
// of the signal, the product quantizer on a partial product, the sum quantizer
// on the difference or sum of two partial products (a complex product's real
// and imaginary parts) and on a part of the path's sum. In a complex stage
// every product is a full complex product, even where a part is known to be
// zero, because each partial product is a value that the hardware forms and
// quantizes.
//
// The synthesis lattice, its inverse, runs the same steps but for the forward
// path's difference f - k*s; its backward path takes the forward result as f.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarvolin/platform/roles.h"

namespace tarvolin::steps {

// A stage by its element types.
enum class StageKind : std::uint8_t {
    real,             // real states and coefficients
    complex,          // complex states and coefficients
    realCoefficient,  // a real coefficient in a complex stage: its imaginary
                      // part is a zero that still enters the products
};

// The values of one path that a step reads or writes.
enum class Value : std::uint8_t {
    none,
    signalRe,  // the path's signal: s forward, f backward
    signalIm,
    multiplicandRe,  // the signal's parts as the multiplicand quantizer leaves them
    multiplicandIm,
    coefficientRe,  // the path's coefficient: k forward, h backward
    coefficientIm,
    negatedCoefficientIm,  // the conjugate's imaginary part: an exact negation, never quantized
    zero,                  // a real coefficient's imaginary part
    partial1,              // the partial products, in the order they are quantized
    partial2,
    partial3,
    partial4,
    productRe,  // coefficient * signal
    productIm,
    addendRe,  // the path's addend: f forward, s backward
    addendIm,
    resultRe,  // addend + product
    resultIm,
};

// What a step computes before it quantizes the result.
enum class Operation : std::uint8_t {
    multiplicand,    // the left operand as it is
    product,         // left * right
    difference,      // left - right, of two partial products
    sum,             // left + right, of two partial products
    pathSum,         // left + right: the addend and a part of the product
    pathDifference,  // left - right: the addend and a part of the product
};

// The lattice a stage belongs to.
enum class Structure : std::uint8_t {
    analysis,   // f + k*s, then s + h*f with f the stage's input
    synthesis,  // f - k*s, then s + h*f with f the stage's output
};

// A step without its label, as a compile-time walk takes it.
struct StepCode {
    Operation operation;
    Role role;
    Value result;
    Value left;
    Value right;

    bool operator==(const StepCode&) const = default;
};

struct StageStep {
    StepCode code;
    bool forward;  // forward path (f) or backward path (g)
    std::string_view label;
};

namespace detail {

constexpr Role roleOf(Operation operation) {
    switch (operation) {
        case Operation::multiplicand:
            return Role::multiplicand;
        case Operation::product:
            return Role::product;
        default:
            return Role::sum;
    }
}

// One row: on the path, result := the operation on left and right, quantized.
constexpr StageStep row(bool forward, Value result, Operation operation, Value left, Value right,
                        std::string_view label) {
    return {{operation, roleOf(operation), result, left, right}, forward, label};
}

constexpr bool fw = true;   // the forward path
constexpr bool bw = false;  // the backward path

using enum Value;
using enum Operation;

}  // namespace detail

// A real stage: 6 steps.
inline constexpr std::array<StageStep, 6> realStageSteps = [] {
    using namespace detail;
    return std::array<StageStep, 6>{
        row(fw, multiplicandRe, multiplicand, signalRe, none, "s entering k*s"),
        row(fw, productRe, product, coefficientRe, multiplicandRe, "k*s"),
        row(fw, resultRe, pathSum, addendRe, productRe, "f + k*s"),
        row(bw, multiplicandRe, multiplicand, signalRe, none, "f entering h*f"),
        row(bw, productRe, product, coefficientRe, multiplicandRe, "h*f"),
        row(bw, resultRe, pathSum, addendRe, productRe, "s + h*f"),
    };
}();

// A complex stage: 20 steps. A complex product a*b quantizes re(b), im(b), then
// re(a)re(b), im(a)im(b), their difference, re(a)im(b), im(a)re(b) and their
// sum; a complex sum its real part, then its imaginary part.
inline constexpr std::array<StageStep, 20> complexStageSteps = [] {
    using namespace detail;
    return std::array<StageStep, 20>{
        row(fw, multiplicandRe, multiplicand, signalRe, none, "re(s) entering k*s"),
        row(fw, multiplicandIm, multiplicand, signalIm, none, "im(s) entering k*s"),
        row(fw, partial1, product, coefficientRe, multiplicandRe, "re(k)*re(s)"),
        row(fw, partial2, product, coefficientIm, multiplicandIm, "im(k)*im(s)"),
        row(fw, productRe, difference, partial1, partial2, "re(k*s)"),
        row(fw, partial3, product, coefficientRe, multiplicandIm, "re(k)*im(s)"),
        row(fw, partial4, product, coefficientIm, multiplicandRe, "im(k)*re(s)"),
        row(fw, productIm, sum, partial3, partial4, "im(k*s)"),
        row(fw, resultRe, pathSum, addendRe, productRe, "re(f + k*s)"),
        row(fw, resultIm, pathSum, addendIm, productIm, "im(f + k*s)"),
        row(bw, multiplicandRe, multiplicand, signalRe, none, "re(f) entering h*f"),
        row(bw, multiplicandIm, multiplicand, signalIm, none, "im(f) entering h*f"),
        row(bw, partial1, product, coefficientRe, multiplicandRe, "re(h)*re(f)"),
        row(bw, partial2, product, negatedCoefficientIm, multiplicandIm, "im(h)*im(f)"),
        row(bw, productRe, difference, partial1, partial2, "re(h*f)"),
        row(bw, partial3, product, coefficientRe, multiplicandIm, "re(h)*im(f)"),
        row(bw, partial4, product, negatedCoefficientIm, multiplicandRe, "im(h)*re(f)"),
        row(bw, productIm, sum, partial3, partial4, "im(h*f)"),
        row(bw, resultRe, pathSum, addendRe, productRe, "re(s + h*f)"),
        row(bw, resultIm, pathSum, addendIm, productIm, "im(s + h*f)"),
    };
}();

// A real coefficient in a complex stage: the complex stage's steps, with the
// coefficient's imaginary part the same zero on both paths (the conjugate of a
// real coefficient is itself).
inline constexpr std::array<StageStep, 20> realCoefficientStageSteps = [] {
    std::array<StageStep, 20> steps = complexStageSteps;
    for (StageStep& s : steps) {
        if (s.code.left == Value::coefficientIm || s.code.left == Value::negatedCoefficientIm) {
            s.code.left = Value::zero;
        }
    }
    return steps;
}();

namespace detail {

// A synthesis stage: the analysis stage's steps, its forward path's sums
// differences, relabelled in the same order (for a complex stage, the real
// part's label, then the imaginary part's).
template <std::size_t N>
constexpr std::array<StageStep, N> synthesisOf(std::array<StageStep, N> steps,
                                               std::array<std::string_view, 2> differenceLabels) {
    std::size_t at = 0;
    for (StageStep& s : steps) {
        if (s.forward && s.code.operation == Operation::pathSum) {
            s.code.operation = Operation::pathDifference;
            s.label = differenceLabels[at++];
        }
    }
    return steps;
}

}  // namespace detail

inline constexpr std::array<StageStep, 6> realSynthesisStageSteps =
    detail::synthesisOf(realStageSteps, {"f - k*s", ""});
inline constexpr std::array<StageStep, 20> complexSynthesisStageSteps =
    detail::synthesisOf(complexStageSteps, {"re(f - k*s)", "im(f - k*s)"});
inline constexpr std::array<StageStep, 20> realCoefficientSynthesisStageSteps =
    detail::synthesisOf(realCoefficientStageSteps, {"re(f - k*s)", "im(f - k*s)"});

template <StageKind Kind, Structure S = Structure::analysis>
constexpr const auto& stageSteps() {
    constexpr bool analysis = S == Structure::analysis;
    if constexpr (Kind == StageKind::real) {
        return analysis ? realStageSteps : realSynthesisStageSteps;
    } else if constexpr (Kind == StageKind::complex) {
        return analysis ? complexStageSteps : complexSynthesisStageSteps;
    } else {
        return analysis ? realCoefficientStageSteps : realCoefficientSynthesisStageSteps;
    }
}

// The quantize calls one stage of this kind makes in a role: the same in
// either structure.
template <StageKind Kind>
constexpr std::size_t quantizationsPerStage(Role role) {
    std::size_t count = 0;
    for (const StageStep& s : stageSteps<Kind>()) count += s.code.role == role ? 1 : 0;
    return count;
}

}  // namespace tarvolin::steps
