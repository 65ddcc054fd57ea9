// The six quantizer roles, in the plug-in's input order (inputs 4 to 9).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvolin {

// Maps roles to words and back through one index: enumerators count from 0, so each value is its
// position in roleNames, and both lists must keep the same order.
enum class Role : std::size_t { q4, q5, q6, multiplicand, product, sum };
inline constexpr std::size_t roleCount = 6;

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
