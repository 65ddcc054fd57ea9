/*
 * Tests the .npy reader and writer against bytes assembled by separate helpers, so that an error
 * shared by both cannot cancel out. Reading tests write a header and raw element bytes to a
 * temporary file, call readNpy, and check the shape, the complex flag and the values in
 * column-major host order. Refused files must raise a UsageError whose text starts with the path.
 * Writing tests compare the output with an expected byte string before reading it back. Where
 * rounding, signed zeros or NaNs matter, values are compared as bit patterns.
 */
#include "npy_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "array_view.h"
#include "npy_bytes.h"
#include "temp_dir.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

using testing::doubleBytes;
using testing::npyHeader;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Element (i, j, k) of a 2 x 3 x 4 array: distinct and easy to recognise.
double valueAt(std::size_t i, std::size_t j, std::size_t k) {
    // The decimal digits are the indices, so element (1, 2, 3) is 123 and a wrong value shows
    // which element was taken in its place. The integers are exact in a double.
    return static_cast<double>(100 * i + 10 * j + k);
}

// Lists the 2 x 3 x 4 values in file order. A scale of -1 yields the imaginary parts, which makes
// each one the negative of its real part and exposes swapped parts.
std::vector<double> storedValues(bool fortran, double scale = 1) {
    std::vector<double> values;
    if (fortran) {
        // Fortran order varies the first index fastest, so i is the innermost loop; the C order
        // below has k innermost.
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t i = 0; i < 2; ++i) values.push_back(scale * valueAt(i, j, k));
    } else {
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 4; ++k) values.push_back(scale * valueAt(i, j, k));
    }
    return values;
}

void expectHostOrder(const HostArray& array, bool complex) {
    // A failed ASSERT returns from this helper alone, and the loops below are skipped because
    // their indexing relies on this shape and on imagData being present.
    ASSERT_EQ(dimensionsOf(array), (std::vector<std::size_t>{2, 3, 4}));
    ASSERT_EQ(isComplex(array), complex);
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t i = 0; i < 2; ++i) {
                // Column-major offset with strides 1, 2 and 2 * 3 = 6: element (1, 2, 3) is at 1 +
                // 4 + 18 = 23, the last of 24.
                std::size_t at = i + 2 * j + 6 * k;
                EXPECT_EQ(array.realData[at], valueAt(i, j, k)) << i << j << k;
                if (complex) {
                    EXPECT_EQ(array.imagData[at], -valueAt(i, j, k));
                }
            }
}

// The file stores complex elements as adjacent real and imaginary parts, whereas the host array
// keeps two separate blocks. im must be at least as long as re.
std::vector<double> interleave(const std::vector<double>& re, const std::vector<double>& im) {
    std::vector<double> both;
    for (std::size_t n = 0; n < re.size(); ++n) {
        both.push_back(re[n]);
        both.push_back(im[n]);
    }
    return both;
}

TEST(ReadNpy, ReadsEveryOrderAndEndiannessIntoColumnMajorOrder) {
    TempDir dir;
    for (bool fortran : {false, true}) {
        for (bool bigEndian : {false, true}) {
            for (bool complex : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "fortran " << fortran << " big-endian "
                                                  << bigEndian << " complex " << complex);
                std::string descr = std::string(bigEndian ? ">" : "<") + (complex ? "c16" : "f8");
                std::vector<double> data = storedValues(fortran);
                // Both parts are listed in the same storage order before they are interleaved, or
                // the pairs would belong to different elements.
                if (complex) data = interleave(data, storedValues(fortran, -1));
                writeBytes(dir / "a.npy",
                           npyHeader(descr, fortran, "(2, 3, 4)") + doubleBytes(data, bigEndian));
                expectHostOrder(*readNpy(dir / "a.npy"), complex);
            }
        }
    }
}

