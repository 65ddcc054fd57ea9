#include "text_table.h"

#include <new>
#include <optional>
#include <vector>

#include "allocation_failure.h"
#include "array_view.h"
#include "complex_text.h"
#include "file_io.h"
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

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The entries of one line. The separator (a comma, or a semicolon in files
// that use it) ends an entry; so does white space, except that white space
// around a separator belongs to that separator. Two separators in a row, or one
// at either end, leave an empty entry, which is an error.
std::vector<Entry> splitLine(std::string_view line, const std::string& where,
                             std::size_t lineNumber, bool allowBlanks, char separator = ',') {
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
        if (line[at] == separator) {
            if (expectEntry || entries.empty()) emptyEntry(at + 1);
            expectEntry = true;
            ++at;
            continue;
        }
        std::size_t start = at;
        while (at < line.size() && line[at] != separator && (allowBlanks || !isBlank(line[at]))) {
            ++at;
        }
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

// An entry as a message quotes it: control characters (a NUL of binary data
// would end the message) written as \xNN.
std::string quotedForMessage(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            quoted += "\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xf];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Spreadsheets quote entries: "0.5" is the number 0.5.
std::string_view unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

ParsedNumber parseEntry(const Entry& entry, const std::string& where, std::size_t lineNumber,
                        char separator = ',') {
    auto value = parseNumber(unquoted(entry.text));
    if (!value) {
        // With semicolons between entries, a comma is most likely a decimal comma.
        const bool decimalComma =
            separator == ';' && entry.text.find(',') != std::string_view::npos;
        throw UsageError(where + ":" + std::to_string(lineNumber) + ":" +
                         std::to_string(entry.column) +
                         ": not a number: " + quotedForMessage(entry.text) +
                         (decimalComma ? " (write decimals with a point: 0.5, not 0,5)" : ""));
    }
    return *value;
}

// A first row in which no entry is a number is a row of column names, as
// spreadsheets and pandas write them (pandas' index column leaves the first
// name empty), once a row of numbers follows it. A row that mixes names and
// numbers is a mistake, not a header.
std::optional<std::string> headerNames(std::string_view line, char separator) {
    // Names are text: a line with control characters (binary data) is none.
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 && !isBlank(c)) return std::nullopt;
    }
    bool anyName = false;
    std::size_t at = 0;
    while (at < line.size()) {
        // Separators and white space both end a token: any number is no name.
        std::size_t end = line.find_first_of(std::string{separator, ' ', '\t', '\r'}, at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at) {
            if (parseNumber(unquoted(line.substr(at, end - at)))) return std::nullopt;
            anyName = true;
        }
        at = end + 1;
    }
    if (!anyName) return std::nullopt;
    std::string_view names = line.substr(line.find_first_not_of(" \t"));
    while (!names.empty() && isBlank(names.back())) names.remove_suffix(1);
    return std::string(names);
}

// One row of numbers, as many as the rows above have.
void appendRow(Table& table, std::string_view line, const std::string& name, std::size_t lineNumber,
               char separator) {
    std::vector<Entry> entries = splitLine(line, name, lineNumber, false, separator);
    if (table.rows == 0) {
        table.columns = entries.size();
    } else if (entries.size() != table.columns) {
        throw UsageError(name + ":" + std::to_string(lineNumber) + ": " +
                         std::to_string(entries.size()) + " entries, but the rows above have " +
                         std::to_string(table.columns));
    }
    for (const Entry& entry : entries) {
        table.values.push_back(parseEntry(entry, name, lineNumber, separator));
        table.complex = table.complex || table.values.back().complex;
    }
    ++table.rows;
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

HostArrayPtr parseTextTable(std::string_view text, const std::string& name, std::string* header) {
    Table table;
    std::size_t lineNumber = 0;
    std::optional<char> separator;  // decided by the first row
    // A first row of names is a header only once a row of numbers follows it;
    // alone it is data that fails to parse, an error naming it.
    struct PendingHeader {
        std::string_view line;
        std::size_t lineNumber;
        std::string names;
    };
    std::optional<PendingHeader> pending;
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;

        if (!separator) {
            separator = line.find(';') != std::string_view::npos ? ';' : ',';
            if (auto names = headerNames(line, *separator)) {
                pending = PendingHeader{line, lineNumber, *names};
                continue;
            }
        }
        try {
            appendRow(table, line, name, lineNumber, *separator);
        } catch (const std::bad_alloc&) {
            throw UsageError(allocationFailureMessage(
                name + ": cannot hold the " + std::to_string(table.values.size()) +
                    " entries up to line " + std::to_string(lineNumber),
                table.values.capacity() * sizeof(ParsedNumber)));
        }
        if (pending) {
            if (header != nullptr) *header = pending->names;
            pending.reset();
        }
    }
    if (pending) appendRow(table, pending->line, name, pending->lineNumber, *separator);
    return allocatingFor(
        name + ": cannot hold its " + std::to_string(table.values.size()) + " entries as doubles",
        table.values.size() * (table.complex ? 16 : 8), [&] { return toArray(table); });
}

HostArrayPtr readTextTable(const std::string& path, std::string* header) {
    return parseTextTable(readFileBytes(path), path, header);
}

std::vector<std::string> headerColumnNames(std::string_view header) {
    const char separator = header.find(';') != std::string_view::npos   ? ';'
                           : header.find(',') != std::string_view::npos ? ','
                                                                        : '\0';
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
        while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
        names.emplace_back(unquoted(name));
    };
    while (true) {
        if (separator == '\0') {
            const std::size_t start = header.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) return names;
            header.remove_prefix(start);
            const std::size_t end = header.find_first_of(" \t\r");
            add(header.substr(0, end));
            if (end == std::string_view::npos) return names;
            header.remove_prefix(end);
            continue;
        }
        const std::size_t end = header.find(separator);
        add(header.substr(0, end));
        if (end == std::string_view::npos) return names;
        header.remove_prefix(end + 1);
    }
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
    writeFileBytes(path, formatCsv(array));
}

}  // namespace tarvolin::cli
