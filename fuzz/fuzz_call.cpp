/*
 * Turns a flat byte string into a complete plug-in call and runs it under leak checks. A byte
 * reader feeds the value, array and quantizer builders, so each choice consumes input and steers
 * what the later bytes mean. The chosen path only decides what wraps a finished quantizer and
 * reads no bytes, so decoding the same data twice gives matching calls that harnesses can compare.
 * Running a call sets the shared default precision first, then compares live object counts from
 * before and after.
 */
#include "fuzz_call.h"

#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "fuzz_support.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/quantizers.h"
#include "tarvolin/number/access.h"

namespace tarvolin::fuzz {
namespace {

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end this yields 0 for ever, so decoding finishes on input of any length, even none.
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    // A value in [0, count).
    unsigned pick(unsigned count) { return next() % count; }
    // The first byte lands in the highest bits: 3F F0 followed by six zero bytes gives 1.0.
    double raw() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | next();
        return std::bit_cast<double>(bits);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

double value(Bytes& bytes) {
    static const double specials[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -0.5,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      1.5e308,
                                      -1e308,
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::min(),
                                      0x1.fffffffffffffp-1};
    // Picks 2 and 3 both reach the default, so about half the values are small dyadics. There the
    // exponent runs from -6 to 5: a signed byte of -3 with a pick of 8 gives -3 * 2^2 = -12.
    switch (bytes.pick(4)) {
        case 0:
            return specials[bytes.pick(std::size(specials))];
        case 1:
            return bytes.raw();
        default:  // small dyadic values, where formats round and saturate
            return std::ldexp(static_cast<double>(static_cast<std::int8_t>(bytes.next())),
                              static_cast<int>(bytes.pick(12)) - 6);
    }
}

// Forms 0 to 3 each give an unusual array; the other twelve give a plain two-dimensional double
// array, so most inputs have the requested shape.
HostArrayPtr numericInput(Bytes& bytes, std::size_t rows, std::size_t columns) {
    const unsigned form = bytes.pick(16);
    if (form == 0) {
        const std::size_t dims[] = {rows, columns};
        return HostArrayPtr(haCreateInt32Array(2, dims));
    }
    if (form == 1) return HostArrayPtr(haCreateObjectArray(nullptr, "double"));
    std::vector<std::size_t> dims = {rows, columns};
    if (form == 2) dims.push_back(1 + bytes.pick(2));  // a third dimension
    const bool complex = bytes.pick(3) == 0;
    HostArrayPtr array = makeDoubleArray(dims, complex);
    const std::size_t count = haGetNumberOfElements(array.get());
    for (std::size_t i = 0; i < count; ++i) {
        array->realData[i] = value(bytes);
        if (complex) array->imagData[i] = value(bytes);
    }
    // Done last, once the element count has been taken and the values are filled in.
    if (form == 3) haHideDimensionStorage(array.get());
    return array;
}

// Precisions on either side of the kernels' limits (53, 128), or the format's
// own.
std::optional<std::uint32_t> precision(Bytes& bytes) {
    static const std::uint32_t choices[] = {53,  54, 64, 100, 128, 129, 200,
                                            300, 24, 52, 65,  107, 127, 11};
    // Fourteen choices against eighteen picks: 14 to 17 fall past the table and leave the
    // precision to the format.
    const unsigned choice = bytes.pick(18);
    if (choice >= std::size(choices)) return std::nullopt;
    return choices[choice];
}

// The ranges reach beyond sensible formats on purpose; a fixed fraction, for one, runs from -10 to
// 69 whatever the word length. A combination refused with std::invalid_argument becomes an exact
// quantizer of the same requested precision, so the call still gets a quantizer. Kind 0 goes
// straight to the exact one.
std::shared_ptr<Quantizer> quantizer(Bytes& bytes) {
    const unsigned kind = bytes.pick(4);
    const std::optional<std::uint32_t> bits = precision(bytes);
    try {
        if (kind == 1) {
            FixedFormat format;
            format.word = 1 + static_cast<int>(bytes.pick(64));
            format.fraction = static_cast<int>(bytes.pick(80)) - 10;
            format.isSigned = bytes.pick(4) != 0;
            format.rounding = static_cast<RoundingMode>(bytes.pick(5));
            format.overflow = static_cast<FixedOverflow>(bytes.pick(2));
            return makeFixedQuantizer(format, bits);
        }
        if (kind == 2) {
            FloatFormat format;
            format.exponent = 2 + static_cast<int>(bytes.pick(11));
            format.mantissa = static_cast<int>(bytes.pick(128));
            format.rounding = floatRoundingNames[bytes.pick(4)].value;
            format.subnormals = bytes.pick(4) != 0;
            format.overflow = static_cast<FloatOverflow>(bytes.pick(2));
            return makeFloatQuantizer(format, bits);
        }
        if (kind == 3) {
            TrimFormat format;
            format.bits = 1 + static_cast<int>(bytes.pick(120));
            format.rounding = floatRoundingNames[bytes.pick(4)].value;
            return makeTrimQuantizer(format, bits);
        }
        return makeExactQuantizer(bits);
    } catch (const std::invalid_argument&) {
        return makeExactQuantizer(bits);
    }
}

// A host quantizer whose results go onto the multiple-precision path. It
// gives no format, so the plug-in takes its general path.
class ForcingQuantizer final : public Quantizer {
  public:
    // The base is initialised before inner_, so inner is still set when its class name and
    // precision are read, and is moved from only afterwards.
    explicit ForcingQuantizer(std::shared_ptr<Quantizer> inner)
        : Quantizer(inner->className(), inner->precision()), inner_(std::move(inner)) {}

