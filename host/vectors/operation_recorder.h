// The golden trace of a run: every quantize call of the three arithmetic
// roles, with its place, the exact value it was handed and what it returned.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "tarvolin/host/call_places.h"
#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/watched_quantizers.h"
#include "tarvolin/platform/number.h"

namespace tarvolin::vectors {

struct RecordedOperation {
    CallPlace place;     // sample counted over the whole run
    std::string before;  // the exact value times 2^F, a signed hex integer ("-1a0", "nan")
    double after = 0.0;  // the quantized value
};

// Watches the quantizers (watched_quantizers.h) as CallObserver does, but keeps
// every call with its exact value.
class OperationRecorder : private QuantizerListener {
  public:
    // `fractions`: per role, the F of the "before" text (exactFractions).
    OperationRecorder(const QuantizerInputs& quantizers, bool complexKernel, std::size_t stages,
                      const std::array<long, roleCount>& fractions, steps::Structure structure);
    ~OperationRecorder() override;
    OperationRecorder(const OperationRecorder&) = delete;
    OperationRecorder& operator=(const OperationRecorder&) = delete;

    // Inputs 4 to 9 for the plug-in.
    const QuantizerInputs& inputs() const { return watched_.inputs(); }

    // Before each plug-in call: its first sample in the run and its sample count.
    void beginCall(std::size_t firstSample, std::size_t samples);

    // In the order of the calls, which is the plug-in's for one channel.
    const std::vector<RecordedOperation>& operations() const { return operations_; }

  private:
    void before(std::size_t object, const Quantizer& inner, const number& value) override;
    void after(std::size_t object, const Quantizer& inner, const number& value) override;

    WatchedQuantizers watched_;
    std::array<long, roleCount> fractions_;
    std::vector<RecordedOperation> operations_;
    std::size_t firstSample_ = 0;
    bool pending_ = false;  // operations_.back() awaits its after value
};

// `value` times 2^fraction as a signed hex integer, "nan", "inf" or "-inf";
// std::logic_error when that is no whole number.
std::string exactCodeText(const number& value, long fraction);

}  // namespace tarvolin::vectors
