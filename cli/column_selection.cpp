/*
 * Narrows an input array to the columns a comma-separated list asks for, in the order listed.
 * selectColumns counts the columns, has ColumnResolver turn the list into 0-based indices, then
 * copies those columns into a new array. An item is tried as a number, then as a range, then as a
 * header name. The whole list is resolved before anything is copied, so a bad item throws
 * UsageError with the input untouched.
 */
#include "column_selection.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "array_view.h"
#include "text_table.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> numberOf(std::string_view text) {
    std::size_t value = 0;
    // from_chars stops at the first character that is no digit, so the end check turns away "3-5"
    // and "2x"; for an unsigned type it takes no minus sign, and an overflowing number is refused
    // as well.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string namesText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return text;
}

// Resolves the items of `list` to 0-based column indices of a table of
// `columns` columns whose header row (if any) is `header`.
class ColumnResolver {
  public:
    ColumnResolver(const std::string& list, const std::string& source, std::size_t columns,
                   const std::optional<std::string>& header)
        : list_(list), source_(source), columns_(columns) {
        if (header) names_ = headerColumnNames(*header);
    }

    std::vector<std::size_t> resolve() const {
        std::vector<std::size_t> chosen;
        std::string_view rest = list_;
        while (true) {
            // Without a further comma, substr takes all that remains. A trailing comma leaves an
            // empty rest, which the next pass rejects.
            const std::size_t comma = rest.find(',');
            const std::string_view item = trimmed(rest.substr(0, comma));
            if (item.empty()) fail("an empty item (numbers from 1, ranges a-b or header names)");
            addItem(item, chosen);
            if (comma == std::string_view::npos) return chosen;
            rest.remove_prefix(comma + 1);
        }
    }

  private:
    void addItem(std::string_view item, std::vector<std::size_t>& chosen) const {
        if (auto number = numberOf(item)) {
            chosen.push_back(checked(*number));
            return;
        }
        const std::size_t dash = item.find('-');
        // A dash at the front cannot split a range. When either side is not a number, as in
        // "left-gain", the item goes on to be looked up as a name.
        if (dash != std::string_view::npos && dash != 0) {
            const auto first = numberOf(trimmed(item.substr(0, dash)));
            const auto last = numberOf(trimmed(item.substr(dash + 1)));
            if (first && last) {
                if (*first > *last) {
                    fail("the range " + std::string(item) + " runs backwards (write " +
                         std::to_string(*last) + "-" + std::to_string(*first) + ")");
                }
                // The range 2-4 adds indices 1, 2 and 3. Checking each number as it comes stops a
                // huge upper end at the first column past the table.
                for (std::size_t n = *first; n <= *last; ++n) chosen.push_back(checked(n));
                return;
            }
        }
        chosen.push_back(named(item));
    }

    std::size_t checked(std::size_t number) const {
        if (number < 1 || number > columns_) {
            fail("column " + std::to_string(number) + " is not one of " + source_ + "'s " +
                 std::to_string(columns_) + " columns (1 to " + std::to_string(columns_) + ")");
        }
        return number - 1;
    }

    std::size_t named(std::string_view item) const {
        std::string name(item);
        // Quotes let a header name that looks like a number or a range be chosen, since the quoted
        // item fits neither reading in addItem.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        if (names_.empty()) {
            fail("\"" + name + "\" names no column: " + source_ +
                 " has no header row of names (give column numbers, 1 to " +
                 std::to_string(columns_) + ")");
        }
        const auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end()) {
            fail("\"" + name + "\" is not a column of " + source_ +
                 "; its header names: " + namesText(names_));
        }
        // A position among the names is a column index only when the counts agree; of repeated
        // names, find gives the first.
        if (names_.size() != columns_) {
            fail(source_ + "'s header row has " + std::to_string(names_.size()) +
                 " names for its " + std::to_string(columns_) +
                 " columns, so names cannot choose them (give column numbers)");
        }
        return static_cast<std::size_t>(found - names_.begin());
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw UsageError("--columns \"" + list_ + "\": " + why);
    }

    const std::string& list_;
    std::string source_;
    std::size_t columns_;
    std::vector<std::string> names_;
};

}  // namespace

void selectColumns(NumericInput& input, const std::string& list, const std::string& source) {
    const HostArray& array = *input.array;
    const std::vector<std::size_t> dims = dimensionsOf(array);
    const std::size_t rows = dims.front();
    // Dimensions after the first are flattened: 100 x 2 x 3 has 6 columns, and a one-dimensional
    // array has 1.
    std::size_t columns = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) columns *= dims[k];
    const std::vector<std::size_t> chosen =
        ColumnResolver(list, source == "-" ? "standard input" : source, columns, input.header)
            .resolve();
    const bool complex = isComplex(array);
    HostArrayPtr selected = makeArray({rows, chosen.size()}, complex);
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        // Columns lie one after another, so with 100 rows index 2 is copied from offset 200. A
        // column listed twice is copied twice.
        std::copy_n(array.realData + chosen[c] * rows, rows, selected->realData + c * rows);
        if (complex) {
            std::copy_n(array.imagData + chosen[c] * rows, rows, selected->imagData + c * rows);
        }
    }
    // The reference array points into what input.array holds, so the replacement waits until the
    // copying is over.
    input.array = std::move(selected);
}

}  // namespace tarvolin::cli
