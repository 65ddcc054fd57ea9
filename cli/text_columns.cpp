/*
 * Two passes over the rows: the first finds each column's width, the second pads to it, so no text
 * is built before the last row is measured.
 */
#include "text_columns.h"

#include <algorithm>

namespace tarvolin::cli {

std::string alignColumns(const TextRows& rows, std::size_t leftColumns) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot underflow, since widths[c] is at least this entry's size; both count bytes.
            std::string padding(widths[c] - row[c].size(), ' ');
            line += "  " + (c < leftColumns ? row[c] + padding : padding + row[c]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + '\n';
    }
    return text;
}

}  // namespace tarvolin::cli
