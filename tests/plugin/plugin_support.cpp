/*
 * Carries test data between plain vectors and host arrays. A call is built by copying three
 * numeric inputs into host arrays and wrapping the quantizers behind them, nine inputs in fixed
 * order; running it lends their pointers to a plug-in, and results are copied back into vectors
 * for comparison.
 */
#include "plugin_support.h"

#include <stdexcept>
#include <utility>

#include "recording_quantizer.h"

namespace plugintest {

Plugin& plugin() {
    // Constructed on first use and shared by later callers, so state the plug-in keeps carries
    // over from test to test.
    static Plugin loaded(TARVOLIN_PLUGIN_PATH);
    return loaded;
}

Plugin& synthesisPlugin() {
    static Plugin loaded(TARVOLIN_SYNTHESIS_PLUGIN_PATH);
    return loaded;
}

Data realData(std::vector<std::size_t> dims, std::vector<double> real) {
    return Data{std::move(dims), std::move(real), {}, false};
}

Data complexData(std::vector<std::size_t> dims, std::vector<double> real,
                 std::vector<double> imag) {
    return Data{std::move(dims), std::move(real), std::move(imag), true};
}

Data column(std::vector<double> real, std::vector<double> imag) {
    // Read before real is moved from below.
    const std::size_t rows = real.size();
    if (imag.empty()) return realData({rows, 1}, std::move(real));
    return complexData({rows, 1}, std::move(real), std::move(imag));
}

HostArrayPtr toHost(const Data& data) {
    HostArrayPtr array = makeDoubleArray(data.dims, data.complex);
    const std::size_t count = haGetNumberOfElements(array.get());
    // Checked before copying because the loop trusts count: dimensions {2, 3} need exactly 6 real
    // values and, if complex, 6 imaginary ones.
    if (count != data.real.size() || (data.complex && data.imag.size() != count)) {
        throw std::logic_error("data does not fill its dimensions");
    }
    for (std::size_t k = 0; k < count; ++k) {
        array->realData[k] = data.real[k];
        if (data.complex) array->imagData[k] = data.imag[k];
    }
    return array;
}

std::vector<std::size_t> dimsOf(const HostArray* array) {
    const std::size_t* dims = haGetDimensions(array);
    return std::vector<std::size_t>(dims, dims + array->dimCount);
}

Data fromHost(const HostArray* array) {
    Data data;
    data.dims = dimsOf(array);
    const std::size_t count = haGetNumberOfElements(array);
    // Copied, so the result stays usable after the host array is released.
    data.real.assign(array->realData, array->realData + count);
    if (haIsComplex(array)) {
        data.imag.assign(array->imagData, array->imagData + count);
        data.complex = true;
    }
    return data;
}

std::array<const HostArray*, 9> CallInputs::list() const {
    std::array<const HostArray*, 9> pointers{};
    // Borrowed pointers: they are valid only while this object keeps its arrays.
    for (std::size_t k = 0; k < arrays.size(); ++k) pointers[k] = arrays[k].get();
    return pointers;
}

std::vector<HostArrayPtr> CallInputs::run(int outputCount, Plugin& library) const {
    const auto pointers = list();
    return library.call(outputCount, pointers);
}

std::string CallInputs::errorOf(int outputCount, Plugin& library) const {
    // The outputs are dropped; an empty string means the call threw nothing, and exceptions of
    // unrelated types pass through.
    try {
        run(outputCount, library);
    } catch (const PluginCallError& error) {
        return error.what();
    }
    return "";
}

HostArrayPtr quantizerArray(std::shared_ptr<HostObject> object, const char* className) {
    return HostArrayPtr(haCreateObjectArray(std::move(object), className));
}

CallInputs makeCall(const Data& coefficients, const Data& data, const Data& states,
                    const QuantizerSet& quantizers) {
    CallInputs call;
    call.arrays[0] = toHost(coefficients);
    call.arrays[1] = toHost(data);
    call.arrays[2] = toHost(states);
    for (std::size_t k = 0; k < quantizers.size(); ++k) {
        // Slot k becomes input 3 + k, so quantizers[5] is input 8. The object is shared, not
        // cloned, so a caller can still read its counters after the run.
        call.arrays[3 + k] = quantizerArray(quantizers[k]);
    }
    return call;
}

QuantizerSet passThroughQuantizers(std::uint32_t precision) {
    QuantizerSet set;
    // A separate object per slot keeps their recordings apart.
    for (auto& quantizer : set) quantizer = std::make_shared<RecordingQuantizer>(precision);
    return set;
}

}  // namespace plugintest
