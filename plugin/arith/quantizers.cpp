#include "arith/quantizers.h"

#include <algorithm>
#include <memory>

#include "tarvolin/platform/object_system.h"

namespace tarvolin {

QuantizerSlots quantizerSlots;

namespace {

// Tried in this order; the first match ends the tests.
constexpr const char* quantizerClasses[] = {"Marrow.Rounder", "kelp.rounder", "brume.rounder",
                                            "brume.xrounder", "brume.trimrounder"};

// The slots in argument order.
constexpr Quantizer* QuantizerSlots::*slotOrder[] = {
    &QuantizerSlots::quantizer4,       &QuantizerSlots::quantizer5,
    &QuantizerSlots::quantizer6,       &QuantizerSlots::multiplicandQuantizer,
    &QuantizerSlots::productQuantizer, &QuantizerSlots::sumQuantizer};

[[noreturn]] void notAQuantizer() {
    plgErrMsgTxt("This parameter must be a quantizer.");
}

// An interface owns nothing, so freeing it is all that releasing it takes.
struct InterfaceDeleter {
    void operator()(ObInterface* interface) const noexcept {
        ObInterface::operator delete(interface);
    }
};
using InterfaceOwner = std::unique_ptr<ObInterface, InterfaceDeleter>;

bool hasQuantizerClass(const HostArray* argument) {
    for (const char* className : quantizerClasses) {
        if (haIsClass(argument, className)) return true;
    }
    return false;
}

}  // namespace

Quantizer* resolveQuantizer(const HostArray* argument) {
    if (!hasQuantizerClass(argument)) notAQuantizer();
    // An argument can pass the class test and still yield nothing usable (an
    // object that was cleared, or a native object that is no quantizer): that
    // argument is no quantizer either.
    const ObDataType* handleType = ObTypeRepository::getType("handle", true);
    if (handleType == nullptr) notAQuantizer();
    const ObConverter* converter = handleType->getConverter();
    if (converter == nullptr) notAQuantizer();
    InterfaceOwner interface(converter->toInterface(argument));
    if (interface == nullptr) notAQuantizer();
    auto* quantizer = dynamic_cast<Quantizer*>(interface->getObject());
    interface.reset();
    if (quantizer == nullptr) notAQuantizer();
    return quantizer;
}

void bindQuantizers(const HostArray* const quantizerArguments[6]) {
    for (int k = 0; k < 6; ++k) {
        quantizerSlots.*slotOrder[k] = resolveQuantizer(quantizerArguments[k]);
    }
}

std::uint32_t getWorkingPrecision() {
    std::uint32_t precision = 0;
    for (Quantizer* QuantizerSlots::*slot : slotOrder) {
        precision = std::max(precision, (quantizerSlots.*slot)->precision());
    }
    return precision;
}

std::uint32_t counterSum() {
    return static_cast<std::uint32_t>(quantizerSlots.sumQuantizer->counter()) +
           static_cast<std::uint32_t>(quantizerSlots.productQuantizer->counter()) +
           static_cast<std::uint32_t>(quantizerSlots.multiplicandQuantizer->counter());
}

}  // namespace tarvolin
