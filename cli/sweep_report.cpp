/*
 * Turns one SweepReport into three texts: an aligned table for reading, CSV and JSON. It also
 * supplies the pieces the HTML page shares with them, the filter options of a point and the unit
 * of cost. Each of the three walks result.rows, looks up the point by the index stored in the row,
 * and asks onCostFront for flags numbered by row. Framing and the limit-cycle check add columns or
 * keys for the whole report, never for single rows, so header and rows must test the same
 * conditions in the same order. Nothing here writes a file; the text goes back to the caller.
 */
#include "sweep_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "complex_text.h"
#include "file_versions.h"
#include "tarvolin/host/roles.h"
#include "text_columns.h"

namespace tarvolin::cli {
namespace {

using Rows = TextRows;

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string fixedDecimals(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The goal's SNR as the table names it: "SNR", "segmental SNR", ...
std::string snrName(sweep::SnrMeasure measure) {
    if (measure == sweep::SnrMeasure::overall) return "SNR";
    return std::string(sweep::snrMeasureName(measure)) + " SNR";
}

// Joins the parts that are set: a target of 60 with noOverflow gives "SNR >= 60 dB and no
// overflow". With no part set the text is empty, which formatSweepTable avoids by asking
// goal.any() first.
std::string goalText(const sweep::Goal& goal) {
    std::string text;
    if (goal.targetSnrDb) {
        text = snrName(goal.snr) + " >= " + formatReal(*goal.targetSnrDb) + " dB";
    }
    if (goal.noOverflow) text += std::string(text.empty() ? "" : " and ") + "no overflow";
    if (goal.noLimitCycles) text += std::string(text.empty() ? "" : " and ") + "no limit cycles";
    return text;
}

// How many starts of a point's limit-cycle check ring.
std::string ringingText(const sweep::PointMeasures& measures) {
    // A point without a count reads as 0.
    return std::to_string(measures.ringingStarts.value_or(0));
}

}  // namespace

// Writes text so that a POSIX shell reads it back as one word. Text made only of the listed
// characters stays bare; the rest goes in single quotes. Empty text must become a pair of quotes,
// or the option before it would lose its argument.
std::string shellWord(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:=,-._/") ==
            std::string::npos) {
        return text;
    }
    std::string result = "'";
    // Nothing can be escaped inside single quotes, so an apostrophe closes them, adds a
    // backslashed one and opens them again: it's becomes 'it'\''s'.
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

namespace {

// Quotes a field only when a comma, a quote or a newline would break the row, and doubles the
// quotes inside: a"b becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string result = "\"";
    for (char c : text) result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"";
}

// JSON forbids a bare quote, backslash or control character within a string. Other bytes, UTF-8
// among them, pass unchanged; the cast to unsigned char keeps those above 0x7f from counting as
// negative, and so as control characters, where char is signed.
std::string jsonString(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            result += escaped;
        } else {
            result += c;
        }
    }
    return result + "\"";
}

// JSON has no spelling for infinity or NaN. An SNR without error is therefore null here, while
// sweepCsv writes what formatReal makes of it.
std::string jsonNumber(double value) {
    return std::isfinite(value) ? formatReal(value) : "null";
}

// A variable's value: a number where it is an integer, a string otherwise.
std::string jsonValue(const std::string& value) {
    // The search finds nothing in an empty value, so without the first test it would pass as a
    // number and leave a gap in the JSON. 8 is written bare; 1.5 becomes a string because of its
    // dot.
    bool integer = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    return integer ? value : jsonString(value);
}

}  // namespace

// Builds the options from the described specs, not from the variables' values, so the line stands
// without the templates. A role described as "exact" gets no option. The result is empty when
// every role is exact and no coefficient format is set.
std::string filterOptionsOf(const sweep::SweepPoint& point) {
    std::string text;
    for (std::size_t role = 0; role < roleCount; ++role) {
        if (point.described[role] == "exact") continue;
        if (!text.empty()) text += ' ';
        text += "--" + std::string(roleNames[role]) + ' ' + shellWord(point.described[role]);
    }
    // The spec decides whether the option appears; the described text only fills it in.
    if (point.coefficientSpec) {
        text += std::string(text.empty() ? "" : " ") + "--coefficient-format " +
                shellWord(point.coefficientDescribed);
    }
    return text;
}

