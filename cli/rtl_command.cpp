/*
 * Turns the option texts into a lattice design, writes its Verilog module and testbench, and on
 * request reports the cell count from yosys. The work runs in three steps: the design is built and
 * checked, the files are written, then the area is measured from the lattice.v just written. A
 * failure in one step ends the run with a message on err and a non-zero status, so a refused
 * design creates no directory or file.
 */
#include "rtl_command.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "filter_command.h"
#include "tarvolin/host/lattice_area.h"
#include "tarvolin/host/lattice_rtl.h"
#include "tarvolin/host/quantizer_spec.h"

namespace tarvolin::cli {
namespace {

namespace fs = std::filesystem;

// Parses and validates one SPEC. Errors of either step are rethrown as DesignError with the option
// in front, such as "--sum: ...", so that runRtl can handle them together with its own refusals.
QuantizerSpec specOfRole(const std::string& text, std::string_view role) {
    try {
        QuantizerSpec spec = parseQuantizerSpec(text);
        validateSpec(spec);
        return spec;
    } catch (const std::invalid_argument& error) {
        throw rtl::DesignError("--" + std::string(role) + ": " + error.what());
    }
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream state. The test after it also catches a file that could not be opened.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path.filename().string());
}

}  // namespace

int runRtl(const RtlOptions& options, std::ostream& out, std::ostream& err) {
    rtl::LatticeDesign design;
    // The first refusal leaves this block, so one bad option is reported per run, in the order of
    // the statements.
    try {
        design.coefficients = specOfRole(options.coefficients, "coefficients");
        design.input = specOfRole(options.input, "input");
        design.multiplicand = specOfRole(options.multiplicand, "multiplicand");
        design.product = specOfRole(options.product, "product");
        design.sum = specOfRole(options.sum, "sum");
        const std::optional<Structure> structure = structureNamed(options.structure);
        if (!structure) {
            throw rtl::DesignError("--structure must be analysis or synthesis, got \"" +
                                   options.structure + "\"");
        }
        design.structure = *structure;
        design.stages = options.stages;
        // The text is kept, with its default filled in, for the error message below. With no
        // --variant, --complex gives "A" and its absence "E".
        const std::string variant =
            options.variant.empty() ? (options.complex ? "A" : "E") : options.variant;
        const std::optional<rtl::Variant> named = rtl::variantNamed(variant);
        // --variant C alone is accepted, but with --complex it is refused, because that flag
        // already stands for A.
        if (!named || (options.complex && *named != rtl::Variant::A)) {
            throw rtl::DesignError("--variant must be one of A to E (--complex is A), got \"" +
                                   variant + "\"");
        }
        design.variant = *named;
        // Runs last, since it takes the whole design and needs all its fields set.
        rtl::checkDesign(design);
    } catch (const rtl::DesignError& error) {
        err << "tarvolin: rtl: " << error.what() << '\n';
        return exitUsageError;
    }
    const fs::path directory(options.outDirectory);
    try {
        fs::create_directories(directory);
        writeFile(directory / "lattice.v", rtl::latticeModule(design));
        writeFile(directory / "tb_lattice.v", rtl::latticeTestbench(design));
    } catch (const std::exception& error) {
        err << "tarvolin: rtl: -o " << directory.string() << ": " << error.what() << '\n';
        return exitUsageError;
    }
    out << "wrote lattice.v and tb_lattice.v into " << directory.string() << "\n"
        << "run: iverilog -o sim " << (directory / "tb_lattice.v").string() << ' '
        << (directory / "lattice.v").string() << " && vvp sim +vectors=DIR\n";
    // From here on the two files exist, so the failures below return a different status from the
    // usage errors above.
    if (!options.area) return 0;
    const std::optional<fs::path> yosys = rtl::yosysOnPath();
    if (!yosys) {
        err << "tarvolin: --area needs yosys, which is not on PATH (Debian: apt-get install "
               "yosys); lattice.v and tb_lattice.v are written\n";
        return exitPluginError;
    }
    try {
        out << "area: " << rtl::synthesizedCells(*yosys, directory / "lattice.v")
            << " cells (yosys synth; stat)\n";
    } catch (const rtl::AreaError& error) {
        const std::string_view why = error.what();
        // The message may already end in a line break; adding one only when it is absent avoids a
        // blank line.
        err << "tarvolin: --area: " << why << (why.ends_with('\n') ? "" : "\n");
        return exitPluginError;
    }
    return 0;
}

}  // namespace tarvolin::cli
