// The two lattice structures by name, and the plug-in library that computes
// each. Both libraries are installed side by side with the host runtime.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "tarvolin/platform/stage_steps.h"

namespace tarvolin {

using steps::Structure;

struct StructureName {
    Structure structure;
    std::string_view name;
    std::string_view libraryFile;
};

inline constexpr std::array<StructureName, 2> structureNames = {{
    {Structure::analysis, "analysis", "libtarvolin.so"},
    {Structure::synthesis, "synthesis", "libtarvolin-synthesis.so"},
}};

inline const StructureName& structureEntry(Structure structure) {
    return structureNames[static_cast<std::size_t>(structure)];
}

inline std::string_view structureName(Structure structure) {
    return structureEntry(structure).name;
}

inline std::optional<Structure> structureNamed(std::string_view name) {
    for (const StructureName& entry : structureNames) {
        if (entry.name == name) return entry.structure;
    }
    return std::nullopt;
}

}  // namespace tarvolin
