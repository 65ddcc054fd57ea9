// The six quantizer roles (Role, from the platform) and their names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "tarvolin/platform/roles.h"

namespace tarvolin {

inline constexpr std::array<std::string_view, roleCount> roleNames = {
    "q4", "q5", "q6", "multiplicand", "product", "sum"};

// The role must be one of the enumerators, since the index is unchecked.
inline std::string_view roleName(Role role) {
    return roleNames[static_cast<std::size_t>(role)];
}

// Matches exactly, case included: "product" is found at i = 4, giving Role::product; an unknown or
// empty name gives nullopt.
inline std::optional<Role> roleNamed(std::string_view name) {
    for (std::size_t i = 0; i < roleCount; ++i) {
        if (roleNames[i] == name) return static_cast<Role>(i);
    }
    return std::nullopt;
}

}  // namespace tarvolin
