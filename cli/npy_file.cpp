#include "npy_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "array_view.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

constexpr char magic[] = "\x93NUMPY";
constexpr std::size_t magicLength = 6;

struct NpyHeader {
    bool complex = false;
    bool bigEndian = false;
    bool fortranOrder = false;
    std::vector<std::size_t> shape;
};

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw UsageError(path + ": " + why);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The text after `'key':` in the header's dictionary, up to the end of the header.
std::optional<std::string_view> valueOf(std::string_view dict, std::string_view key) {
    for (char quote : {'\'', '"'}) {
        std::string quoted(1, quote);
        quoted += key;
        quoted += quote;
        std::size_t at = dict.find(quoted);
        if (at == std::string_view::npos) continue;
        std::string_view rest = trimmed(dict.substr(at + quoted.size()));
        if (rest.empty() || rest.front() != ':') return std::nullopt;
        return trimmed(rest.substr(1));
    }
    return std::nullopt;
}

NpyHeader parseHeader(const std::string& path, std::string_view dict) {
    NpyHeader header;
    auto descr = valueOf(dict, "descr");
    if (!descr || descr->size() < 2 || (descr->front() != '\'' && descr->front() != '"')) {
        fail(path, "the .npy header has no readable 'descr'");
    }
    std::string_view type = descr->substr(1, descr->find(descr->front(), 1) - 1);
    if (type == "<f8" || type == ">f8" || type == "<c16" || type == ">c16") {
        header.bigEndian = type.front() == '>';
        header.complex = type.substr(1) == "c16";
    } else {
        fail(path, "unsupported .npy data type '" + std::string(type) +
                       "' (float64 or complex128 expected)");
    }

    auto order = valueOf(dict, "fortran_order");
    if (order && order->starts_with("True")) {
        header.fortranOrder = true;
    } else if (!order || !order->starts_with("False")) {
        fail(path, "the .npy header has no readable 'fortran_order'");
    }

    auto shape = valueOf(dict, "shape");
    if (!shape || shape->empty() || shape->front() != '(') {
        fail(path, "the .npy header has no readable 'shape'");
    }
    std::string_view tuple = shape->substr(1, shape->find(')') - 1);
    std::size_t at = 0;
    while (at < tuple.size()) {
        std::size_t comma = tuple.find(',', at);
        std::string_view item = trimmed(tuple.substr(at, comma - at));
        at = comma == std::string_view::npos ? tuple.size() : comma + 1;
        if (item.empty()) continue;
        std::size_t size = 0;
        // from_chars takes no sign, so "-1" is refused rather than read as 2^64 - 1.
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
        if (error != std::errc() || end != item.data() + item.size()) {
            fail(path, "bad dimension in the .npy 'shape'");
        }
        header.shape.push_back(size);
    }
    return header;
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, "cannot open the file");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) fail(path, "cannot read the file");
    return bytes;
}

std::uint64_t littleEndianWord(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

double decodeDouble(const unsigned char* bytes, bool bigEndian) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        word |= std::uint64_t{bytes[bigEndian ? 7 - i : i]} << (8 * i);
    }
    return std::bit_cast<double>(word);
}

void encodeDouble(double value, unsigned char* bytes) {
    auto word = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

// For each element in column-major order, its position in row-major storage.
std::vector<std::size_t> rowMajorPositions(const std::vector<std::size_t>& dims,
                                           std::size_t count) {
    std::vector<std::size_t> strides(dims.size(), 1);
    for (std::size_t k = dims.size(); k-- > 1;) strides[k - 1] = strides[k] * dims[k];
    std::vector<std::size_t> index(dims.size(), 0);
    std::vector<std::size_t> positions(count);
    std::size_t position = 0;
    for (std::size_t n = 0; n < count; ++n) {
        positions[n] = position;
        for (std::size_t k = 0; k < dims.size(); ++k) {
            position += strides[k];
            if (++index[k] < dims[k]) break;
            position -= strides[k] * dims[k];
            index[k] = 0;
        }
    }
    return positions;
}

}  // namespace

