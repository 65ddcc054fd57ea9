#include "npy_file.h"

#include <gtest/gtest.h>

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
    return static_cast<double>(100 * i + 10 * j + k);
}

std::vector<double> storedValues(bool fortran, double scale = 1) {
    std::vector<double> values;
    if (fortran) {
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
    ASSERT_EQ(dimensionsOf(array), (std::vector<std::size_t>{2, 3, 4}));
    ASSERT_EQ(isComplex(array), complex);
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t i = 0; i < 2; ++i) {
                std::size_t at = i + 2 * j + 6 * k;
                EXPECT_EQ(array.realData[at], valueAt(i, j, k)) << i << j << k;
                if (complex) {
                    EXPECT_EQ(array.imagData[at], -valueAt(i, j, k));
                }
            }
}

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
    const Case cases[] = {
        {npyHeader("<f4", false, "(2,)") + doubleBytes({1}),
         "unsupported .npy data type '<f4' (float64 or complex128 expected)"},
        {npyHeader("<i8", false, "(2,)") + doubleBytes({1, 2}),
         "unsupported .npy data type '<i8' (float64 or complex128 expected)"},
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
    };
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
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
        EXPECT_EQ(error.what(), (dir / "missing.npy") + ": cannot open the file");
    }
}

TEST(WriteNpy, WritesFortranOrderWithTheArraysShape) {
    TempDir dir;
    HostArrayPtr array = makeArray({2, 3, 4}, true);
    for (std::size_t n = 0; n < 24; ++n) {
        array->realData[n] = static_cast<double>(n) + 0.25;
        array->imagData[n] = -static_cast<double>(n);
    }
    writeNpy(dir / "y.npy", *array);
    std::vector<double> re(array->realData, array->realData + 24);
    std::vector<double> im(array->imagData, array->imagData + 24);
    EXPECT_EQ(readBytes(dir / "y.npy"),
              npyHeader("<c16", true, "(2, 3, 4)") + doubleBytes(interleave(re, im)));

    HostArrayPtr back = readNpy(dir / "y.npy");
    EXPECT_EQ(dimensionsOf(*back), dimensionsOf(*array));
    EXPECT_EQ(std::vector<double>(back->imagData, back->imagData + 24), im);
}

}  // namespace
}  // namespace tarvolin::cli
