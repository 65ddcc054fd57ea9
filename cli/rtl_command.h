// `tarvolin rtl`: the lattice as a Verilog module and its testbench, for the
// formats given, and with yosys its synthesized size.
#pragma once

#include <ostream>
#include <string>

namespace tarvolin::cli {

struct RtlOptions {
    std::string coefficients;  // SPECs
    std::string input;
    std::string multiplicand;
    std::string product;
    std::string sum;
    int stages = 0;
    std::string structure = "analysis";
    bool complex = false;  // variant A
    std::string variant;   // A to E; default E, or A with complex
    bool area = false;
    std::string outDirectory;
};

// Writes lattice.v and tb_lattice.v into the directory; returns the exit status.
int runRtl(const RtlOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvolin::cli
