#include "tarvolin/host/limit_cycles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <random>

#include "tarvolin/host/lattice_call.h"
#include "tarvolin/host/quantizer_set.h"

namespace tarvolin::limit_cycles {

namespace {

// Samples a call runs: long enough that the call's own cost vanishes, short
// enough that an interrupt or the progress line is never far off.
constexpr std::size_t blockSamples = 4096;
// A search's first call runs this many; each next one twice as many, up to
// blockSamples, so that a start that repeats early costs little more.
constexpr std::size_t firstBlockSamples = 64;
// State vectors kept whole, so that a repeat within this many samples of the
// earlier vector (every short cycle) is confirmed without running again.
constexpr std::size_t recentSamples = 8192;

// One state vector as bits: rows 0 to M-1, the real parts, then the imaginary
// ones of complex states.
using StateBits = std::vector<std::uint64_t>;

std::uint64_t mixed(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::uint64_t hashOf(const StateBits& bits) {
    std::uint64_t hash = bits.size();
    for (std::uint64_t word : bits) hash = mixed(hash ^ word);
    return hash;
}

// The hash of every state vector seen and the sample it was seen at, by open
// addressing; vectors of equal hash each keep their own slot.
class SeenStates {
  public:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t samplePlusOne = 0;  // 0: empty
    };

    SeenStates() : slots_(1024) {}

    // Calls `same(sample)` for each earlier sample of this hash until one
    // returns true, and returns that sample; otherwise records `sample`.
    template <typename Same>
    std::optional<std::uint64_t> findOrAdd(std::uint64_t hash, std::uint64_t sample, Same same) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.samplePlusOne == 0) {
                slot = {hash, sample + 1};
                ++count_;
                return std::nullopt;
            }
            if (slot.hash == hash && same(slot.samplePlusOne - 1)) return slot.samplePlusOne - 1;
        }
    }

  private:
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.samplePlusOne == 0) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].samplePlusOne != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Column `column` of an (M + 1)-row array as a one-column ZI.
HostArrayPtr columnOf(const HostArray& array, std::size_t column) {
    std::size_t rows = haGetDimensions(&array)[0];
    bool complex = haIsComplex(&array);
    HostArrayPtr states = makeDoubleArray({rows, 1}, complex);
    std::copy_n(array.realData + column * rows, rows, states->realData);
    if (complex) std::copy_n(array.imagData + column * rows, rows, states->imagData);
    return states;
}

StateBits bitsOf(const HostArray& array, std::size_t column, std::size_t stages) {
    std::size_t rows = haGetDimensions(&array)[0];
    bool complex = haIsComplex(&array);
    StateBits bits;
    bits.reserve(complex ? 2 * stages : stages);
    for (std::size_t i = 0; i < stages; ++i) {
        bits.push_back(std::bit_cast<std::uint64_t>(array.realData[column * rows + i]));
    }
    if (complex) {
        for (std::size_t i = 0; i < stages; ++i) {
            bits.push_back(std::bit_cast<std::uint64_t>(array.imagData[column * rows + i]));
        }
    }
    return bits;
}

// The lattice run forward from some states on zero input, a block at a time.
class Trajectory {
  public:
    Trajectory(Plugin& plugin, const HostArray& coefficients, const QuantizerInputs& quantizers,
               HostArrayPtr states)
        : plugin_(plugin),
          coefficients_(coefficients),
          quantizers_(quantizers),
          states_(std::move(states)) {}

    // Runs `count` samples (at most blockSamples) and returns the state history:
    // the states before them and after each one.
    HostArrayPtr run(std::size_t count) {
        if (!zeros_ || haGetDimensions(zeros_.get())[0] != count) {
            zeros_ = makeDoubleArray({count, 1}, false);
        }
        std::vector<HostArrayPtr> outputs = callLattice(
            plugin_, 3, latticeArguments(&coefficients_, zeros_.get(), states_.get(), quantizers_));
        HostArrayPtr history = std::move(outputs[1]);
        states_ = columnOf(*history, count);
        return history;
    }

    // Runs `count` samples of any length and returns the states after them,
    // as the last history held them.
    HostArrayPtr advance(std::uint64_t count) {
        while (count > 0) {
            std::size_t block =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, blockSamples));
            run(block);
            count -= block;
        }
        return columnOf(*states_, 0);
    }

  private:
    Plugin& plugin_;
    const HostArray& coefficients_;
    const QuantizerInputs& quantizers_;
    HostArrayPtr states_;
    HostArrayPtr zeros_;
};

double magnitude(const HostArray& history, std::size_t column, std::size_t rows) {
    double re = history.realData[column * rows];
    if (!haIsComplex(&history)) return std::fabs(re);
    return std::abs(std::complex<double>(re, history.imagData[column * rows]));
}

