// Numbers as text: .csv/.txt tables and inline lists.
//
// A table has one row per line, its entries separated by commas (or semicolons,
// when the first row has one) or white space, as spreadsheets and pandas write
// them: a UTF-8 byte-order mark is ignored, '#' starts a comment that runs to
// the end of the line, blank lines are skipped, and a first row of names (no
// entry a number) is skipped and handed back. An entry may be complex (1.5+2i,
// -3j); one complex entry makes the whole array complex. Errors are UsageError
// naming the file, and for a bad entry its line and column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarvolin/host/arrays.h"

namespace tarvolin::cli {

// A skipped header row is stored in `*header` when `header` is given.
HostArrayPtr readTextTable(const std::string& path, std::string* header = nullptr);
// The entries of a table, as if they were the whole text of a file called `name`.
HostArrayPtr parseTextTable(std::string_view text, const std::string& name,
                            std::string* header = nullptr);

// The column names of a header row that readTextTable skipped, one per column:
// split at its separator (a semicolon or comma, as in the rows) or, without
// one, at white space; each trimmed and unquoted. pandas' index column leaves
// the first name empty.
std::vector<std::string> headerColumnNames(std::string_view header);

// A comma-separated list, as a column; the empty list is a 0-by-1 column.
HostArrayPtr parseInlineList(std::string_view text);

// Rows are the first dimension, columns all the others in column-major order;
// complex entries as a+bi; every double as the shortest text that reads back to
// the same bits.
std::string formatCsv(const HostArray& array);
void writeCsv(const std::string& path, const HostArray& array);

}  // namespace tarvolin::cli
