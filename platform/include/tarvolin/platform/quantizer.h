// The quantizer object: what the plug-in calls to quantize a value.
//
// A quantizer belongs to the host (or to the front end that made it) and outlives
// every call it is passed to. The plug-in calls quantize(), brackets its
// calls with beginCall() and endCall(), and reads precision() and counter().
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "tarvolin/platform/api.h"
#include "tarvolin/platform/number.h"
#include "tarvolin/platform/object_system.h"
#include "tarvolin/platform/quantizer_format.h"

// What every quantizer records about the values it is handed, for choosing
// number formats. Reset with Quantizer::reset().
struct QuantizerStats {
    std::uint64_t calls = 0;
    std::uint64_t overflows = 0;   // values outside the format's range
    std::uint64_t underflows = 0;  // nonzero values that became zero
    bool seen = false;             // whether min and max hold anything yet
    double min = 0.0;              // smallest value handed in (NaN never counts)
    double max = 0.0;              // largest value handed in
};

// Logs one value handed to quantize(), as its nearest double. A zero that comes
// first keeps its sign in min and max, since -0 < +0 does not hold.
inline void logValue(QuantizerStats& stats, double value) {
    ++stats.calls;
    if (std::isnan(value)) return;
    if (!stats.seen) {
        stats.seen = true;
        stats.min = value;
        stats.max = value;
        return;
    }
    if (value < stats.min) stats.min = value;
    if (value > stats.max) stats.max = value;
}

// Adds statistics recorded later to `into`, exactly as if their values had been
// logged into it one by one.
inline void addLater(QuantizerStats& into, const QuantizerStats& later) {
    into.calls += later.calls;
    into.overflows += later.overflows;
    into.underflows += later.underflows;
    if (!later.seen) return;
    if (!into.seen) {
        into.seen = true;
        into.min = later.min;
        into.max = later.max;
        return;
    }
    if (later.min < into.min) into.min = later.min;
    if (later.max > into.max) into.max = later.max;
}

class TARVOLIN_API Quantizer : public HostObject {
  public:
    Quantizer(std::string className, std::uint32_t precision);
    ~Quantizer() override;

    // Replaces the value in place by its quantized value. Never loses the
    // quantized value: the number's precision grows if it cannot hold it.
    virtual void quantize(number& value) = 0;

    // The quantizer's description: its SPEC, as the command line writes it
    // ("fixed:16:15,rounding=floor").
    virtual std::string describe() const = 0;
    // Short kind name: "fixed", "float", "trim" or "exact".
    virtual const char* kind() const = 0;

    // Bits that the inputs of quantize() must carry, in number's precision unit.
    std::uint32_t precision() const { return precision_; }
    void setPrecision(std::uint32_t precision);

    // What the kind counts (overflows, changed values or calls); wraps modulo 2^32.
    std::int32_t counter() const { return counter_; }

    const QuantizerStats& stats() const { return stats_; }
    // Clears the counter and the statistics.
    virtual void reset();

    // The format, for kernels that quantize inline, or null: then values may
    // only be quantized through quantize(). See quantizer_format.h.
    virtual const QuantizerFormat* format() const { return nullptr; }

    // What a kernel that quantized inline for this quantizer recorded, logged
    // after everything recorded so far, and the rise of the counter (modulo 2^32).
    void addStatistics(const QuantizerStats& recorded, std::uint32_t counterRise);

    // The bracket of a plug-in call's arithmetic. The plug-in calls beginCall()
    // on each of its three arithmetic quantizers once the call's inputs are
    // converted, before its first quantize(), and endCall() once for each
    // beginCall() after its last, also when an error ends the call; both on the
    // thread that makes the quantize() calls in between (an object bound in two
    // roles is bracketed twice, nested). In between, nothing the plug-in or
    // number does changes MPFR's exponent range on that thread, and a quantizer
    // may look it up once in beginCall() rather than in every quantize(); a
    // quantizer whose quantize() changes the range itself must not. Outside a
    // bracket quantize() sees the range as it stands at each call. By default
    // both do nothing.
    virtual void beginCall() {}
    virtual void endCall() noexcept {}

  protected:
    void bumpCounter() {
        counter_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter_) + 1u);
    }
    // Call at the start of quantize(): ends the plug-in call if the host asks
    // for an interrupt (tarvolin/platform/interrupt.h), else counts the call and
    // logs the value's range.
    void recordInput(const number& value);
    void recordOverflow() { ++stats_.overflows; }
    void recordUnderflow() { ++stats_.underflows; }

    std::int32_t counter_ = 0;

  private:
    std::uint32_t precision_;
    QuantizerStats stats_;
};
