// The version of each JSON file the command writes: its "version" field, and
// the one its JSON Schema in docs/schemas/ accepts. A file's version goes up
// when one of its fields is renamed, removed or changes meaning, so that a
// reader can tell which layout it holds; new fields alone leave it.
#pragma once

namespace tarvolin::cli {

inline constexpr int reportFileVersion = 1;       // report.json of `tarvolin filter`
inline constexpr int traceFileVersion = 1;        // trace.json of `tarvolin filter --trace`
inline constexpr int sweepFileVersion = 1;        // sweep.json of `tarvolin sweep`
inline constexpr int limitCyclesFileVersion = 1;  // limit_cycles.json of `tarvolin limit-cycles`

}  // namespace tarvolin::cli
