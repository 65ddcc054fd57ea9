// Quantizer SPECs: the text that names a number format on the command line.
//
//   exact | fixed:W:F | float:E:M | trim:P | q15 | q31 | half | bfloat16 | single | double
//   followed by comma-separated options:
//     rounding=nearest|convergent|floor|ceil|zero     (fixed)
//     rounding=nearest-even|zero|up|down              (float, trim)
//     overflow=saturate|wrap                          (fixed)
//     overflow=infinity|saturate                      (float)
//     unsigned | signed                               (fixed)
//     subnormals=off|on                               (float)
//     precision=P, class=NAME                         (every kind)
//   or same:ROLE, the object of another role.
//
// This is also what Quantizer::describe() writes, so a description reads back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "roles.h"
#include "tarvolin/host/quantizers.h"

namespace tarvolin::cli {

enum class QuantizerKind { exact, fixed, floating, trim };

struct QuantizerSpec {
    QuantizerKind kind = QuantizerKind::exact;
    FixedFormat fixed;
    FloatFormat floating;
    TrimFormat trim;
    std::optional<std::uint32_t> precision;
    std::optional<std::string> className;
};

struct RoleSpec {
    std::optional<Role> same;  // set for same:ROLE; `spec` is unused then
    QuantizerSpec spec;
};

// A SPEC that cannot be read; the message names the part that is wrong.
class SpecError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

RoleSpec parseRoleSpec(std::string_view text);
// A SPEC without same:.
QuantizerSpec parseQuantizerSpec(std::string_view text);

// Throws std::invalid_argument from the factories for formats out of range.
std::shared_ptr<Quantizer> makeQuantizer(const QuantizerSpec& spec);

}  // namespace tarvolin::cli
