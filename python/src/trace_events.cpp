/*
 * Turns the overflows and underflows that an observer recorded into one Python dict with a list
 * for each role. The two lists of a role are merged in step, and a helper flattens each event into
 * a tuple.
 */
#include "trace_events.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvolin::python {

namespace {

// The last two items are both None or both integers: event.frame alone decides, so a frameSample
// without a frame does not reach Python.
py::tuple eventTuple(const TraceEvent& event, const char* kind) {
    const CallPlace& place = event.place;
    py::object frame = py::none();
    py::object frameSample = py::none();
    if (event.frame) {
        frame = py::int_(*event.frame);
        frameSample = py::int_(event.frameSample);
    }
    return py::make_tuple(
        kind, place.sample, place.channel, place.stage, place.step.forward ? "forward" : "backward",
        std::string(place.step.operation), event.before, event.after, frame, frameSample);
}

}  // namespace

py::dict traceEvents(const CallObserver& observer) {
    py::dict roles;
    for (std::size_t role = 0; role < roleCount; ++role) {
        const RoleObservations& seen = observer.observations()[role];
        // Each kind is in call order already: merged, a call that is both
        // comes as its overflow first.
        py::list events;
        auto overflow = seen.overflows.begin();
        auto underflow = seen.underflows.begin();
        while (overflow != seen.overflows.end() || underflow != seen.underflows.end()) {
            // callsBefore runs just when both lists still have an event, so neither end iterator
            // is dereferenced.
            const bool takeOverflow = underflow == seen.underflows.end() ||
                                      (overflow != seen.overflows.end() &&
                                       !callsBefore(underflow->place, overflow->place));
            if (takeOverflow) {
                events.append(eventTuple(*overflow++, "overflow"));
            } else {
                events.append(eventTuple(*underflow++, "underflow"));
            }
        }
        roles[py::str(std::string(roleNames[role]))] = events;
    }
    return roles;
}

}  // namespace tarvolin::python
