#include "numeric_input.h"

#include <algorithm>
#include <cctype>

#include "npy_file.h"
#include "tarvolin/host/error.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

bool hasExtension(const std::string& value, std::string_view extension) {
    if (value.size() <= extension.size()) return false;
    return std::equal(extension.rbegin(), extension.rend(), value.rbegin(), [](char e, char v) {
        return e == std::tolower(static_cast<unsigned char>(v));
    });
}

}  // namespace

HostArrayPtr loadNumericInput(const std::string& option, const std::string& value) {
    try {
        // The file name's extension decides: anything else is a list of numbers.
        if (hasExtension(value, ".npy")) return readNpy(value);
        if (hasExtension(value, ".csv") || hasExtension(value, ".txt")) {
            return readTextTable(value);
        }
        return parseInlineList(value);
    } catch (const UsageError& error) {
        throw UsageError(option + ": " + error.what());
    } catch (const HostError& error) {
        // The host refuses an array of that shape (too many elements).
        throw UsageError(option + ": " + value + ": " + error.what());
    }
}

}  // namespace tarvolin::cli
