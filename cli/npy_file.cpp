/*
 * Reads and writes NumPy's .npy format, to and from host arrays of doubles in column-major order.
 * parseNpy checks the prefix, has parseHeader read the dictionary, compares the data size with the
 * shape and then converts element by element, with a plain copy where the bytes already match. Bad
 * input ends in a UsageError that starts with the input's name. In the other direction npyHeader
 * and appendElements produce the bytes, which formatNpy gathers in a string and writeNpy sends to
 * a file in pieces. Output is little-endian float64 or complex128 in Fortran order.
 */
#include "npy_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "allocation_failure.h"
#include "array_view.h"
#include "byte_words.h"
#include "file_io.h"
#include "tarvolin/host/error.h"
#include "usage_error.h"

namespace tarvolin::cli {
namespace {

// The hex escape ends at N, which is no hex digit, so these are six bytes: 0x93 and the five
// letters.
constexpr std::string_view magic("\x93NUMPY", 6);

// numpyName uses these values as indices into its table of names, so the order of the two must
// match.
enum class ElementKind { boolean, signedInteger, unsignedInteger, floating, complex };

struct ElementType {
    ElementKind kind;
    std::size_t size;  // bytes of one element (both parts of a complex one)
    bool bigEndian;
};

// An empty shape stands for a scalar, whose element count is the empty product, 1.
struct NpyHeader {
    ElementType type{};
    std::string typeName;  // NumPy's: "int16", "float64"
    bool fortranOrder = false;
    std::vector<std::size_t> shape;
};

// Being noreturn, it lets callers use an optional right after the check that calls this, with no
// else branch.
[[noreturn]] void fail(const std::string& name, const std::string& why) {
    throw UsageError(name + ": " + why);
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
    // This is a search for the quoted key, not a full dictionary parser. The view returned runs on
    // to the end of the header, as in "'<f8', 'fortran_order': ...", so each caller has to cut its
    // own value off at the closing quote or parenthesis or test only the start.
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

// NumPy's type strings: a byte order ('<', '>', '|' for none, '=' native),
// a kind letter and the size in bytes.
std::optional<ElementType> elementType(std::string_view text) {
    if (text.size() < 3) return std::nullopt;
    const char order = text[0];
    if (order != '<' && order != '>' && order != '|' && order != '=') return std::nullopt;
    std::size_t size = 0;
    // The digits must reach the end of the text, so a type such as "<M8[ns]" is refused for what
    // follows the 8.
    auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), size);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    struct Known {
        char letter;
        ElementKind kind;
        std::size_t sizes[4];
    };
    // The zeros only fill up the rows. The test for s != 0 below keeps a parsed size of 0, as in
    // "<f0", from matching them.
    static constexpr Known known[] = {
        {'b', ElementKind::boolean, {1, 0, 0, 0}},
        {'i', ElementKind::signedInteger, {1, 2, 4, 8}},
        {'u', ElementKind::unsignedInteger, {1, 2, 4, 8}},
        {'f', ElementKind::floating, {2, 4, 8, 0}},
        {'c', ElementKind::complex, {8, 16, 0, 0}},
    };
    for (const Known& k : known) {
        if (k.letter != text[1]) continue;
        for (std::size_t s : k.sizes) {
            if (s != 0 && s == size) {
                // '=' takes the byte order of the machine that reads the file, and '|' counts as
                // little-endian, which makes no difference for one-byte elements.
                const bool big =
                    order == '>' || (order == '=' && std::endian::native == std::endian::big);
                return ElementType{k.kind, size, big};
            }
        }
    }
    return std::nullopt;
}

std::string numpyName(const ElementType& type) {
    static constexpr const char* kinds[] = {"bool", "int", "uint", "float", "complex"};
    std::string name = kinds[static_cast<int>(type.kind)];
    // The size covers both parts of a complex number, so 16 bytes give "complex128"; bool carries
    // no number of bits.
    if (type.kind != ElementKind::boolean) name += std::to_string(8 * type.size);
    return name;
}

NpyHeader parseHeader(const std::string& name, std::string_view dict) {
    NpyHeader header;
    auto descr = valueOf(dict, "descr");
    if (!descr || descr->size() < 2 || (descr->front() != '\'' && descr->front() != '"')) {
        fail(name, "the .npy header has no readable 'descr'");
    }
    // The closing quote is looked for from index 1. In "'<f8'" it is at 4, so 3 characters are
    // taken.
    std::string_view type = descr->substr(1, descr->find(descr->front(), 1) - 1);
    auto element = elementType(type);
    if (!element) {
        fail(name, "unsupported .npy data type '" + std::string(type) +
                       "' (bool, int8 to int64, uint8 to uint64, float16 to float64, "
                       "complex64 or complex128 expected)");
    }
    header.type = *element;
    header.typeName = numpyName(*element);

    auto order = valueOf(dict, "fortran_order");
    // Only the start is compared, because the value still has the rest of the header behind it.
    if (order && order->starts_with("True")) {
        header.fortranOrder = true;
    } else if (!order || !order->starts_with("False")) {
        fail(name, "the .npy header has no readable 'fortran_order'");
    }

    auto shape = valueOf(dict, "shape");
    if (!shape || shape->empty() || shape->front() != '(') {
        fail(name, "the .npy header has no readable 'shape'");
    }
    // The index of ')' less 1 is the length between the parentheses: in "(3, 4)" it is at 5, which
    // leaves the 4 characters "3, 4".
    std::string_view tuple = shape->substr(1, shape->find(')') - 1);
    std::size_t at = 0;
    while (at < tuple.size()) {
        std::size_t comma = tuple.find(',', at);
        std::string_view item = trimmed(tuple.substr(at, comma - at));
        at = comma == std::string_view::npos ? tuple.size() : comma + 1;
        // Passes over a blank item such as the one in "(5, )". In "(5,)" the loop has already
        // ended after the comma.
        if (item.empty()) continue;
        std::size_t size = 0;
        // from_chars takes no sign, so "-1" is refused rather than read as 2^64 - 1.
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
        if (error != std::errc() || end != item.data() + item.size()) {
            fail(name, "bad dimension in the .npy 'shape'");
        }
        header.shape.push_back(size);
    }
    return header;
}

// Binary16 and binary32 to binary64, bit by bit so that a NaN keeps its sign
// and payload (a hardware conversion would quiet a signalling NaN).
double widenFloat(std::uint64_t word, int exponentBits, int fractionBits) {
    // The word holds sign, exponent and fraction from the top down in its low bits. For binary16,
    // 0xC000 has the sign set, a biased exponent of 16 and a fraction of 0, so the result is
    // -(1024 * 2^(16 - 15 - 10)) = -2.
    const std::uint64_t fraction = word & ((std::uint64_t{1} << fractionBits) - 1);
    const std::uint64_t biased = (word >> fractionBits) & ((std::uint64_t{1} << exponentBits) - 1);
    const bool negative = ((word >> (fractionBits + exponentBits)) & 1) != 0;
    const int bias = (1 << (exponentBits - 1)) - 1;
    double magnitude = 0.0;
    // An exponent of all ones is an infinity or a NaN. The fraction moves to the top of the
    // double's 52 bits, by 42 places from binary16 and 29 from binary32, so the bits keep their
    // rank.
    if (biased == (std::uint64_t{1} << exponentBits) - 1) {
        const std::uint64_t bits = (std::uint64_t{0x7ff} << 52) | (fraction << (52 - fractionBits));
        return std::bit_cast<double>(bits | (negative ? std::uint64_t{1} << 63 : 0));
    }
    // Zero and subnormals have no implied leading 1 and use the exponent 1 - bias. The smallest
    // binary16 value is thus 2^(1 - 15 - 10) = 2^-24.
    if (biased == 0) {
        magnitude = std::ldexp(static_cast<double>(fraction), 1 - bias - fractionBits);
    } else {
        magnitude = std::ldexp(static_cast<double>(fraction | (std::uint64_t{1} << fractionBits)),
                               static_cast<int>(biased) - bias - fractionBits);
    }
    // Negating rather than multiplying or subtracting keeps a negative zero negative.
    return negative ? -magnitude : magnitude;
}

// The size is that of one real number, so for a complex element the caller passes half the
// element's size.
double floatValue(std::uint64_t word, std::size_t size) {
    if (size == 2) return widenFloat(word, 5, 10);
    if (size == 4) return widenFloat(word, 8, 23);
    return std::bit_cast<double>(word);
}

// The integer as a double, or nothing when a double cannot hold it exactly.
std::optional<double> integerValue(std::uint64_t word, std::size_t size, bool isSigned) {
    constexpr double two63 = 9223372036854775808.0;
    if (!isSigned) {
        const double value = static_cast<double>(word);
        // The range test has to come first: 2^64 - 1 rounds up to 2^64, and converting that back
        // to an integer would be undefined. Within range, the round trip shows any loss: 2^53 + 1
        // comes back as 2^53 and is refused.
        if (value >= 2 * two63 || static_cast<std::uint64_t>(value) != word) return std::nullopt;
        return value;
    }
    // Shifting up and back down as a signed number extends the sign. For one byte 0xFF the shift
    // is 56 and the result is -1; for 8 bytes the shift is 0.
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    const auto signedWord = static_cast<std::int64_t>(word << shift) >> shift;
    const double value = static_cast<double>(signedWord);
    // Only the upper end needs a range test, since the largest int64 rounds up to 2^63 while the
    // smallest, -2^63, is exact.
    if (value >= two63 || static_cast<std::int64_t>(value) != signedWord) return std::nullopt;
    return value;
}

// The row-major storage positions of the elements in column-major order, one
// at a time: an index held as a counter rather than a table of positions, so
// that reading a C-order file needs no memory beyond its array.
class RowMajorWalk {
  public:
    explicit RowMajorWalk(const std::vector<std::size_t>& dims)
        : dims_(dims), strides_(dims.size(), 1), index_(dims.size(), 0) {
        // The last dimension has stride 1, and each earlier stride is the product of the
        // dimensions after it. Shape (2, 3) gives strides 3 and 1, and the walk visits positions
        // 0, 3, 1, 4, 2, 5.
        for (std::size_t k = dims.size(); k-- > 1;) strides_[k - 1] = strides_[k] * dims[k];
    }
    std::size_t position() const { return position_; }
    // Counts like an odometer whose first index turns fastest. An index that reaches its dimension
    // takes back all its steps and carries into the next one; after the last element the walk is
    // at 0 again.
    void next() {
        for (std::size_t k = 0; k < dims_.size(); ++k) {
            position_ += strides_[k];
            if (++index_[k] < dims_[k]) return;
            position_ -= strides_[k] * dims_[k];
            index_[k] = 0;
        }
    }