// One start's search: the first exact repeat of its state vector.
class StartSearch {
  public:
    StartSearch(Plugin& plugin, const HostArray& coefficients, const QuantizerInputs& quantizers,
                HostArrayPtr start, std::size_t stages)
        : plugin_(plugin),
          coefficients_(coefficients),
          quantizers_(quantizers),
          start_(std::move(start)),
          stages_(stages),
          recent_(recentSamples) {}

    // Runs up to `samples` samples; `ran(count)` after each block.
    StartResult run(std::uint64_t samples, const std::function<void(std::uint64_t)>& ran) {
        Trajectory trajectory(plugin_, coefficients_, quantizers_, columnOf(*start_, 0));
        std::uint64_t done = 0;
        bool first = true;
        std::size_t block = firstBlockSamples;
        while (done < samples) {
            std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(samples - done, block));
            block = std::min(2 * block, blockSamples);
            HostArrayPtr history = trajectory.run(count);
            // Column 0 is the last column of the block before, except in the first.
            for (std::size_t column = first ? 0 : 1; column <= count; ++column) {
                std::uint64_t sample = done + column;
                if (auto earlier = seen(sample, bitsOf(*history, column, stages_))) {
                    ran(done + count);
                    return classify(*earlier, sample - *earlier);
                }
            }
            first = false;
            done += count;
            ran(done);
        }
        return {};
    }

  private:
    // The earlier sample whose state vector equals this one, or records it.
    std::optional<std::uint64_t> seen(std::uint64_t sample, StateBits bits) {
        std::optional<std::uint64_t> earlier = seenStates_.findOrAdd(
            hashOf(bits), sample, [&](std::uint64_t other) { return bitsAt(other) == bits; });
        if (!earlier) recent_[sample % recentSamples] = {sample, std::move(bits)};
        return earlier;
    }

    // The state vector at an earlier sample: kept, or run again from the start.
    StateBits bitsAt(std::uint64_t sample) {
        const auto& [keptSample, bits] = recent_[sample % recentSamples];
        if (keptSample == sample && !bits.empty()) return bits;
        if (sample == 0) {
            // As the history shows ZI: complex when the arithmetic is, though ZI is real.
            Trajectory again(plugin_, coefficients_, quantizers_, columnOf(*start_, 0));
            return bitsOf(*again.run(1), 0, stages_);
        }
        return bitsOf(*statesAt(sample), 0, stages_);
    }

    HostArrayPtr statesAt(std::uint64_t sample) {
        Trajectory again(plugin_, coefficients_, quantizers_, columnOf(*start_, 0));
        return again.advance(sample);
    }

    // The cycle from `start` of `period` samples: its peak |y| and whether
    // every state in it is zero.
    StartResult classify(std::uint64_t start, std::uint64_t period) {
        Trajectory cycle(plugin_, coefficients_, quantizers_, statesAt(start));
        std::size_t rows = stages_ + 1;
        double peak = 0.0;
        bool allZero = true;
        for (std::uint64_t done = 0; done < period;) {
            std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(period - done, blockSamples));
            HostArrayPtr history = cycle.run(count);
            for (std::size_t column = 1; column <= count; ++column) {
                // NaN never compares larger: a peak that saw one is NaN.
                double y = magnitude(*history, column, rows);
                peak = std::isnan(peak) || std::isnan(y) ? NAN : std::max(peak, y);
                for (std::size_t i = 0; i < stages_ && allZero; ++i) {
                    std::size_t at = column * rows + i;
                    allZero = history->realData[at] == 0.0 &&
                              (!haIsComplex(history.get()) || history->imagData[at] == 0.0);
                }
            }
            done += count;
        }
        StartResult result;
        result.startSample = start;
        result.peak = peak;
        if (allZero) {
            result.outcome = Outcome::decays;
        } else {
            result.outcome = Outcome::limitCycle;
            result.period = period;
        }
        return result;
    }

    Plugin& plugin_;
    const HostArray& coefficients_;
    const QuantizerInputs& quantizers_;
    HostArrayPtr start_;
    std::size_t stages_;
    SeenStates seenStates_;
    std::vector<std::pair<std::uint64_t, StateBits>> recent_;
};

}  // namespace

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::decays:
            return "decays";
        case Outcome::limitCycle:
            return "limit-cycle";
        case Outcome::undecided:
            return "undecided";
    }
    return {};
}