    void quantize(number& value) override {
        inner_->quantize(value);
        // Copied after each value, so the wrapper shows the same count as the quantizer doing the
        // work.
        counter_ = inner_->counter();
        const unsigned long bits = value.precision();
        mpfr_t exact;
        // At least 53 bits, so that any double fits without rounding: a value of precision 24 gets
        // 53 bits here, one of 100 gets 100. It then goes back at its own precision.
        mpfr_init2(exact, static_cast<mpfr_prec_t>(std::max(bits, 53ul)));
        numberAccess::get(exact, value);
        numberAccess::place(value, exact, bits, true);
        mpfr_clear(exact);
    }
    std::string describe() const override { return inner_->describe(); }
    const char* kind() const override { return inner_->kind(); }

  private:
    std::shared_ptr<Quantizer> inner_;
};

std::shared_ptr<Quantizer> onPath(const std::shared_ptr<Quantizer>& made, Path path) {
    switch (path) {
        case Path::forcedMultiplePrecision:
            return std::make_shared<ForcingQuantizer>(made);
        case Path::formatless:
            return makeFormatlessQuantizer(made);
        case Path::asMade:
            break;
    }
    return made;
}

}  // namespace

FuzzCall decodeCall(const std::uint8_t* data, std::size_t size, Path path) {
    Bytes bytes(data, size);
    FuzzCall call;
    call.outputCount = static_cast<int>(bytes.pick(5));
    // About one call in sixteen gets 0 to 11 inputs, to reach the count check; the rest get the
    // nine required.
    const unsigned inputCount = bytes.pick(16) == 0 ? bytes.pick(12) : 9;
    const std::size_t stages = bytes.pick(5);
    const std::size_t samples = bytes.pick(13);
    const std::size_t channels = bytes.pick(4);
    const bool rightStates = bytes.pick(8) != 0;
    // Usually one row more than there are stages, so 4 stages give 5 rows; otherwise 0 to 6, which
    // may happen to match. Zero sizes are possible in every shape.
    const std::size_t stateRows = rightStates ? stages + 1 : bytes.pick(7);
    const std::size_t stateColumns = bytes.pick(8) != 0 ? channels : bytes.pick(4);
    const std::size_t shapes[3][2] = {{stages, 1}, {samples, channels}, {stateRows, stateColumns}};
    std::shared_ptr<Quantizer> handed;  // the last quantizer handed to the call
    std::uint32_t largest = 0;
    for (unsigned i = 0; i < inputCount; ++i) {
        if (i < 3) {
            call.owned.push_back(numericInput(bytes, shapes[i][0], shapes[i][1]));
        } else if (i < 9) {
            const unsigned form = bytes.pick(24);
            if (form == 0) {
                call.owned.push_back(numericInput(bytes, 1, 1));
            } else if (form == 1) {
                call.owned.push_back(HostArrayPtr(haCreateObjectArray(nullptr, "brume.rounder")));
            } else if (form == 2 && handed) {  // the previous quantizer again
                // handed is non-null only if the input just before holds a quantizer, so i is at
                // least 4 here and slot i - 4 is filled. Without one, form 2 falls through and
                // makes a new quantizer.
                call.quantizers[i - 3] = call.quantizers[i - 4];
                call.owned.push_back(HostArrayPtr(haCreateObjectArray(handed, nullptr)));
            } else {
                const std::shared_ptr<Quantizer> made = quantizer(bytes);
                call.quantizers[i - 3] = made;
                handed = onPath(made, path);
                call.owned.push_back(HostArrayPtr(haCreateObjectArray(handed, nullptr)));
                // Taken from the quantizer as made, not its wrapper, so every path starts at the
                // same precision; quantizers of 24 and 128 bits start the call at 128. A repeated
                // object is already counted.
                largest = std::max(largest, made->precision());
            }
            // Forgets the quantizer after an input that is none, so a later repeat cannot pair it
            // with an empty slot.
            if (form < 2) handed = nullptr;
        } else {
            call.owned.push_back(makeDoubleArray({1, 1}, false));
        }
        // Borrowed from owned, which must live as long as inputs is used.
        call.inputs.push_back(call.owned.back().get());
    }
    if (largest != 0) call.startPrecision = largest;
    return call;
}

CallResult runChecked(Plugin& plugin, const FuzzCall& call) {
    // The call's own input arrays already exist at this point, so they are part of the baseline.
    const std::size_t arrays = haLiveArrayCount();
    const std::size_t interfaces = obLiveInterfaceCount();
    CallResult result;
    number::setDefaultPrecision(call.startPrecision, false);
    try {
        result.outputs = plugin.call(call.outputCount, call.inputs);
    } catch (const PluginCallError& error) {
        result.error = error.what();
        require(!result.error.empty(), "a failed call has no message");
    }
    // A failed call leaves outputs empty, so nothing may remain; null outputs do not count. With
    // 20 arrays before and two outputs returned, exactly 22 must be live, so releasing too many is
    // caught as well.
    std::size_t kept = 0;
    for (const HostArrayPtr& output : result.outputs) kept += output ? 1 : 0;
    require(haLiveArrayCount() == arrays + kept, "a call left host arrays behind");
    require(obLiveInterfaceCount() == interfaces, "a call left object interfaces behind");
    return result;
}

// Loaded on first use and shared by every later call in the process. As an argument to runChecked
// it is loaded before the baseline counts are taken.
Plugin& loadedPlugin() {
    static Plugin plugin(defaultPluginPath());
    return plugin;
}

}  // namespace tarvolin::fuzz
