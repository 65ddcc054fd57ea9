// The lattice this plug-in library computes. Each library is built from the same
// sources for one structure (cmake/Plugin.cmake defines
// TARVOLIN_LATTICE_STRUCTURE), so that it keeps the one entry point every host
// calls and compiles no recursion it never runs.
#pragma once

#include "tarvolin/platform/stage_steps.h"

#ifndef TARVOLIN_LATTICE_STRUCTURE
#error "a plug-in library is built for one structure: define TARVOLIN_LATTICE_STRUCTURE"
#endif

namespace tarvolin {

inline constexpr steps::Structure latticeStructure = steps::Structure::TARVOLIN_LATTICE_STRUCTURE;

}  // namespace tarvolin
