// Plug-in work run off the interpreter's thread, so that the interpreter's
// thread waits for it without the GIL and takes Ctrl-C meanwhile.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <optional>
#include <span>
#include <utility>

#include <tarvolin/host/arrays.h>
#include <tarvolin/host/loader.h>

namespace tarvolin::python {

namespace py = pybind11;

// The plug-in of a structure that the module calls: each loaded on first use
// (with the GIL held) and kept for the life of the process, as a host keeps a
// plug-in between calls. A failed load is tried again on the next use.
Plugin& hostedPlugin(Structure structure = Structure::analysis);

// Runs `work` on a thread of its own that holds the plug-in call lock, while
// the calling thread, which holds the GIL, waits without it in slices short
// enough to take a Ctrl-C within a few milliseconds. A signal whose handler
// raises (Ctrl-C's KeyboardInterrupt) interrupts the work and is raised here
// once the work has let go of everything it held; the quantizers among
// `quantizers` then get back the counters and statistics they had before it.
// Otherwise the work's own exception, if any, is rethrown here. `work` runs no
// Python code.
void runCallWork(const std::function<void()>& work, std::span<const HostArray* const> quantizers);

// runCallWork for work that returns a value.
template <typename Work>
auto runOffInterpreter(std::span<const HostArray* const> quantizers, Work work) {
    std::optional<decltype(work())> result;
    runCallWork([&] { result.emplace(work()); }, quantizers);
    return std::move(*result);
}

// Makes interpreter exit safe while calls run on daemon threads: at exit the
// calls in progress are interrupted and waited for, and no call starts after
// them, so that nothing of the host is torn down under a call. The threads
// that waited for them stay parked, without the GIL, until the process ends.
void stopCallsAtExit(py::module_& module);

}  // namespace tarvolin::python
