// Tables on the terminal: rows of text entries in aligned columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvolin::cli {

using TextRows = std::vector<std::vector<std::string>>;

// Columns padded to their widest entry, two spaces before each: the first
// `leftColumns` to the left, the rest (numbers) to the right. One line a row,
// without trailing blanks.
std::string alignColumns(const TextRows& rows, std::size_t leftColumns);

}  // namespace tarvolin::cli
