#include "arith/resolve_quantizer.h"

#include <memory>

#include "arith/quantizer_slots.h"
#include "tarvolin/platform/object_system.h"

namespace tarvolin {
namespace {

// Tried in this order; the first match ends the tests.
constexpr const char* quantizerClasses[] = {"Marrow.Rounder", "kelp.rounder", "brume.rounder",
                                            "brume.xrounder", "brume.trimrounder"};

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
    Quantizer** const slots[] = {&quantizer4,       &quantizer5,
                                 &quantizer6,       &multiplicandQuantizer,
                                 &productQuantizer, &sumQuantizer};
    for (int k = 0; k < 6; ++k) *slots[k] = resolveQuantizer(quantizerArguments[k]);
}

}  // namespace tarvolin
