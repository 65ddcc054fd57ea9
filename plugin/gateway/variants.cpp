// The five arithmetic variants: the one driver that runs a variant over a call,
// its kernels and drivers by name, and the choice among them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arith/elements.h"
#include "arith/quantizers.h"
#include "arith/working_arrays.h"
#include "gateway/call.h"
#include "kernels/kernel_instances.h"
#include "lattice/lattice.h"
#include "lattice/structure.h"
#include "lattice/variants.h"
#include "tarvolin/platform/host_array.h"

namespace tarvolin {
namespace {

// The working arrays of a call, made in the order coefficients, states and
// released in that same order, when the driver returns and also when an error
// unwinds it. X and Y stay the host's: the kernels read the samples and write
// the outputs there.
template <class V>
struct CallArrays {
    CallArrays(const CallShape& shape, const HostArray* const inputs[],
               std::uint32_t workingPrecision)
        : coefficients(toWorkingArray<typename V::Coefficient>(inputs[0], shape.coefficientCount, 1,
                                                               workingPrecision)),
          states(toWorkingArray<typename V::State>(inputs[2], shape.stateRows, shape.dataColumns,
                                                   workingPrecision)) {}
    ~CallArrays() {
        coefficients.release();
        states.release();
    }
    CallArrays(const CallArrays&) = delete;
    CallArrays& operator=(const CallArrays&) = delete;

    WorkingArray<typename V::Coefficient> coefficients;
    // In the complex variants the states are complex whatever ZI is.
    WorkingArray<typename V::State> states;
};

// Channel j of X and of Y, whose columns have `rows` elements.
template <class V>
fast::HostChannel channelOf(const HostArray* x, HostArray* y, std::int32_t rows, std::int32_t j) {
    const std::size_t start = static_cast<std::size_t>(j) * static_cast<std::size_t>(rows);
    const double* xImag = ElementTraits<typename V::Sample>::imaginaryParts(x);
    const bool complexY = ElementTraits<typename V::State>::hostComplexity == haComplex;
    return {x->realData + start, xImag != nullptr ? xImag + start : nullptr, y->realData + start,
            complexY ? y->imagData + start : nullptr};
}

// Every channel with one kernel call each; the final states stay in `states`.
template <class V, Kernel<V> kernel>
void filterEveryChannel(CallArrays<V>& arrays, const CallShape& shape, const HostArray* x,
                        HostArray* y, std::uint32_t workingPrecision) {
    for (std::int32_t j = 0; j < shape.dataColumns; ++j) {
        const std::ptrdiff_t stateStart = static_cast<std::ptrdiff_t>(j) * shape.stateRows;
        kernel(channelOf<V>(x, y, shape.dataRows, j), arrays.states.data() + stateStart,
               arrays.coefficients.data(), shape.coefficientCount, shape.dataRows, shape.stateRows,
               workingPrecision, nullptr);
    }
}

// The first channel in one kernel call that writes every sample's states and
// counter rise straight into the host's history and rises, so that the
// history keeps no numbers of its own: column 0 gets the states before the
// first sample. Without samples no kernel is called, so nothing is checked.
template <class V, Kernel<V> kernel>
void filterFirstChannelBySample(CallArrays<V>& arrays, const CallShape& shape, const HostArray* x,
                                HostArray* y, std::uint32_t workingPrecision, HostArray* history,
                                double* rises) {
    typename V::State* states = arrays.states.data();
    fast::SampleHistory columns(history->realData, history->imagData, shape.stateRows, rises);
    columns.storeColumn(0, states);
    if (shape.dataRows <= 0) return;
    kernel(channelOf<V>(x, y, shape.dataRows, 0), states, arrays.coefficients.data(),
           shape.coefficientCount, shape.dataRows, shape.stateRows, workingPrecision, &columns);
}

// A variant's whole run over a call, storing every output. Ordinary mode filters
// every channel and returns the final states. Three-output mode filters only the
// first channel, sample by sample, and returns its state history and the
// per-sample counter rises; Y's other channels stay zero.
template <class V, Kernel<V> kernel>
void runVariant(const CallShape& shape, std::uint32_t workingPrecision, HostArray* outputs[],
                const HostArray* const inputs[]) {
    CallArrays<V> arrays(shape, inputs, workingPrecision);
    // Y in X's shape, zeros until filtered; stored at once, so that the host
    // releases it if a kernel ends the call.
    const std::vector<std::size_t> yDims(shape.dataDims.begin(), shape.dataDims.end());
    outputs[0] = haCreateNumericArray(shape.dataDimCount, yDims.data(), haDoubleClass,
                                      ElementTraits<typename V::State>::hostComplexity);
    HostArray* y = outputs[0];
    // The inputs are converted; from here on only the arithmetic changes values.
    const ArithmeticBracket bracket;
    if (shape.threeOutputMode == 0) {
        filterEveryChannel<V, kernel>(arrays, shape, inputs[1], y, workingPrecision);
        outputs[1] = toHostMatrix(arrays.states.data(), shape.stateRows, shape.dataColumns);
    } else {
        const std::size_t historyColumns = static_cast<std::size_t>(shape.dataRows) + 1;
        // Both stored at once, like Y.
        outputs[2] = haCreateDoubleMatrix(static_cast<std::size_t>(shape.dataRows), 1, haReal);
        outputs[1] = haCreateDoubleMatrix(static_cast<std::size_t>(shape.stateRows), historyColumns,
                                          ElementTraits<typename V::State>::hostComplexity);
        filterFirstChannelBySample<V, kernel>(arrays, shape, inputs[1], y, workingPrecision,
                                              outputs[1], outputs[2]->realData);
    }
}

// The kernels: one recursion per variant, of this library's structure, each
// compiled in units of its own.
constexpr auto& latticeAllComplex = latticeRecursion<VariantA, latticeStructure>;
constexpr auto& latticeComplexCoefficients = latticeRecursion<VariantB, latticeStructure>;
constexpr auto& latticeComplexData = latticeRecursion<VariantC, latticeStructure>;
constexpr auto& latticeComplexStates = latticeRecursion<VariantD, latticeStructure>;
constexpr auto& latticeReal = latticeRecursion<VariantE, latticeStructure>;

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
