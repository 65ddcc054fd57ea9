#include "tarvolin/host/channel_split.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "../runtime/anonymous_pages.h"
#include "field_bytes.h"
#include "tarvolin/host/quantizer_checkpoint.h"
#include "tarvolin/host/worker_pool.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::sweep {
namespace {

bool complexArray(const HostArray& array) {
    return haIsComplex(&array);
}

// Where one output of the whole call lies: every worker writes its block's
// part, the real parts first and then the imaginary ones, in memory the caller
// reads in place.
struct SharedOutput {
    const HostArray* shape;  // the input whose shape it has: X for Y, ZI for the states
    std::size_t elements;    // of the whole output
    std::size_t perChannel;  // elements of one channel
    std::shared_ptr<AnonymousPages> memory;  // 2 * elements doubles
};

// Columns [first, first + count) of a double array, in place: the plug-in only
// reads its inputs, and this process is a fork whose memory is its own.
HostArrayPtr columns(const HostArray& array, std::size_t first, std::size_t count) {
    const std::size_t rows = haGetDimensions(&array)[0];
    const std::size_t offset = rows * first;
    double* imag = complexArray(array) ? array.imagData + offset : nullptr;
    return HostArrayPtr(
        haCreateDoubleArrayOver({rows, count}, array.realData + offset, imag, nullptr));
}

// Filters a block and writes its outputs into their shared places; returns, as
// bytes, the number of outputs, whether each is complex, then each distinct
// quantizer's statistics and counter.
std::string filterBlock(Plugin& plugin, int outputCount, const HostArray* coefficients,
                        const HostArray& data, const HostArray& states,
                        const QuantizerInputs& quantizers, const std::vector<SharedOutput>& shared,
                        std::size_t first, std::size_t count) {
    // This process is a fork: its quantizers are copies, so clearing them
    // leaves the caller's alone and makes the block's statistics its own.
    std::vector<std::shared_ptr<Quantizer>> distinct = distinctQuantizers(quantizers);
    for (const auto& quantizer : distinct) quantizer->reset();
    HostArrayPtr blockData = columns(data, first, count);
    HostArrayPtr blockStates = columns(states, first, count);
    std::vector<const HostArray*> arguments = {coefficients, blockData.get(), blockStates.get()};
    arguments.insert(arguments.end(), quantizers.begin(), quantizers.end());
    std::vector<HostArrayPtr> outputs = plugin.call(outputCount, arguments);
    if (outputs.size() > shared.size()) {
        throw std::runtime_error("a block's call gave " + std::to_string(outputs.size()) +
                                 " outputs, not " + std::to_string(shared.size()));
    }

    FieldWriter writer;
    writer.put(static_cast<std::uint32_t>(outputs.size()));
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const HostArray& output = *outputs[o];
        const SharedOutput& place = shared[o];
        const std::size_t elements = haGetNumberOfElements(&output);
        if (elements != place.perChannel * count) {
            throw std::runtime_error("output " + std::to_string(o + 1) + " of a block has " +
                                     std::to_string(elements) + " elements, not " +
                                     std::to_string(place.perChannel * count));
        }
        const std::uint8_t complex = complexArray(output) ? 1 : 0;
        writer.put(complex);
        double* real = place.memory->doubles() + place.perChannel * first;
        std::copy_n(output.realData, elements, real);
        if (complex) std::copy_n(output.imagData, elements, real + place.elements);
    }
    for (const auto& quantizer : distinct) {
        writer.putStats(quantizer->stats());
        writer.put(quantizer->counter());
    }
    return writer.take();
}

}  // namespace

std::vector<HostArrayPtr> callAcrossChannels(Plugin& plugin, int outputCount,
                                             const HostArray* coefficients, const HostArray* data,
                                             const HostArray* states,
                                             const QuantizerInputs& quantizers, unsigned jobs) {
    const std::size_t channels = haGetN(data);
    const std::size_t workers =
        std::min<std::size_t>(jobs == 0 ? availableCores() : jobs, channels);
    const bool columnsMatch =
        states->dimCount == 2 && haGetN(states) == channels && data->dimCount >= 2;
    if (outputCount > 2 || workers <= 1 || !columnsMatch || !haIsClass(data, "double") ||
        !haIsClass(states, "double")) {
        std::vector<const HostArray*> arguments = {coefficients, data, states};
        arguments.insert(arguments.end(), quantizers.begin(), quantizers.end());
        return plugin.call(outputCount, arguments);
    }

    // Y in X's shape, the states in ZI's; the workers fill them where this
    // process reads them.
    std::vector<SharedOutput> shared;
    const HostArray* shapes[] = {data, states};
    for (int o = 0; o < std::max(outputCount, 1); ++o) {
        const std::size_t elements = haGetNumberOfElements(shapes[o]);
        shared.push_back(
            {shapes[o], elements, elements / channels,
             pagesForDoubles(2 * elements, AnonymousPages::Sharing::withForkedChildren)});
    }

    // Contiguous blocks, the first ones one channel longer.
    std::vector<std::size_t> starts;
    for (std::size_t w = 0; w <= workers; ++w) starts.push_back(channels * w / workers);
    std::vector<std::string> blocks;
    try {
        blocks = runTasks(
            workers,
            [&](std::size_t w) {
                return filterBlock(plugin, outputCount, coefficients, *data, *states, quantizers,
                                   shared, starts[w], starts[w + 1] - starts[w]);
            },
            WorkerOptions{static_cast<unsigned>(workers), {}});
    } catch (const TaskFailure& failure) {
        throw PluginCallError(failure.what());
    }

    // Complex when a block is: the imaginary parts of the real blocks were
    // never written, and read as zeros.
    std::vector<FieldReader> readers(blocks.begin(), blocks.end());
    const std::size_t outputs = readers.front().get<std::uint32_t>();
    for (std::size_t w = 1; w < readers.size(); ++w) readers[w].get<std::uint32_t>();
    std::vector<HostArrayPtr> merged;
    for (std::size_t o = 0; o < outputs; ++o) {
        bool complex = false;
        for (FieldReader& reader : readers) complex = reader.get<std::uint8_t>() != 0 || complex;
        const SharedOutput& place = shared[o];
        const std::size_t* dims = haGetDimensions(place.shape);
        double* real = place.memory->doubles();
        merged.emplace_back(
            haCreateDoubleArrayOver(std::vector<std::size_t>(dims, dims + place.shape->dimCount),
                                    real, complex ? real + place.elements : nullptr, place.memory));
    }
    std::vector<std::shared_ptr<Quantizer>> distinct = distinctQuantizers(quantizers);
    for (FieldReader& reader : readers) {
        for (const auto& quantizer : distinct) {
            QuantizerStats stats = reader.getStats();
            std::int32_t counter = reader.get<std::int32_t>();
            quantizer->addStatistics(stats, static_cast<std::uint32_t>(counter));
        }
    }
    return merged;
}

}  // namespace tarvolin::sweep