TEST(ReadNpy, GivesLowDimensionalArraysTwoDimensions) {
    TempDir dir;
    struct Case {
        const char* shape;
        std::size_t values;
        std::vector<std::size_t> dims;
    };
    // One dimension becomes a column and a scalar becomes 1 x 1, while shapes that already have
    // two dimensions stay as they are, including one with no elements.
    for (const Case& c : {Case{"(3,)", 3, {3, 1}}, Case{"()", 1, {1, 1}}, Case{"(0, 2)", 0, {0, 2}},
                          Case{"(1, 4)", 4, {1, 4}}}) {
        SCOPED_TRACE(c.shape);
        std::vector<double> data(c.values);
        for (std::size_t n = 0; n < c.values; ++n) data[n] = 0.5 + static_cast<double>(n);
        writeBytes(dir / "a.npy", npyHeader("<f8", false, c.shape) + doubleBytes(data));
        HostArrayPtr array = readNpy(dir / "a.npy");
        EXPECT_EQ(dimensionsOf(*array), c.dims);
        EXPECT_EQ(std::vector<double>(array->realData, array->realData + c.values), data);
    }
}

TEST(ReadNpy, NamesTheFileInEveryError) {
    TempDir dir;
    const std::string path = dir / "bad.npy";
    struct Case {
        std::string bytes;
        std::string message;
    };
    // In the unsupported types the data length fits the header: two '<U4' elements take 2 * 16 =
    // 32 bytes, the size of four doubles. The type is thus the one thing left to object to. The
    // length cases go both ways, too few bytes and too many.
    const Case cases[] = {
        {npyHeader("<U4", false, "(2,)") + doubleBytes({1, 2, 3, 4}),
         "unsupported .npy data type '<U4' (bool, int8 to int64, uint8 to uint64, float16 to "
         "float64, complex64 or complex128 expected)"},
        {npyHeader("<f16", false, "(2,)") + doubleBytes({1, 2, 3, 4}),
         "unsupported .npy data type '<f16' (bool, int8 to int64, uint8 to uint64, float16 to "
         "float64, complex64 or complex128 expected)"},
        {npyHeader("|O", false, "(2,)") + doubleBytes({1, 2}),
         "unsupported .npy data type '|O' (bool, int8 to int64, uint8 to uint64, float16 to "
         "float64, complex64 or complex128 expected)"},
        {npyHeader("<i8", false, "(2,)") + doubleBytes({1}),
         "truncated .npy data: 16 bytes expected, 8 present"},
        {npyHeader("<f8", false, "(2, 2)") + doubleBytes({1, 2, 3}),
         "truncated .npy data: 32 bytes expected, 24 present"},
        {npyHeader("<c16", true, "(2,)") + doubleBytes({1, 2, 3}),
         "truncated .npy data: 32 bytes expected, 24 present"},
        {npyHeader("<f8", false, "(1,)") + doubleBytes({1, 2}), "8 bytes after the .npy data"},
        {npyHeader("<f8", false, "(1,)").substr(0, 40), "truncated .npy header"},
        {"1,2,3\n", "not a .npy file"},
        {npyHeader("<f8", false, "(-1,)"), "bad dimension in the .npy 'shape'"},
        {npyHeader("<f8", false, "(2, +3)") + doubleBytes({1, 2, 3, 4, 5, 6}),
         "bad dimension in the .npy 'shape'"},
        // No elements, but a dimension beyond what the host holds (found by fuzzing).
        {npyHeader("<f8", true, "(0, 333333333333333)"),
         "array of 0 x 333333333333333 elements is too large"},
    };
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
        // ADD_FAILURE records a missing error without leaving the loop, so the remaining cases
        // still run. The expected text is the whole message, path included.
        try {
            readNpy(path);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), path + ": " + c.message);
        }
    }
    try {
        readNpy(dir / "missing.npy");
        ADD_FAILURE();
    } catch (const UsageError& error) {
        EXPECT_EQ(error.what(),
                  (dir / "missing.npy") + ": cannot open the file: No such file or directory");
    }
}

