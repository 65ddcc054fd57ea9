/*
 * Converts between host arrays, which store their elements column by column, and lists of value
 * sets. Reading rejects complex arrays first, then takes each row as a set or the whole vector as
 * one. Writing without perRow gives a column, even for a set that was read from a row.
 */
#include "value_sets.h"

#include "array_view.h"
#include "output_print.h"
#include "usage_error.h"

namespace tarvolin::cli {

ValueSets readValueSets(const std::string& option, const HostArray& array, bool perRow) {
    if (isComplex(array)) {
        throw UsageError(option + ": complex values are not supported here, got " +
                         shapeText(array));
    }
    const std::vector<std::size_t> dims = dimensionsOf(array);
    const std::size_t rows = dims.front();
    const std::size_t columns = haGetN(&array);
    if (perRow) {
        if (dims.size() != 2) {
            throw UsageError(option + ": one set per row needs a table of two dimensions, got " +
                             shapeText(array));
        }
        ValueSets sets(rows, std::vector<double>(columns));
        for (std::size_t r = 0; r < rows; ++r) {
            // Columns are contiguous: with 3 rows, row 1, column 2 is element 1 + 2 * 3 = 7.
            for (std::size_t c = 0; c < columns; ++c) sets[r][c] = array.realData[r + c * rows];
        }
        return sets;
    }
    if (rows != 1 && columns != 1) {
        throw UsageError(option + ": expected one vector (a column or a row), got " +
                         shapeText(array) + "; --frames reads one set per row");
    }
    const std::size_t count = elementCount(array);
    // A row and a column are both contiguous, so one copy serves either; a 0-by-1 array gives one
    // empty set.
    return {std::vector<double>(array.realData, array.realData + count)};
}

HostArrayPtr valueSetArray(const ValueSets& sets, std::size_t width, bool perRow) {
    if (!perRow) {
        HostArrayPtr column = makeArray({width, 1}, false);
        // front() needs at least one set; further sets are ignored.
        for (std::size_t j = 0; j < width; ++j) column->realData[j] = sets.front()[j];
        return column;
    }
    const std::size_t rows = sets.size();
    HostArrayPtr table = makeArray({rows, width}, false);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < width; ++j) table->realData[r + j * rows] = sets[r][j];
    }
    return table;
}

}  // namespace tarvolin::cli