// Gathers all cells first and aligns them in one call, then adds the goal and the cheapest point
// below. Numbers are rounded for reading; sweepCsv and sweepJson keep them in full.
std::string formatSweepTable(const SweepReport& report) {
    const auto& plan = report.plan;
    Rows rows;
    std::vector<std::string> header = {"point"};
    for (const auto& variable : plan.variables) header.push_back(variable.name);
    for (const char* name : {"bits", "cost", "snr dB", "max error", "rms error", "overflows",
                             "underflows", "seconds"}) {
        header.emplace_back(name);
        // The framewise columns go in right after the SNR, while the loop is still adding names.
        // The rows below must push their cells at the same place.
        if (report.framing && header.back() == "snr dB") {
            header.insert(header.end(), {"segmental dB", "worst frame", "worst dB"});
        }
    }
    const bool checked = report.goal.noLimitCycles;
    if (checked) header.emplace_back("ringing");
    rows.push_back(header);
    const std::vector<bool> front = sweep::onCostFront(plan, report.result.rows);
    for (std::size_t r = 0; r < report.result.rows.size(); ++r) {
        const auto& [index, measures] = report.result.rows[r];
        const sweep::SweepPoint& point = plan.points[index];
        std::vector<std::string> row = {std::to_string(index)};
        row.insert(row.end(), point.values.begin(), point.values.end());
        row.push_back(std::to_string(point.totalBits));
        // The star is part of the cost's cell, so the front needs no column of its own.
        row.push_back(std::to_string(point.cost.total()) + (front[r] ? "*" : ""));
        row.push_back(fixedDecimals(measures.snrDb, "%.2f"));
        if (report.framing) {
            row.push_back(fixedDecimals(measures.segmentalSnrDb, "%.2f"));
            row.push_back(std::to_string(measures.worstFrame));
            row.push_back(fixedDecimals(measures.worstFrameSnrDb, "%.2f"));
        }
        row.push_back(fixedDecimals(measures.maxAbsError, "%.3g"));
        row.push_back(fixedDecimals(measures.rmsError, "%.3g"));
        row.push_back(std::to_string(measures.overflows));
        row.push_back(std::to_string(measures.underflows));
        row.push_back(fixedDecimals(measures.seconds, "%.3f"));
        if (checked) row.push_back(ringingText(measures));
        // These remarks stand beyond the last header cell, and a row can carry both. The second
        // looks at the count itself and not at the goal.
        if (report.result.best == r) row.push_back("<- cheapest");
        if (measures.ringingStarts.value_or(0) > 0) row.push_back("<- rings");
        rows.push_back(std::move(row));
    }
    std::string text = "sweep: " + std::to_string(plan.points.size()) + " points";
    if (report.framing) text += ", framewise: " + report.framing->describe();
    if (report.result.bisected) {
        text += ", bisected: ran " + std::to_string(report.result.rows.size()) + " of them";
    }
    text += "\n" + alignColumns(rows, 0);
    text += std::string("  (cost in ") + costUnit(plan.costKind) +
            "; * on the front of SNR against cost)\n";
    // Asked before best, so that a sweep without a goal ends here and does not claim that no point
    // met one.
    if (!report.goal.any()) return text;
    text += "goal: " + goalText(report.goal) + "\n";
    if (!report.result.best) return text + "  no point meets it\n";
    const auto& [index, measures] = report.result.rows[*report.result.best];
    const sweep::SweepPoint& point = plan.points[index];
    std::string values = sweep::describeValues(plan.variables, point.values);
    // The overall SNR is given in any case. When the goal uses another measure, its value follows,
    // so the line shows the number that was held against the target.
    text += "  cheapest: point " + std::to_string(index) +
            (values.empty() ? "" : " (" + values + ")") + ", " + std::to_string(point.totalBits) +
            " bits, cost " + std::to_string(point.cost.total()) + ", SNR " +
            fixedDecimals(measures.snrDb, "%.2f") + " dB, " +
            (report.goal.snr == sweep::SnrMeasure::overall
                 ? std::string()
                 : snrName(report.goal.snr) + " " +
                       fixedDecimals(sweep::snrOf(measures, report.goal.snr), "%.2f") + " dB, ") +
            std::to_string(measures.overflows) + " overflows\n";
    text += "  run it: " + report.filterCommand + " " + filterOptionsOf(point) + "\n";
    return text;
}

