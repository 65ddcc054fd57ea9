// The text readers (a CSV or white-space table, and the inline list of the
// command line) on arbitrary text. Each refuses with UsageError or gives an
// array; a table it gives writes as CSV and reads back to the same values, bit
// for bit (NaN payloads included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text_table.h"
#include "usage_error.h"

namespace {

void roundTrip(const HostArray& array) {
    using namespace tarvolin;
    // CSV holds two dimensions: rows, and every other dimension as columns.
    const std::string csv = cli::formatCsv(array);
    HostArrayPtr again;
    try {
        again = cli::parseTextTable(csv, "written.csv");
    } catch (const cli::UsageError&) {
        fuzz::finding("the reader refuses the CSV that the writer wrote");
    }
    const std::size_t count = haGetNumberOfElements(&array);
    fuzz::require(haGetNumberOfElements(again.get()) == count, "CSV changed the element count");
    if (count == 0) return;
    fuzz::require(haGetDimensions(again.get())[0] == haGetDimensions(&array)[0],
                  "CSV changed the row count");
    HostArrayPtr reshaped = makeDoubleArray(
        {haGetDimensions(&array)[0], count / haGetDimensions(&array)[0]}, haIsComplex(&array));
    for (std::size_t i = 0; i < count; ++i) {
        reshaped->realData[i] = array.realData[i];
        if (haIsComplex(&array)) reshaped->imagData[i] = array.imagData[i];
    }
    fuzz::require(fuzz::sameArray(*reshaped, *again, false), "CSV changed a value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvolin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        HostArrayPtr table = cli::parseTextTable(text, "input.csv");
        fuzz::require(table != nullptr, "the table reader gave no array and no error");
        roundTrip(*table);
    } catch (const cli::UsageError&) {
    }
    try {
        HostArrayPtr list = cli::parseInlineList(text);
        fuzz::require(list != nullptr, "the list reader gave no array and no error");
        roundTrip(*list);
    } catch (const cli::UsageError&) {
    }
    return 0;
}
