// Opening a plug-in and calling its entry point the way an interactive host does.
#include "tarvolin/host/loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "tarvolin/host/error.h"
#include "tarvolin/host/interrupt.h"

namespace {

struct LibraryCloser {
    void operator()(void* handle) const noexcept { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

std::string lastLoaderError() {
    const char* text = dlerror();
    return text == nullptr ? "unknown error" : text;
}

// The output slots of one call. Whatever the plug-in stored and the caller did
// not take over is released when the slots go, on every path out of call().
struct OutputSlots {
    std::array<HostArray*, plgOutputSlots> arrays{};
    OutputSlots() = default;
    OutputSlots(const OutputSlots&) = delete;
    OutputSlots& operator=(const OutputSlots&) = delete;
    ~OutputSlots() {
        for (HostArray* array : arrays) haDestroyArray(array);
    }
    HostArrayPtr take(std::size_t slot) {
        return HostArrayPtr(std::exchange(arrays[slot], nullptr));
    }
};

// Made on first use and never destroyed, so that a call made from a thread
// that outlives static destruction still finds it.
std::recursive_mutex*& callMutexSlot() {
    static auto* mutex = new std::recursive_mutex;
    return mutex;
}

std::recursive_mutex& callMutex() {
    return *callMutexSlot();
}

}  // namespace

PluginLoadError::PluginLoadError(const std::string& message) : std::runtime_error(message) {}
PluginLoadError::~PluginLoadError() = default;

PluginCallError::PluginCallError(const std::string& message) : std::runtime_error(message) {}
PluginCallError::~PluginCallError() = default;

PluginCallInterrupted::PluginCallInterrupted() : PluginCallError(interruptedCallMessage) {}
PluginCallInterrupted::~PluginCallInterrupted() = default;

PluginCallLock::PluginCallLock() {
    callMutex().lock();
}
PluginCallLock::~PluginCallLock() {
    callMutex().unlock();
}

void PluginCallLock::renewInForkedChild() noexcept {
    // The inherited mutex is left as it is: unlocking it from here is
    // undefined, and the child has only this one thread.
    callMutexSlot() = new std::recursive_mutex;
}

Plugin::Plugin(const std::string& path) : path_(path) {
    // A Linux shared library gets no notifications of thread creation and exit,
    // so there is nothing to switch off when the plug-in is loaded.
    LibraryHandle library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) throw PluginLoadError("cannot load plug-in '" + path + "': " + lastLoaderError());
    void* entry = dlsym(library.get(), "plgFunction");
    if (entry == nullptr) {
        throw PluginLoadError("'" + path + "' is not a plug-in: it has no plgFunction");
    }
    entry_ = reinterpret_cast<plgFunctionType>(entry);
    handle_ = library.release();
}

Plugin::~Plugin() {
    if (handle_ != nullptr) dlclose(handle_);
}

Plugin::Plugin(Plugin&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)) {}

Plugin& Plugin::operator=(Plugin&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(handle_, other.handle_);
    std::swap(entry_, other.entry_);
    return *this;
}

std::vector<HostArrayPtr> Plugin::call(int outputCount, std::span<const HostArray* const> inputs) {
    if (entry_ == nullptr) throw PluginCallError("no plug-in is loaded");
    // The plug-in gets its own copy of the input list, so the caller's stays as it is.
    std::vector<const HostArray*> inputList(inputs.begin(), inputs.end());
    const PluginCallLock lock;
    if (plgInterruptRequested()) throw PluginCallInterrupted();
    OutputSlots slots;
    std::optional<std::string> failure;
    try {
        entry_(outputCount, slots.arrays.data(), static_cast<int>(inputList.size()),
               inputList.data());
    } catch (const CallInterrupted&) {
        throw PluginCallInterrupted();
    } catch (const HostError& error) {
        failure = error.what();
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) throw PluginCallError(*failure);

    // An interactive host shows the first result even when none is asked for.
    const int kept = std::clamp(outputCount, 1, plgOutputSlots);
    std::vector<HostArrayPtr> outputs;
    outputs.reserve(static_cast<std::size_t>(kept));
    for (int slot = 0; slot < kept; ++slot) {
        outputs.push_back(slots.take(static_cast<std::size_t>(slot)));
    }
    return outputs;
}

std::string defaultPluginPath(tarvolin::Structure structure) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defaultPluginPath), &info) == 0 ||
        info.dli_fname == nullptr) {
        throw PluginLoadError("cannot find the directory of the host runtime library");
    }
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return (library.parent_path() / tarvolin::structureEntry(structure).libraryFile).string();
}
