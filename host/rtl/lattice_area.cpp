/*
 * Counts the cells of a lattice design by having Yosys synthesize its Verilog. The design's module
 * goes into a scratch directory, a shell pipe runs the yosys found on PATH over it, and the cell
 * count is picked out of the printed log. Failing to create the file, start the tool or find a
 * count ends in an AreaError, with YosysMissing for the absent program.
 */
#include "tarvolin/host/lattice_area.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string_view>

#include "tarvolin/host/scratch_directory.h"

namespace tarvolin::rtl {

AreaError::AreaError(const std::string& message) : std::runtime_error(message) {}
AreaError::~AreaError() = default;

YosysMissing::YosysMissing() : AreaError("yosys is not on PATH (Debian: apt-get install yosys)") {}
YosysMissing::~YosysMissing() = default;

namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell expands nothing; an embedded quote closes the string, adds an
// escaped quote and reopens it, so a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::optional<fs::path> yosysOnPath() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / "yosys";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::uint64_t synthesizedCells(const fs::path& yosys, const fs::path& module) {
    const std::string script = "read_verilog " + module.string() + "; synth -top lattice; stat";
    const std::string command =
        shellQuoted(yosys.string()) + " -p " + shellQuoted(script) + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw AreaError("cannot run " + yosys.string());
    std::string log;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        log.append(buffer.data(), n);
    }
    // The exit status is needed, so pclose is called by hand after the log is read to its end;
    // release keeps the unique_ptr from closing the stream a second time.
    const int status = ::pclose(pipe.release());
    // The last count is the whole design's, after those of its modules.
    const std::regex cells(R"(Number of cells:\s+(\d+))");
    std::string count;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), cells);
         it != std::sregex_iterator(); ++it) {
        count = (*it)[1];
    }
    if (status != 0 || count.empty()) {
        throw AreaError("yosys did not synthesize " + module.string() + "; its last lines:\n" +
                        log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
    }
    return std::stoull(count);
}

std::uint64_t synthesizedCells(const LatticeDesign& design) {
    const std::optional<fs::path> yosys = yosysOnPath();
    if (!yosys) throw YosysMissing();
    // Declared outside the try block so that the directory lasts until yosys has run.
    std::optional<ScratchDirectory> directory;
    try {
        directory.emplace("area");
    } catch (const std::runtime_error& error) {
        throw AreaError(std::string("no file for yosys: ") + error.what());
    }
    const fs::path module = directory->path() / "lattice.v";
    std::ofstream file(module, std::ios::binary);
    file << latticeModule(design);
    file.close();
    // Buffered text may be written only at close, so testing the stream afterwards catches a
    // failed open, write or flush alike.
    if (!file) throw AreaError("cannot write " + module.string());
    return synthesizedCells(*yosys, module);
}

}  // namespace tarvolin::rtl