HostArrayPtr readNpy(const std::string& path) {
    std::vector<unsigned char> bytes = readAll(path);
    if (bytes.size() < magicLength + 4 || std::memcmp(bytes.data(), magic, magicLength) != 0) {
        fail(path, "not a .npy file");
    }
    const int major = bytes[magicLength];
    std::size_t lengthBytes = major == 1 ? 2 : 4;
    if (major < 1 || major > 3) fail(path, "unsupported .npy version " + std::to_string(major));
    std::size_t headerStart = magicLength + 2 + lengthBytes;
    if (bytes.size() < headerStart) fail(path, "truncated .npy header");
    std::size_t headerLength = littleEndianWord(bytes.data() + magicLength + 2, lengthBytes);
    if (bytes.size() - headerStart < headerLength) fail(path, "truncated .npy header");
    std::string_view dict(reinterpret_cast<const char*>(bytes.data() + headerStart), headerLength);
    NpyHeader header = parseHeader(path, dict);

    std::size_t count = 1;
    for (std::size_t size : header.shape) {
        if (size != 0 && count > SIZE_MAX / 16 / size) fail(path, "the .npy shape is too large");
        count *= size;
    }
    const std::size_t partsPerElement = header.complex ? 2 : 1;
    const std::size_t dataStart = headerStart + headerLength;
    const std::size_t expected = count * partsPerElement * 8;
    const std::size_t present = bytes.size() - dataStart;
    if (present < expected) {
        fail(path, "truncated .npy data: " + std::to_string(expected) + " bytes expected, " +
                       std::to_string(present) + " present");
    }
    if (present > expected) {
        fail(path, std::to_string(present - expected) + " bytes after the .npy data");
    }

    HostArrayPtr array = makeArray(header.shape, header.complex);
    std::vector<std::size_t> positions;
    if (!header.fortranOrder) positions = rowMajorPositions(header.shape, count);
    const unsigned char* data = bytes.data() + dataStart;
    for (std::size_t n = 0; n < count; ++n) {
        std::size_t stored = header.fortranOrder ? n : positions[n];
        const unsigned char* element = data + stored * partsPerElement * 8;
        array->realData[n] = decodeDouble(element, header.bigEndian);
        if (header.complex) array->imagData[n] = decodeDouble(element + 8, header.bigEndian);
    }
    return array;
}

void writeNpy(const std::string& path, const HostArray& array) {
    const bool complex = isComplex(array);
    std::string dict = std::string("{'descr': '") + (complex ? "<c16" : "<f8") +
                       "', 'fortran_order': True, 'shape': (";
    std::string shape;
    for (std::size_t size : dimensionsOf(array)) {
        shape += (shape.empty() ? "" : ", ") + std::to_string(size);
    }
    dict += shape + "), }";
    // The header, with its newline, ends on a 64-byte boundary.
    const std::size_t prefix = magicLength + 2 + 2;
    dict.append(63 - (prefix + dict.size()) % 64, ' ');
    dict += '\n';

    std::vector<unsigned char> bytes(magic, magic + magicLength);
    bytes.push_back(1);
    bytes.push_back(0);
    bytes.push_back(static_cast<unsigned char>(dict.size() & 0xff));
    bytes.push_back(static_cast<unsigned char>(dict.size() >> 8));
    bytes.insert(bytes.end(), dict.begin(), dict.end());
    const std::size_t count = elementCount(array);
    const std::size_t dataStart = bytes.size();
    bytes.resize(dataStart + count * (complex ? 16 : 8));
    unsigned char* out = bytes.data() + dataStart;
    for (std::size_t n = 0; n < count; ++n) {
        encodeDouble(array.realData[n], out);
        out += 8;
        if (complex) {
            encodeDouble(array.imagData[n], out);
            out += 8;
        }
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) fail(path, "cannot write the file");
}

}  // namespace tarvolin::cli
