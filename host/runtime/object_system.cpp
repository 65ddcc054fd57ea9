// The object system: the "handle" data type and its converter, which turns an
// object array into an interface for the object it carries.
#include "tarvolin/platform/object_system.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "array_storage.h"
#include "tarvolin/host/arrays.h"

namespace {

// Both counters are atomic, so interfaces may be made and deleted on several threads at once.
std::atomic<std::size_t> liveInterfaces{0};
std::atomic<std::size_t> interfacesMade{0};

class HandleConverter final : public ObConverter {
  public:
    ObInterface* toInterface(const HostArray* array) const override {
        // A null array or one of another class gives null, and no interface is made or counted.
        if (array == nullptr || haGetClassID(array) != haObjectClass) return nullptr;
        return new ObInterface(storageOf(array).object.get());
    }
};

class HandleDataType final : public ObDataType {
  public:
    ObConverter* getConverter() const override { return &converter_; }

  private:
    mutable HandleConverter converter_;
};

}  // namespace

HostObject::HostObject(std::string className) : className_(std::move(className)) {}

HostObject::~HostObject() = default;

// Counts only after the allocation has succeeded, so a throwing ::operator new leaves both
// counters as they were.
void* ObInterface::operator new(std::size_t size) {
    void* memory = ::operator new(size);
    ++liveInterfaces;
    ++interfacesMade;
    return memory;
}

void ObInterface::operator delete(void* interface) noexcept {
    // Deleting null must not lower the live count, because no allocation raised it.
    if (interface == nullptr) return;
    ::operator delete(interface);
    --liveInterfaces;
}

ObConverter::~ObConverter() = default;

ObDataType::~ObDataType() = default;

ObDataType* ObTypeRepository::getType(const char* name, bool /*create*/) {
    // Made at the first lookup and shared by later ones. The returned pointer refers to this
    // static object, so a caller must not delete it.
    static HandleDataType handle;
    if (name == nullptr || std::strcmp(name, "handle") != 0) return nullptr;
    return &handle;
}

std::size_t obLiveInterfaceCount() {
    return liveInterfaces.load();
}

std::size_t obInterfacesMadeCount() {
    return interfacesMade.load();
}
