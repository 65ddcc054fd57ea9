// The golden trace of a run: every quantize call of the three arithmetic
// roles, with its place, the exact value it was handed and what it returned.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarvolin/host/call_places.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::vectors {

struct RecordedOperation {
    CallPlace place;     // sample counted over the whole run
    std::string before;  // the exact value times 2^F, a signed hex integer ("-1a0", "nan")
    double after = 0.0;  // the quantized value
};

// Like CallObserver, wraps each distinct quantizer object (formatless, so the
// plug-in takes its general path with its calls in their fixed order) and
// places each call with a CallMap.
class OperationRecorder {
  public:
    // `fractions`: per role, the F of the "before" text (exactFractions).
    OperationRecorder(const QuantizerInputs& quantizers, bool complexKernel, std::size_t stages,
                      const std::array<long, roleCount>& fractions);
    ~OperationRecorder();
    OperationRecorder(const OperationRecorder&) = delete;
    OperationRecorder& operator=(const OperationRecorder&) = delete;

    // Inputs 4 to 9 for the plug-in.
    const QuantizerInputs& inputs() const { return inputs_; }

    // Before each plug-in call: its first sample in the run and its sample count.
    void beginCall(std::size_t firstSample, std::size_t samples);

    // In the order of the calls, which is the plug-in's for one channel.
    const std::vector<RecordedOperation>& operations() const { return operations_; }

    // Called by the wrappers around each quantize().
    void before(std::size_t object, const number& value);
    void after(const number& value);

  private:
    struct Watched;
    std::vector<std::unique_ptr<Watched>> watched_;
    QuantizerInputs inputs_{};
    std::array<long, roleCount> fractions_;
    std::vector<RecordedOperation> operations_;
    bool complexKernel_;
    std::size_t stages_;
    std::size_t firstSample_ = 0;
    bool pending_ = false;  // operations_.back() awaits its after value
};

// `value` times 2^fraction as a signed hex integer, "nan", "inf" or "-inf";
// std::logic_error when that is no whole number.
std::string exactCodeText(const number& value, long fraction);

}  // namespace tarvolin::vectors
