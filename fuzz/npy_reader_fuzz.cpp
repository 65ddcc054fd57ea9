// The .npy reader on arbitrary bytes. It refuses with UsageError or gives an
// array; an array it gives writes as .npy and reads back to the same array, bit
// for bit (NaN payloads included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "npy_file.h"
#include "usage_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HostArrayPtr array;
    try {
        array = cli::parseNpy(bytes, "input.npy");
    } catch (const cli::UsageError&) {
        return 0;
    }
    fuzz::require(array != nullptr, "the reader gave no array and no error");
    const std::string written = cli::formatNpy(*array);
    HostArrayPtr again;
    try {
        again = cli::parseNpy(written, "written.npy");
    } catch (const cli::UsageError&) {
        fuzz::finding("the reader refuses what the writer wrote");
    }
    fuzz::require(fuzz::sameArray(*array, *again, false), "write and read changed the array");
    return 0;
}
