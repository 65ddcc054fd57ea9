/*
 * Runs the plug-in over all of X by one of four routes: frame by frame, split across channels, in
 * a single call, or in blocks of rows. The block route cuts X with rowsOf, hands the final states
 * of each call to the next one, and joins the pieces into arrays of the full size. Arrays are
 * stored column by column with real and imaginary parts apart, which the copying helpers rely on.
 * The progress callback and the observer are optional on every route.
 */
#include "lattice_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "array_view.h"
#include "call_progress.h"
#include "tarvolin/host/call_observer.h"
#include "tarvolin/host/call_places.h"
#include "tarvolin/host/call_progress.h"
#include "tarvolin/host/channel_split.h"
#include "tarvolin/host/framewise.h"
#include "tarvolin/host/quantizer_spec.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Rows [first, first + count) of every column of `array`, keeping the other
// dimensions.
HostArrayPtr rowsOf(const HostArray& array, std::size_t first, std::size_t count) {
    // The caller keeps first + count within the rows. With 5 rows, first 2 and count 2, column 1
    // is read from offset 1 * 5 + 2 = 7 and lands at offset 2 of the block.
    std::vector<std::size_t> dims = dimensionsOf(array);
    const std::size_t rows = dims.front();
    const std::size_t columns = rows == 0 ? 0 : elementCount(array) / rows;
    dims.front() = count;
    const bool complex = isComplex(array);
    HostArrayPtr block = makeArray(dims, complex);
    for (std::size_t c = 0; c < columns; ++c) {
        std::memcpy(block->realData + c * count, array.realData + c * rows + first,
                    count * sizeof(double));
        if (complex) {
            std::memcpy(block->imagData + c * count, array.imagData + c * rows + first,
                        count * sizeof(double));
        }
    }
    return block;
}

// Copies the rows of `block` into rows [first, ...) of `whole`, column by column.
void putRows(HostArray& whole, const HostArray& block, std::size_t first, std::size_t skip = 0) {
    // `skip` leaves out the block's leading rows, so a column of the block is count + skip long
    // while only `count` rows of it are copied. The number of columns comes from `whole`, and the
    // block must have as many.
    const std::size_t rows = dimensionsOf(whole).front();
    const std::size_t count = dimensionsOf(block).front() - skip;
    const std::size_t columns = rows == 0 ? 0 : elementCount(whole) / rows;
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * (count + skip) + skip;
        std::memcpy(whole.realData + c * rows + first, block.realData + from,
                    count * sizeof(double));
        if (isComplex(whole) && isComplex(block)) {
            std::memcpy(whole.imagData + c * rows + first, block.imagData + from,
                        count * sizeof(double));
        }
    }
}

// The columns of a state history, appended to a growing one; the first column
// of a later block repeats the last one already there.
void putColumns(HostArray& whole, const HostArray& block, std::size_t firstColumn, bool skipFirst) {
    // After a first block of 100 samples, columns 0 to 100 are filled. The next block's column 0
    // is the state already at column 100, so it is skipped and the rest goes in from column 101.
    const std::size_t rows = dimensionsOf(block).front();
    const std::size_t skip = skipFirst ? rows : 0;
    const std::size_t count = elementCount(block) - skip;
    std::memcpy(whole.realData + firstColumn * rows, block.realData + skip, count * sizeof(double));
    if (isComplex(whole)) {
        std::memcpy(whole.imagData + firstColumn * rows, block.imagData + skip,
                    count * sizeof(double));
    }
}