// Any kind but yosys reads as full-adder cells, so a new CostKind needs a branch of its own here.
const char* costUnit(sweep::CostKind kind) {
    return kind == sweep::CostKind::yosys ? "cells yosys synthesizes" : "full-adder cells";
}

// The header is built apart from the rows, and nothing checks one against the other: a column
// added here needs its field at the same position in the loop below.
std::string sweepCsv(const SweepReport& report) {
    const auto& plan = report.plan;
    std::vector<std::string> header = {"point"};
    for (const auto& variable : plan.variables) header.push_back(variable.name);
    // emplace_back, because a string is made from a string_view only explicitly and push_back
    // would not compile.
    for (std::string_view role : roleNames) header.emplace_back(role);
    header.emplace_back("coefficient");
    for (const char* name :
         {"total_bits", "cost", "cost_multipliers", "cost_adders", "cost_registers", "cost_kind",
          "pareto", "snr_db", "max_abs_error", "rms_error", "overflows", "underflows", "seconds"}) {
        header.emplace_back(name);
        if (report.framing && header.back() == "snr_db") {
            header.insert(header.end(), {"segmental_snr_db", "worst_frame", "worst_frame_start",
                                         "worst_frame_snr_db"});
        }
    }
    for (std::string_view role : roleNames) {
        for (const char* stat : {"calls", "overflows", "underflows", "min", "max"}) {
            header.push_back(std::string(role) + "_" + stat);
        }
    }
    // Seven columns: the five that statsFields fills, then the largest change and the stability.
    // The blanks for a point without a coefficient spec must match this count.
    for (const char* stat :
         {"calls", "overflows", "underflows", "min", "max", "largest_change", "stable"}) {
        header.push_back(std::string("coefficient_") + stat);
    }
    const bool checked = report.goal.noLimitCycles;
    if (checked) header.emplace_back("ringing_starts");
    auto line = [](const std::vector<std::string>& fields) {
        std::string text;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) text += ',';
            text += csvField(fields[f]);
        }
        return text + "\n";
    };
    std::string text = line(header);
    const std::vector<bool> front = sweep::onCostFront(plan, report.result.rows);
    // The extremes stay blank when seen is false, since a 0 would look like a measured value.
    auto statsFields = [](std::vector<std::string>& fields, const QuantizerStats& stats) {
        fields.push_back(std::to_string(stats.calls));
        fields.push_back(std::to_string(stats.overflows));
        fields.push_back(std::to_string(stats.underflows));
        fields.push_back(stats.seen ? formatReal(stats.min) : "");
        fields.push_back(stats.seen ? formatReal(stats.max) : "");
    };
    for (std::size_t r = 0; r < report.result.rows.size(); ++r) {
        const auto& [index, measures] = report.result.rows[r];
        const sweep::SweepPoint& point = plan.points[index];
        std::vector<std::string> fields = {std::to_string(index)};
        fields.insert(fields.end(), point.values.begin(), point.values.end());
        fields.insert(fields.end(), point.described.begin(), point.described.end());
        fields.push_back(point.coefficientDescribed);
        fields.push_back(std::to_string(point.totalBits));
        // The order is that of the header: total, multipliers, adders, registers.
        for (std::uint64_t cells : {point.cost.total(), point.cost.multipliers, point.cost.adders,
                                    point.cost.registers}) {
            fields.push_back(std::to_string(cells));
        }
        fields.emplace_back(sweep::costKindName(plan.costKind));
        fields.emplace_back(front[r] ? "true" : "false");
        fields.push_back(formatReal(measures.snrDb));
        if (report.framing) {
            fields.push_back(formatReal(measures.segmentalSnrDb));
            fields.push_back(std::to_string(measures.worstFrame));
            // The frame's first sample: frame 12 with a hop of 256 starts at 3072.
            fields.push_back(std::to_string(measures.worstFrame * report.framing->hop));
            fields.push_back(formatReal(measures.worstFrameSnrDb));
        }
        for (double value : {measures.maxAbsError, measures.rmsError}) {
            fields.push_back(formatReal(value));
        }
        fields.push_back(std::to_string(measures.overflows));
        fields.push_back(std::to_string(measures.underflows));
        fields.push_back(formatReal(measures.seconds));
        // Relies on measures.roles having the order of roleNames, from which the header took its
        // columns.
        for (const QuantizerStats& stats : measures.roles) statsFields(fields, stats);
        if (point.coefficientSpec) {
            statsFields(fields, measures.coefficient);
            fields.push_back(formatReal(measures.largestCoefficientChange));
            fields.emplace_back(measures.coefficientsStable ? "true" : "false");
        } else {
            // Blanks keep the columns after these in place, as the CSV has coefficient columns
            // even when no point rounds k.
            fields.insert(fields.end(), 7, "");
        }
        if (checked) fields.push_back(ringingText(measures));
        text += line(fields);
    }
    return text;
}

