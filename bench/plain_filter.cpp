// The whole-process yardstick of `tarvolin filter`: a plain program that does
// what a careful engineer would write for one job and nothing more. It reads
// the coefficients and one channel of X as float64 or complex128 .npy files,
// takes their Q15 codes, runs the hand-written int64 lattice with Q15
// multiplicands and Q31 products and sums (rounding to nearest, saturating,
// the same statistics as the plug-in keeps) and writes Y as a .npy file of
// X's type, one column. Timing this against the command on the same files
// shows what the command's own reading, conversion and writing cost beyond
// what reading and writing must.
//
//   tarvolin-plain-filter K.npy X.npy Y.npy
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixed_lattice.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string& path, const char* mode) {
    File f(std::fopen(path.c_str(), mode));
    if (!f) throw std::runtime_error("cannot open " + path);
    return f;
}

// A .npy file's elements as doubles (a complex one's as pairs), for a 1-D
// array or a 2-D one of one column, float64 or complex128, little-endian.
struct NpyColumn {
    bool complex = false;
    std::size_t length = 0;
    std::vector<double> values;  // length, or 2 * length interleaved
};

NpyColumn readColumn(const std::string& path) {
    const File f = openFile(path, "rb");
    char preamble[10];
    if (std::fread(preamble, 1, sizeof preamble, f.get()) != sizeof preamble ||
        std::memcmp(preamble, "\x93NUMPY", 6) != 0) {
        throw std::runtime_error(path + " is not a .npy file");
    }
    const int major = static_cast<unsigned char>(preamble[6]);
    std::size_t headerLength = static_cast<unsigned char>(preamble[8]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(preamble[9]))
                                   << 8;
    if (major >= 2) {
        unsigned char more[2];
        if (std::fread(more, 1, 2, f.get()) != 2) throw std::runtime_error(path + ": short header");
        headerLength |= static_cast<std::size_t>(more[0]) << 16 | static_cast<std::size_t>(more[1])
                                                                      << 24;
    }
    std::string header(headerLength, '\0');
    if (std::fread(header.data(), 1, headerLength, f.get()) != headerLength) {
        throw std::runtime_error(path + ": short header");
    }
    NpyColumn c;
    if (header.find("'<c16'") != std::string::npos) {
        c.complex = true;
    } else if (header.find("'<f8'") == std::string::npos) {
        throw std::runtime_error(path + ": only float64 and complex128 are read");
    }
    std::smatch shape;
    if (!std::regex_search(header, shape, std::regex(R"('shape': \((\d+),(?: 1,?)?\s*\))"))) {
        throw std::runtime_error(path + ": only a 1-D array or one column is read");
    }
    c.length = std::stoull(shape[1]);
    c.values.resize(c.length * (c.complex ? 2 : 1));
    if (std::fread(c.values.data(), sizeof(double), c.values.size(), f.get()) != c.values.size()) {
        throw std::runtime_error(path + ": short data");
    }
    return c;
}

void writeColumn(const std::string& path, const double* values, std::size_t length, bool complex) {
    std::string header = "{'descr': '" + std::string(complex ? "<c16" : "<f8") +
                         "', 'fortran_order': True, 'shape': (" + std::to_string(length) +
                         ", 1), }";
    // Magic, version 1.0, the length, the dictionary padded with blanks so the
    // data start on a multiple of 64 bytes, and a newline.
    const std::size_t unpadded = 10 + header.size() + 1;
    header.append((64 - unpadded % 64) % 64, ' ');
    header.push_back('\n');
    const File f = openFile(path, "wb");
    const char preamble[10] = {'\x93',
                               'N',
                               'U',
                               'M',
                               'P',
                               'Y',
                               1,
                               0,
                               static_cast<char>(header.size() & 0xff),
                               static_cast<char>(header.size() >> 8)};
    const std::size_t count = length * (complex ? 2 : 1);
    if (std::fwrite(preamble, 1, sizeof preamble, f.get()) != sizeof preamble ||
        std::fwrite(header.data(), 1, header.size(), f.get()) != header.size() ||
        std::fwrite(values, sizeof(double), count, f.get()) != count) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The Q15 code of a value, which must be one.
std::int64_t q15Code(double v) {
    const double scaled = v * 32768.0;
    if (scaled != std::nearbyint(scaled) || std::abs(scaled) > 32768.0) {
        throw std::runtime_error("a value is not a Q15 code");
    }
    return static_cast<std::int64_t>(scaled);
}

void run(const std::string& kPath, const std::string& xPath, const std::string& yPath) {
    const NpyColumn k = readColumn(kPath);
    const NpyColumn x = readColumn(xPath);
    const bench::FixedLatticeFormats q15Q31{{16, 15}, {32, 31}, {32, 31}, 15, 15};
    if (!x.complex) {
        if (k.complex) throw std::runtime_error("complex coefficients need complex data");
        std::vector<std::int64_t> kCodes(k.length), xCodes(x.length);
        for (std::size_t i = 0; i < k.length; ++i) kCodes[i] = q15Code(k.values[i]);
        for (std::size_t n = 0; n < x.length; ++n) xCodes[n] = q15Code(x.values[n]);
        std::vector<double> y(x.length), states(k.length + 1);
        bench::fixedLattice(y, states, kCodes, xCodes, q15Q31);
        writeColumn(yPath, y.data(), y.size(), false);
        return;
    }
    // The hand-written complex lattice is the all-complex variant's recursion.
    if (!k.complex && k.length != 0)
        throw std::runtime_error("complex data need complex coefficients");
    using Code = std::complex<std::int64_t>;
    std::vector<Code> kCodes(k.length), xCodes(x.length);
    for (std::size_t i = 0; i < k.length; ++i) {
        kCodes[i] = Code(q15Code(k.values[2 * i]), q15Code(k.values[2 * i + 1]));
    }
    for (std::size_t n = 0; n < x.length; ++n) {
        xCodes[n] = Code(q15Code(x.values[2 * n]), q15Code(x.values[2 * n + 1]));
    }
    std::vector<std::complex<double>> y(x.length), states(k.length + 1);
    bench::fixedLattice(y, states, kCodes, xCodes, q15Q31);
    writeColumn(yPath, reinterpret_cast<const double*>(y.data()), y.size(), true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarvolin-plain-filter K.npy X.npy Y.npy\n");
        return 2;
    }
    try {
        run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvolin-plain-filter: %s\n", e.what());
        return 1;
    }
    return 0;
}
