/*
 * Builds the notes that warn about suspicious inputs and results, each a stable kind with a
 * readable message. The functions print nothing and keep no state: they scan arrays or take counts
 * from the caller and return text. Where a note depends on a condition tested here, the result is
 * an optional or a list that may be empty; the other functions build their note whenever called,
 * so the caller decides if it applies. joinedNames supplies the lists inside several messages.
 */
#include "run_notes.h"

#include <algorithm>
#include <cmath>

#include "array_view.h"
#include "complex_text.h"

namespace tarvolin::cli {

// Gives an empty string for an empty list.
std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first, and is " and " before the last. With
        // three names, i = 1 adds ", " and i = 2 adds " and ".
        if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Counts elements, not parts: a complex value with both parts NaN adds one. The imaginary data is
// read only for a complex array.
std::size_t countNonFinite(const HostArray& array) {
    std::size_t count = 0;
    const std::size_t n = elementCount(array);
    const bool complex = isComplex(array);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(array.realData[i]) || (complex && !std::isfinite(array.imagData[i]))) {
            ++count;
        }
    }
    return count;
}

// Several notes can come from one call, in the order of the tests below. The non-finite counts are
// the caller's; nothing is counted again here.
std::vector<Note> inputNotes(const HostArray& coefficients, const HostArray& data, int outputs,
                             const NonFiniteCounts& nonFinite, bool framewise) {
    std::vector<Note> notes;
    // The first dimension is taken as the samples, so the data must have at least one dimension.
    const std::size_t rows = dimensionsOf(data).front();
    // Whatever follows the first dimension counts as channels. The test for zero rows avoids a
    // division by zero and gives empty data no channels.
    const std::size_t channels = rows == 0 ? 0 : elementCount(data) / rows;
    if (outputs == 3 && channels > 1) {
        notes.push_back({"three-outputs-first-channel",
                         "with three outputs only the first channel is filtered: the other " +
                             std::to_string(channels - 1) +
                             " columns of Y are zeros (run with -n 2 for every channel)"});
    }
    // A 2 by 48000 array gives 48000 channels against 2 samples and gets the note; a square array
    // does not.
    if (channels > rows && rows > 0) {
        notes.push_back({"data-maybe-transposed",
                         "X has " + std::to_string(rows) + " samples (rows) and " +
                             std::to_string(channels) +
                             " channels (columns); samples run down the rows, so X may be "
                             "transposed"});
    }
    // A 10 by 3 matrix is described as one column of 30 coefficients. Framewise runs are exempt
    // because there a matrix is the expected shape.
    if (!isVector(coefficients) && !framewise) {
        const std::string shape = dimensionsText(coefficients);
        notes.push_back(
            {"coefficients-matrix", "the coefficients are a " + shape +
                                        " array; the plug-in reads them as one column of " +
                                        std::to_string(elementCount(coefficients)) +
                                        " coefficients in column-major order"});
    }
    // Inputs with a count of zero are left out: counts of 2, 0 and 1 read "2 in the coefficients
    // and 1 in ZI".
    if (nonFinite.total() != 0) {
        std::vector<std::string> where;
        if (nonFinite.coefficients) {
            where.push_back(std::to_string(nonFinite.coefficients) + " in the coefficients");
        }
        if (nonFinite.data) where.push_back(std::to_string(nonFinite.data) + " in X");
        if (nonFinite.states) where.push_back(std::to_string(nonFinite.states) + " in ZI");
        notes.push_back(
            {"non-finite-inputs", "the inputs hold NaN or infinite values: " + joinedNames(where)});
    }
    return notes;
}

// Adds up the counts over the roles and lists the roles that were handed such values. If one role
// changed 3 of 5 and another 0 of 2, the message says 7 handed and 3 changed, then gives both
// pairs. With nothing handed it still returns a note, without the list in parentheses.
Note nonFiniteOutcome(const std::array<RoleObservations, roleCount>& seen) {
    std::uint64_t handed = 0;
    std::uint64_t changed = 0;
    std::vector<std::string> parts;
    for (std::size_t role = 0; role < roleCount; ++role) {
        handed += seen[role].nonFiniteInputs;
        changed += seen[role].nonFiniteChanged;
        if (seen[role].nonFiniteInputs != 0) {
            parts.push_back(std::string(roleName(static_cast<Role>(role))) + " " +
                            std::to_string(seen[role].nonFiniteChanged) + " of " +
                            std::to_string(seen[role].nonFiniteInputs));
        }
    }
    std::string message = "the quantizers were handed " + std::to_string(handed) +
                          " NaN or infinite values and changed " + std::to_string(changed) +
                          " of them";
    if (!parts.empty()) message += " (" + joinedNames(parts) + ")";
    return {"non-finite-quantized", message};
}

