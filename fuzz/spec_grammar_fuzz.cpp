// The SPEC grammar on arbitrary text. Reading refuses with SpecError or gives a
// spec; the spec prints as text that reads back to the same spec, and a
// quantizer made from it (or refused with std::invalid_argument) describes
// itself in a SPEC that makes the same quantizer again.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "tarvolin/host/quantizer_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin;
    if (size > 512) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QuantizerSpec spec;
    try {
        spec = parseQuantizerSpec(text);
    } catch (const SpecError&) {
        return 0;
    }
    const std::string printed = formatQuantizerSpec(spec);
    try {
        fuzz::require(formatQuantizerSpec(parseQuantizerSpec(printed)) == printed,
                      "a printed SPEC reads back to another spec");
    } catch (const SpecError&) {
        fuzz::finding("a printed SPEC does not read back");
    }
    std::shared_ptr<Quantizer> quantizer;
    try {
        quantizer = makeQuantizer(spec);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    const std::string described = quantizer->describe();
    try {
        const std::shared_ptr<Quantizer> again = makeQuantizer(described);
        fuzz::require(again->describe() == described,
                      "describe() does not make the same quantizer");
        fuzz::require(again->precision() == quantizer->precision() &&
                          again->className() == quantizer->className(),
                      "describe() loses the precision or the class");
    } catch (const std::invalid_argument&) {
        fuzz::finding("describe() gives a SPEC that makes no quantizer");
    }
    return 0;
}