// The initial states with the first channel's column replaced by the last
// column of `history`.
HostArrayPtr withFirstChannel(const HostArray& states, const HostArray& history) {
    // The result is complex when the history is, even if the initial states were real, so that no
    // imaginary part of the carried column is lost. The columns of the other channels keep their
    // initial values.
    std::vector<std::size_t> dims = dimensionsOf(states);
    const std::size_t rows = dims.front();
    const bool complex = isComplex(history);
    HostArrayPtr next = makeArray(dims, complex);
    const std::size_t count = elementCount(states);
    std::memcpy(next->realData, states.realData, count * sizeof(double));
    if (complex && isComplex(states))
        std::memcpy(next->imagData, states.imagData, count * sizeof(double));
    // Offset of the last column: a history of 4 rows and 101 columns holds 404 elements, so it
    // starts at 400.
    const std::size_t last = elementCount(history) - rows;
    std::memcpy(next->realData, history.realData + last, rows * sizeof(double));
    if (complex) std::memcpy(next->imagData, history.imagData + last, rows * sizeof(double));
    return next;
}

// The progress line during one call of all the samples, when one is wanted:
// what the call's quantize calls tell (call_progress.h).
std::optional<CallProgress> progressWithin(const RunSettings& settings,
                                           const HostArray& coefficients, const HostArray& data,
                                           const HostArray& states) {
    if (!settings.progress) return std::nullopt;
    const std::size_t rows = dimensionsOf(data).front();
    // Three outputs are counted as one channel, and an X without rows as one too, which avoids
    // dividing by zero.
    const std::size_t channels = settings.outputs == 3 || rows == 0 ? 1 : elementCount(data) / rows;
    // Frame by frame, the coefficients hold one row per frame.
    const std::size_t stages =
        settings.frame ? elementCount(coefficients) /
                             std::max<std::size_t>(dimensionsOf(coefficients).front(), 1)
                       : elementCount(coefficients);
    return std::optional<CallProgress>(
        std::in_place, settings.progress, rows,
        generalPathCalls(usesComplexKernel(coefficients, data, states), stages, rows, channels));
}

}  // namespace

// Tells whether a sum quantizer suits a run in blocks, where the states travel from call to call
// as arrays of doubles. The quantizer's own description is parsed back into a spec, whose format
// traits give the answer. runLattice does not ask this itself.
bool blockSafe(const Quantizer& sum) {
    try {
        return tarvolin::formatTraits(tarvolin::parseQuantizerSpec(sum.describe()))
            .valuesAreDoubles;
    } catch (const std::exception&) {
        return false;  // a quantizer that the command did not make
    }
}

