// Loading a plug-in and calling it, as the host does.
//
// Threads: a plug-in keeps process-wide state during a call (its quantizer
// slots and the number library's default precision), so calls into plug-ins
// never overlap. Plugin::call holds one process-wide lock, PluginCallLock, for
// the whole call, whichever Plugin object and thread it comes from; a call made
// while another runs waits for it. Everything else the host offers (arrays,
// quantizer objects, numbers) may be used from any thread, one thread per
// object at a time; a quantizer that a call may be using is touched only under
// a PluginCallLock.
//
// Interrupts: a call ends early, with PluginCallInterrupted, when the host's
// interrupt request stands (tarvolin/host/interrupt.h). The host's quantizers
// observe the request in quantize(); plug-in code that runs long without
// calling quantize polls plgInterruptRequested() itself
// (tarvolin/platform/interrupt.h).
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/structures.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/plugin.h"

// The plug-in could not be loaded; the message says why (the loader's own
// reason, or the missing entry point).
class TARVOLIN_API PluginLoadError : public std::runtime_error {
  public:
    explicit PluginLoadError(const std::string& message);
    ~PluginLoadError() override;
};

// A call ended with an error; what() is the plug-in's message exactly.
class TARVOLIN_API PluginCallError : public std::runtime_error {
  public:
    explicit PluginCallError(const std::string& message);
    ~PluginCallError() override;
};

// The call was interrupted (tarvolin/host/interrupt.h); whatever it stored has
// been released.
class TARVOLIN_API PluginCallInterrupted : public PluginCallError {
  public:
    PluginCallInterrupted();
    ~PluginCallInterrupted() override;
};

// Holds the process-wide lock that serialises calls into plug-ins, from
// construction to destruction. Plugin::call takes it itself; a host takes it
// around steps of its own that no call may come between, such as setting the
// number defaults for the next call or using a quantizer that a call on another
// thread may be using. Recursive: a thread that holds it may call.
class TARVOLIN_API PluginCallLock {
  public:
    PluginCallLock();
    ~PluginCallLock();
    PluginCallLock(const PluginCallLock&) = delete;
    PluginCallLock& operator=(const PluginCallLock&) = delete;

    // In the child of a fork() made while the forking thread held the lock:
    // gives the child a lock of its own, free. The inherited one stays owned
    // by a thread that the child does not have, and would never be released.
    static void renewInForkedChild() noexcept;
};

class TARVOLIN_API Plugin {
  public:
    // Opens the shared library at `path` and finds its plgFunction.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(Plugin&& other) noexcept;
    Plugin& operator=(Plugin&& other) noexcept;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }

    // Calls plgFunction with room for three outputs, holding a PluginCallLock.
    // Returns the outputs asked for (the first one when none is asked for) and
    // releases the others. When the call ends with an error, releases every
    // array it stored and throws PluginCallError with the message;
    // PluginCallInterrupted when it was interrupted or an interrupt request
    // stood when it was to start.
    std::vector<HostArrayPtr> call(int outputCount, std::span<const HostArray* const> inputs);

  private:
    std::string path_;
    void* handle_ = nullptr;
    plgFunctionType entry_ = nullptr;
};

// The plug-in of a structure installed with the host runtime: its library
// (structureNames) in the directory of the host runtime library itself.
TARVOLIN_API std::string defaultPluginPath(
    tarvolin::Structure structure = tarvolin::Structure::analysis);
