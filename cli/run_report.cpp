/*
 * Turns the facts of a finished run into text: a JSON report, a JSON trace of recorded overflows
 * and underflows, and short summary lines for a reader. Small helpers convert numbers, statistics
 * and events, so the same thing has the same form wherever it appears. The JSON type keeps keys in
 * the order of insertion, which makes the order of the statements the order in the output. The
 * functions only read what they are given, so the run must have filled in its statistics and
 * events before they are called.
 */
#include "run_report.h"

#include "complex_text.h"
#include "file_versions.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "tarvolin/version.h"

namespace tarvolin::cli {
namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity, and the library would write null for them. Strings keep the three
// cases apart, and leave null free to mean that there is no value.
json numberJson(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

// The number of samples is a parameter because the callers differ: a channel passes its own count,
// the pooled metrics the sample count of the run.
json metricsJson(const ErrorMetrics& metrics, std::size_t samples) {
    return {{"samples", samples},
            {"max_abs_error", numberJson(metrics.maxAbsError)},
            {"rms_error", numberJson(metrics.rmsError)},
            {"snr_db", numberJson(metrics.snrDb)}};
}

// What a quantizer saw: calls, overflows, underflows, min and max (null when
// it saw no value).
json statsJson(const QuantizerStats& stats) {
    // An unseen quantizer has no meaningful min and max, so the flag is tested before either is
    // used.
    return {
        {"calls", stats.calls},
        {"overflows", stats.overflows},
        {"underflows", stats.underflows},
        {"min", stats.seen ? numberJson(stats.min) : json(nullptr)},
        {"max", stats.seen ? numberJson(stats.max) : json(nullptr)},
    };
}

// Writes one entry per role in the order of the enum, including roles that share another's object.
// Such an entry repeats the shared counts, so adding up calls or overflows over the roles would
// count them twice; same_as tells which entries to skip. Each role must have a quantizer, since
// the pointer is dereferenced untested.
json quantizersJson(const QuantizerSet& set) {
    json roles = json::array();
    for (std::size_t i = 0; i < roleCount; ++i) {
        const Role role = static_cast<Role>(i);
        const Quantizer& quantizer = *set.quantizers[i];
        json entry = {
            {"role", roleName(role)},
            {"option", roleOption(role)},
            {"spec", quantizer.describe()},
            {"same_as", set.sameAs[i] ? json(roleName(*set.sameAs[i])) : json(nullptr)},
            {"kind", quantizer.kind()},
            {"precision", quantizer.precision()},
            {"counter", quantizer.counter()},
        };
        // Appends the counts after the descriptive keys. The two sets of keys must stay distinct,
        // because update overwrites a key that already exists.
        entry.update(statsJson(quantizer.stats()));
        roles.push_back(std::move(entry));
    }
    return roles;
}

json eventJson(const TraceEvent& event) {
    json entry = {{"sample", event.place.sample},
                  {"channel", event.place.channel},
                  {"stage", event.place.stage},
                  {"path", event.place.step.forward ? "forward" : "backward"},
                  {"operation", event.place.step.operation},
                  {"before", numberJson(event.before)},
                  {"after", numberJson(event.after)}};
    // The frame keys are present only for an event that carries a frame; otherwise they are
    // absent, not null.
    if (event.frame) {
        entry["frame"] = *event.frame;
        entry["frame_sample"] = event.frameSample;
    }
    return entry;
}

}  // namespace

// Builds the fixed part first, then fills in the sections that depend on the kind of run. The
// quantizers pointer in the facts must be set, while the trace pointer may be null.
std::string reportJson(const RunFacts& facts) {
    // Indexed by a bool: false gives "real" and true gives "complex".
    const char* kind[] = {"real", "complex"};
    // Made an object explicitly, so that a run without shapes writes {} and not null.
    json shapes = json::object();
    for (const NamedShape& shape : facts.shapes) shapes[shape.name] = shape.dims;
    // The coefficient_format, compare and trace keys start as null, so they are present in each
    // report and keep their place when filled in below. The variant is wrapped in a string because
    // a bare char would be written as a number.
    json report = {
        {"version", reportFileVersion},
        {"tarvolin_version", TARVOLIN_VERSION},
        {"command_line", facts.commandLine},
        {"structure", std::string(structureName(facts.structure))},
        {"variant",
         {{"name", std::string(1, facts.variant)},
          {"coefficients", kind[facts.coefficientsComplex]},
          {"data", kind[facts.dataComplex]},
          {"states", kind[facts.statesComplex]}}},
        {"outputs", facts.outputs},
        {"samples", facts.samples},
        {"channels", facts.channels},
        {"shapes", shapes},
        {"quantizers", quantizersJson(*facts.quantizers)},
        {"coefficient_format", nullptr},
        {"compare", nullptr},
        {"trace", nullptr},
        {"notes", json::array()},
        {"run_seconds", facts.seconds},
        {"files",
         {{"directory", facts.directory ? json(*facts.directory) : json(nullptr)},
          {"written", facts.written},
          {"removed", facts.removed}}},
    };
    // These are the statistics of the quantizer that rounded the coefficients, kept apart from
    // those listed by role.
    if (facts.coefficientFormat) {
        const Quantizer& quantizer = *facts.coefficientFormat->quantizer;
        json rounding = {
            {"spec", quantizer.describe()},
            {"kind", quantizer.kind()},
            {"precision", quantizer.precision()},
        };
        rounding.update(statsJson(quantizer.stats()));
        rounding["largest_change"] = numberJson(facts.coefficientFormat->largestChange);
        rounding["stable"] = facts.coefficientFormat->stable;
        report["coefficient_format"] = std::move(rounding);
    }
    if (facts.compare) {
        json channels = json::array();
        for (const ErrorMetrics& channel : facts.compare->channels) {
            channels.push_back(metricsJson(channel, channel.count));
        }
        report["compare"] = {{"reference_precision", facts.compare->precision},
                             {"pooled", metricsJson(facts.compare->pooled, facts.samples)},
                             {"channels", channels}};
        // With a reference read from a file no precision applies, so the value set just above is
        // replaced by null and the file is named instead.
        if (facts.compare->referenceFile) {
            report["compare"]["reference_precision"] = nullptr;
            report["compare"]["reference_file"] = *facts.compare->referenceFile;
        }
        // Added after the compare object is assigned, since that assignment replaces the whole
        // section. Frame values go through numberJson because an SNR may be infinite or NaN.
        if (const auto& frames = facts.compare->frames) {
            json snr = json::array();
            for (double value : frames->snrDb) snr.push_back(numberJson(value));
            // The first sample of the worst frame, with frames laid end to end: index 3 at 160
            // samples a frame gives 480.
            const std::size_t start = frames->worstFrame * frames->frameLength;
            // The time only where X has a sample rate.
            json time = nullptr;
            if (facts.framing && facts.framing->rate) {
                // The cast makes this a floating-point division: sample 480 at a rate of 16000
                // gives 0.03 seconds.
                time = static_cast<double>(start) / facts.framing->rate.value();
            }
            report["compare"]["frames"] = {{"frame_samples", frames->frameLength},
                                           {"snr_db", snr},
                                           {"active", frames->active},
                                           {"segmental_snr_db", numberJson(frames->segmentalSnrDb)},
                                           {"worst_frame",
                                            {{"index", frames->worstFrame},
                                             {"start", start},
                                             {"time_s", time},
                                             {"snr_db", numberJson(frames->worstFrameSnrDb)}}}};
        }
    }
    // This key has no null entry above: it comes after files when there is framing and is absent
    // otherwise.
    if (facts.framing) {
        report["framing"] = {
            {"frame", facts.framing->frame},
            {"hop", facts.framing->hop},
            {"sample_rate", facts.framing->rate ? json(*facts.framing->rate) : json(nullptr)},
            {"described", facts.framing->describe()}};
    }
    // These are the numbers of recorded events, which can be lower than the quantizers' own
    // counts; a limit of 0 records none.
    if (facts.trace != nullptr) {
        json overflows = json::object();
        json underflows = json::object();
        for (std::size_t i = 0; i < roleCount; ++i) {
            const std::string role(roleName(static_cast<Role>(i)));
            overflows[role] = (*facts.trace)[i].overflows.size();
            underflows[role] = (*facts.trace)[i].underflows.size();
        }
        report["trace"] = {
            {"limit", facts.traceLimit}, {"overflows", overflows}, {"underflows", underflows}};
    }
    // The list starts as an empty array, so a run without notes reports [].
    for (const Note& note : facts.notes) {
        report["notes"].push_back({{"kind", note.kind}, {"message", note.message}});
    }
    // Strings in the report must be valid UTF-8, since dump throws on others.
    return report.dump(2) + "\n";
}

// Here the roles form an object keyed by name, unlike the array in the report. A role without
// events still gets its two empty arrays.
std::string traceJson(const std::array<RoleObservations, roleCount>& seen, std::size_t limit) {
    json roles = json::object();
    for (std::size_t i = 0; i < roleCount; ++i) {
        json overflows = json::array();
        json underflows = json::array();
        for (const TraceEvent& event : seen[i].overflows) overflows.push_back(eventJson(event));
        for (const TraceEvent& event : seen[i].underflows) underflows.push_back(eventJson(event));
        roles[std::string(roleName(static_cast<Role>(i)))] = {{"overflows", overflows},
                                                              {"underflows", underflows}};
    }
    return json{{"version", traceFileVersion}, {"limit", limit}, {"roles", roles}}.dump(2) + "\n";
}

// Gives at most one line per role and kind of event, overflows before underflows. With places
// recorded a line describes the first event; with a limit of 0 it gives the quantizer's count
// instead.
std::vector<std::string> traceSummary(const std::array<RoleObservations, roleCount>& seen,
                                      std::size_t channels, std::size_t limit,
                                      const QuantizerSet& quantizers) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < roleCount; ++i) {
        const std::string role(roleName(static_cast<Role>(i)));
        if (limit == 0) {
            // No places were recorded: the quantizers' own counts tell what
            // happened, once per object (roles given as "same:" share one).
            if (quantizers.sameAs[i]) continue;
            std::string roles = role;
            for (std::size_t j = 0; j < roleCount; ++j) {
                // Collects the roles that point at this one, so a shared object gets one line that
                // begins with the names of its users joined by " and ".
                if (quantizers.sameAs[j] && static_cast<std::size_t>(*quantizers.sameAs[j]) == i) {
                    roles += " and " + std::string(roleName(static_cast<Role>(j)));
                }
            }
            const QuantizerStats& stats = quantizers.quantizers[i]->stats();
            for (const auto& [what, counted] : {std::pair{"overflows", stats.overflows},
                                                std::pair{"underflows", stats.underflows}}) {
                if (counted != 0) {
                    lines.push_back(roles + ": " + std::to_string(counted) + " " + what +
                                    " (--trace-limit 0 records no places)");
                }
            }
            continue;
        }
        // The pairs hold pointers, so the event lists are not copied.
        for (const auto& [what, events] : {std::pair{"overflow", &seen[i].overflows},
                                           std::pair{"underflow", &seen[i].underflows}}) {
            if (events->empty()) continue;
            // Calling this the first event relies on the list being in the order in which the
            // events happened.
            const TraceEvent& first = events->front();
            std::string line =
                "first " + role + " " + what + ": sample " + std::to_string(first.place.sample);
            if (first.frame) {
                line += " (frame " + std::to_string(*first.frame) + ", its sample " +
                        std::to_string(first.frameSample) + ")";
            }
            // The channel is left out for a single channel, where it would tell the reader
            // nothing.
            if (channels > 1) line += ", channel " + std::to_string(first.place.channel);
            line += ", stage " + std::to_string(first.place.stage) + ", " +
                    (first.place.step.forward ? "forward" : "backward") + " path (" +
                    std::string(first.place.step.operation) + "), " + formatReal(first.before) +
                    " -> " + formatReal(first.after);
            lines.push_back(line);
        }
    }
    // Reached with either kind of limit, so the caller always gets at least one line to print.
    if (lines.empty()) lines.push_back("no quantizer overflowed or underflowed");
    return lines;
}

}  // namespace tarvolin::cli
