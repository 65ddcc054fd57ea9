// Where a filter run's results go: Y, the states and the counts in the format
// of --format, trace.json and report.json moved into -o DIR together, the
// report also to --report; without -o, the outputs printed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "filter_command.h"
#include "output_files.h"
#include "run_report.h"
#include "tarvolin/host/arrays.h"
#include "tarvolin/host/call_observer.h"

namespace tarvolin::cli {

// The files of -o DIR but report.json, which records them: the outputs, the
// signals to listen to beside Y (`listening`: --compare's reference and error
// with --format wav), and trace.json with --trace (from `observer`). `facts` learns which files go
// into DIR and which of an earlier run's leave it, with a note saying so.
std::vector<StagedFile> directoryFiles(const FilterOptions& options,
                                       const std::vector<HostArrayPtr>& outputs, int sampleRate,
                                       const CallObserver* observer, RunFacts& facts,
                                       const std::vector<NamedOutput>& listening = {});

// Writes `files` and report.json into -o DIR (removing the files of an earlier
// run that its report lists and `facts` does not) and the report to --report, all or nothing, or
// prints the outputs without -o; returns the paths written. No input of the run is replaced or
// removed.
std::vector<std::string> writeFilterOutputs(const FilterOptions& options,
                                            const std::vector<HostArrayPtr>& outputs,
                                            std::vector<StagedFile> files, const RunFacts& facts,
                                            const std::string& report, std::ostream& out);

}  // namespace tarvolin::cli
