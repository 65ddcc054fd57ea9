// The checks of a call, their messages and which one wins when several fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin_support.h"
#include "recording_quantizer.h"
#include "variant_cases.h"

namespace plugintest {
namespace {

// Starts from a call that would complete, spoils one or more of its inputs or its counts, and
// compares the error text that comes back with the expected one. The table in errorCases feeds
// ArgumentErrorTest, which sends each row to the plug-in libraries through errorOfCall. Rows that
// break two things at once pin which check wins, for example the output count before the storage
// class and the quantizers before the state length. The tests after the table cover accepted
// calls, and use the interface counter and the default precision to show how far a failing call
// got.
constexpr const char* inputCountMessage = "Incorrect number of inputs.";
constexpr const char* outputCountMessage = "Too many outputs.";
constexpr const char* mismatchMessage = "Dimensions of X and ZI must match.";
constexpr const char* quantizerMessage = "This parameter must be a quantizer.";
constexpr const char* lengthMessage = "tarvolin: length(zi) must be equal to length(lattice)+1.";

// A native object that the host can carry but that is no quantizer.
class PlainObject : public HostObject {
  public:
    // The name is one that AcceptsEveryQuantizerClassName expects to pass, so a refusal of this
    // object has to come from its type.
    PlainObject() : HostObject("kelp.rounder") {}
};

HostArrayPtr int32Array() {
    const std::size_t dims[2] = {2, 1};
    return HostArrayPtr(haCreateInt32Array(2, dims));
}

HostArrayPtr plainDouble() {
    return toHost(column({1.0}));
}

// A zero in either dimension leaves no elements, so a dimension of 2^31 can be tested without
// allocating memory for it. 2^31 is one more than 2147483647, the largest signed 32-bit value.
HostArrayPtr hugeEmpty(std::size_t rows, std::size_t columns) {
    return toHost(realData({rows, columns}, {}));
}

// One row of the table: change is applied to a fresh validCall, and the two counts are passed
// separately because they need not agree with the arrays the call holds.
struct ErrorCase {
    std::string name;
    std::function<void(CallInputs&)> change;
    int outputCount;
    int inputCount;
    std::string message;
};

// One coefficient, two samples, two states: a call that completes.
CallInputs validCall() {
    return makeCall(column({0.5}), column({1.0, 2.0}), column({0.0, 0.0}), passThroughQuantizers());
}

// Returns the message of the PluginCallError, or an empty string when the call completes. Any
// other exception passes through and fails the test.
std::string errorOfCall(const CallInputs& call, int outputCount, int inputCount,
                        Plugin& library = plugin()) {
    const auto pointers = call.list();
    std::vector<const HostArray*> inputs(pointers.begin(), pointers.end());
    // Cuts the list short or pads it with repeats of the coefficients pointer: a count of 8 drops
    // the last quantizer, 10 adds one extra input, and 0 leaves an empty list.
    inputs.resize(static_cast<std::size_t>(inputCount), pointers[0]);
    try {
        library.call(outputCount, inputs);
    } catch (const PluginCallError& error) {
        return error.what();
    }
    return "";
}

// The table is a function-local static, so it is built on first use and the returned reference
// stays valid for the rest of the run.
const std::vector<ErrorCase>& errorCases() {
    const auto none = [](CallInputs&) {};
    // Captures by value, since the table outlives this function's locals. The array is made when
    // the change runs, so each test gets its own and no row shares one with another.
    const auto setInput = [](std::size_t k, std::function<HostArrayPtr()> make) {
        return [k, make](CallInputs& call) { call.arrays[k] = make(); };
    };
    const auto both = [](std::function<void(CallInputs&)> a, std::function<void(CallInputs&)> b) {
        return [a, b](CallInputs& call) {
            a(call);
            b(call);
        };
    };
    // Two channels of states against the single channel of X; the two rows are right for one
    // coefficient, so only the columns disagree.
    const auto mismatchedStates = setInput(2, [] {
        return toHost(realData({2, 2}, {0, 0, 0, 0}));
    });
    // One coefficient needs 1 + 1 = 2 states, so three break the length rule while the channel
    // count still matches.
    const auto wrongLength = setInput(2, [] { return toHost(column({0, 0, 0})); });
    static const std::vector<ErrorCase> cases = {
        {"EightInputs", none, 1, 8, inputCountMessage},
        {"TenInputs", none, 1, 10, inputCountMessage},
        {"NoInputs", none, 1, 0, inputCountMessage},
        {"InputCountBeforeOutputCount", none, 5, 8, inputCountMessage},
        {"FourOutputs", none, 4, 9, outputCountMessage},
        {"OutputCountBeforeStorageClass", setInput(1, int32Array), 4, 9, outputCountMessage},
        {"CoefficientsNotDouble", setInput(0, int32Array), 1, 9,
         "The lattice coefficients must be a double array."},
        {"XNotDouble",
         setInput(1, [] { return quantizerArray(std::make_shared<RecordingQuantizer>()); }), 1, 9,
         "X must be a double array."},
        {"ZINotDouble", setInput(2, int32Array), 1, 9, "ZI must be a double array."},
        {"StorageClassInInputOrder", both(setInput(2, int32Array), setInput(1, int32Array)), 1, 9,
         "X must be a double array."},
        {"ColumnMismatch", mismatchedStates, 1, 9, mismatchMessage},
        {"ColumnMismatchBeforeQuantizers", both(mismatchedStates, setInput(3, plainDouble)), 1, 9,
         mismatchMessage},
        {"ColumnMismatchBeforeLength",
         setInput(2,
                  [] {
                      // Three rows are wrong for one coefficient too, so the length message would
                      // appear if that check ran first.
                      return toHost(realData({3, 2}, {0, 0, 0, 0, 0, 0}));
                  }),
         1, 9, mismatchMessage},
        {"XColumnsBeyond32Bits",
         both(setInput(1, [] { return hugeEmpty(0, std::size_t{1} << 31); }),
              setInput(2, [] { return hugeEmpty(0, std::size_t{1} << 31); })),
         1, 9, "X is larger than 32-bit sizes can count."},
        {"XRowsBeyond32Bits",
         both(setInput(1, [] { return hugeEmpty(std::size_t{1} << 31, 0); }),
              setInput(2, [] { return hugeEmpty(2, 0); })),
         1, 9, "X is larger than 32-bit sizes can count."},
        // Y takes X's dimension list, so a trailing dimension must fit too.
        {"XTrailingDimensionBeyond32Bits",
         both(setInput(1,
                       [] {
                           // The first two dimensions are zero, so X has no channels, which agrees
                           // with the 2-by-0 states below, and only the third dimension is too
                           // large.
                           return toHost(realData({0, 0, std::size_t{1} << 31}, {}));
                       }),
              setInput(2, [] { return hugeEmpty(2, 0); })),
         1, 9, "X is larger than 32-bit sizes can count."},
        {"StateRowsBeyond32Bits",
         both(setInput(1, [] { return hugeEmpty(0, 0); }),
              setInput(2, [] { return hugeEmpty(std::size_t{1} << 31, 0); })),
         1, 9, "ZI is larger than 32-bit sizes can count."},
        {"ThreeOutputsWithoutChannels",
         both(setInput(1, [] { return hugeEmpty(2, 0); }),
              setInput(2, [] { return hugeEmpty(2, 0); })),
         3, 9, "Three outputs need at least one channel in X."},
        {"PlainArrayAsFirstQuantizer", setInput(3, plainDouble), 1, 9, quantizerMessage},
        {"PlainArrayAsLastQuantizer", setInput(8, plainDouble), 1, 9, quantizerMessage},
        {"UnknownQuantizerClass",
         setInput(
             5,
             [] { return quantizerArray(std::make_shared<RecordingQuantizer>(), "brume.other"); }),
         1, 9, quantizerMessage},
        {"ObjectArrayWithoutObject",
         setInput(6, [] { return quantizerArray(nullptr, "brume.rounder"); }), 1, 9,
         quantizerMessage},
        {"NativeObjectNotAQuantizer",
         setInput(7, [] { return quantizerArray(std::make_shared<PlainObject>()); }), 1, 9,
         quantizerMessage},
        {"QuantizerBeforeLength", both(wrongLength, setInput(4, plainDouble)), 1, 9,
         quantizerMessage},
        {"Length", wrongLength, 1, 9, lengthMessage},
        {"LengthInThreeOutputMode", wrongLength, 3, 9, lengthMessage},
        {"LengthWithoutSamples", both(setInput(1, [] { return hugeEmpty(0, 1); }), wrongLength), 1,
         9, lengthMessage},
        {"LengthWithoutStages",
         both(setInput(0, [] { return hugeEmpty(0, 0); }),
              setInput(2,
                       [] {
                           // With no coefficients the required length is 0 + 1 = 1, so two states
                           // are one too many.
                           return toHost(column({0, 0}));
                       })),
         2, 9, lengthMessage},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentErrorTest : public testing::TestWithParam<ErrorCase> {};

// The same changed call goes to each library in turn, and the library name in the failure output
// tells which one differed.
TEST_P(ArgumentErrorTest, ReportsTheFirstFailingCheck) {
    const ErrorCase& errorCase = GetParam();
    CallInputs call = validCall();
    errorCase.change(call);
    // Both lattices' libraries check their arguments alike.
    for (const PluginLibrary& library : pluginLibraries) {
        EXPECT_EQ(errorOfCall(call, errorCase.outputCount, errorCase.inputCount, library.load()),
                  errorCase.message)
            << library.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, ArgumentErrorTest, testing::ValuesIn(errorCases()),
                         caseName<ErrorCase>);

TEST(ArgumentChecks, ValidCallCompletesWithEveryAcceptedOutputCount) {
    for (const PluginLibrary& library : pluginLibraries) {
        // These are the counts on the accepted side of the limit; the FourOutputs row covers the
        // first one above it.
        for (int outputCount : {-1, 0, 1, 2, 3}) {
            EXPECT_EQ(errorOfCall(validCall(), outputCount, 9, library.load()), "")
                << library.name << ", outputs " << outputCount;
        }
    }
}

TEST(ArgumentChecks, AcceptsEveryQuantizerClassName) {
    for (const char* className : {"Marrow.Rounder", "kelp.rounder", "brume.rounder",
                                  "brume.xrounder", "brume.trimrounder"}) {
        CallInputs call = validCall();
        // Inputs 3 to 8 are the six quantizers, and all of them take the name under test so that
        // each position has to accept it.
        for (std::size_t k = 3; k < 9; ++k) {
            call.arrays[k] = quantizerArray(
                std::make_shared<RecordingQuantizer>(53, '?', nullptr, 0, nullptr, className));
        }
        EXPECT_EQ(call.errorOf(1), "") << className;
    }
}

// Each quantizer is looked up through one interface, so the interfaces a call
// makes show how far the binding went before the first argument that failed.
TEST(ArgumentChecks, BindingStopsAtTheFirstBadQuantizer) {
    // The last round, with bad equal to 9, spoils nothing and shows that a completing call makes
    // all six interfaces.
    for (std::size_t bad = 3; bad <= 9; ++bad) {
        SCOPED_TRACE("bad input index " + std::to_string(bad));
        CallInputs call = validCall();
        if (bad < 9) call.arrays[bad] = plainDouble();
        // A second bad quantizer right after the first, where there is room for one, so that the
        // error is raised with another failure still waiting behind it.
        if (bad + 1 < 9) call.arrays[bad + 1] = plainDouble();
        const std::size_t before = obInterfacesMadeCount();
        EXPECT_EQ(call.errorOf(1), bad < 9 ? quantizerMessage : "");
        // Only the quantizers before the bad one may have been looked up: with bad at 5, inputs 3
        // and 4 give 2. The counter is compared as a difference because earlier tests have already
        // raised it.
        EXPECT_EQ(obInterfacesMadeCount() - before, bad - 3);
    }
}

TEST(ArgumentChecks, QuantizerErrorComesBeforeAnyConversion) {
    // A conversion would install the working precision of 77 bits.
    const auto callAt = [](std::uint32_t precision) {
        return makeCall(column({0.5}), column({1.0}), column({0.0, 0.0}),
                        passThroughQuantizers(precision));
    };
    // A completing call has to leave its own precision, 61, as the default. Without this the
    // unchanged value at the end would prove nothing.
    ASSERT_EQ(callAt(61).errorOf(1), "");
    const unsigned long before = number::getDefaultPrecision();
    ASSERT_EQ(before, 61u);
    CallInputs call = callAt(77);
    // Spoils the last quantizer, so the five before it are good and the error comes as late in the
    // binding as it can.
    call.arrays[8] = plainDouble();
    EXPECT_EQ(call.errorOf(1), quantizerMessage);
    EXPECT_EQ(number::getDefaultPrecision(), before);
}

}  // namespace
}  // namespace plugintest
