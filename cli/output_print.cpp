/*
 * Renders a host array as text: a heading with its name, shape and element type, then its values
 * as right-aligned rows. Past the print limit the heading ends with the value count and a hint
 * about --out instead.
 */
#include "output_print.h"

#include <algorithm>
#include <vector>

#include "array_view.h"
#include "complex_text.h"

namespace tarvolin::cli {

std::string shapeText(const HostArray& array) {
    std::string text;
    for (std::size_t size : dimensionsOf(array)) {
        if (!text.empty()) text += 'x';
        text += std::to_string(size);
    }
    return text + (isComplex(array) ? " complex" : " real");
}

std::string formatOutput(const std::string& name, const HostArray& array) {
    const std::size_t count = elementCount(array);
    std::string text = name + ": " + shapeText(array);
    if (count > printLimit) {
        return text + " (" + std::to_string(count) + " values; --out DIR writes them)\n";
    }
    text += '\n';
    // An empty array has no lines, even when its first dimension is not 0.
    const std::size_t rows = count == 0 ? 0 : dimensionsOf(array).front();
    // Dimensions after the first are flattened into columns, so a 2x3x2 array prints as 2 lines of
    // 6 values. Testing rows first avoids a division by zero.
    const std::size_t columns = rows == 0 ? 0 : count / rows;
    std::vector<std::string> cells(count);
    std::size_t width = 0;
    for (std::size_t n = 0; n < count; ++n) {
        cells[n] = isComplex(array) ? formatComplex(array.realData[n], array.imagData[n])
                                    : formatReal(array.realData[n]);
        width = std::max(width, cells[n].size());
    }
    for (std::size_t r = 0; r < rows; ++r) {
        std::string line = " ";
        for (std::size_t c = 0; c < columns; ++c) {
            // Elements are stored column by column: with 2 rows, the value at row 1, column 2 is
            // cell 5.
            const std::string& cell = cells[r + c * rows];
            line += ' ' + std::string(width - cell.size(), ' ') + cell;
        }
        text += line + '\n';
    }
    return text;
}

}  // namespace tarvolin::cli
