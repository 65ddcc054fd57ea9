#include "text_table.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "array_view.h"
#include "complex_text.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

struct Entry {
    std::string_view text;
    std::size_t column;  // 1-based, in characters
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The entries of one line. A comma ends an entry; so does white space, except
// that white space around a comma belongs to that comma. Two commas in a row, or
// a comma at either end, leave an empty entry, which is an error.
std::vector<Entry> splitLine(std::string_view line, const std::string& where,
                             std::size_t lineNumber, bool allowBlanks) {
    std::vector<Entry> entries;
    std::size_t at = 0;
    bool expectEntry = false;  // after a comma
    auto emptyEntry = [&](std::size_t column) {
        throw UsageError(where + ":" + std::to_string(lineNumber) + ":" + std::to_string(column) +
                         ": empty entry");
    };
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) {
            if (expectEntry) emptyEntry(at + 1);
            return entries;
        }
        if (line[at] == ',') {
            if (expectEntry || entries.empty()) emptyEntry(at + 1);
            expectEntry = true;
            ++at;
            continue;
        }
        std::size_t start = at;
        while (at < line.size() && line[at] != ',' && (allowBlanks || !isBlank(line[at]))) ++at;
        std::string_view text = line.substr(start, at - start);
        while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
        entries.push_back({text, start + 1});
        expectEntry = false;
    }
}

struct Table {
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool complex = false;
    std::vector<ParsedNumber> values;  // row-major
};

ParsedNumber parseEntry(const Entry& entry, const std::string& where, std::size_t lineNumber) {
    auto value = parseNumber(entry.text);
    if (!value) {
        throw UsageError(where + ":" + std::to_string(lineNumber) + ":" +
                         std::to_string(entry.column) + ": not a number: \"" +
                         std::string(entry.text) + "\"");
    }
    return *value;
}

HostArrayPtr toArray(const Table& table) {
    HostArrayPtr array = makeArray({table.rows, table.columns}, table.complex);
    for (std::size_t r = 0; r < table.rows; ++r) {
        for (std::size_t c = 0; c < table.columns; ++c) {
            const ParsedNumber& value = table.values[r * table.columns + c];
            std::size_t at = r + c * table.rows;
            array->realData[at] = value.re;
            if (table.complex) array->imagData[at] = value.im;
        }
    }
    return array;
}

std::string formatEntry(const HostArray& array, std::size_t at, bool complex) {
    return complex ? formatComplex(array.realData[at], array.imagData[at])
                   : formatReal(array.realData[at]);
}

}  // namespace

HostArrayPtr parseTextTable(std::string_view text, const std::string& name) {
    Table table;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;

        std::vector<Entry> entries = splitLine(line, name, lineNumber, false);
        if (table.rows == 0) {
            table.columns = entries.size();
        } else if (entries.size() != table.columns) {
            throw UsageError(name + ":" + std::to_string(lineNumber) + ": " +
                             std::to_string(entries.size()) + " entries, but the rows above have " +
                             std::to_string(table.columns));
        }
        for (const Entry& entry : entries) {
            table.values.push_back(parseEntry(entry, name, lineNumber));
            table.complex = table.complex || table.values.back().complex;
        }
        ++table.rows;
    }
    return toArray(table);
}

HostArrayPtr readTextTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(path + ": cannot open the file");
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) throw UsageError(path + ": cannot read the file");
    return parseTextTable(contents.str(), path);
}

HostArrayPtr parseInlineList(std::string_view text) {
    Table table;
    std::string where(1, '"');
    where.append(text).push_back('"');
    for (const Entry& entry : splitLine(text, where, 1, true)) {
        table.values.push_back(parseEntry(entry, where, 1));
        table.complex = table.complex || table.values.back().complex;
    }
    table.rows = table.values.size();
    table.columns = 1;
    return toArray(table);
}

std::string formatCsv(const HostArray& array) {
    const std::vector<std::size_t> dims = dimensionsOf(array);
    const std::size_t rows = dims.front();
    const std::size_t columns = rows == 0 ? 0 : elementCount(array) / rows;
    const bool complex = isComplex(array);
    std::string text;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c != 0) text += ',';
            text += formatEntry(array, r + c * rows, complex);
        }
        text += '\n';
    }
    return text;
}

void writeCsv(const std::string& path, const HostArray& array) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << formatCsv(array);
    file.close();
    if (!file) throw UsageError(path + ": cannot write the file");
}

}  // namespace tarvolin::cli