QuantizerSpec sumFormat(const SearchSetup& setup) {
    std::size_t role = static_cast<std::size_t>(Role::sum);
    RoleSpec parsed;
    // A chain of same:ROLE is at most as long as there are roles.
    for (std::size_t step = 0; step <= roleCount; ++step) {
        try {
            parsed = parseRoleSpec(setup.specs[role]);
        } catch (const SpecError& error) {
            throw std::invalid_argument(setup.names[role] + " \"" + setup.specs[role] +
                                        "\": " + error.what());
        }
        if (!parsed.same) break;
        role = static_cast<std::size_t>(*parsed.same);
    }
    if (parsed.same) {
        throw std::invalid_argument(setup.names[static_cast<std::size_t>(Role::sum)] +
                                    ": same:ROLE names no format");
    }
    if (!formatTraits(parsed.spec).valuesAreDoubles) {
        throw std::invalid_argument(
            setup.names[static_cast<std::size_t>(Role::sum)] + " \"" + setup.specs[role] +
            "\": limit cycles are found on the states as doubles, so the sum format's values "
            "must all be doubles (fixed point of up to 53 bits, float within double's "
            "format); this one's are not");
    }
    return parsed.spec;
}

HostArrayPtr randomStarts(const QuantizerSpec& sum, const std::string& sumName, std::size_t stages,
                          std::size_t trials, std::uint64_t seed, bool complex) {
    if (sum.kind != QuantizerKind::fixed) {
        throw std::invalid_argument(
            sumName +
            ": random starts need a fixed-point sum format, to draw its codes; give the "
            "starts with -z for this one");
    }
    const FixedFormat& format = sum.fixed;
    const int word = format.word;
    const double lowest = format.isSigned ? -std::ldexp(1.0, word - 1) : 0.0;
    // mt19937_64's sequence is the standard's, so the starts are the same
    // everywhere; the top W bits of a draw are a uniform code.
    std::mt19937_64 draws(seed);
    auto value = [&] {
        auto code = static_cast<double>(draws() >> (64 - word));
        return std::ldexp(lowest + code, -format.fraction);
    };
    std::size_t rows = stages + 1;
    HostArrayPtr starts = makeDoubleArray({rows, trials}, complex);
    for (std::size_t trial = 0; trial < trials; ++trial) {
        for (std::size_t i = 0; i < stages; ++i) {
            starts->realData[trial * rows + i] = value();
            if (complex) starts->imagData[trial * rows + i] = value();
        }
    }
    return starts;
}

std::vector<StartResult> findLimitCycles(Plugin& synthesis, const SearchSetup& setup,
                                         const HostArray& starts) {
    QuantizerSpec sum = sumFormat(setup);
    if (setup.samples < 1 || setup.samples > maxSamples) {
        throw std::invalid_argument("--samples must be in [1, " + std::to_string(maxSamples) +
                                    "], got " + std::to_string(setup.samples));
    }
    QuantizerSet quantizers = buildQuantizers(setup.specs, setup.names);
    std::size_t stages = haGetNumberOfElements(setup.coefficients);
    std::size_t rows = haGetDimensions(&starts)[0];
    std::size_t trials = haGetN(&starts);
    if (rows != stages + 1) {
        throw std::invalid_argument(setup.statesName +
                                    " must have one more row than there are coefficients (" +
                                    std::to_string(stages + 1) + "), got " + std::to_string(rows));
    }
    const double lsb = sum.kind == QuantizerKind::fixed ? std::ldexp(1.0, -sum.fixed.fraction) : 0;

    std::vector<StartResult> results;
    const std::uint64_t total = setup.samples * trials;
    for (std::size_t trial = 0; trial < trials; ++trial) {
        std::uint64_t before = setup.samples * trial;
        StartSearch search(synthesis, *setup.coefficients, quantizers.inputs,
                           columnOf(starts, trial), stages);
        StartResult result = search.run(setup.samples, [&](std::uint64_t done) {
            if (setup.progress) setup.progress(before + done, total);
        });
        if (result.peak && lsb > 0) result.peakLsbs = *result.peak / lsb;
        results.push_back(result);
        if (setup.progress) setup.progress(before + setup.samples, total);
    }
    return results;
}

std::uint64_t ringingStarts(const RingingCheck& check, const HostArray& coefficients,
                            const std::array<std::string, roleCount>& specs,
                            const std::array<std::string, roleCount>& names) {
    SearchSetup setup;
    setup.coefficients = &coefficients;
    setup.specs = specs;
    setup.names = names;
    setup.samples = check.samples;
    HostArrayPtr starts = randomStarts(sumFormat(setup), names[static_cast<std::size_t>(Role::sum)],
                                       haGetNumberOfElements(&coefficients), check.trials,
                                       check.seed, haIsComplex(&coefficients));
    std::uint64_t ringing = 0;
    for (const StartResult& result : findLimitCycles(*check.synthesis, setup, *starts)) {
        ringing += result.outcome == Outcome::limitCycle ? 1 : 0;
    }
    return ringing;
}

}  // namespace tarvolin::limit_cycles