// Elements of `size` bytes each, given as their bit patterns, in either byte order.
std::string wordBytes(const std::vector<std::uint64_t>& words, std::size_t size, bool bigEndian) {
    std::string bytes;
    for (std::uint64_t word : words) {
        for (std::size_t i = 0; i < size; ++i) {
            // Takes the low byte first, or the high one first for big-endian. With size 2, the
            // word 0xfe01 gives 01 fe or fe 01; bits above size bytes are ignored.
            const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes += static_cast<char>((word >> shift) & 0xff);
        }
    }
    return bytes;
}

std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// Every NumPy numeric type, its elements written as bit patterns from the
// type's own definition and the values they stand for worked out by hand.
TEST(ReadNpy, ReadsEveryNumericTypeExactly) {
    // words is what the file contains, re and im what must come out. Complex types need two words
    // per element, real part first, and size then counts one part: 4 for c8, 8 for c16.
    struct Case {
        std::string type;  // without the byte order
        std::size_t size;  // bytes of one part
        bool complex;
        std::vector<std::uint64_t> words;  // two per element when complex
        std::vector<double> re;
        std::vector<double> im;
    };
    // 2^53; above it doubles are at least 2 apart, so not every integer has one.
    const double two53 = 9007199254740992.0;
    // The integer cases take the ends of the narrower ranges, where a wrong sign or width shows:
    // 0xff is -1 as i1 but 255 as u1. The 64-bit values are chosen to be exact as doubles; those
    // that are not belong to the refusal test below.
    const Case cases[] = {
        {"b1", 1, false, {0, 1, 1}, {0, 1, 1}, {}},
        {"i1", 1, false, {0x80, 0x7f, 0xff}, {-128, 127, -1}, {}},
        {"u1", 1, false, {0xff, 0, 7}, {255, 0, 7}, {}},
        {"i2", 2, false, {0x8000, 0x7fff, 0xfffe}, {-32768, 32767, -2}, {}},
        {"u2", 2, false, {0xffff, 1, 0x8000}, {65535, 1, 32768}, {}},
        {"i4",
         4,
         false,
         {0x80000000, 0x7fffffff, 0xffffffff},
         {-2147483648.0, 2147483647.0, -1},
         {}},
        {"u4", 4, false, {0xffffffff, 0, 3}, {4294967295.0, 0, 3}, {}},
        // 2^53, -2^53 and 2^62 are doubles; so is every integer below 2^53.
        {"i8",
         8,
         false,
         {0x20000000000000, 0xffe0000000000000, 0x4000000000000000},
         {two53, -two53, 4611686018427387904.0},
         {}},
        {"u8",
         8,
         false,
         {0x8000000000000000, 0x1fffffffffffff, 0},
         {9223372036854775808.0, two53 - 1, 0},
         {}},
        // binary16: 1, -2, the smallest subnormal 2^-24, the largest 65504, infinity.
        {"f2",
         2,
         false,
         {0x3c00, 0xc000, 0x0001, 0x7bff, 0x7c00},
         {1, -2, std::ldexp(1.0, -24), 65504, INFINITY},
         {}},
        // binary32: 1.5, the smallest subnormal 2^-149, -0.
        {"f4",
         4,
         false,
         {0x3fc00000, 0x00000001, 0x80000000},
         {1.5, std::ldexp(1.0, -149), -0.0},
         {}},
        {"f8", 8, false, {bitsOf(0.1), bitsOf(-1e300)}, {0.1, -1e300}, {}},
        {"c8", 4, true, {0x3f800000, 0xbf000000, 0x00000000, 0x40400000}, {1, 0}, {-0.5, 3}},
        {"c16",
         8,
         true,
         {bitsOf(0.25), bitsOf(-4), bitsOf(1e-300), bitsOf(7)},
         {0.25, 1e-300},
         {-4, 7}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (bool bigEndian : {false, true}) {
            const std::size_t count = c.re.size();
            // Single bytes have no byte order and are marked "|", so for those types both passes
            // write the same file.
            const std::string order = c.size == 1 ? "|" : bigEndian ? ">" : "<";
            SCOPED_TRACE(order + c.type);
            std::string shape = "(";
            shape += std::to_string(count);
            shape += ",)";
            writeBytes(dir / "a.npy", npyHeader(order + c.type, false, shape) +
                                          wordBytes(c.words, c.size, bigEndian));
            HostArrayPtr array = readNpy(dir / "a.npy");
            ASSERT_EQ(dimensionsOf(*array), (std::vector<std::size_t>{count, 1}));
            ASSERT_EQ(isComplex(*array), c.complex);
            for (std::size_t n = 0; n < count; ++n) {
                // Comparing bits tells -0 from 0, which the binary32 case needs.
                EXPECT_EQ(bitsOf(array->realData[n]), bitsOf(c.re[n])) << n;
                if (c.complex) {
                    EXPECT_EQ(bitsOf(array->imagData[n]), bitsOf(c.im[n])) << n;
                }
            }
        }
    }
}

TEST(ReadNpy, KeepsTheSignAndPayloadOfNarrowNans) {
    TempDir dir;
    // A signalling binary32 NaN with payload 1 and a negative binary16 NaN with
    // payload 0x155: the fraction bits move to the top of binary64's fraction.
    writeBytes(dir / "f4.npy", npyHeader("<f4", false, "(1,)") + wordBytes({0x7f800001}, 4, false));
    // Widening adds 52 - 23 = 29 fraction bits, so payload 1 becomes 0x20000000. The quiet bit
    // stays clear, although an ordinary floating-point conversion would usually set it.
    EXPECT_EQ(bitsOf(readNpy(dir / "f4.npy")->realData[0]), 0x7ff0000020000000u);
    writeBytes(dir / "f2.npy", npyHeader("<f2", false, "(1,)") + wordBytes({0xfd55}, 2, false));
    // The shift is 52 - 10 = 42 bits: 0x155 becomes 0x5540000000000 below the sign and an exponent
    // of all ones.
    EXPECT_EQ(bitsOf(readNpy(dir / "f2.npy")->realData[0]), 0xfff5540000000000u);
}

TEST(ReadNpy, RefusesIntegersThatNoDoubleHoldsNamingTheFirstInNumpyOrder) {
    TempDir dir;
    const std::string path = dir / "big.npy";
    struct Case {
        std::string type;
        bool fortran;
        std::string shape;
        std::vector<std::uint64_t> words;
        std::string message;
    };
    // 0x20000000000001 is 2^53 + 1, which lies between the doubles 2^53 and 2^53 + 2. The first
    // case has two such values and must report the earlier one. The others come close to the
    // limits of the signed and unsigned types, where the message must still print the exact
    // integer and not a rounded one.
    const Case cases[] = {
        {"<i8",
         false,
         "(3,)",
         {1, 0x20000000000001, 0x20000000000003},
         "element [1] is 9007199254740993"},
        {"<i8", false, "(1,)", {0x8000000000000001}, "element [0] is -9223372036854775807"},
        {"<u8", false, "(2,)", {0, 0xffffffffffffffff}, "element [1] is 18446744073709551615"},
        // Stored column by column, [1, 0] comes first on disk but [0, 1]
        // first in NumPy's order.
        {"<i8",
         true,
         "(2, 2)",
         {0, 0x20000000000001, 0x7fffffffffffffff, 0},
         "element [0, 1] is 9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        writeBytes(path, npyHeader(c.type, c.fortran, c.shape) + wordBytes(c.words, 8, false));
        // The index, the integer and the explanation are all compared, so a change to the wording
        // has to be repeated here.
        try {
            readNpy(path);
            ADD_FAILURE() << "no error";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), path + ": " + c.message +
                                        ", which a double cannot hold exactly (every integer up "
                                        "to 2^53 in magnitude fits)");
        }
    }
}

