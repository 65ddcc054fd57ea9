/*
 * Checks how text tables and inline lists become arrays, and how arrays become CSV text again.
 * Texts are parsed and compared by dimensions, by values in column-major order and by the exact
 * message of the UsageError that bad input throws. Header rows are followed a step further, from
 * the row the parser skipped to the names of its columns. The last tests go the other way,
 * formatting arrays by hand-written expectation and sending them through a file to compare what
 * comes back.
 */
#include "text_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "array_view.h"
#include "temp_dir.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// Copies the values in storage order, so expectations have to list them column by column.
std::vector<double> realParts(const HostArray& array) {
    return std::vector<double>(array.realData, array.realData + elementCount(array));
}

// For complex arrays only; the tests check isComplex() before they call it.
std::vector<double> imaginaryParts(const HostArray& array) {
    return std::vector<double>(array.imagData, array.imagData + elementCount(array));
}

TEST(TextTable, ReadsRowsIntoColumnMajorOrder) {
    struct Case {
        const char* text;
        std::vector<std::size_t> dims;
        std::vector<double> re;  // column-major
    };
    // The first two cases hold the same table with different separators: rows 1 2 3 and 4 5 6 are
    // stored as 1, 4, 2, 5, 3, 6. They also show that runs of blanks count as one separator and
    // that the last line needs no newline. Comments, blank lines and carriage returns add no rows.
    const Case cases[] = {
        {"1,2,3\n4,5,6\n", {2, 3}, {1, 4, 2, 5, 3, 6}},
        {"1 2 3\n4\t5   6", {2, 3}, {1, 4, 2, 5, 3, 6}},
        {"# a comment\n\n 1 , 2\r\n3,4\n\n", {2, 2}, {1, 3, 2, 4}},
        {"1\n2\n3\n", {3, 1}, {1, 2, 3}},
        {"", {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HostArrayPtr array = parseTextTable(c.text, "t.csv");
        EXPECT_EQ(dimensionsOf(*array), c.dims);
        EXPECT_FALSE(isComplex(*array));
        EXPECT_EQ(realParts(*array), c.re);
    }
}

TEST(TextTable, OneComplexEntryMakesTheArrayComplex) {
    // Covers both i and j, a purely imaginary entry, and an exponent whose minus sign must not be
    // taken for the start of the imaginary part. The plain 4 gets an imaginary part of 0.
    HostArrayPtr array = parseTextTable("1.5+2i, -3j\n2.5-1e-3i 4\n", "t.csv");
    ASSERT_TRUE(isComplex(*array));
    EXPECT_EQ(realParts(*array), (std::vector<double>{1.5, 2.5, 0, 4}));
    EXPECT_EQ(imaginaryParts(*array), (std::vector<double>{2, -1e-3, -3, 0}));
    // The way an entry is written decides, not its value: an imaginary part of zero still makes
    // the array complex.
    EXPECT_TRUE(isComplex(*parseTextTable("1+0i\n", "t.csv")));
}

TEST(TextTable, ErrorsNameTheFileLineAndColumn) {
    const std::pair<const char*, const char*> cases[] = {
        {"1,2\n3,x4\n", "t.csv:2:3: not a number: \"x4\""},
        {"1 2\n\n  1.5+ 2\n", "t.csv:3:3: not a number: \"1.5+\""},
        {"1,2\n3\n", "t.csv:2: 1 entries, but the rows above have 2"},
        {"1,,2\n", "t.csv:1:3: empty entry"},
        {"1,2,\n", "t.csv:1:5: empty entry"},
        {",1\n", "t.csv:1:1: empty entry"},
        // Names are a header only in the first row, and only without numbers:
        // a row mixing names and numbers is a mistake, not a header.
        {"1,2x\n3,4\n", "t.csv:1:3: not a number: \"2x\""},
        {"a,b\nc,d\n", "t.csv:2:1: not a number: \"c\""},
        {"1,2\na,b\n", "t.csv:2:1: not a number: \"a\""},
        // With semicolons between entries, a comma is a decimal comma.
        {"0,5;1\n", "t.csv:1:1: not a number: \"0,5\" (write decimals with a point: 0.5, not 0,5)"},
        // A row of names alone, with no row of numbers after it, is no header
        // but data that is not numbers.
        {"0,5;-0,25\n",
         "t.csv:1:1: not a number: \"0,5\" (write decimals with a point: 0.5, not 0,5)"},
        {"0x10\n", "t.csv:1:1: not a number: \"0x10\""},
        {"NA\n", "t.csv:1:1: not a number: \"NA\""},
        {"nan(0x0)\n# nothing more\n", "t.csv:1:1: not a number: \"nan(0x0)\""},
        {"a,b\n\n", "t.csv:1:1: not a number: \"a\""},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseTextTable(text, "t.csv");
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no error for " << text;
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // Control characters in an entry are written out, so that a NUL does not
    // end the message.
    try {
        // The explicit length of 6 carries the text past its NUL; made from the literal alone, the
        // view would end after "1,x".
        parseTextTable(std::string_view("1,x\0y\n", 6), "t.csv");
        ADD_FAILURE() << "no error for a NUL";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "t.csv:1:3: not a number: \"x\\x00y\"");
    }
}

// As spreadsheets and pandas write CSV files.
TEST(TextTable, ReadsSpreadsheetAndPandasFiles) {
    struct Case {
        const char* text;
        std::vector<std::size_t> dims;
        std::vector<double> values;  // column-major
        const char* header;          // skipped row, "" for none
    };
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // after it, and both "1" and "a" are hex digits. The mark must not reach the first number or
    // the header. Headers are expected as written, with quotes and separators, but without the
    // line end.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "1,2\n3,4\n",
         {2, 2},
         {1, 3, 2, 4},
         ""},
        {"\xEF\xBB\xBF"
         "a,b\n1,2\n",
         {1, 2},
         {1, 2},
         "a,b"},
        {",left,right\n0,0.5,-1\n1,2,3\n", {2, 3}, {0, 1, 0.5, 2, -1, 3}, ",left,right"},
        {"x;y\n1.5;2\n-3;4e-1\n", {2, 2}, {1.5, -3, 2, 0.4}, "x;y"},
        {"1;2;3\n", {1, 3}, {1, 2, 3}, ""},
        {"1, 2 # the first row\n# a whole line\n3, 4#\n", {2, 2}, {1, 3, 2, 4}, ""},
        {"\"time\" \"value\"\r\n0 0.25\r\n", {1, 2}, {0, 0.25}, "\"time\" \"value\""},
        // Quoted numbers, as spreadsheets export them.
        {"\"t\",\"v\"\n\"0.5\",\"-1\"\n2,\"3e-1\"\n", {2, 2}, {0.5, 2, -1, 0.3}, "\"t\",\"v\""},
        {"\"0.5\"\n", {1, 1}, {0.5}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string header;
        HostArrayPtr array = parseTextTable(c.text, "t.csv", &header);
        EXPECT_EQ(dimensionsOf(*array), c.dims);
        EXPECT_EQ(realParts(*array), c.values);
        EXPECT_EQ(header, c.header);
    }
}

// Splitting the header is a second step on the text that the parser hands out. Quotes are removed
// there, and a blank inside them does not split a name, so "left channel" remains one column.
TEST(TextTable, HeaderRowsGiveOneNamePerColumn) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"time,left,right\n0,1,2\n", {"time", "left", "right"}},
        // pandas' index column has no name.
        {",left,right\n0,1,2\n", {"", "left", "right"}},
        {"\"time\" ; \"left channel\"\n0;1\n", {"time", "left channel"}},
        {"  time\tleft  right\n0 1 2\n", {"time", "left", "right"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string header;
        // Every text has a row of numbers below the names, without which the first row would be an
        // error and not a header.
        parseTextTable(c.text, "t.csv", &header);
        EXPECT_EQ(headerColumnNames(header), c.names);
    }
}

