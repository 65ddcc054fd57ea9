/*
 * Follows the path from an object array to the C++ object it carries: the type repository gives
 * the "handle" type, its converter turns the array into an ObInterface, and getObject on that
 * gives the object. The interface is a separate allocation with its own live count, and the tests
 * that receive one release it themselves.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tarvolin/host/arrays.h"
#include "tarvolin/platform/object_system.h"

namespace {

// marker exists only in this derived class, so reading 42 after a dynamic_cast proves that the
// pointer leads to the original object.
class TestObject : public HostObject {
  public:
    TestObject() : HostObject("test.object") {}
    int marker = 42;
};

ObConverter* handleConverter() {
    ObDataType* handle = ObTypeRepository::getType("handle", true);
    return handle == nullptr ? nullptr : handle->getConverter();
}

}  // namespace

TEST(ObjectSystem, OnlyTheHandleTypeIsKnown) {
    ObDataType* handle = ObTypeRepository::getType("handle", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ObTypeRepository::getType("handle", false), handle);
    // Names match exactly: case, a trailing space, an empty name and null each give no type.
    for (const char* name :
         {"Handle", "handle ", "double", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(ObTypeRepository::getType(name, true), nullptr) << (name ? name : "null");
    }
    ASSERT_NE(handle->getConverter(), nullptr);
    EXPECT_EQ(handle->getConverter(), handle->getConverter());
}

TEST(ObjectSystem, InterfaceLeadsToTheCarriedObject) {
    auto object = std::make_shared<TestObject>();
    HostArrayPtr carrier(haCreateObjectArray(object, "brume.rounder"));
    const std::size_t liveInterfaces = obLiveInterfaceCount();

    ObInterface* interface = handleConverter()->toInterface(carrier.get());
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(obLiveInterfaceCount(), liveInterfaces + 1);
    HostObject* found = interface->getObject();
    EXPECT_EQ(found, object.get());
    ASSERT_NE(dynamic_cast<TestObject*>(found), nullptr);
    EXPECT_EQ(dynamic_cast<TestObject*>(found)->marker, 42);

    // Released through the class's own operator delete, which must bring the live count back down.
    ObInterface::operator delete(interface);
    EXPECT_EQ(obLiveInterfaceCount(), liveInterfaces);
    // The two references are the local pointer and the carrier's.
    EXPECT_EQ(object.use_count(), 2);  // the interface owned nothing
}

// Conversion succeeds even when the array carries nothing, so callers must check the object for
// null as well as the interface.
TEST(ObjectSystem, ObjectArrayCarryingNothingGivesNoObject) {
    HostArrayPtr carrier(haCreateObjectArray(nullptr, "brume.rounder"));
    ObInterface* interface = handleConverter()->toInterface(carrier.get());
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->getObject(), nullptr);
    ObInterface::operator delete(interface);
}

TEST(ObjectSystem, NonObjectArraysGiveNoInterface) {
    const std::size_t liveInterfaces = obLiveInterfaceCount();
    HostArrayPtr doubles = makeDoubleArray({1, 1}, false);
    HostArrayPtr ints(haCreateInt32Array(0, nullptr));
    EXPECT_EQ(handleConverter()->toInterface(doubles.get()), nullptr);
    EXPECT_EQ(handleConverter()->toInterface(ints.get()), nullptr);
    EXPECT_EQ(handleConverter()->toInterface(nullptr), nullptr);
    EXPECT_EQ(obLiveInterfaceCount(), liveInterfaces);
}
