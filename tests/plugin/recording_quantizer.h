// A quantizer that writes down every value it is handed, then hands it on to an
// inner quantizer (or leaves it as it is), and moves its counter by a fixed step
// per call on top of the inner quantizer's own counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvolin/platform/quantizer.h"

namespace plugintest {

struct QuantizeEvent {
    char role;                // the label of the quantizer that saw the value
    double value;             // the value as it came in
    unsigned long precision;  // its precision as it came in
    bool operator==(const QuantizeEvent& other) const = default;
};

using QuantizeLog = std::vector<QuantizeEvent>;

class RecordingQuantizer : public Quantizer {
  public:
    explicit RecordingQuantizer(std::uint32_t precision = 53, char role = '?',
                                std::shared_ptr<QuantizeLog> log = nullptr,
                                std::int32_t counterStep = 0,
                                std::shared_ptr<Quantizer> inner = nullptr,
                                const std::string& className = "brume.rounder");

    void quantize(number& value) override;
    std::string describe() const override { return "recording"; }
    const char* kind() const override { return "exact"; }

    std::int64_t calls() const { return calls_; }

  private:
    char role_;
    std::shared_ptr<QuantizeLog> log_;
    std::int32_t counterStep_;
    std::shared_ptr<Quantizer> inner_;
    std::int64_t calls_ = 0;
    std::uint32_t ownCount_ = 0;
};

}  // namespace plugintest