  private:
    // Held by reference, so the caller's shape must outlive the walk and stay unchanged.
    const std::vector<std::size_t>& dims_;
    std::vector<std::size_t> strides_;
    std::vector<std::size_t> index_;
    std::size_t position_ = 0;
};

// NumPy's index of the element at row-major position `position`: "[2, 1]".
std::string indexText(const std::vector<std::size_t>& dims, std::size_t position) {
    // Takes the indices off from the last dimension: position 5 in shape (2, 3) gives 5 % 3 = 2
    // and then 1 % 2 = 1, so "[1, 2]". No dimension may be 0 here, which holds because the
    // position is that of an element that was read.
    std::vector<std::size_t> index(dims.size());
    for (std::size_t k = dims.size(); k-- > 0;) {
        index[k] = position % dims[k];
        position /= dims[k];
    }
    std::string text = "[";
    for (std::size_t k = 0; k < index.size(); ++k) {
        text += (k == 0 ? "" : ", ") + std::to_string(index[k]);
    }
    return text + "]";
}

std::string integerText(std::uint64_t word, std::size_t size, bool isSigned) {
    if (!isSigned) return std::to_string(word);
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    return std::to_string(static_cast<std::int64_t>(word << shift) >> shift);
}

void appendLittleEndian(std::string& bytes, std::uint64_t word, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xff);
}

}  // namespace

