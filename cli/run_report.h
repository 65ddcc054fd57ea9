// report.json and trace.json: what a run did, for programs to read.
//
// report.json (stable field names; non-finite numbers are the strings "inf",
// "-inf" and "nan", since JSON has no such numbers):
//   tarvolin_version   the command's version
//   command_line       the words of the command line
//   structure          the lattice that ran: "analysis" or "synthesis"
//   variant            {name: "A".."E", coefficients, data, states: "real"|"complex"}
//   outputs            the number of outputs asked for
//   samples, channels  rows of X, and its columns (channels filtered: 1 with -n 3)
//   shapes             {coefficients, data, states, y, states_out, counts}: dimension lists
//   quantizers         one entry per role in input order: role, option, spec (the
//                      object's full SPEC), same_as (a role or null), kind, precision,
//                      counter, calls, overflows, underflows, min, max (null when no
//                      value was seen)
//   coefficient_format null, or {spec, kind, precision, calls, overflows, underflows,
//                      min, max, largest_change, stable}: the quantizer that rounded k
//                      before the run, the largest change of a coefficient and whether
//                      every rounded |k| < 1
//   compare            null, or {reference_precision, pooled, channels: [...]}, each
//                      metric {samples, max_abs_error, rms_error, snr_db}
//   trace              null, or {limit, overflows, underflows: per-role counts recorded}
//   notes              [{kind, message}]
//   run_seconds        wall-clock time of the run
//   files              {directory (or null), written: [names], removed: [names]}
// trace.json: {limit, roles: {ROLE: {overflows: [EVENT], underflows: [EVENT]}}}, an
// EVENT being {sample, channel, stage, path: "forward"|"backward", operation,
// before, after}; samples, channels and stages count from 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coefficient_format_run.h"
#include "frame_lengths.h"
#include "run_notes.h"
#include "tarvolin/host/call_observer.h"
#include "tarvolin/host/error_metrics.h"
#include "tarvolin/host/quantizer_set.h"
#include "tarvolin/host/structures.h"

namespace tarvolin::cli {

struct NamedShape {
    std::string name;
    std::vector<std::size_t> dims;
};

struct CompareFacts {
    unsigned precision = 0;
    std::optional<std::string> referenceFile;  // --reference: the signal compared against
    ErrorMetrics pooled;
    std::vector<ErrorMetrics> channels;
    std::optional<FrameErrorMetrics> frames;  // framewise: frame by frame, channels pooled
};

struct RunFacts {
    std::vector<std::string> commandLine;
    Structure structure = Structure::analysis;
    char variant = 'E';
    bool coefficientsComplex = false;
    bool dataComplex = false;
    bool statesComplex = false;
    int outputs = 2;
    std::size_t samples = 0;
    std::size_t channels = 0;
    std::vector<NamedShape> shapes;
    const QuantizerSet* quantizers = nullptr;
    const CoefficientFormatFacts* coefficientFormat = nullptr;  // with --coefficient-format
    std::optional<CompareFacts> compare;
    std::optional<FrameLengths> framing;
    const std::array<RoleObservations, roleCount>* trace = nullptr;
    std::size_t traceLimit = 0;
    std::vector<Note> notes;
    double seconds = 0.0;
    std::optional<std::string> directory;
    std::vector<std::string> written;
    std::vector<std::string> removed;
};

std::string reportJson(const RunFacts& facts);
std::string traceJson(const std::array<RoleObservations, roleCount>& seen, std::size_t limit);

// "first sum overflow: sample 17, stage 3, forward path (f + k*s), 1.0000305 -> 0.9999695",
// one line per role and kind that saw any, the values exactly as they read
// back. With a limit of 0, which records no places, the quantizers' counts of
// overflows and underflows instead. "no quantizer overflowed or underflowed"
// only when none did.
std::vector<std::string> traceSummary(const std::array<RoleObservations, roleCount>& seen,
                                      std::size_t channels, std::size_t limit,
                                      const QuantizerSet& quantizers);

}  // namespace tarvolin::cli
