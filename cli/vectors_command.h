// `tarvolin vectors`: test vectors for hardware, the codes of what the lattice
// was fed and what it computed, with the golden trace of its quantize calls.
#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "tarvolin/host/roles.h"

namespace tarvolin::cli {

struct VectorsOptions {
    CLI::App* command = nullptr;
    std::string coefficients;  // -k
    std::string data;
    std::optional<std::string> states;
    std::string coefficientFormat;
    std::string inputFormat;
    std::array<std::string, roleCount> quantizers = {"exact", "exact", "exact",
                                                     "exact", "exact", "exact"};
    std::string structure = "analysis";
    std::optional<std::size_t> frame;
    std::size_t ops = 0;
    std::string radix = "hex";
    bool history = false;
    std::optional<std::string> plugin;
    std::string outDirectory;
};

// Adds the subcommand; `options` must outlive the parse.
void addVectorsCommand(CLI::App& app, VectorsOptions& options);

// After the parse: writes the directory and returns the exit status.
int runVectors(const VectorsOptions& options, std::ostream& out, std::ostream& err);

// Help text for the command's overview.
extern const char* const vectorsExamples;

}  // namespace tarvolin::cli