// The routes are tried in a fixed order: a frame length overrides jobs and blocks, and a block
// size or an observer rules out the split across channels. Whichever route is taken, the outputs
// come back in the order Y, states, counts, as many as settings.outputs asks for.
std::vector<HostArrayPtr> runLattice(Plugin& plugin, const LatticeInputs& inputs,
                                     const QuantizerInputs& quantizers,
                                     const RunSettings& settings) {
    const HostArray* const coefficients = inputs.coefficients.get();
    const HostArray* const data = inputs.data.get();
    const HostArray* const states = inputs.states.get();
    if (settings.frame) {
        const auto progress = progressWithin(settings, *coefficients, *data, *states);
        try {
            // Stays empty without an observer; otherwise it announces each frame to the observer.
            FrameStart beforeFrame;
            if (settings.observer != nullptr) {
                beforeFrame = [observer = settings.observer](std::size_t frame, std::size_t first,
                                                             std::size_t samples) {
                    observer->beginFrame(frame, first, samples);
                };
            }
            return callFramewise(plugin, settings.outputs,
                                 latticeArguments(coefficients, data, states, quantizers),
                                 *settings.frame, beforeFrame);
        } catch (const FramingError& error) {
            throw UsageError(std::string("--frame: ") + error.what());
        }
    }
    const std::vector<std::size_t> dims = dimensionsOf(*data);
    const std::size_t rows = dims.front();
    if (settings.jobs != 1 && settings.blockSamples == 0 && settings.observer == nullptr) {
        auto outputs = sweep::callAcrossChannels(plugin, settings.outputs, coefficients, data,
                                                 states, quantizers, settings.jobs);
        if (settings.progress) settings.progress(rows, rows);
        return outputs;
    }
    const std::size_t columns = rows == 0 ? 0 : elementCount(*data) / rows;
    // Also takes an X without rows or columns, so the loop below has at least one sample and one
    // column to work on.
    if (settings.blockSamples == 0 || settings.blockSamples >= rows || columns == 0) {
        if (settings.observer != nullptr) settings.observer->beginCall(0, rows);
        std::vector<HostArrayPtr> outputs;
        {
            // The inner scope ends the progress line's object before the final report of rows out
            // of rows is made.
            const auto progress = progressWithin(settings, *coefficients, *data, *states);
            outputs = callLattice(plugin, settings.outputs,
                                  latticeArguments(coefficients, data, states, quantizers));
        }
        if (settings.progress) settings.progress(rows, rows);
        return outputs;
    }

    const bool three = settings.outputs == 3;
    // Two outputs at least, so that the final states come back to carry on.
    const int asked = three ? 3 : 2;
    HostArrayPtr y;
    HostArrayPtr history;
    HostArrayPtr counts;
    HostArrayPtr carried;  // the states for the next block
    const HostArray* blockStates = states;
    std::size_t block = std::min(settings.blockSamples, rows);
    // The last block takes what is left: 1000 rows in blocks of 300 run as 300, 300, 300 and 100.
    for (std::size_t first = 0; first < rows;) {
        const std::size_t count = std::min(block, rows - first);
        HostArrayPtr x = rowsOf(*data, first, count);
        if (settings.observer != nullptr) settings.observer->beginCall(first, count);
        // Only the call is timed, since the copying of rows says nothing about the plug-in's
        // speed.
        const auto started = Clock::now();
        std::vector<HostArrayPtr> outputs = callLattice(
            plugin, asked, latticeArguments(coefficients, x.get(), blockStates, quantizers));
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Made after the first call, because only its output tells whether Y is complex.
        if (!y) y = makeArray(dims, isComplex(*outputs[0]));
        putRows(*y, *outputs[0], first);
        if (three) {
            if (!history) {
                const std::size_t stateRows = dimensionsOf(*outputs[1]).front();
                // One column for the initial state and one after each sample, hence rows + 1.
                history = makeArray({stateRows, rows + 1}, isComplex(*outputs[1]));
                counts = makeArray({rows, 1}, false);
            }
            putColumns(*history, *outputs[1], first == 0 ? 0 : first + 1, first != 0);
            putRows(*counts, *outputs[2], first);
            // Starts from the caller's states each time, and takes the first channel's column from
            // the end of this block's history.
            carried = withFirstChannel(*states, *outputs[1]);
        } else {
            carried = std::move(outputs[1]);
        }
        // Has to follow each change of `carried`, which has just released the array that
        // blockStates pointed to from the second block on.
        blockStates = carried.get();
        first += count;
        if (settings.progress) settings.progress(first, rows);
        if (settings.adaptive && seconds > 0) {
            const double rate = static_cast<double>(count) / seconds;
            // Aims at about a quarter of a second per call: 48000 samples in 0.5 s are 96000 a
            // second, so the next block has 24000. The size stays between 256 and 1048576, or
            // settings.blockSamples where that is larger, so the upper bound is never below the
            // lower one.
            block = std::clamp<std::size_t>(static_cast<std::size_t>(rate / 4), 256,
                                            std::max<std::size_t>(settings.blockSamples, 1 << 20));
        }
    }
    std::vector<HostArrayPtr> result;
    result.push_back(std::move(y));
    if (three) {
        result.push_back(std::move(history));
        result.push_back(std::move(counts));
    } else if (settings.outputs == 2) {
        // For a single output the states were asked for just to link the blocks, and they are
        // dropped here.
        result.push_back(std::move(carried));
    }
    return result;
}

}  // namespace tarvolin::cli