TEST(Csv, NanPayloadsReadBackToTheSameBits) {
    testing::TempDir dir;
    HostArrayPtr array = makeArray({2, 1}, true);
    // The patterns differ in sign, in payload and in the quiet bit, so a reader that returned one
    // standard NaN for all of them would fail.
    const std::uint64_t bits[] = {0x7ff0000000000001, 0xfff8000000000abc, 0x7ff8000000000000,
                                  0xfffc000000000000};
    array->realData[0] = std::bit_cast<double>(bits[0]);
    array->realData[1] = std::bit_cast<double>(bits[1]);
    array->imagData[0] = std::bit_cast<double>(bits[2]);
    array->imagData[1] = std::bit_cast<double>(bits[3]);
    writeCsv(dir / "a.csv", *array);
    HostArrayPtr back = readTextTable(dir / "a.csv");
    // Compared as integers, because a NaN is unequal even to itself.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->realData[0]), bits[0]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->realData[1]), bits[1]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->imagData[0]), bits[2]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back->imagData[1]), bits[3]);
}

TEST(InlineList, IsAColumn) {
    HostArrayPtr array = parseInlineList("0.5, -0.25+0.1i,3");
    // A list is a column although it is written on one line; as a table the same text would be one
    // row.
    EXPECT_EQ(dimensionsOf(*array), (std::vector<std::size_t>{3, 1}));
    ASSERT_TRUE(isComplex(*array));
    EXPECT_EQ(realParts(*array), (std::vector<double>{0.5, -0.25, 3}));
    EXPECT_EQ(imaginaryParts(*array), (std::vector<double>{0, 0.1, 0}));
    EXPECT_EQ(dimensionsOf(*parseInlineList("")), (std::vector<std::size_t>{0, 1}));
    try {
        parseInlineList("1,two");
        ADD_FAILURE();
    } catch (const UsageError& error) {
        // With no file to name, the message quotes the list itself in front of the line and
        // column.
        EXPECT_STREQ(error.what(), "\"1,two\":1:3: not a number: \"two\"");
    }
}