bool looksLikeNpy(std::string_view bytes) {
    return bytes.starts_with(magic);
}

HostArrayPtr parseNpy(std::string_view bytes, const std::string& name) {
    // The 4 stands for two version bytes and the shortest length field, so the reads of the
    // version and of a 2-byte length stay inside the input.
    if (bytes.size() < magic.size() + 4 || !looksLikeNpy(bytes)) fail(name, "not a .npy file");
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    const int major = raw[magic.size()];
    if (major < 1 || major > 3) fail(name, "unsupported .npy version " + std::to_string(major));
    // Version 1 stores the header length in 2 bytes, versions 2 and 3 in 4, so the size is tested
    // again before the length is read.
    const std::size_t lengthBytes = major == 1 ? 2 : 4;
    const std::size_t headerStart = magic.size() + 2 + lengthBytes;
    if (bytes.size() < headerStart) fail(name, "truncated .npy header");
    const std::size_t headerLength = wordAt(raw + magic.size() + 2, lengthBytes, false);
    // Written as a subtraction, which cannot wrap after the test above, whereas adding a large
    // header length to the start could where size_t is 32 bits.
    if (bytes.size() - headerStart < headerLength) fail(name, "truncated .npy header");
    NpyHeader header = parseHeader(name, bytes.substr(headerStart, headerLength));

    const std::size_t elementSize = header.type.size;
    std::size_t count = 1;
    for (std::size_t size : header.shape) {
        // Dividing by 16, the largest element size in the file or in memory, keeps the later byte
        // counts from overflowing. A dimension of 0 is left out of the division and makes the
        // count 0.
        if (size != 0 && count > SIZE_MAX / 16 / size) fail(name, "the .npy shape is too large");
        count *= size;
    }
    const std::size_t dataStart = headerStart + headerLength;
    const std::size_t expected = count * elementSize;
    const std::size_t present = bytes.size() - dataStart;
    // Compared before the array is allocated, so a short file that claims a huge shape fails here
    // without asking for that memory.
    if (present < expected) {
        fail(name, "truncated .npy data: " + std::to_string(expected) + " bytes expected, " +
                       std::to_string(present) + " present");
    }
    if (present > expected) {
        fail(name, std::to_string(present - expected) + " bytes after the .npy data");
    }

    const ElementType type = header.type;
    const bool complex = type.kind == ElementKind::complex;
    HostArrayPtr array;
    try {
        array = allocatingFor(name + ": cannot hold its " + std::to_string(count) + " " +
                                  header.typeName + " elements as doubles",
                              count * (complex ? 16 : 8),
                              [&] { return makeArray(header.shape, complex); });
    } catch (const HostError& error) {
        // A shape the host cannot hold, even one without elements.
        fail(name, error.what());
    }
    const unsigned char* data = raw + dataStart;
    // The common case, little-endian doubles already in the host's order (a
    // vector, or Fortran order), as they lie.
    if (type.kind == ElementKind::floating && elementSize == 8 && !type.bigEndian &&
        std::endian::native == std::endian::little &&
        (header.fortranOrder || header.shape.size() <= 1)) {
        // The guard matters because memcpy requires valid pointers even for zero bytes.
        if (count > 0) std::memcpy(array->realData, data, count * sizeof(double));
        return array;
    }
    RowMajorWalk walk(header.shape);
    // The first inexact integer in NumPy's (row-major) order.
    std::optional<std::size_t> inexactAt;
    std::uint64_t inexactWord = 0;
    // Here n is the element's place in the host array, in column-major order, and `stored` is its
    // place in the file. The walk also moves on for Fortran-order files, since the error message
    // below needs the row-major position.
    for (std::size_t n = 0; n < count; ++n, walk.next()) {
        const std::size_t stored = header.fortranOrder ? n : walk.position();
        const unsigned char* element = data + stored * elementSize;
        switch (type.kind) {
            case ElementKind::boolean:
                array->realData[n] = element[0] != 0 ? 1.0 : 0.0;
                break;
            case ElementKind::signedInteger:
            case ElementKind::unsignedInteger: {
                const std::uint64_t word = wordAt(element, elementSize, type.bigEndian);
                auto value =
                    integerValue(word, elementSize, type.kind == ElementKind::signedInteger);
                // Elements are visited in column-major order, so the first one found need not be
                // the first in NumPy's order. In shape (2, 2), element [1, 0] at position 2 comes
                // before [0, 1] at position 1, and the smaller position has to win.
                if (!value && (!inexactAt || walk.position() < *inexactAt)) {
                    inexactAt = walk.position();
                    inexactWord = word;
                }
                // The 0.0 does not reach a caller, because an inexact integer makes the function
                // fail after the loop.
                array->realData[n] = value.value_or(0.0);
                break;
            }
            case ElementKind::floating:
                array->realData[n] =
                    floatValue(wordAt(element, elementSize, type.bigEndian), elementSize);
                break;
            case ElementKind::complex: {
                // The real part comes first, and the byte order applies to each part by itself,
                // not to the pair.
                const std::size_t half = elementSize / 2;
                array->realData[n] = floatValue(wordAt(element, half, type.bigEndian), half);
                array->imagData[n] = floatValue(wordAt(element + half, half, type.bigEndian), half);
                break;
            }
        }
    }
    if (inexactAt) {
        fail(name,
             "element " + indexText(header.shape, *inexactAt) + " is " +
                 integerText(inexactWord, elementSize, type.kind == ElementKind::signedInteger) +
                 ", which a double cannot hold exactly (every integer up to 2^53 in "
                 "magnitude fits)");
    }
    return array;
}

