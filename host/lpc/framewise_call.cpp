// One plug-in call per frame, the states carried, the outputs joined.
#include <algorithm>
#include <array>
#include <cstring>

#include "tarvolin/host/framewise.h"

namespace tarvolin {

// Runs a plug-in over a signal whose coefficients change from frame to frame. callFramewise checks
// the shapes, then for each frame cuts out one row of coefficients and the matching rows of
// samples, calls the plug-in and hands the states it ends with to the next call. Frames must
// therefore run in order. The outputs are collected during the loop and joined along time after
// it. Arrays are column-major, so the helpers copy column by column.
FramingError::FramingError(const std::string& message) : std::invalid_argument(message) {}
FramingError::~FramingError() = default;

namespace {

constexpr std::size_t inputCount = 9;

std::vector<std::size_t> dimsOf(const HostArray& array) {
    const std::size_t* dims = haGetDimensions(&array);
    return {dims, dims + array.dimCount};
}

HostArrayPtr newArray(const std::vector<std::size_t>& dims, bool complex) {
    return HostArrayPtr(haCreateNumericArray(static_cast<std::int32_t>(dims.size()), dims.data(),
                                             haDoubleClass, complex ? haComplex : haReal));
}

// Copies `count` elements from `from` at `fromIndex` to `to` at `toIndex`, the
// imaginary parts too where `to` has them (zeros when `from` has none).
void copyElements(const HostArray& from, std::size_t fromIndex, HostArray& to, std::size_t toIndex,
                  std::size_t count) {
    if (count == 0) return;
    std::memcpy(to.realData + toIndex, from.realData + fromIndex, count * sizeof(double));
    // When `to` is real, an imaginary part of `from` is dropped without notice, so callers make
    // `to` complex as soon as one source is.
    if (!haIsComplex(&to)) return;
    if (haIsComplex(&from)) {
        std::memcpy(to.imagData + toIndex, from.imagData + fromIndex, count * sizeof(double));
    } else {
        std::fill_n(to.imagData + toIndex, count, 0.0);
    }
}

// Rows first ... first + count of `array`, every further dimension kept.
HostArrayPtr rowsOf(const HostArray& array, std::size_t first, std::size_t count) {
    std::vector<std::size_t> dims = dimsOf(array);
    const std::size_t rows = dims[0];
    const std::size_t columns = haGetN(&array);
    dims[0] = count;
    HostArrayPtr part = newArray(dims, haIsComplex(&array));
    for (std::size_t c = 0; c < columns; ++c) {
        // Rows are not contiguous, so each column gives one run of elements. Rows 4 to 6 of a 10 x
        // 2 array are elements 4 to 6 and 14 to 16, which land at 0 to 2 and 3 to 5.
        copyElements(array, c * rows + first, *part, c * count, count);
    }
    return part;
}

// Arrays of the same trailing dimensions, one after the other down the rows.
HostArrayPtr joinRows(const std::vector<HostArrayPtr>& parts) {
    std::vector<std::size_t> dims = dimsOf(*parts.front());
    bool complex = false;
    std::size_t rows = 0;
    for (const HostArrayPtr& part : parts) {
        // One complex part makes the whole result complex; real parts then get zero imaginary
        // values.
        complex = complex || haIsComplex(part.get());
        rows += haGetDimensions(part.get())[0];
    }
    dims[0] = rows;
    HostArrayPtr joined = newArray(dims, complex);
    const std::size_t columns = haGetN(joined.get());
    std::size_t offset = 0;
    for (const HostArrayPtr& part : parts) {
        const std::size_t partRows = haGetDimensions(part.get())[0];
        for (std::size_t c = 0; c < columns; ++c) {
            // Parts may differ in row count, as the last frame can be shorter, so each is read
            // with its own stride. With parts of 3 and 2 rows, column 1 of the second starts at
            // element 2 and goes to 1 * 5 + 3 = 8.
            copyElements(*part, c * partRows, *joined, c * rows + offset, partRows);
        }
        offset += partRows;
    }
    return joined;
}

// State histories one after the other: each history after the first starts with
// the states the previous one ended with, so its first column is dropped.
HostArrayPtr joinHistories(const std::vector<HostArrayPtr>& parts) {
    const std::size_t rows = haGetDimensions(parts.front().get())[0];
    bool complex = false;
    std::size_t columns = 1;
    for (const HostArrayPtr& part : parts) {
        complex = complex || haIsComplex(part.get());
        // Frames of 4, 4 and 2 samples have histories of 5, 5 and 3 columns, which join to 1 + 4 +
        // 4 + 2 = 11: the initial states and one column per sample.
        columns += haGetN(part.get()) - 1;
    }
    HostArrayPtr joined = newArray({rows, columns}, complex);
    copyElements(*parts.front(), 0, *joined, 0, rows);
    std::size_t offset = rows;
    for (const HostArrayPtr& part : parts) {
        const std::size_t count = (haGetN(part.get()) - 1) * rows;
        copyElements(*part, rows, *joined, offset, count);
        offset += count;
    }
    return joined;
}

// The states to start the next frame from after a three-output call: ZI with
// the first channel's column replaced by the last column of its history.
HostArrayPtr statesAfterHistory(const HostArray& states, const HostArray& history) {
    const bool complex = haIsComplex(&states) || haIsComplex(&history);
    HostArrayPtr next = newArray(dimsOf(states), complex);
    const std::size_t rows = haGetDimensions(&states)[0];
    // Copy all the columns first, then overwrite the first; channels after the first keep the
    // states they came in with.
    copyElements(states, 0, *next, 0, haGetNumberOfElements(&states));
    copyElements(history, (haGetN(&history) - 1) * rows, *next, 0, rows);
    return next;
}

void requireFrames(const HostArray& frames, std::size_t sampleCount, std::size_t frameLength) {
    if (frameLength == 0) throw FramingError("the frame length must be at least 1 sample");
    if (haGetClassID(&frames) != haDoubleClass || frames.dimCount != 2) {
        throw FramingError(
            "framewise coefficients must be a double array of two dimensions, one row per "
            "frame");
    }
    const std::size_t needed = framesCovering(sampleCount, frameLength);
    const std::size_t rows = haGetDimensions(&frames)[0];
    // The row count must match exactly: surplus coefficient rows are refused just as missing ones
    // are.
    if (rows != needed) {
        throw FramingError("framewise coefficients have " + std::to_string(rows) + " rows, but " +
                           std::to_string(sampleCount) + " samples in frames of " +
                           std::to_string(frameLength) + " make " + std::to_string(needed) +
                           " frames");
    }
}

}  // namespace

// Rounds up, so a partial last frame counts: 100 samples in frames of 32 make 131 / 32 = 4. An
// empty signal still makes one frame, so the plug-in is called once and there are outputs to join.
std::size_t framesCovering(std::size_t sampleCount, std::size_t frameLength) {
    if (frameLength == 0) throw FramingError("the frame length must be at least 1 sample");
    return std::max<std::size_t>(1, (sampleCount + frameLength - 1) / frameLength);
}

// The first dimension of X is time; further dimensions do not affect the frame count.
void checkFrames(const HostArray& frames, const HostArray& data, std::size_t frameLength) {
    if (haGetClassID(&data) != haDoubleClass) {
        throw FramingError("X must be a double array to be cut into frames");
    }
    requireFrames(frames, haGetDimensions(&data)[0], frameLength);
}

std::vector<HostArrayPtr> callFramewise(Plugin& plugin, int outputCount,
                                        std::span<const HostArray* const> inputs,
                                        std::size_t frameLength, const FrameStart& beforeFrame) {
    if (inputs.size() != inputCount) {
        throw FramingError("a framewise call takes the nine inputs of a call");
    }
    const HostArray& frames = *inputs[0];
    const HostArray& data = *inputs[1];
    checkFrames(frames, data, frameLength);
    const std::size_t sampleCount = haGetDimensions(&data)[0];
    const std::size_t frameCount = haGetDimensions(&frames)[0];
    const std::size_t order = haGetN(&frames);
    const bool history = outputCount == 3;
    // The final states are needed to go on, whatever the caller asked for; the
    // plug-in computes the same with two outputs as with one or none.
    const int callOutputs = std::max(outputCount, 2);

    // A working copy of the inputs. Entries 0 to 2 (coefficients, samples, states) are replaced as
    // the loop goes; the six quantizer inputs stay the same for every frame.
    std::array<const HostArray*, inputCount> call{};
    std::copy(inputs.begin(), inputs.end(), call.begin());
    std::vector<HostArrayPtr> ys;
    std::vector<HostArrayPtr> histories;
    std::vector<HostArrayPtr> counts;
    HostArrayPtr states;  // what the previous frame ended with
    for (std::size_t i = 0; i < frameCount; ++i) {
        const std::size_t first = i * frameLength;
        // The last frame takes what is left: with 100 samples in frames of 32, frame 3 starts at
        // 96 and has 4. The inner min keeps the unsigned subtraction from wrapping.
        const std::size_t length =
            std::min(frameLength, sampleCount - std::min(first, sampleCount));
        HostArrayPtr coefficients = newArray({order, 1}, haIsComplex(&frames));
        for (std::size_t j = 0; j < order; ++j) {
            // Row i of the frames x order matrix becomes a column vector; neighbours in a row lie
            // frameCount elements apart.
            copyElements(frames, i + j * frameCount, *coefficients, j, 1);
        }
        HostArrayPtr x = rowsOf(data, first, length);
        call[0] = coefficients.get();
        call[1] = x.get();
        // The first frame keeps the caller's initial states; `states` is empty until one call has
        // returned.
        if (states) call[2] = states.get();
        // Runs once the frame's inputs are ready and just before its call; an exception from it
        // ends the run without a result.
        if (beforeFrame) beforeFrame(i, first, length);
        std::vector<HostArrayPtr> outputs = plugin.call(callOutputs, call);
        ys.push_back(std::move(outputs[0]));
        if (history) {
            // With three outputs the second is a history, not the final states. call[2] still
            // points at this frame's starting states, which `states` may own, so the new array
            // must be complete before the assignment releases the old one.
            states = statesAfterHistory(*call[2], *outputs[1]);
            histories.push_back(std::move(outputs[1]));
            counts.push_back(std::move(outputs[2]));
        } else {
            states = std::move(outputs[1]);
        }
    }

    std::vector<HostArrayPtr> result;
    result.push_back(joinRows(ys));
    if (history) {
        result.push_back(joinHistories(histories));
        result.push_back(joinRows(counts));
    } else if (outputCount == 2) {
        // These are the states after the last frame. With fewer than two outputs requested they
        // served only to link the frames and are not returned.
        result.push_back(std::move(states));
    }
    return result;
}

}  // namespace tarvolin
