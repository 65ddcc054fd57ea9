// The command's memory against its inputs' sizes, under an address-space
// limit: a large output streams to its file rather than being built whole in
// memory, a C-order .npy needs no table beside its array, and an input too
// large for the memory granted is an input error that says what and how big.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace tarvolin::cli::testing {
namespace {

// Elements of the large inputs: 32 MiB as doubles.
constexpr std::size_t largeCount = std::size_t{1} << 22;
// The command's own libraries take about 20 MiB of address space: room for
// two copies of a 32 MiB array beside them, not three.
constexpr std::size_t twoCopiesMegabytes = 90;

// Under AddressSanitizer the bounds are its own (one allocation, the resident
// size, which its shadow and quarantine inflate), and a refused allocation
// ends the process rather than throwing: the bounds are measured on the
// plain build.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "memory bounds are measured without AddressSanitizer"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// "(N,)" or "(N, 1)", built piece by piece (GCC 12 warns falsely on the
// concatenation of a literal and a temporary here).
std::string shapeOf(std::size_t count, const char* rest) {
    std::string shape = "(";
    shape += std::to_string(count);
    shape += rest;
    return shape;
}

std::vector<double> ramp(std::size_t count) {
    std::vector<double> values(count);
    for (std::size_t n = 0; n < count; ++n) values[n] = static_cast<double>(n % 1000) / 2048 - 0.25;
    return values;
}

TEST_F(Command, LargeInputsAndOutputsNeedNoThirdCopyInMemory) {
    SKIP_UNDER_SANITIZER();
    const std::vector<double> x = ramp(largeCount);
    const std::string shape = shapeOf(largeCount, ",)");
    write("c.npy", npyHeader("<f8", false, shape) + doubleBytes(x));
    write("f.npy", npyHeader("<f8", true, shape) + doubleBytes(x));
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        // Reading C order: the file's bytes and the array, no table of positions.
        {"C order read", {"filter", "-k", "", "-x", "c.npy"}},
        // Writing y.npy: X and Y, no formatted copy of Y.
        {"y.npy written", {"filter", "-k", "", "-x", "f.npy", "-o", "out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result =
            runCommandWithin(twoCopiesMegabytes, c.arguments, dir.path().string());
        ASSERT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(read("out/y.npy"),
              npyHeader("<f8", true, shapeOf(largeCount, ", 1)")) + doubleBytes(x));
}

TEST_F(Command, AnInputTooLargeForTheMemoryIsAnInputErrorSayingWhatAndHowBig) {
    SKIP_UNDER_SANITIZER();
    // 32 MiB of int16 in the file are 128 MiB as doubles.
    const std::size_t count = std::size_t{1} << 24;
    write("pcm.npy", npyHeader("<i2", true, shapeOf(count, ",)")) + std::string(2 * count, '\0'));
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"filter", "-k", "", "-x", "pcm.npy"},
         "tarvolin: --data: pcm.npy: cannot hold its 16777216 int16 elements as doubles: "
         "134217728 bytes (128.0 MiB), more memory than the system grants\n"},
        {{"lpc", "-x", "pcm.npy", "--order", "2"},
         "tarvolin: --data: pcm.npy: cannot hold its 16777216 int16 elements as doubles: "
         "134217728 bytes (128.0 MiB), more memory than the system grants\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CommandResult result =
            runCommandWithin(twoCopiesMegabytes, c.arguments, dir.path().string());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(listing(), std::set<std::string>{"pcm.npy"});
}

}  // namespace
}  // namespace tarvolin::cli::testing
