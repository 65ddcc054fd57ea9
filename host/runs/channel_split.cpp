#include "tarvolin/host/channel_split.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "field_bytes.h"
#include "tarvolin/host/quantizer_checkpoint.h"
#include "tarvolin/host/worker_pool.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin::sweep {
namespace {

bool complexArray(const HostArray& array) {
    return haIsComplex(&array);
}

// Columns [first, first + count) of a double array as a new rows x count array.
HostArrayPtr columns(const HostArray& array, std::size_t first, std::size_t count) {
    const std::size_t rows = haGetDimensions(&array)[0];
    HostArrayPtr block = makeDoubleArray({rows, count}, complexArray(array));
    const std::size_t offset = rows * first;
    std::copy_n(array.realData + offset, rows * count, block->realData);
    if (complexArray(array)) std::copy_n(array.imagData + offset, rows * count, block->imagData);
    return block;
}

// A block's outputs and statistics as bytes: for each output its complexity,
// element count and values; then each distinct quantizer's statistics and
// counter.
std::string filterBlock(Plugin& plugin, int outputCount, const HostArray* coefficients,
                        const HostArray& data, const HostArray& states,
                        const QuantizerInputs& quantizers, std::size_t first, std::size_t count) {
    // This process is a fork: its quantizers are copies, so clearing them
    // leaves the caller's alone and makes the block's statistics its own.
    std::vector<std::shared_ptr<Quantizer>> distinct = distinctQuantizers(quantizers);
    for (const auto& quantizer : distinct) quantizer->reset();
    HostArrayPtr blockData = columns(data, first, count);
    HostArrayPtr blockStates = columns(states, first, count);
    std::vector<const HostArray*> arguments = {coefficients, blockData.get(), blockStates.get()};
    arguments.insert(arguments.end(), quantizers.begin(), quantizers.end());
    std::vector<HostArrayPtr> outputs = plugin.call(outputCount, arguments);

    FieldWriter writer;
    writer.put(static_cast<std::uint32_t>(outputs.size()));
    for (const HostArrayPtr& output : outputs) {
        const std::size_t elements = haGetNumberOfElements(output.get());
        const std::uint8_t complex = complexArray(*output) ? 1 : 0;
        writer.put(complex);
        writer.put(static_cast<std::uint64_t>(elements));
        writer.putDoubles(output->realData, elements);
        if (complex) writer.putDoubles(output->imagData, elements);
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

    // Contiguous blocks, the first ones one channel longer.
    std::vector<std::size_t> starts;
    for (std::size_t w = 0; w <= workers; ++w) starts.push_back(channels * w / workers);
    std::vector<std::string> blocks;
    try {
        blocks = runTasks(
            workers,
            [&](std::size_t w) {
                return filterBlock(plugin, outputCount, coefficients, *data, *states, quantizers,
                                   starts[w], starts[w + 1] - starts[w]);
            },
            WorkerOptions{static_cast<unsigned>(workers), {}});
    } catch (const TaskFailure& failure) {
        throw PluginCallError(failure.what());
    }

    // Each block holds its outputs in order; output o of every block in turn
    // fills output o: Y in X's shape, the states in ZI's, complex when a block is.
    std::vector<FieldReader> readers(blocks.begin(), blocks.end());
    const std::size_t outputs = readers.front().get<std::uint32_t>();
    for (std::size_t w = 1; w < readers.size(); ++w) readers[w].get<std::uint32_t>();
    const HostArray* shapes[] = {data, states};
    std::vector<HostArrayPtr> merged;
    for (std::size_t o = 0; o < outputs; ++o) {
        std::vector<std::vector<double>> real(readers.size());
        std::vector<std::vector<double>> imaginary(readers.size());
        bool complex = false;
        for (std::size_t w = 0; w < readers.size(); ++w) {
            const bool blockComplex = readers[w].get<std::uint8_t>() != 0;
            const auto elements = static_cast<std::size_t>(readers[w].get<std::uint64_t>());
            real[w].resize(elements);
            readers[w].getDoubles(real[w].data(), elements);
            if (blockComplex) {
                imaginary[w].resize(elements);
                readers[w].getDoubles(imaginary[w].data(), elements);
            }
            complex = complex || blockComplex;
        }
        const HostArray& shape = *shapes[o];
        const std::size_t* dims = haGetDimensions(&shape);
        HostArrayPtr array =
            makeDoubleArray(std::vector<std::size_t>(dims, dims + shape.dimCount), complex);
        std::size_t at = 0;
        for (std::size_t w = 0; w < readers.size(); ++w) {
            std::copy(real[w].begin(), real[w].end(), array->realData + at);
            if (!imaginary[w].empty()) {
                std::copy(imaginary[w].begin(), imaginary[w].end(), array->imagData + at);
            }
            at += real[w].size();
        }
        merged.push_back(std::move(array));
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