// Needs both signs of unscaled codes: an overflow in the multiplicand quantizer and data made of
// integers alone. The overflow count is tested first, which spares the scan of the data in a run
// without overflows.
std::optional<Note> integerDataNote(const HostArray& data, std::uint64_t multiplicandOverflows) {
    if (multiplicandOverflows == 0) return std::nullopt;
    const std::size_t n = elementCount(data);
    const bool complex = isComplex(data);
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Real data has zero put in for its imaginary part, which passes the integer test and
        // leaves the largest value as it is.
        for (double v : {data.realData[i], complex ? data.imagData[i] : 0.0}) {
            // One fractional value anywhere rules the note out. The finite test is needed for
            // infinity, which equals its own truncation and would pass as an integer.
            if (!std::isfinite(v) || v != std::trunc(v)) return std::nullopt;
            largest = std::max(largest, std::abs(v));
        }
    }
    // The values are integers here, so below 2 means that only -1, 0 and 1 occur.
    if (largest < 2.0) return std::nullopt;
    // The scale that makes the codes of the narrowest signed PCM word that holds
    // them the fractions of a Q format of that word.
    int bits = 1;
    while (bits < 63 && std::ldexp(1.0, bits) <= largest) ++bits;
    // A largest value of 1000 gives 10 bits, since 2^10 = 1024 is the first power above it, hence
    // a 16-bit word and the advice 2^-15. A largest magnitude of 32768, from the code -32768,
    // gives 16 bits and stays with the 16-bit word.
    const int word = bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
    return Note{"integer-data-unscaled",
                "X holds integers up to " + formatReal(largest) +
                    " and the multiplicand quantizer overflowed " +
                    std::to_string(multiplicandOverflows) +
                    " times: read as they are, such codes (an int" + std::to_string(word) +
                    " .npy or PCM samples) exceed a fractional format; --scale 2^-" +
                    std::to_string(word - 1) + " reads int" + std::to_string(word) + " codes as Q" +
                    std::to_string(word - 1)};
}

std::optional<Note> unstableSynthesisNote(const HostArray& coefficients) {
    const std::size_t n = elementCount(coefficients);
    const bool complex = isComplex(coefficients);
    std::size_t unstable = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // For a complex coefficient the magnitude decides, not the parts: 0.6+0.9i has both parts
        // below 1 but a magnitude near 1.08 and is counted. An infinite coefficient is counted
        // too.
        const double magnitude =
            std::hypot(coefficients.realData[i], complex ? coefficients.imagData[i] : 0.0);
        // NaN compares false: it is the note on non-finite inputs that names it.
        if (magnitude >= 1.0) {
            ++unstable;
            largest = std::max(largest, magnitude);
        }
    }
    if (unstable == 0) return std::nullopt;
    return Note{"unstable-synthesis",
                std::to_string(unstable) + " of the " + std::to_string(n) + " coefficients " +
                    (unstable == 1 ? "has" : "have") + " |k| >= 1 (the largest " +
                    formatReal(largest) +
                    "): the synthesis lattice is then unstable, its output may grow without "
                    "bound"};
}

Note defaultSampleRateNote(int sampleRate) {
    return {"default-sample-rate", "y.wav is written at " + std::to_string(sampleRate) +
                                       " Hz: X is not a sound file, so it has no sample rate of "
                                       "its own (--sample-rate HZ sets it)"};
}

// The upper end is one step below 1: for 16 bits the message gives 1 - 2^-15.
Note clippedSamplesNote(std::size_t count, int bits) {
    return {"samples-clipped", "clipped " + std::to_string(count) + " sample" +
                                   (count == 1 ? "" : "s") + " of y.wav to [-1, 1), the range of " +
                                   std::to_string(bits) + "-bit PCM (-1 to 1 - 2^-" +
                                   std::to_string(bits - 1) + ")"};
}

// The message ends with the names, so it reads properly only when at least one output was removed.
Note staleOutputsNote(const std::string& directory, const std::vector<std::string>& removed) {
    return {"stale-outputs-removed",
            "removed from " + directory +
                " the earlier outputs that this run does not write: " + joinedNames(removed)};
}

}  // namespace tarvolin::cli
