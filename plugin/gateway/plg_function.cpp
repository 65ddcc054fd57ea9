// The plug-in's one entry point and the checks it makes before anything else.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "arith/elements.h"
#include "arith/quantizers.h"
#include "gateway/call.h"
#include "tarvolin/platform/host_array.h"
#include "tarvolin/platform/plugin.h"

namespace tarvolin {
namespace {

constexpr int inputCountRequired = 9;
constexpr int maxOutputCount = 3;

constexpr std::size_t largestSize = std::numeric_limits<std::int32_t>::max();

// The plug-in counts in 32-bit signed integers; a size beyond them is refused
// rather than truncated.
std::int32_t checkedSize(std::size_t size, const char* message) {
    if (size > largestSize) plgErrMsgTxt(message);
    return static_cast<std::int32_t>(size);
}

void checkFits(std::size_t a, std::size_t b, const char* message) {
    if (b != 0 && a > largestSize / b) plgErrMsgTxt(message);
}

const std::size_t* dimensionList(const HostArray* array) {
    if ((array->flags & haDimsByServiceFlag) != 0) return haGetDimensions(array);
    if (array->dimCount <= 2) return array->dimStorage.counts;
    return array->dimStorage.list;
}

// Inputs 1 to 3 are read as doubles, so anything else is refused before its
// data could be misread.
void checkDoubleInputs(const HostArray* const inputs[]) {
    static constexpr const char* messages[] = {
        "The lattice coefficients must be a double array.",
        "X must be a double array.",
        "ZI must be a double array.",
    };
    for (int k = 0; k < 3; ++k) {
        if (haGetClassID(inputs[k]) != haDoubleClass) plgErrMsgTxt(messages[k]);
    }
}

constexpr const char* coefficientsTooLarge =
    "The lattice coefficients have more elements than 32-bit sizes can count.";
constexpr const char* dataTooLarge = "X is larger than 32-bit sizes can count.";
constexpr const char* statesTooLarge = "ZI is larger than 32-bit sizes can count.";
constexpr const char* historyTooLarge =
    "The state history of three outputs is larger than 32-bit sizes can count.";

// Makes the checks of a call in their order and derives its shape. Every check
// that fails ends the call through plgErrMsgTxt; in particular no input is read
// unless there are nine of them, and no data is read from an input that is not
// a double array.
CallShape checkCall(int outputCount, int inputCount, const HostArray* const inputs[]) {
    if (inputCount != inputCountRequired) plgErrMsgTxt("Incorrect number of inputs.");
    if (outputCount > maxOutputCount) plgErrMsgTxt("Too many outputs.");
    checkDoubleInputs(inputs);

    const HostArray* coefficients = inputs[0];
    const HostArray* data = inputs[1];
    const HostArray* states = inputs[2];

    CallShape shape;
    shape.threeOutputMode = outputCount == maxOutputCount ? 1 : 0;
    shape.coefficientCount = checkedSize(haGetNumberOfElements(coefficients), coefficientsTooLarge);
    shape.coefficientsComplex = isComplexArray(coefficients);
    shape.dataComplex = isComplexArray(data);

    const std::size_t* dataDims = dimensionList(data);
    const std::size_t dataColumns = haGetN(data);
    shape.dataRows = checkedSize(dataDims[0], dataTooLarge);
    shape.dataColumns = checkedSize(dataColumns, dataTooLarge);
    checkFits(dataDims[0], dataColumns, dataTooLarge);
    shape.dataDimCount = data->dimCount;
    shape.dataDims.reserve(static_cast<std::size_t>(data->dimCount));
    for (std::int32_t d = 0; d < data->dimCount; ++d) {
        shape.dataDims.push_back(checkedSize(dataDims[d], dataTooLarge));
    }

    const std::size_t stateRows = dimensionList(states)[0];
    shape.stateRows = checkedSize(stateRows, statesTooLarge);
    if (haGetN(states) != dataColumns) plgErrMsgTxt("Dimensions of X and ZI must match.");
    checkFits(stateRows, dataColumns, statesTooLarge);
    shape.statesComplex = isComplexArray(states);

    if (shape.threeOutputMode != 0) {
        // Three outputs filter the first channel; without one there is nothing to
        // filter and no states to record.
        if (dataColumns == 0) plgErrMsgTxt("Three outputs need at least one channel in X.");
        checkFits(stateRows, dataDims[0] + 1, historyTooLarge);
        checkedSize(dataDims[0] + 1, historyTooLarge);
    }
    return shape;
}

}  // namespace
}  // namespace tarvolin

extern "C" TARVOLIN_API void plgFunction(int outputCount, HostArray* outputs[], int inputCount,
                                         const HostArray* inputs[]) {
    const tarvolin::CallShape shape = tarvolin::checkCall(outputCount, inputCount, inputs);
    tarvolin::bindQuantizers(inputs + 3);
    // Every conversion of the call installs this one value as number's default.
    tarvolin::dispatchVariant(shape, tarvolin::getWorkingPrecision(), outputs, inputs);
}

static_assert(std::is_same_v<decltype(&plgFunction), plgFunctionType>);
