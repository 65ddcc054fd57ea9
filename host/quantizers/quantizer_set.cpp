/*
 * Turns one text per role into quantizers and the host arrays that carry them. buildQuantizers
 * first parses each text and makes a quantizer for each role with a SPEC of its own, noting the
 * rest in sameAs. A second pass follows those notes and copies the quantizer and input found at
 * the end of the chain. Roles joined by same:ROLE therefore share one quantizer, with its counter
 * and statistics.
 */
#include "tarvolin/host/quantizer_set.h"

#include <optional>
#include <stdexcept>

#include "tarvolin/host/quantizers.h"

namespace tarvolin {
namespace {

std::size_t indexOf(Role role) {
    return static_cast<std::size_t>(role);
}

// Needs quantizers[index] to be set already. `inputs` gets a bare pointer, which is good only as
// long as `arrays` keeps its owner.
void carry(QuantizerSet& set, std::size_t index) {
    const auto& quantizer = set.quantizers[index];
    set.arrays.emplace_back(haCreateObjectArray(quantizer, quantizer->className().c_str()));
    set.inputs[index] = set.arrays.back().get();
}

}  // namespace

QuantizerSetError::QuantizerSetError(const std::string& message) : std::invalid_argument(message) {}
QuantizerSetError::~QuantizerSetError() = default;

RoleSpec parseRoleSpec(std::string_view text) {
    constexpr std::string_view samePrefix = "same:";
    if (!text.starts_with(samePrefix)) {
        return RoleSpec{std::nullopt, parseQuantizerSpec(text, "same:ROLE")};
    }
    std::string_view name = text.substr(samePrefix.size());
    auto role = roleNamed(name);
    if (!role) {
        std::string roles;
        for (std::size_t i = 0; i < roleCount; ++i) {
            if (i > 0) roles += i + 1 == roleCount ? " or " : ", ";
            roles += roleNames[i];
        }
        throw SpecError("unknown role \"" + std::string(name) + "\" in same:ROLE (" + roles +
                        " expected)");
    }
    return RoleSpec{role, {}};
}

std::string roleOption(Role role) {
    return "--" + std::string(roleName(role));
}

QuantizerSet buildQuantizers(const std::array<std::string, roleCount>& specs) {
    std::array<std::string, roleCount> options;
    for (std::size_t i = 0; i < roleCount; ++i) options[i] = roleOption(static_cast<Role>(i));
    return buildQuantizers(specs, options);
}

QuantizerSet buildQuantizers(const std::array<std::string, roleCount>& specs,
                             const std::array<std::string, roleCount>& names) {
    QuantizerSet set;
    auto& sameAs = set.sameAs;
    for (std::size_t i = 0; i < roleCount; ++i) {
        const std::string& option = names[i];
        try {
            RoleSpec parsed = parseRoleSpec(specs[i]);
            sameAs[i] = parsed.same;
            if (!parsed.same) {
                set.quantizers[i] = makeQuantizer(parsed.spec);
                carry(set, i);
            }
        } catch (const std::invalid_argument& error) {
            throw QuantizerSetError(option + " \"" + specs[i] + "\": " + error.what());
        }
    }
    // same:ROLE may name a role that is itself same:ROLE; follow the chain.
    for (std::size_t i = 0; i < roleCount; ++i) {
        std::size_t target = i;
        for (std::size_t steps = 0; sameAs[target]; ++steps) {
            target = indexOf(*sameAs[target]);
            // The first test finds a circle through role i itself. The step limit finds one that i
            // merely leads into: if A names B and B names itself, the walk from A never returns to
            // A.
            if (target == i || steps == roleCount) {
                throw QuantizerSetError(names[i] + " \"" + specs[i] +
                                        "\": same:ROLE goes round in a circle");
            }
        }
        set.quantizers[i] = set.quantizers[target];
        set.inputs[i] = set.inputs[target];
    }
    return set;
}

// Each role gets a quantizer of its own here, so their counters and statistics stay apart.
QuantizerSet exactQuantizers(std::uint32_t precision) {
    QuantizerSet set;
    for (std::size_t i = 0; i < roleCount; ++i) {
        set.quantizers[i] = makeExactQuantizer(precision);
        carry(set, i);
    }
    return set;
}

}  // namespace tarvolin
