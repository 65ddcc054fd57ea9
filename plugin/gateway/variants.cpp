// The five arithmetic variants: their element types, the one driver that runs a
// variant over a call, its kernels and drivers by name, and the choice among them.
#include <cstddef>
#include <cstdint>

#include "arith/elements.h"
#include "arith/quantizers.h"
#include "arith/working_arrays.h"
#include "gateway/call.h"
#include "lattice/lattice.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {
namespace {

template <class StateType, class CoefficientType, class SampleType>
struct Variant {
    using State = StateType;  // also Y's and the state history's
    using Coefficient = CoefficientType;
    using Sample = SampleType;  // X's
};

// The variants' element types: states, coefficients, samples.
using VariantA = Variant<complexNumber, complexNumber, complexNumber>;
using VariantB = Variant<complexNumber, complexNumber, number>;
using VariantC = Variant<complexNumber, number, complexNumber>;
using VariantD = Variant<complexNumber, number, number>;
using VariantE = Variant<number, number, number>;

// The four working arrays of a call, made in the order coefficients, data, states,
// Y and released in that same order, when the driver returns and also when an
// error unwinds it.
template <class V>
struct CallArrays {
    CallArrays(const CallShape& shape, const HostArray* const inputs[],
               std::uint32_t workingPrecision)
        : coefficients(toWorkingArray<typename V::Coefficient>(inputs[0], shape.coefficientCount, 1,
                                                               workingPrecision)),
          data(toWorkingArray<typename V::Sample>(inputs[1], shape.dataRows, shape.dataColumns,
                                                  workingPrecision)),
          states(toWorkingArray<typename V::State>(inputs[2], shape.stateRows, shape.dataColumns,
                                                   workingPrecision)),
          y(static_cast<std::int64_t>(shape.dataRows) * shape.dataColumns) {}
    ~CallArrays() {
        coefficients.release();
        data.release();
        states.release();
        y.release();
    }
    CallArrays(const CallArrays&) = delete;
    CallArrays& operator=(const CallArrays&) = delete;

    WorkingArray<typename V::Coefficient> coefficients;
    WorkingArray<typename V::Sample> data;
    // In the complex variants the states are complex whatever ZI is.
    WorkingArray<typename V::State> states;
    // Made after the conversions, so its zeros carry the working precision.
    WorkingArray<typename V::State> y;
};

// Every channel with one kernel call each; the final states stay in `states`.
template <class V, Kernel<V> kernel>
void filterEveryChannel(CallArrays<V>& arrays, const CallShape& shape) {
    for (std::int32_t j = 0; j < shape.dataColumns; ++j) {
        const std::ptrdiff_t dataStart = static_cast<std::ptrdiff_t>(j) * shape.dataRows;
        const std::ptrdiff_t stateStart = static_cast<std::ptrdiff_t>(j) * shape.stateRows;
        kernel(arrays.y.data() + dataStart, arrays.states.data() + stateStart,
               arrays.coefficients.data(), arrays.data.data() + dataStart, shape.coefficientCount,
               shape.dataRows, shape.stateRows, nullptr);
    }
}

// The first channel in one kernel call that writes every sample's states and
// counter rise straight into the host's history and rises, so that the
// history keeps no numbers of its own: column 0 gets the states before the
// first sample. Without samples no kernel is called, so nothing is checked.
template <class V, Kernel<V> kernel>
void filterFirstChannelBySample(CallArrays<V>& arrays, const CallShape& shape, HostArray* history,
                                double* rises) {
    typename V::State* states = arrays.states.data();
    fast::SampleHistory columns(history->realData, history->imagData, shape.stateRows, rises);
    columns.storeColumn(0, states);
    if (shape.dataRows <= 0) return;
    kernel(arrays.y.data(), states, arrays.coefficients.data(), arrays.data.data(),
           shape.coefficientCount, shape.dataRows, shape.stateRows, &columns);
}

// A variant's whole run over a call, storing every output. Ordinary mode filters
// every channel and returns the final states. Three-output mode filters only the
// first channel, sample by sample, and returns its state history and the
// per-sample counter rises.
template <class V, Kernel<V> kernel>
void runVariant(const CallShape& shape, std::uint32_t workingPrecision, HostArray* outputs[],
                const HostArray* const inputs[]) {
    CallArrays<V> arrays(shape, inputs, workingPrecision);
    // The inputs are converted; from here on only the arithmetic changes values.
    const ArithmeticBracket bracket;
    if (shape.threeOutputMode == 0) {
        filterEveryChannel<V, kernel>(arrays, shape);
        outputs[1] = toHostMatrix(arrays.states.data(), shape.stateRows, shape.dataColumns);
    } else {
        const std::size_t historyColumns = static_cast<std::size_t>(shape.dataRows) + 1;
        // Both stored at once, so that the host releases them if a kernel ends
        // the call.
        outputs[2] = haCreateDoubleMatrix(static_cast<std::size_t>(shape.dataRows), 1, haReal);
        outputs[1] = haCreateDoubleMatrix(static_cast<std::size_t>(shape.stateRows), historyColumns,
                                          ElementTraits<typename V::State>::hostComplexity);
        filterFirstChannelBySample<V, kernel>(arrays, shape, outputs[1], outputs[2]->realData);
    }
    outputs[0] = toHostArray(arrays.y.data(), shape.dataDimCount, shape.dataDims.data());
}

// The kernels: one recursion per variant.
constexpr auto& latticeAllComplex = latticeRecursion<VariantA>;
constexpr auto& latticeComplexCoefficients = latticeRecursion<VariantB>;
constexpr auto& latticeComplexData = latticeRecursion<VariantC>;
constexpr auto& latticeComplexStates = latticeRecursion<VariantD>;
constexpr auto& latticeReal = latticeRecursion<VariantE>;

// The drivers: one run per variant, with its kernel.
constexpr auto& runAllComplex = runVariant<VariantA, latticeAllComplex>;
constexpr auto& runComplexCoefficients = runVariant<VariantB, latticeComplexCoefficients>;
constexpr auto& runComplexData = runVariant<VariantC, latticeComplexData>;
constexpr auto& runComplexStates = runVariant<VariantD, latticeComplexStates>;
constexpr auto& runReal = runVariant<VariantE, latticeReal>;

struct VariantRow {
    bool (*applies)(const CallShape&);
    void (*run)(const CallShape&, std::uint32_t, HostArray*[], const HostArray* const[]);
};

// The first row that applies chooses the variant. The states' own complexity
// only decides between the last two.
constexpr VariantRow variantTable[] = {
    // A: complex coefficients and data.
    {[](const CallShape& s) { return s.coefficientsComplex && s.dataComplex; }, runAllComplex},
    // B: complex coefficients, real data.
    {[](const CallShape& s) { return s.coefficientsComplex; }, runComplexCoefficients},
    // C: real coefficients, complex data.
    {[](const CallShape& s) { return s.dataComplex; }, runComplexData},
    // D: only the states complex.
    {[](const CallShape& s) { return s.statesComplex; }, runComplexStates},
    // E: all real.
    {[](const CallShape&) { return true; }, runReal},
};

}  // namespace

void dispatchVariant(const CallShape& shape, std::uint32_t workingPrecision, HostArray* outputs[],
                     const HostArray* const inputs[]) {
    for (const VariantRow& row : variantTable) {
        if (row.applies(shape)) {
            row.run(shape, workingPrecision, outputs, inputs);
            return;
        }
    }
}

}  // namespace tarvolin
