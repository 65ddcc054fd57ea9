// The six quantizer roles, in the plug-in's input order (inputs 4 to 9): the
// host binds its quantizers by them, the plug-in's stage steps name the three
// arithmetic ones.
#pragma once

#include <cstddef>

namespace tarvolin {

enum class Role : std::size_t { q4, q5, q6, multiplicand, product, sum };
inline constexpr std::size_t roleCount = 6;

}  // namespace tarvolin
