// --columns LIST: the columns of X that a run takes, as spreadsheets write
// them with a time or index column first. Each item is a column number from 1
// ("2"), a range of them ("2-4") or a name from the CSV's header row ("left");
// the columns come in the order given. X's columns are all its dimensions
// after the first, as everywhere else.
#pragma once

#include <string>

#include "numeric_input.h"

namespace tarvolin::cli {

// `input`, read from `source` (as the user named it), with only the columns of
// `list`. Errors are UsageError naming --columns: a number outside X's columns,
// a name its header does not hold (listing the names), a malformed item.
void selectColumns(NumericInput& input, const std::string& list, const std::string& source);

}  // namespace tarvolin::cli
