// Values as bytes and back, one field at a time, to cross a process boundary.
//
// Only numbers and flags go in, never whole structs: a struct's padding holds
// whatever its memory held before, and those bytes would travel with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "tarvolin/platform/quantizer.h"

namespace tarvolin::sweep {

class FieldWriter {
  public:
    template <typename Value>
    void put(Value value) {
        static_assert(std::is_arithmetic_v<Value>, "write a struct field by field");
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void putStats(const QuantizerStats& stats) {
        put(stats.calls);
        put(stats.overflows);
        put(stats.underflows);
        put(static_cast<std::uint8_t>(stats.seen ? 1 : 0));
        put(stats.min);
        put(stats.max);
    }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// What a FieldWriter wrote, read in the same order; a std::runtime_error when
// the bytes end too soon.
class FieldReader {
  public:
    explicit FieldReader(const std::string& bytes) : bytes_(&bytes) {}
    template <typename Value>
    Value get() {
        static_assert(std::is_arithmetic_v<Value>, "read a struct field by field");
        Value value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    QuantizerStats getStats() {
        QuantizerStats stats;
        stats.calls = get<std::uint64_t>();
        stats.overflows = get<std::uint64_t>();
        stats.underflows = get<std::uint64_t>();
        stats.seen = get<std::uint8_t>() != 0;
        stats.min = get<double>();
        stats.max = get<double>();
        return stats;
    }
    bool atEnd() const { return at_ == bytes_->size(); }

  private:
    const char* take(std::size_t size) {
        if (bytes_->size() - at_ < size)
            throw std::runtime_error("the bytes of a record end too soon");
        const char* data = bytes_->data() + at_;
        at_ += size;
        return data;
    }
    const std::string* bytes_;
    std::size_t at_ = 0;
};

}  // namespace tarvolin::sweep