TEST(Csv, WritesRowsAndComplexEntries) {
    HostArrayPtr array = makeArray({2, 2}, true);
    // Column-major again: the first row of the text takes elements 0 and 2, the second takes 1 and
    // 3. The last imaginary part is a negative zero, whose sign has to show as "0-0i".
    const double re[] = {1, -0.5, 0.1, 0};
    const double im[] = {0, 2, -1e-300, -0.0};
    std::copy(std::begin(re), std::end(re), array->realData);
    std::copy(std::begin(im), std::end(im), array->imagData);
    EXPECT_EQ(formatCsv(*array), "1+0i,0.1-1e-300i\n-0.5+2i,0-0i\n");
    // More than two dimensions: the columns are all the others, column-major.
    HostArrayPtr cube = makeArray({1, 2, 2}, false);
    // One row and 2 * 2 remaining columns, so the elements come out in storage order.
    for (std::size_t n = 0; n < 4; ++n) cube->realData[n] = static_cast<double>(n);
    EXPECT_EQ(formatCsv(*cube), "0,1,2,3\n");
}

TEST(Csv, ReadsBackToTheSameBits) {
    // A fixed seed repeats the same values on each run, and the messages print it so that a
    // failure can be reproduced.
    const std::uint32_t seed = 7;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    testing::TempDir dir;
    HostArrayPtr array = makeArray({5, 3}, true);
    for (std::size_t n = 0; n < 15; ++n) {
        array->realData[n] = uniform(random);
        // Scaled to at most 1e-3 in size, so that small numbers with many digits go through the
        // text as well as large ones.
        array->imagData[n] = uniform(random) * 1e-9;
    }
    writeCsv(dir / "a.csv", *array);
    HostArrayPtr back = readTextTable(dir / "a.csv");
    EXPECT_EQ(dimensionsOf(*back), dimensionsOf(*array)) << "seed " << seed;
    // Exact equality, with no tolerance: the text must carry enough digits to give back the very
    // same double.
    EXPECT_EQ(realParts(*back), realParts(*array)) << "seed " << seed;
    EXPECT_EQ(imaginaryParts(*back), imaginaryParts(*array)) << "seed " << seed;
}

}  // namespace
}  // namespace tarvolin::cli