HostArrayPtr readNpy(const std::string& path) {
    return parseNpy(readFileBytes(path), path);
}

namespace {

// The magic string, version, header length and dictionary of the .npy file
// of `array`, up to its first data byte.
std::string npyHeader(const HostArray& array) {
    const bool complex = isComplex(array);
    std::string dict = std::string("{'descr': '") + (complex ? "<c16" : "<f8") +
                       "', 'fortran_order': True, 'shape': (";
    const std::vector<std::size_t> dims = dimensionsOf(array);
    for (std::size_t k = 0; k < dims.size(); ++k) {
        dict += (k == 0 ? "" : ", ") + std::to_string(dims[k]);
    }
    // A one-element tuple needs its comma to be a tuple.
    dict += dims.size() == 1 ? ",), }" : "), }";
    // Version 1.0 counts the header in 16 bits; a longer one (many dimensions)
    // takes version 2.0 and its 32-bit length. Either ends on a 64-byte boundary.
    auto padded = [&](std::size_t prefix) {
        // The header length with its final newline and padding. With a prefix of 10 and a
        // dictionary of 67 characters, 78 bytes need 50 more, so the length is 118 and the data
        // starts at 128. The outer remainder turns a padding of 64 into 0 when the end is already
        // on the boundary.
        return dict.size() + 1 + (64 - (prefix + dict.size() + 1) % 64) % 64;
    };
    const bool version1 = padded(10) <= 0xffff;
    const std::size_t prefix = version1 ? 10 : 12;
    const std::size_t headerLength = padded(prefix);
    if (headerLength > 0xffffffffu) throw UsageError("too many dimensions for a .npy header");
    // One place is left for the newline, so the dictionary ends up exactly as long as the length
    // field says.
    dict.append(headerLength - dict.size() - 1, ' ');
    dict += '\n';

    std::string bytes(magic);
    bytes += static_cast<char>(version1 ? 1 : 2);
    bytes += '\0';
    appendLittleEndian(bytes, headerLength, version1 ? 2 : 4);
    bytes += dict;
    return bytes;
}

// The data bytes of elements [first, last) of `array`, in its column-major order.
void appendElements(std::string& bytes, const HostArray& array, std::size_t first,
                    std::size_t last) {
    const bool complex = isComplex(array);
    const std::size_t at = bytes.size();
    // Grown once, before the pointer below is taken; a later resize could move the buffer and
    // leave the pointer dangling.
    bytes.resize(at + (last - first) * (complex ? 16 : 8));
    // Stored byte by byte into place, which compilers make one store a word
    // where the byte order already is little-endian.
    auto* out = reinterpret_cast<unsigned char*>(bytes.data() + at);
    auto store = [&out](double value) {
        const auto word = std::bit_cast<std::uint64_t>(value);
        // Shifting picks the bytes by value, lowest first, so the output matches the '<' in the
        // header on a machine of either byte order.
        for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
        out += 8;
    };
    for (std::size_t n = first; n < last; ++n) {
        store(array.realData[n]);
        if (complex) store(array.imagData[n]);
    }
}

// Elements per piece of a streamed write: 128 KiB of doubles, or twice that complex.
constexpr std::size_t writeChunkElements = 1 << 14;

}  // namespace

std::string formatNpy(const HostArray& array) {
    std::string bytes = npyHeader(array);
    const std::size_t count = elementCount(array);
    // Reserves the final size up front, so that adding the data does not copy the header to a new
    // buffer.
    bytes.reserve(bytes.size() + count * (isComplex(array) ? 16 : 8));
    appendElements(bytes, array, 0, count);
    return bytes;
}

void writeNpy(const std::string& path, const HostArray& array) {
    // The header first and then the data piece by piece, straight into the
    // file: a large output never exists twice in memory.
    const std::string header = npyHeader(array);
    FileWriter file(path);
    file.write(header);
    const std::size_t count = elementCount(array);
    std::string piece;
    // The minimum below shortens the last piece: 40000 elements go out as 16384, 16384 and 7232.
    // An empty array skips the loop, and its file is the header alone.
    for (std::size_t first = 0; first < count; first += writeChunkElements) {
        piece.clear();
        appendElements(piece, array, first, std::min(count, first + writeChunkElements));
        file.write(piece);
    }
    file.finish();
}

}  // namespace tarvolin::cli
