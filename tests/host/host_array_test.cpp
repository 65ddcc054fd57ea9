/*
 * Creates arrays through the host's services and checks that what those services report agrees
 * with the public header fields, for numeric, int32 and object arrays. The tests also change or
 * hide header fields, as callers may, and expect the services to go on giving the right
 * dimensions. Refused requests must throw HostError and leave nothing allocated, which is checked
 * by reading haLiveArrayCount before and after. Most arrays are held in a HostArrayPtr, so leaving
 * a scope is what releases them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/error.h"

namespace {

using Dims = std::vector<std::size_t>;

// Copies the list that haGetDimensions returns, so the result can be compared after the array
// changes. It reads only dimCount from the header and therefore also works on arrays whose
// dimStorage is hidden or overwritten.
Dims dimensionsOf(const HostArray* array) {
    const std::size_t* dims = haGetDimensions(array);
    return Dims(dims, dims + array->dimCount);
}

// The header's own view of the dimension list, valid without haDimsByServiceFlag.
Dims headerDimensions(const HostArray* array) {
    // Up to two dimensions sit in the header itself, and more are reached through the list
    // pointer. Two counts are returned even for a scalar or a vector, because creation pads
    // shorter lists to two dimensions.
    if (array->dimCount <= 2) return {array->dimStorage.counts[0], array->dimStorage.counts[1]};
    return Dims(array->dimStorage.list, array->dimStorage.list + array->dimCount);
}

// An empty Dims passes a count of 0 with a pointer that may be null, so creation has to accept a
// null list when the count is zero.
HostArrayPtr makeNumeric(const Dims& dims, std::int32_t classId, int complexity) {
    return HostArrayPtr(haCreateNumericArray(static_cast<std::int32_t>(dims.size()), dims.data(),
                                             classId, complexity));
}

// One creation request and what must come of it. Lists shorter than two are padded with ones,
// while trailing ones that were given stay, so {2, 1, 1, 1} keeps four dimensions. The element
// count is the product of all dimensions, and n is the product of all but the first: {2, 3, 4}
// gives 24 and 12, {0, 3} gives 0 and 3.
struct ShapeCase {
    Dims given;
    Dims kept;
    std::size_t elements;
    std::size_t n;
};

// The two sizes around the page boundary are 262143 doubles, which is 2097144 bytes or 8 short of
// 2 MiB, and 131072 x 2 doubles, which is 2 MiB exactly.
const ShapeCase shapeCases[] = {
    {{}, {1, 1}, 1, 1},
    {{5}, {5, 1}, 5, 1},
    {{0}, {0, 1}, 0, 1},
    {{3, 4}, {3, 4}, 12, 4},
    {{0, 3}, {0, 3}, 0, 3},
    {{3, 0}, {3, 0}, 0, 0},
    {{2, 3, 4}, {2, 3, 4}, 24, 12},
    {{2, 3, 1}, {2, 3, 1}, 6, 3},
    {{2, 1, 1, 1}, {2, 1, 1, 1}, 2, 1},
    {{4, 0, 2}, {4, 0, 2}, 0, 0},
    {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 120, 120},
    // Either side of 2 MiB of doubles, where the elements come from fresh pages.
    {{262143, 1}, {262143, 1}, 262143, 1},
    {{131072, 2}, {131072, 2}, 262144, 2},
    {{1000, 3, 100}, {1000, 3, 100}, 300000, 300},
};

// Labels a shape in failure traces; {3, 4} becomes "[3 4 ]".
std::string describe(const Dims& dims) {
    std::string text = "[";
    for (std::size_t size : dims) text += std::to_string(size) + " ";
    return text + "]";
}

}  // namespace

// Runs each shape both real and complex, because the imaginary part adds a second block that must
// be zeroed and kept apart from the first.
TEST(HostArray, ShapesStorageAndZeroedData) {
    for (const ShapeCase& shape : shapeCases) {
        for (int complexity : {haReal, haComplex}) {
            SCOPED_TRACE(describe(shape.given) + (complexity == haComplex ? " complex" : " real"));
            HostArrayPtr array = makeNumeric(shape.given, haDoubleClass, complexity);
            EXPECT_EQ(array->dimCount, static_cast<std::int32_t>(shape.kept.size()));
            EXPECT_EQ(dimensionsOf(array.get()), shape.kept);
            EXPECT_EQ(headerDimensions(array.get()), shape.kept);
            EXPECT_EQ(haGetNumberOfElements(array.get()), shape.elements);
            EXPECT_EQ(haGetN(array.get()), shape.n);
            EXPECT_EQ(haGetClassID(array.get()), haDoubleClass);
            EXPECT_EQ(haIsComplex(array.get()), complexity == haComplex);
            EXPECT_EQ((array->flags & haComplexFlag) != 0, complexity == haComplex);
            // While this flag is clear the header's dimStorage may be read directly, which is what
            // headerDimensions above relies on.
            EXPECT_EQ((array->flags & haDimsByServiceFlag), 0u);
            // The real part must exist even for shapes without elements, such as {4, 0, 2}. These
            // two checks are assertions because the loops below go through the pointers.
            ASSERT_NE(array->realData, nullptr);
            ASSERT_EQ(array->imagData != nullptr, complexity == haComplex);
            // Counting the nonzero values gives a single expectation per array instead of one for
            // each of up to 300000 elements. A NaN would be counted too, since it compares unequal
            // to 0.0.
            std::size_t nonzero = 0;
            for (std::size_t i = 0; i < shape.elements; ++i) {
                nonzero += array->realData[i] != 0.0;
                if (array->imagData != nullptr) nonzero += array->imagData[i] != 0.0;
            }
            EXPECT_EQ(nonzero, 0u);
            // Every element of either part is its own: writing all of one
            // part leaves the other as it was.
            for (std::size_t i = 0; i < shape.elements; ++i) array->realData[i] = 1.0;
            if (array->imagData != nullptr) {
                // The count carries on from the zero checked above, so any imaginary element
                // changed by the writes to the real part makes it positive.
                for (std::size_t i = 0; i < shape.elements; ++i)
                    nonzero += array->imagData[i] != 0.0;
                EXPECT_EQ(nonzero, 0u);
            }
        }
    }
}

TEST(HostArray, DoubleMatrixIsATwoDimensionalDoubleArray) {
    HostArrayPtr matrix(haCreateDoubleMatrix(3, 7, haComplex));
    EXPECT_EQ(dimensionsOf(matrix.get()), (Dims{3, 7}));
    EXPECT_TRUE(haIsComplex(matrix.get()));
    EXPECT_TRUE(haIsClass(matrix.get(), "double"));
}

// haIsComplex needs both haComplexFlag and a non-null imagData; each is taken away in turn here,
// and then the flag is set on an array that has no imaginary part.
TEST(HostArray, ComplexOnlyWhenFlagAndImaginaryPartsBothHold) {
    HostArrayPtr complexArray = makeDoubleArray({2, 2}, true);
    HostArrayPtr realArray = makeDoubleArray({2, 2}, false);
    EXPECT_TRUE(haIsComplex(complexArray.get()));

    // Each header change below is one a caller may make; release must still free
    // the imaginary parts through the host's storage.
    double* imag = complexArray->imagData;
    complexArray->imagData = nullptr;
    EXPECT_FALSE(haIsComplex(complexArray.get()));
    // The pointer is put back first so that the next check fails for the missing flag alone.
    complexArray->imagData = imag;
    complexArray->flags &= ~haComplexFlag;
    EXPECT_FALSE(haIsComplex(complexArray.get()));

    realArray->flags |= haComplexFlag;
    EXPECT_FALSE(haIsComplex(realArray.get()));
}

// With no elements there is nothing to store, yet both pointers must be non-null: a null imagData
// would make haIsComplex report a real array.
TEST(HostArray, EmptyComplexArrayStaysComplex) {
    HostArrayPtr empty = makeDoubleArray({0, 3}, true);
    EXPECT_EQ(haGetNumberOfElements(empty.get()), 0u);
    EXPECT_NE(empty->realData, nullptr);
    EXPECT_TRUE(haIsComplex(empty.get()));
}

// Once the storage is hidden, headerDimensions no longer applies, so only the service results are
// compared. Both header layouts are covered, the inline counts with 3 x 4 and the list with 2 x 3
// x 4.
TEST(HostArray, HiddenDimensionsOnlyThroughTheService) {
    for (const ShapeCase& shape :
         {ShapeCase{{3, 4}, {3, 4}, 12, 4}, ShapeCase{{2, 3, 4}, {2, 3, 4}, 24, 12}}) {
        SCOPED_TRACE(describe(shape.given));
        HostArrayPtr array = makeDoubleArray(shape.given, false);
        haHideDimensionStorage(array.get());
        EXPECT_NE(array->flags & haDimsByServiceFlag, 0u);
        EXPECT_EQ(array->dimStorage.counts[0], 0u);
        EXPECT_EQ(array->dimStorage.counts[1], 0u);
        EXPECT_EQ(dimensionsOf(array.get()), shape.kept);
        EXPECT_EQ(haGetNumberOfElements(array.get()), shape.elements);
        EXPECT_EQ(haGetN(array.get()), shape.n);
    }
}

// The array is also released with its header still overwritten, so neither the queries nor the
// release may depend on these counts.
TEST(HostArray, ServicesIgnoreAScribbledHeader) {
    HostArrayPtr array = makeDoubleArray({2, 3, 4}, false);
    array->dimStorage.counts[0] = 12345;
    array->dimStorage.counts[1] = 67890;
    EXPECT_EQ(dimensionsOf(array.get()), (Dims{2, 3, 4}));
    EXPECT_EQ(haGetNumberOfElements(array.get()), 24u);
}

// The limit applies to the product and to each single dimension. 2^32 x 2^32 wraps to 0 in 64 bits
// and would pass as empty if simply multiplied; 2^20 x 2^20 x 2 is 2^41, which does not wrap but
// exceeds haMaxElements, 2^40. A dimension of 2^40 + 1 is refused even beside a zero. A lone
// dimension is named in its padded form, with "x 1".
TEST(HostArray, TooLargeIsAnErrorNamingTheDimensions) {
    const std::size_t two32 = std::size_t{1} << 32;
    const std::size_t sizeMax = std::numeric_limits<std::size_t>::max();
    const struct {
        Dims dims;
        std::string message;
    } cases[] = {
        {{two32, two32}, "array of 4294967296 x 4294967296 elements is too large"},
        {{haMaxElements + 1}, "array of 1099511627777 x 1 elements is too large"},
        {{sizeMax, 2}, "array of " + std::to_string(sizeMax) + " x 2 elements is too large"},
        {{1u << 20, 1u << 20, 2}, "array of 1048576 x 1048576 x 2 elements is too large"},
        {{0, haMaxElements + 1}, "array of 0 x 1099511627777 elements is too large"},
    };
    const std::size_t live = haLiveArrayCount();
    for (const auto& tooLarge : cases) {
        // The limit counts elements, not bytes, so both classes must give the same message.
        for (std::int32_t classId : {haDoubleClass, haInt32Class}) {
            try {
                makeNumeric(tooLarge.dims, classId, haReal);
                ADD_FAILURE() << "no error for " << tooLarge.message;
            } catch (const HostError& error) {
                EXPECT_EQ(error.what(), tooLarge.message);
            }
        }
        // Front ends ask the same question before they copy anything.
        try {
            haCheckedDimensions(tooLarge.dims);
            ADD_FAILURE() << "no error for " << tooLarge.message;
        } catch (const HostError& error) {
            EXPECT_EQ(error.what(), tooLarge.message);
        }
    }
    EXPECT_EQ(haLiveArrayCount(), live);
}

// haCheckedDimensions has to pad exactly as creation does, {} to {1, 1} and {5} to {5, 1}, so that
// a caller can know the final shape before an array exists.
TEST(HostArray, CheckedDimensionsAreTheOnesArraysKeep) {
    for (const Dims& dims : {Dims{}, Dims{5}, Dims{0}, Dims{3, 4}, Dims{2, 1, 1}, Dims{0, 2, 3}}) {
        HostArrayPtr array = makeDoubleArray(dims, false);
        const std::size_t* kept = haGetDimensions(array.get());
        EXPECT_EQ(haCheckedDimensions(dims), Dims(kept, kept + array->dimCount));
    }
}

// The accepted side of the limit: 2^40 itself is allowed next to a zero, while 2^40 + 1 is refused
// above. N still reports the full 2^40 although there are no elements.
TEST(HostArray, EmptyArrayMayHaveTheLargestDimension) {
    HostArrayPtr array = makeDoubleArray({0, haMaxElements}, true);
    EXPECT_EQ(haGetNumberOfElements(array.get()), 0u);
    EXPECT_EQ(haGetN(array.get()), haMaxElements);
}

// Each row departs from a valid 2 x 2 request in one respect, so its error can have only one
// cause. Only the exception type is checked, not the wording.
TEST(HostArray, InvalidCreationArgumentsAreHostErrors) {
    const std::size_t dims[2] = {2, 2};
    const struct {
        const char* what;
        std::int32_t dimCount;
        const std::size_t* dims;
        std::int32_t classId;
        int complexity;
    } cases[] = {
        {"negative dimension count", -1, dims, haDoubleClass, haReal},
        {"missing dimension list", 2, nullptr, haDoubleClass, haReal},
        {"object class", 2, dims, haObjectClass, haReal},
        {"unknown class", 2, dims, 99, haReal},
        {"complex int32", 2, dims, haInt32Class, haComplex},
        {"complexity 2", 2, dims, haDoubleClass, 2},
    };
    const std::size_t live = haLiveArrayCount();
    for (const auto& invalid : cases) {
        EXPECT_THROW(haCreateNumericArray(invalid.dimCount, invalid.dims, invalid.classId,
                                          invalid.complexity),
                     HostError)
            << invalid.what;
    }
    EXPECT_EQ(haLiveArrayCount(), live);
}

TEST(HostArray, Int32ArraysKeepInt32Data) {
    const Dims dims{3, 2};
    HostArrayPtr array = makeNumeric(dims, haInt32Class, haReal);
    EXPECT_EQ(haGetClassID(array.get()), haInt32Class);
    EXPECT_EQ(dimensionsOf(array.get()), dims);
    std::int32_t* data = haGetInt32Data(array.get());
    ASSERT_NE(data, nullptr);
    // Int32 data lives at the address held in realData, whose type is a pointer to double. For
    // this class the elements must be reached through haGetInt32Data, which in turn returns null
    // for a double array.
    EXPECT_EQ(static_cast<void*>(data), static_cast<void*>(array->realData));
    EXPECT_EQ(array->imagData, nullptr);
    EXPECT_FALSE(haIsComplex(array.get()));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(data[i], 0);

    HostArrayPtr doubles = makeDoubleArray(dims, false);
    EXPECT_EQ(haGetInt32Data(doubles.get()), nullptr);
}

// Object arrays match on their whole class name: neither the leading part "brume" nor the similar
// "brume.xrounder" is accepted.
TEST(HostArray, ClassTestByName) {
    auto object = std::make_shared<HostObject>("brume.rounder");
    HostArrayPtr doubles = makeDoubleArray({1, 1}, false);
    HostArrayPtr ints(haCreateInt32Array(0, nullptr));
    HostArrayPtr carrier(haCreateObjectArray(object, "brume.rounder"));
    const struct {
        const HostArray* array;
        const char* name;
        bool is;
    } cases[] = {
        {doubles.get(), "double", true},
        {doubles.get(), "int32", false},
        {doubles.get(), "brume.rounder", false},
        {ints.get(), "int32", true},
        {ints.get(), "double", false},
        {carrier.get(), "brume.rounder", true},
        {carrier.get(), "brume.xrounder", false},
        {carrier.get(), "brume", false},
        {carrier.get(), "double", false},
        {carrier.get(), "", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(haIsClass(test.array, test.name), test.is) << test.name;
    }
}

TEST(HostArray, ObjectArraysShareTheirObject) {
    auto object = std::make_shared<HostObject>("kelp.rounder");
    std::weak_ptr<HostObject> watch = object;
    // With a null name the array takes its class name from the object, as the haIsClass check
    // below shows.
    HostArrayPtr carrier(haCreateObjectArray(object, nullptr));
    // Drops the test's own reference, leaving the array as sole owner. The object can then only
    // expire when the array is released.
    object.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(haGetObject(carrier.get()), watch.lock());
    EXPECT_TRUE(haIsClass(carrier.get(), "kelp.rounder"));
    EXPECT_EQ(haGetClassID(carrier.get()), haObjectClass);
    EXPECT_EQ(dimensionsOf(carrier.get()), (Dims{1, 1}));
    EXPECT_EQ(carrier->realData, nullptr);
    EXPECT_EQ(carrier->imagData, nullptr);
    carrier.reset();
    EXPECT_TRUE(watch.expired());

    HostArrayPtr doubles = makeDoubleArray({1, 1}, false);
    EXPECT_EQ(haGetObject(doubles.get()), nullptr);
}

TEST(HostArray, LiveCountFollowsCreationAndRelease) {
    const std::size_t live = haLiveArrayCount();
    {
        HostArrayPtr a = makeDoubleArray({2, 2}, true);
        HostArrayPtr b(haCreateInt32Array(1, std::vector<std::size_t>{4}.data()));
        // A null object is accepted when a class name is given, and the array counts as live like
        // any other.
        HostArrayPtr c(haCreateObjectArray(nullptr, "empty"));
        EXPECT_EQ(haLiveArrayCount(), live + 3);
    }
    EXPECT_EQ(haLiveArrayCount(), live);
    // Destroying null must do nothing, and in particular must not lower the count.
    haDestroyArray(nullptr);
    EXPECT_EQ(haLiveArrayCount(), live);
}
