// The six quantizer objects of one call and the object arrays that carry them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/api.h"
#include "tarvolin/platform/quantizer.h"

namespace tarvolin {

// What a role's option says: a quantizer SPEC, or same:ROLE, the object of
// another role.
struct RoleSpec {
    std::optional<Role> same;  // set for same:ROLE; `spec` is unused then
    QuantizerSpec spec;
};

// SpecError names what is wrong.
TARVOLIN_API RoleSpec parseRoleSpec(std::string_view text);

struct QuantizerSet {
    std::array<std::shared_ptr<Quantizer>, roleCount> quantizers;
    // Inputs 4 to 9; a role given as same:ROLE gets that role's very array.
    std::array<const HostArray*, roleCount> inputs{};
    // The role each same:ROLE named, as the user wrote it.
    std::array<std::optional<Role>, roleCount> sameAs{};
    std::vector<HostArrayPtr> arrays;  // owns what `inputs` points to
};

// Six SPECs that make no set: the message names the role's option and its SPEC,
// then what is wrong. A front end reports it as a wrong argument.
class TARVOLIN_API QuantizerSetError : public std::invalid_argument {
  public:
    explicit QuantizerSetError(const std::string& message);
    ~QuantizerSetError() override;
};

// The option that sets a role: "--q4", ..., "--sum"; the messages of
// buildQuantizers and of the sweep name roles so.
TARVOLIN_API std::string roleOption(Role role);

// One SPEC per role, in role order. A QuantizerSetError names the option.
TARVOLIN_API QuantizerSet buildQuantizers(const std::array<std::string, roleCount>& specs);

// The same with the roles named in messages as `names` says: a front end's own
// word for each role ("sum=" for a keyword argument).
TARVOLIN_API QuantizerSet buildQuantizers(const std::array<std::string, roleCount>& specs,
                                          const std::array<std::string, roleCount>& names);

// Six separate exact quantizers of that precision.
TARVOLIN_API QuantizerSet exactQuantizers(std::uint32_t precision);

}  // namespace tarvolin
