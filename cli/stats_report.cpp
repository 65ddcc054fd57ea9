/*
 * Turns the counters and extremes of a quantizer set into an aligned text table. formatStats first
 * collects the rows as strings through addRow, then measures the columns, then writes the lines,
 * since a column's width is known only once its longest cell is in.
 */
#include "stats_report.h"

#include <algorithm>
#include <vector>

#include "complex_text.h"

namespace tarvolin::cli {

std::string formatStats(const QuantizerSet& set, const Quantizer* coefficients) {
    std::vector<std::vector<std::string>> rows = {
        {"role", "quantizer", "calls", "overflows", "underflows", "min", "max"}};
    auto addRow = [&](std::string role, std::string description, const QuantizerStats& stats) {
        rows.push_back({std::move(role), std::move(description), std::to_string(stats.calls),
                        std::to_string(stats.overflows), std::to_string(stats.underflows),
                        stats.seen ? formatReal(stats.min) : "-",
                        stats.seen ? formatReal(stats.max) : "-"});
    };
    for (std::size_t i = 0; i < roleCount; ++i) {
        const Quantizer& quantizer = *set.quantizers[i];
        // A shared role is labelled with the role it borrows from, but its numbers still come from
        // set.quantizers[i]. The shared object's totals then show on more than one line, so the
        // lines must not be added up.
        std::string description =
            set.sameAs[i] ? "same:" + std::string(roleName(*set.sameAs[i])) : quantizer.describe();
        addRow(std::string(roleName(static_cast<Role>(i))), description, quantizer.stats());
    }
    if (coefficients) addRow("coefficient", coefficients->describe(), coefficients->stats());
    // One width per header cell; a row with more cells than the header would index past the end.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text = "stats:\n";
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string padding(widths[c] - row[c].size(), ' ');
            // Names to the left, numbers to the right.
            line += ' ' + (c < 2 ? row[c] + padding : padding + row[c]);
        }
        while (line.back() == ' ') line.pop_back();
        text += line + '\n';
    }
    return text;
}

}  // namespace tarvolin::cli
