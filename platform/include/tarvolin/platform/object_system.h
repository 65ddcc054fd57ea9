// The host's object system: how a plug-in reaches the native object behind an
// object array.
//
// Lookup, in this order: ObTypeRepository::getType("handle", true) gives the
// handle data type; its getConverter() gives the converter; the converter's
// toInterface(array) gives a new ObInterface for the object the array carries;
// the interface's getObject() gives the native object. The caller then frees the
// interface with ObInterface::operator delete (no destructor runs; the interface
// owns nothing). The data type and the converter belong to the host.
//
// Every step may yield null: a name other than "handle", an array that carries
// no object, or an object array whose object has been cleared.
#pragma once

#include <cstddef>
#include <string>

#include "tarvolin/platform/api.h"

struct HostArray;

// Base of every native object that the host can carry in an object array.
class TARVOLIN_API HostObject {
  public:
    explicit HostObject(std::string className);
    virtual ~HostObject();
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    // The host class name the object was made under; object arrays carry it.
    const std::string& className() const { return className_; }

  private:
    std::string className_;
};

class TARVOLIN_API ObInterface final {
  public:
    explicit ObInterface(HostObject* object) : object_(object) {}

    // The native object, still owned by the host; null if the array carried none.
    HostObject* getObject() const { return object_; }

    static void* operator new(std::size_t size);
    static void operator delete(void* interface) noexcept;

  private:
    HostObject* object_;
};

class TARVOLIN_API ObConverter {
  public:
    virtual ~ObConverter();
    // A new interface for the object the array carries, or null for an array
    // that is no object array.
    virtual ObInterface* toInterface(const HostArray* array) const = 0;
};

class TARVOLIN_API ObDataType {
  public:
    virtual ~ObDataType();
    virtual ObConverter* getConverter() const = 0;
};

class TARVOLIN_API ObTypeRepository {
  public:
    // The data type of that name, or null. Only "handle" is known; `create` is
    // accepted for compatibility and changes nothing.
    static ObDataType* getType(const char* name, bool create);
};
