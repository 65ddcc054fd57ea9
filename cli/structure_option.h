// The --structure option of the commands that run the lattice: which of the
// two lattices, and so which plug-in library, a run uses.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tarvolin/host/structures.h"

namespace tarvolin::cli {

// "analysis or synthesis", from the one list of names.
inline std::string structureChoices() {
    std::string text;
    for (std::size_t i = 0; i < structureNames.size(); ++i) {
        if (i != 0) text += i + 1 == structureNames.size() ? " or " : ", ";
        text += structureNames[i].name;
    }
    return text;
}

// Adds --structure NAME to `command`, which sets `structure`; another name is
// a usage error that lists the names there are.
inline CLI::Option* addStructureOption(CLI::App& command, Structure& structure,
                                       const std::string& help) {
    return command
        .add_option_function<std::string>(
            "--structure",
            [&structure](const std::string& name) { structure = *structureNamed(name); }, help)
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                if (structureNamed(name)) return {};
                return "\"" + name + "\" is not a lattice structure: give " + structureChoices();
            },
            "", "structure"))
        ->type_name("NAME")
        ->default_str(std::string(structureName(Structure::analysis)));
}

}  // namespace tarvolin::cli
