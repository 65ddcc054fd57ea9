// The inputs every command of the plug-in reads: the coefficients, X and ZI,
// and the plug-in itself.
#pragma once

#include <optional>
#include <string>

#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/structures.h"

namespace tarvolin::cli {

// Reads -k, -x and -z; without -z, zeros: one more state than there are
// coefficients (framewise: than a row holds), one column per channel of X. A
// UsageError names the option. `sampleRate`, when given, learns X's when X is
// a sound file.
LatticeInputs loadLatticeInputs(const std::string& coefficients, const std::string& data,
                                const std::optional<std::string>& states, bool framewise = false,
                                std::optional<int>* sampleRate = nullptr);

// --reference FILE, read before any call: a signal of Y's shape, which is
// X's; a UsageError says how the shapes differ.
HostArrayPtr loadReference(const std::string& path, const HostArray& x);

// X with no samples (an empty CSV, one of comments alone, an empty standard
// input) is a UsageError naming the option and the input: nothing to measure
// or write.
void requireSamples(const std::string& option, const std::string& value, const HostArray& data);

// The default ZI: `rows` rows of zeros, one column per channel. One too
// large to allocate is a UsageError naming --states.
HostArrayPtr defaultStates(std::size_t rows, std::size_t channels);

// The plug-in at --plugin PATH, or the one of the structure installed with
// the host; a UsageError says why it cannot be loaded.
Plugin loadPlugin(const std::optional<std::string>& path,
                  Structure structure = Structure::analysis);

}  // namespace tarvolin::cli
