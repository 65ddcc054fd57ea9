// Test vectors for hardware: a run of the lattice on inputs rounded to their
// formats, written as the integer codes an RTL simulation reads
// ($readmemh/$readmemb), with a manifest and, on request, the golden trace of
// every quantized value of the first samples.
//
// The directory (docs/hardware.md):
//   manifest.json  formats, structure, variant, sizes, files, the filter line
//   k.hex          the coefficients (frame-major with frames), coefficient format
//   x.hex          the samples, input format
//   zi.hex         the initial states; states.hex the final ones
//   history.hex    (history) the states after each sample, sample-major
//   y.hex          the outputs, sum format
//   samples.hex    the sample count as one 32-bit word
//   ops.txt        (opsSamples > 0) one line per quantize call of those samples
// A state row is written in the format that holds its values: in the analysis
// lattice s_0 holds the previous input sample (input format), every other row
// and every row of the synthesis lattice a sum. Complex values take two lines,
// the real word's, then the imaginary word's. `.bin` in place of `.hex` with
// the binary radix.
//
// The arithmetic must compute what plain hardware computes: every product and
// sum exact until its quantizer rounds it. A configuration whose working
// precision (the largest precision of the six quantizers) would round one
// first is refused, with the role and the precision it needs.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/format_codes.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/host/structures.h"
#include "tarvolin/host/whole_directory.h"
#include "tarvolin/platform/api.h"

namespace tarvolin {

// A request that has no vectors; the message names the input, format or role.
class TARVOLIN_API VectorsError : public std::invalid_argument {
  public:
    explicit VectorsError(const std::string& message);
    ~VectorsError() override;
};

struct VectorsRequest {
    // K: M coefficients, or with `frame` one row per frame (frames x M). X: one
    // channel of samples. ZI: M + 1 states, or null for zeros. Real or complex.
    const HostArray* coefficients = nullptr;
    const HostArray* data = nullptr;
    const HostArray* states = nullptr;
    std::string coefficientFormat = "q15";  // a SPEC, which K is rounded to
    std::string inputFormat = "q15";        // a SPEC, which X (and s_0's rows) are rounded to
    // The six quantizers' SPECs (same:ROLE allowed); multiplicand, product and
    // sum must have codes.
    std::array<std::string, roleCount> roles = {"exact", "exact", "exact",
                                                "exact", "exact", "exact"};
    Structure structure = Structure::analysis;
    std::optional<std::size_t> frame;  // samples per frame of coefficients
    std::size_t opsSamples = 0;        // samples the ops trace covers; 0: none
    Radix radix = Radix::hex;
    bool history = false;
    std::string pluginPath;  // empty: the structure's plug-in installed with the host
    // How the filter line of the manifest names K, X and ZI (ZI: omitted when empty).
    std::array<std::string, 3> inputNames = {"K", "X", ""};
};

struct VectorsSummary {
    std::string directory;           // as written
    std::vector<std::string> files;  // names, manifest.json first
    char variant = 'E';
    std::size_t stages = 0;
    std::size_t samples = 0;
    // The largest change rounding made to K, X and ZI (NaN if any is NaN).
    double coefficientChange = 0.0;
    double inputChange = 0.0;
    double stateChange = 0.0;
};

// Rounds the inputs, runs the lattice and writes DIR whole (writeDirectoryWhole,
// `beforeMove` as there). VectorsError or QuantizerSetError for a request
// without vectors (before any run), CodeError for an output with no code
// (a NaN in fixed point), PluginCallError from the plug-in,
// OutputDirectoryError when DIR cannot be written.
TARVOLIN_API VectorsSummary writeVectors(const VectorsRequest& request,
                                         const std::string& directory,
                                         const std::function<void()>& beforeMove = {});

}  // namespace tarvolin