TEST(WriteNpy, TakesAVersion2HeaderWhenVersion1CannotHoldIt) {
    // Each further dimension adds the three characters ", 1". The unpadded dictionary has 63052
    // characters for 21000 dimensions and 66052 for 22000, on either side of the 65535 that 16
    // bits can count.
    for (std::size_t dims : {2u, 21000u, 22000u, 30000u}) {
        SCOPED_TRACE(dims);
        // With 2 in front and ones after it the array has two elements however many dimensions
        // there are, so only the header grows.
        std::vector<std::size_t> shape(dims, 1);
        shape[0] = 2;
        HostArrayPtr array = makeArray(shape, false);
        array->realData[0] = 0.5;
        array->realData[1] = -3;
        const std::string bytes = formatNpy(*array);
        std::string dict = "{'descr': '<f8', 'fortran_order': True, 'shape': (2";
        for (std::size_t k = 1; k < dims; ++k) dict += ", 1";
        dict += "), }";
        // Version 1.0 counts the header in 16 bits, 2.0 in 32 bits; either
        // pads the header with spaces and a newline to a multiple of 64 bytes.
        auto pad = [&](std::size_t prefix) {
            // The prefix is the magic, the version and the length field, 10 bytes in version 1.0
            // and 12 in 2.0. It counts towards the multiple of 64, and the + 1 reserves room for
            // the newline.
            std::string text = dict;
            while ((prefix + text.size() + 1) % 64 != 0) text += ' ';
            return text + '\n';
        };
        // The padded length decides, since padding is part of what the length field counts.
        const bool version1 = pad(10).size() <= 65535;
        const std::string padded = pad(version1 ? 10 : 12);
        // The zero minor version is added as a character; within a string literal it would end the
        // text.
        std::string expected = std::string("\x93NUMPY") + (version1 ? '\x01' : '\x02') + '\x00';
        // The length is little-endian, in two bytes or four.
        for (std::size_t i = 0; i < (version1 ? 2u : 4u); ++i) {
            expected += static_cast<char>((padded.size() >> (8 * i)) & 0xff);
        }
        expected += padded + doubleBytes({0.5, -3});
        EXPECT_EQ(bytes, expected);
        // Makes sure that the chosen sizes really exercise both versions.
        EXPECT_EQ(dims >= 22000, !version1);
        // The reader has to accept the longer header too and keep the trailing ones in the shape.
        HostArrayPtr back = parseNpy(bytes, "y.npy");
        EXPECT_EQ(dimensionsOf(*back), shape);
        EXPECT_EQ(back->realData[1], -3);
    }
}

TEST(WriteNpy, WritesFortranOrderWithTheArraysShape) {
    TempDir dir;
    HostArrayPtr array = makeArray({2, 3, 4}, true);
    // The values differ in both parts, so an element out of place or a swapped part changes the
    // bytes. The first imaginary part is -0, whose sign the byte comparison covers.
    for (std::size_t n = 0; n < 24; ++n) {
        array->realData[n] = static_cast<double>(n) + 0.25;
        array->imagData[n] = -static_cast<double>(n);
    }
    writeNpy(dir / "y.npy", *array);
    std::vector<double> re(array->realData, array->realData + 24);
    std::vector<double> im(array->imagData, array->imagData + 24);
    // The host array is already column-major, so the expected data is its elements in memory
    // order, interleaved, with the header marked as Fortran order.
    EXPECT_EQ(readBytes(dir / "y.npy"),
              npyHeader("<c16", true, "(2, 3, 4)") + doubleBytes(interleave(re, im)));

    HostArrayPtr back = readNpy(dir / "y.npy");
    EXPECT_EQ(dimensionsOf(*back), dimensionsOf(*array));
    EXPECT_EQ(std::vector<double>(back->imagData, back->imagData + 24), im);
}

}  // namespace
}  // namespace tarvolin::cli
