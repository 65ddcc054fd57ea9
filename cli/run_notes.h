// The notes a run prints on stderr for what would otherwise pass unnoticed:
// results the user probably did not mean, which the exit status does not show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvolin/host/arrays.h"
#include "tarvolin/host/call_observer.h"

namespace tarvolin::cli {

struct Note {
    std::string kind;  // a stable name, for the report
    std::string message;
};

// Non-finite values (NaN or infinity) in each numeric input.
struct NonFiniteCounts {
    std::size_t coefficients = 0;
    std::size_t data = 0;
    std::size_t states = 0;
    std::size_t total() const { return coefficients + data + states; }
};

std::size_t countNonFinite(const HostArray& array);

// "a", "a and b", "a, b and c".
std::string joinedNames(const std::vector<std::string>& names);

// Notes that the inputs alone call for: three outputs with several channels,
// X with more channels than samples, coefficients given as a matrix (unless
// `framewise`, where a matrix is one row per frame), NaN or infinity in an input.
std::vector<Note> inputNotes(const HostArray& coefficients, const HostArray& data, int outputs,
                             const NonFiniteCounts& nonFinite, bool framewise = false);

// What the quantizers did with the non-finite values they were handed.
Note nonFiniteOutcome(const std::array<RoleObservations, roleCount>& seen);

// Data of integers beyond [-1, 1) read without --scale (int16 .npy files,
// PCM codes) that overflowed the multiplicand quantizer: a scale would have
// made them the fractions a fixed-point format holds.
std::optional<Note> integerDataNote(const HostArray& data, std::uint64_t multiplicandOverflows);

// Coefficients with |k| >= 1 (for complex ones, the magnitude) handed to the
// synthesis lattice, whose feedback then grows without bound.
std::optional<Note> unstableSynthesisNote(const HostArray& coefficients);

// y.wav written at the default rate because X, not a sound file, had none.
Note defaultSampleRateNote(int sampleRate);

// Samples of Y outside what y.wav's `bits`-bit PCM holds, clipped by --clip.
Note clippedSamplesNote(std::size_t count, int bits);

Note staleOutputsNote(const std::string& directory, const std::vector<std::string>& removed);

}  // namespace tarvolin::cli
