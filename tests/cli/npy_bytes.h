// .npy files made byte by byte from the format's definition (magic, version 1.0,
// little-endian header length, the header dictionary padded to 64 bytes), so
// that the tests do not read the front end's files with its own reader.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tarvolin::cli::testing {

inline std::string npyHeader(const std::string& descr, bool fortran, const std::string& shape) {
    std::string dict = "{'descr': '" + descr +
                       "', 'fortran_order': " + (fortran ? "True" : "False") +
                       ", 'shape': " + shape + ", }";
    while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
    dict += '\n';
    std::string bytes = "\x93NUMPY";
    bytes += '\x01';
    bytes += '\x00';
    bytes += static_cast<char>(dict.size() & 0xff);
    bytes += static_cast<char>(dict.size() >> 8);
    return bytes + dict;
}

inline std::string doubleBytes(const std::vector<double>& values, bool bigEndian = false) {
    std::string bytes;
    for (double value : values) {
        auto word = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i) {
            int shift = bigEndian ? 8 * (7 - i) : 8 * i;
            bytes += static_cast<char>((word >> shift) & 0xff);
        }
    }
    return bytes;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarvolin::cli::testing
