// Loading a plug-in and calling it, as the host does.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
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

    // Calls plgFunction with room for three outputs. Returns the outputs asked
    // for (the first one when none is asked for) and releases the others. When
    // the call ends with an error, releases every array it stored and throws
    // PluginCallError with the message.
    std::vector<HostArrayPtr> call(int outputCount, std::span<const HostArray* const> inputs);

  private:
    std::string path_;
    void* handle_ = nullptr;
    plgFunctionType entry_ = nullptr;
};

// The plug-in installed with the host runtime: libtarvolin.so in the directory
// of the host runtime library itself.
TARVOLIN_API std::string defaultPluginPath();