// Puts the JSON together by hand, so each piece writes its own separators and braces. Strings have
// to go through jsonString and measured reals through jsonNumber, or the document may not parse.
std::string sweepJson(const SweepReport& report) {
    const auto& plan = report.plan;
    std::string text =
        "{\n  \"version\": " + std::to_string(sweepFileVersion) +
        ",\n  \"structure\": " + jsonString(std::string(structureName(report.structure))) +
        ",\n  \"variables\": [";
    for (std::size_t v = 0; v < plan.variables.size(); ++v) {
        text += (v > 0 ? ", " : "") + jsonString(plan.variables[v].name);
    }
    text += "],\n";
    if (report.framing) {
        const FrameLengths& framing = *report.framing;
        text += "  \"framing\": {\"frame\": " + std::to_string(framing.frame) +
                ", \"hop\": " + std::to_string(framing.hop) +
                ", \"sample_rate\": " + (framing.rate ? jsonNumber(*framing.rate) : "null") +
                "},\n";
    }
    text += "  \"goal\": {\"target_snr_db\": ";
    text += report.goal.targetSnrDb ? jsonNumber(*report.goal.targetSnrDb) : "null";
    // Without framing the key is left out, not written as null; no_limit_cycles below is likewise
    // present only when asked for.
    if (report.framing)
        text += std::string(", \"snr\": ") + jsonString(sweep::snrMeasureName(report.goal.snr));
    text += std::string(", \"no_overflow\": ") + (report.goal.noOverflow ? "true" : "false");
    if (report.goal.noLimitCycles) text += ", \"no_limit_cycles\": true";
    text += std::string(", \"minimize\": ") +
            (report.goal.minimize == sweep::Minimize::cost ? "\"cost\"" : "\"bits\"") + "},\n";
    text += "  \"cost_kind\": " + jsonString(sweep::costKindName(plan.costKind)) + ",\n";
    text += "  \"filter\": " + jsonString(report.filterCommand) + ",\n";
    text += std::string("  \"bisected\": ") + (report.result.bisected ? "true" : "false") + ",\n";
    // Writes the index of the point, not the row number that best holds: if row 2 of a bisected
    // sweep ran point 17, this is 17.
    text += "  \"best\": " +
            (report.result.best ? std::to_string(report.result.rows[*report.result.best].first)
                                : std::string("null")) +
            ",\n  \"points\": [";
    const std::vector<bool> front = sweep::onCostFront(plan, report.result.rows);
    // Leaves the object's closing brace to the caller. Both users add it, and a new one must do so
    // too.
    auto statsJson = [](const QuantizerStats& stats) {
        return "{\"calls\": " + std::to_string(stats.calls) +
               ", \"overflows\": " + std::to_string(stats.overflows) +
               ", \"underflows\": " + std::to_string(stats.underflows) +
               ", \"min\": " + (stats.seen ? jsonNumber(stats.min) : "null") +
               ", \"max\": " + (stats.seen ? jsonNumber(stats.max) : "null");
    };
    for (std::size_t r = 0; r < report.result.rows.size(); ++r) {
        const auto& [index, measures] = report.result.rows[r];
        const sweep::SweepPoint& point = plan.points[index];
        // The comma comes before each point but the first, so none is left trailing.
        text += r > 0 ? ",\n    {" : "\n    {";
        text += "\"point\": " + std::to_string(index) + ", \"values\": {";
        for (std::size_t v = 0; v < plan.variables.size(); ++v) {
            text += (v > 0 ? ", " : "") + jsonString(plan.variables[v].name) + ": " +
                    jsonValue(point.values[v]);
        }
        text += "}, \"specs\": {";
        for (std::size_t role = 0; role < roleCount; ++role) {
            text += (role > 0 ? ", " : "") + jsonString(std::string(roleNames[role])) + ": " +
                    jsonString(point.described[role]);
        }
        text += "}, \"coefficient\": ";
        if (point.coefficientSpec) {
            text += "{\"spec\": " + jsonString(point.coefficientDescribed) +
                    ", \"stats\": " + statsJson(measures.coefficient) +
                    "}, \"largest_change\": " + jsonNumber(measures.largestCoefficientChange) +
                    ", \"stable\": " + (measures.coefficientsStable ? "true" : "false") + "}";
        } else {
            text += "null";
        }
        text += ", \"total_bits\": " + std::to_string(point.totalBits);
        text += ", \"cost\": {\"total\": " + std::to_string(point.cost.total()) +
                ", \"multipliers\": " + std::to_string(point.cost.multipliers) +
                ", \"adders\": " + std::to_string(point.cost.adders) +
                ", \"registers\": " + std::to_string(point.cost.registers) + "}";
        text += std::string(", \"pareto\": ") + (front[r] ? "true" : "false");
        // The line is quoted for the shell first and escaped for JSON second; a reader that
        // decodes the string gets a line ready to paste.
        text += ", \"filter\": " + jsonString(report.filterCommand + " " + filterOptionsOf(point));
        text += ", \"snr_db\": " + jsonNumber(measures.snrDb);
        if (report.framing) {
            // A double, so that dividing by the rate keeps fractions: sample 3072 at a rate of
            // 48000 is 0.064 s. Without a rate the time is null.
            const double start = static_cast<double>(measures.worstFrame * report.framing->hop);
            text += ", \"segmental_snr_db\": " + jsonNumber(measures.segmentalSnrDb);
            text += ", \"worst_frame\": {\"index\": " + std::to_string(measures.worstFrame) +
                    ", \"start\": " + formatReal(start) + ", \"time_s\": " +
                    (report.framing->rate ? jsonNumber(start / *report.framing->rate) : "null") +
                    ", \"snr_db\": " + jsonNumber(measures.worstFrameSnrDb) + "}";
        }
        text += ", \"max_abs_error\": " + jsonNumber(measures.maxAbsError);
        text += ", \"rms_error\": " + jsonNumber(measures.rmsError);
        text += ", \"overflows\": " + std::to_string(measures.overflows);
        text += ", \"underflows\": " + std::to_string(measures.underflows);
        text += ", \"seconds\": " + jsonNumber(measures.seconds);
        if (report.goal.noLimitCycles) text += ", \"ringing_starts\": " + ringingText(measures);
        text += ", \"roles\": {";
        for (std::size_t role = 0; role < roleCount; ++role) {
            const QuantizerStats& stats = measures.roles[role];
            text += (role > 0 ? ", " : "") + jsonString(std::string(roleNames[role])) + ": " +
                    statsJson(stats) + "}";
        }
        // Closes the roles and then the point.
        text += "}}";
    }
    // Without rows the opening bracket is closed at once, giving an empty array on one line.
    text += report.result.rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

}  // namespace tarvolin::cli
