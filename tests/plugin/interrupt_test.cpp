// An interrupt request ends a call at the next quantize, wherever in the call
// that is: the call releases everything it held, reports itself interrupted,
// and the same call made again gives what it gives when nothing interrupts it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tarvolin/host/interrupt.h"
#include "tarvolin/host/quantizers.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Hands every value to a host quantizer, and asks for an interrupt just before
// its n-th value, as a Ctrl-C from outside might arrive at any moment.
class InterruptingQuantizer : public Quantizer {
  public:
    InterruptingQuantizer(std::shared_ptr<Quantizer> inner, long interruptAt)
        : Quantizer(inner->className(), inner->precision()),
          inner_(std::move(inner)),
          interruptAt_(interruptAt) {}

    void quantize(number& value) override {
        if (++calls_ == interruptAt_) requestInterrupt();
        inner_->quantize(value);
    }
    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }
    long calls() const { return calls_; }

  private:
    std::shared_ptr<Quantizer> inner_;
    long interruptAt_;
    long calls_ = 0;
};

// The sum quantizer interrupts; 0: never.
QuantizerSet formats(long interruptAt) {
    QuantizerSet set = fixedQuantizers(testFormats);
    set[0] = makeExactQuantizer(150);  // working values on the heap
    set[5] = std::make_shared<InterruptingQuantizer>(set[5], interruptAt);
    return set;
}

long sumsOf(const QuantizerSet& set) {
    return static_cast<const InterruptingQuantizer&>(*set[5]).calls();
}

TEST(CallInterrupt, EndsTheCallAtTheNextQuantizeAndReleasesEverything) {
    for (const VariantCase& variant : variantCases()) {
        for (int outputs : {2, 3}) {
            // The first sum, one in the middle, and the last one of the call.
            for (long at : {1L, 23L, -1L}) {
                SCOPED_TRACE(variant.name + ", " + std::to_string(outputs) +
                             " outputs, interrupt at sum " + std::to_string(at));
                std::mt19937 rng(83);
                const LatticeInputs in = randomLattice(rng, variant, 3, 9, 2);
                const QuantizerSet counted = formats(0);
                const std::vector<HostArrayPtr> expected =
                    makeCall(in.coefficients, in.data, in.states, counted).run(outputs);

                const CallInputs call = makeCall(in.coefficients, in.data, in.states,
                                                 formats(at < 0 ? sumsOf(counted) : at));
                const std::size_t arrays = haLiveArrayCount();
                const std::size_t interfaces = obLiveInterfaceCount();
                try {
                    call.run(outputs);
                    ADD_FAILURE() << "the call was not interrupted";
                } catch (const PluginCallInterrupted& error) {
                    EXPECT_EQ(error.what(), std::string(interruptedCallMessage));
                }
                clearInterrupt();
                EXPECT_EQ(haLiveArrayCount(), arrays);
                EXPECT_EQ(obLiveInterfaceCount(), interfaces);

                const std::vector<HostArrayPtr> again =
                    makeCall(in.coefficients, in.data, in.states, formats(0)).run(outputs);
                ASSERT_EQ(again.size(), expected.size());
                for (std::size_t k = 0; k < again.size(); ++k) {
                    EXPECT_EQ(fromHost(again[k].get()), fromHost(expected[k].get()));
                }
            }
        }
    }
}

TEST(CallInterrupt, AnInterruptFromAnotherThreadStopsTheInlineKernel) {
    // Quantizers that give their formats at 53 bits: the call runs on the
    // inline kernel, which calls no quantize.
    std::mt19937 rng(97);
    const LatticeInputs in = randomLattice(rng, variantCases().back(), 1000, 40000, 1);
    const CallInputs call =
        makeCall(in.coefficients, in.data, in.states, fixedQuantizers(testFormats));
    const std::size_t arrays = haLiveArrayCount();
    const std::size_t interfaces = obLiveInterfaceCount();
    const std::size_t looked = obInterfacesMadeCount();
    std::string outcome = "completed";
    std::thread caller([&] {
        try {
            call.run(2);
        } catch (const PluginCallInterrupted&) {
            outcome = "interrupted";
        }
    });
    // The plug-in looks up its six quantizers before it filters anything; an
    // interrupt from then on reaches it inside the kernel or just before it.
    while (obInterfacesMadeCount() < looked + 6) std::this_thread::yield();
    requestInterrupt();
    caller.join();
    clearInterrupt();
    EXPECT_EQ(outcome, "interrupted");
    EXPECT_EQ(haLiveArrayCount(), arrays);
    EXPECT_EQ(obLiveInterfaceCount(), interfaces);
}

}  // namespace
}  // namespace plugintest
