// The size of the generated lattice as yosys synthesizes it: the cell count of
// `synth -top lattice; stat`, yosys's generic cells without technology mapping.
// `tarvolin rtl --area` and the sweep's synthesized cost both count it here, so
// that a sweep's cost is the count the command prints for the same formats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "tarvolin/host/lattice_rtl.h"
#include "tarvolin/platform/api.h"

namespace tarvolin::rtl {

// yosys could not be run or did not synthesize the module; the message says
// which, with the end of its log.
class TARVOLIN_API AreaError : public std::runtime_error {
  public:
    explicit AreaError(const std::string& message);
    ~AreaError() override;
};

// There is no yosys to run: the message says how to install it.
class TARVOLIN_API YosysMissing : public AreaError {
  public:
    YosysMissing();
    ~YosysMissing() override;
};

// The yosys on PATH, if there is one.
TARVOLIN_API std::optional<std::filesystem::path> yosysOnPath();

// The cell count yosys reports for the module `lattice` in this Verilog file.
TARVOLIN_API std::uint64_t synthesizedCells(const std::filesystem::path& yosys,
                                            const std::filesystem::path& module);

// The cell count of latticeModule(design), synthesized from a file of its own
// that is removed afterwards; YosysMissing without yosys on PATH. The design
// must pass checkDesign.
TARVOLIN_API std::uint64_t synthesizedCells(const LatticeDesign& design);

}  // namespace tarvolin::rtl
