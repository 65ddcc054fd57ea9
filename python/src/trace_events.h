// The overflows and underflows an observed call recorded, as Python values.
#pragma once

#include <pybind11/pybind11.h>

#include <tarvolin/host/call_observer.h>

namespace tarvolin::python {

namespace py = pybind11;

// {role name: [(kind, sample, channel, stage, path, operation, before, after),
// ...]} for every role, each list in the order of the calls, kind "overflow" or
// "underflow", path "forward" or "backward".
py::dict traceEvents(const CallObserver& observer);

}  // namespace tarvolin::python
