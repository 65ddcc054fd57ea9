// Zero-input limit cycles of the synthesis lattice, found exactly.
//
// From each start (a ZI column), the synthesis plug-in runs on zero input for
// at most N samples. Its states are values of the sum format, and with a sum
// format whose values are doubles (FormatTraits::valuesAreDoubles) the state
// history in doubles is the lattice's whole state: the next state depends on
// nothing else. The sequence of state vectors therefore repeats from the first
// sample S whose state vector (rows 0 to M-1; the last row passes through
// untouched) equals an earlier one's bit for bit, and from then on with the
// period P between the two. Each state vector is hashed as it comes; a vector
// whose hash was seen is compared whole with the earlier one, so the answer
// is the first exact repeat, with no threshold on y.
//
// Sample n counts from 0: the state vector "at sample n" is the one before
// sample n is computed (column n of the state history), so sample 0 starts
// from ZI.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/loader.h"
#include "tarvolin/host/quantizer_spec.h"
#include "tarvolin/host/roles.h"
#include "tarvolin/platform/api.h"

namespace tarvolin::limit_cycles {

enum class Outcome {
    decays,      // every state zero from sample S on
    limitCycle,  // the state vector repeats from sample S with period P, not all zero
    undecided,   // no state vector repeated within the samples run
};

// "decays", "limit-cycle", "undecided": the words of the table and the JSON.
TARVOLIN_API std::string_view outcomeName(Outcome outcome);

struct StartResult {
    Outcome outcome = Outcome::undecided;
    std::optional<std::uint64_t> startSample;  // S, for decays and limit cycles
    std::optional<std::uint64_t> period;       // P, for limit cycles
    // The largest |y| over one period (y is state 0 after each sample; its
    // modulus when complex), for limit cycles.
    std::optional<double> peak;
    // The peak in LSBs of a fixed-point sum format.
    std::optional<double> peakLsbs;
};

inline constexpr std::uint64_t defaultSamples = 10000;
// The hash table of a start holds every state vector's hash; this bounds its
// memory (16 bytes a sample at most twice over).
inline constexpr std::uint64_t maxSamples = std::uint64_t{1} << 24;

// The search's inputs that are not the starts. A usage error in any of them
// is a std::invalid_argument naming the option.
struct SearchSetup {
    const HostArray* coefficients = nullptr;   // a vector, real or complex
    std::array<std::string, roleCount> specs;  // SPEC or same:ROLE per role
    std::array<std::string, roleCount> names;  // each role as messages name it
    std::string statesName = "--states";       // the starts, as messages name them
    std::uint64_t samples = defaultSamples;    // N
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;  // samples run
};

// The sum format's SPEC, followed through same:ROLE. std::invalid_argument
// naming the option when its values are not all doubles: then the state
// history would not be the lattice's state.
TARVOLIN_API QuantizerSpec sumFormat(const SearchSetup& setup);

// T starts, one column each (M + 1 rows, the last zero): every state a value
// of the fixed-point sum format drawn uniformly over its codes, from `seed`;
// complex (real and imaginary parts drawn alike) when `complex`. The same seed
// gives the same starts on every machine. std::invalid_argument naming
// `sumName` for a sum format that is not fixed point.
TARVOLIN_API HostArrayPtr randomStarts(const QuantizerSpec& sum, const std::string& sumName,
                                       std::size_t stages, std::size_t trials, std::uint64_t seed,
                                       bool complex);

// Runs every column of `starts` (M + 1 rows) through `synthesis`, the
// synthesis plug-in, in blocks of samples. Throws PluginCallError with the
// plug-in's message, PluginCallInterrupted when interrupted,
// std::invalid_argument for a usage error of the setup.
TARVOLIN_API std::vector<StartResult> findLimitCycles(Plugin& synthesis, const SearchSetup& setup,
                                                      const HostArray& starts);

// The check a design sweep makes of each point: `trials` random starts from
// `seed`, with the point's formats, through the synthesis plug-in.
struct RingingCheck {
    Plugin* synthesis = nullptr;
    std::size_t trials = 8;
    std::uint64_t seed = 0;
    std::uint64_t samples = defaultSamples;
};

// How many of the check's starts end in a limit cycle with these formats
// (each role's SPEC, named in messages as `names` says); findLimitCycles'
// errors.
TARVOLIN_API std::uint64_t ringingStarts(const RingingCheck& check, const HostArray& coefficients,
                                         const std::array<std::string, roleCount>& specs,
                                         const std::array<std::string, roleCount>& names);

}  // namespace tarvolin::limit_cycles
