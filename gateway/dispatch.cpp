#include "gateway/dispatch.h"

#include "arith/to_host_array.h"
#include "arith/to_working_array.h"
#include "gateway/drivers.h"

namespace tarvolin {
namespace {

template <class State, class Coefficient, class Sample>
using Driver = void (*)(State* y, State* states, const Coefficient* coefficients, const Sample* x,
                        std::int32_t coefficientCount, std::int32_t dataRows,
                        std::int32_t stateRows, std::int32_t dataColumns,
                        std::int32_t threeOutputMode, HostArray*& thirdOutput,
                        HostArray*& secondOutput);

// One variant's whole run. The working arrays are owners, so an error that ends
// the call inside the driver still releases them; on the ordinary path they are
// released in the order coefficients, data, states, Y.
template <class State, class Coefficient, class Sample, Driver<State, Coefficient, Sample> driver>
void runCall(const CallShape& shape, HostArray* outputs[], const HostArray* const inputs[]) {
    auto coefficients = toWorkingArray<Coefficient>(inputs[0], shape.coefficientCount, 1);
    auto data = toWorkingArray<Sample>(inputs[1], shape.dataRows, shape.dataColumns);
    // In the complex variants the states are complex whatever ZI is.
    auto states = toWorkingArray<State>(inputs[2], shape.stateRows, shape.dataColumns);
    // Made after the conversions, so its zeros carry the working precision.
    WorkingArray<State> y(static_cast<std::int64_t>(shape.dataRows) * shape.dataColumns);

    driver(y.data(), states.data(), coefficients.data(), data.data(), shape.coefficientCount,
           shape.dataRows, shape.stateRows, shape.dataColumns, shape.threeOutputMode, outputs[2],
           outputs[1]);
    outputs[0] = elementsToArray(y.data(), shape.dataDimCount, shape.dataDims.data());

    coefficients.release();
    data.release();
    states.release();
    y.release();
}

using CallRunner = void (*)(const CallShape&, HostArray*[], const HostArray* const[]);

struct VariantRow {
    bool (*applies)(const CallShape&);
    CallRunner run;
};

// The first row that applies chooses the variant. The states' own complexity
// only decides between the last two.
constexpr VariantRow variantTable[] = {
    // A: complex coefficients and data.
    {[](const CallShape& s) { return s.coefficientsComplex && s.dataComplex; },
     runCall<complexNumber, complexNumber, complexNumber, runAllComplex>},
    // B: complex coefficients, real data.
    {[](const CallShape& s) { return s.coefficientsComplex; },
     runCall<complexNumber, complexNumber, number, runComplexCoefficients>},
    // C: real coefficients, complex data.
    {[](const CallShape& s) { return s.dataComplex; },
     runCall<complexNumber, number, complexNumber, runComplexData>},
    // D: only the states complex.
    {[](const CallShape& s) { return s.statesComplex; },
     runCall<complexNumber, number, number, runComplexStates>},
    // E: all real.
    {[](const CallShape&) { return true; }, runCall<number, number, number, runReal>},
};

}  // namespace

void dispatchVariant(const CallShape& shape, HostArray* outputs[],
                     const HostArray* const inputs[]) {
    for (const VariantRow& row : variantTable) {
        if (row.applies(shape)) {
            row.run(shape, outputs, inputs);
            return;
        }
    }
}

}  // namespace tarvolin
