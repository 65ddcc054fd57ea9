#include "rtl_command.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string_view>

#include "filter_command.h"
#include "tarvolin/host/lattice_rtl.h"
#include "tarvolin/host/quantizer_spec.h"

namespace tarvolin::cli {
namespace {

namespace fs = std::filesystem;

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
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path.filename().string());
}

std::optional<fs::path> onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The cell count of `synth; stat` on the module, or the reason there is none.
int reportArea(const fs::path& yosys, const fs::path& module, std::ostream& out,
               std::ostream& err) {
    const std::string script = "read_verilog " + module.string() + "; synth -top lattice; stat";
    const std::string command =
        shellQuoted(yosys.string()) + " -p " + shellQuoted(script) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        err << "tarvolin: --area: cannot run " << yosys.string() << '\n';
        return exitPluginError;
    }
    std::string log;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        log.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe.release());
    const std::regex cells(R"(Number of cells:\s+(\d+))");
    std::string count;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), cells);
         it != std::sregex_iterator(); ++it) {
        count = (*it)[1];
    }
    if (status != 0 || count.empty()) {
        err << "tarvolin: --area: yosys did not synthesize " << module.string()
            << "; its last lines:\n"
            << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        return exitPluginError;
    }
    out << "area: " << count << " cells (yosys synth; stat)\n";
    return 0;
}

}  // namespace

int runRtl(const RtlOptions& options, std::ostream& out, std::ostream& err) {
    rtl::LatticeDesign design;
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
        const std::string variant =
            options.variant.empty() ? (options.complex ? "A" : "E") : options.variant;
        const std::optional<rtl::Variant> named = rtl::variantNamed(variant);
        if (!named || (options.complex && *named != rtl::Variant::A)) {
            throw rtl::DesignError("--variant must be one of A to E (--complex is A), got \"" +
                                   variant + "\"");
        }
        design.variant = *named;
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
    if (!options.area) return 0;
    const std::optional<fs::path> yosys = onPath("yosys");
    if (!yosys) {
        err << "tarvolin: --area needs yosys, which is not on PATH (Debian: apt-get install "
               "yosys); lattice.v and tb_lattice.v are written\n";
        return exitPluginError;
    }
    return reportArea(*yosys, directory / "lattice.v", out, err);
}

}  // namespace tarvolin::cli
