/*
 * Renders a finished sweep as one HTML string: a summary line, an inline SVG plot, the best point
 * with a command to paste, and a table of the rows. sweepPage works out the cost front once and
 * hands the same flags to plot and table, so both mark the same points. Those flags, like
 * result.best, are numbered by row of result.rows; the first half of each row is the index into
 * plan.points, and in a bisected sweep the two can differ. plot fixes its scale with frameOf
 * before it draws, since each mark is placed through that Frame.
 */
#include "sweep_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "complex_text.h"

namespace tarvolin::cli {
namespace {

// Works for element text and for attributes in double quotes; an apostrophe passes unchanged, so
// an attribute in single quotes must not take this text. One pass over the input keeps the
// ampersand of an inserted entity from being replaced again.
std::string escaped(const std::string& text) {
    std::string result;
    for (char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

std::string coordinate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A number as sweep.json writes it: its shortest text, null when not finite.
std::string recorded(double value) {
    return std::isfinite(value) ? formatReal(value) : "null";
}

// An SNR for reading: two decimals, "inf" where Y has no error.
std::string snrText(double snr) {
    // Infinity and NaN keep the spelling formatReal gives them, the one sweep.csv has too.
    if (!std::isfinite(snr)) return formatReal(snr);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", snr);
    return text;
}

// The plot's area in the SVG's units, and the data range it shows.
struct Frame {
    // SVG's y grows downwards, so top is the smaller number. The margins hold the text of the
    // axes: in a picture 500 high, the cost ticks stand at 468 and the axis title at 490.
    double left = 90, right = 860, top = 30, bottom = 450;
    // Each high must stay above its low, or x and y divide by zero; frameOf sees to that through
    // spread.
    double costLow = 0, costHigh = 1, snrLow = 0, snrHigh = 1;

    // With costs from 100 to 300 shown, a cost of 200 lies halfway: 90 + 0.5 * 770 = 475.
    double x(double cost) const {
        return left + (cost - costLow) / (costHigh - costLow) * (right - left);
    }
    // An infinite SNR (no error at all) sits on the top edge.
    double y(double snr) const {
        if (!std::isfinite(snr)) return top;
        // Subtracted from the bottom so that a higher SNR is drawn higher: with 0 to 100 dB shown,
        // 75 dB lands at 450 - 0.75 * 420 = 135.
        return bottom - (snr - snrLow) / (snrHigh - snrLow) * (bottom - top);
    }
};

// Low and high with a margin; a single value gets a range around it.
void spread(double& low, double& high) {
    // A lone cost of 500 becomes 499 to 501 here, and 498.88 to 501.12 with the margin.
    if (!(high > low)) {
        low -= 1;
        high += 1;
    }
    // Taken before either end moves, so both get the same margin: 40 to 90 becomes 37 to 93.
    const double margin = (high - low) * 0.06;
    low -= margin;
    high += margin;
}

// Scales the axes to the rows that ran, not to the whole plan, so points a bisection skipped do
// not stretch them. Infinite SNRs are left out, as one of them would make the scale useless;
// Frame::y places them by itself.
Frame frameOf(const SweepReport& report) {
    Frame frame;
    // Low starts at plus infinity and high at minus infinity, so the first value replaces both. A
    // low that is still infinite after the loop means that no value came.
    double costLow = std::numeric_limits<double>::infinity();
    double costHigh = -costLow;
    double snrLow = costLow;
    double snrHigh = -costLow;
    for (const auto& [index, measures] : report.result.rows) {
        const double cost = static_cast<double>(report.plan.points[index].cost.total());
        costLow = std::min(costLow, cost);
        costHigh = std::max(costHigh, cost);
        if (std::isfinite(measures.snrDb)) {
            snrLow = std::min(snrLow, measures.snrDb);
            snrHigh = std::max(snrHigh, measures.snrDb);
        }
    }
    // The target counts as data, so that its dashed line falls inside the plot even when every
    // point lies on one side of it.
    if (report.goal.targetSnrDb) {
        snrLow = std::min(snrLow, *report.goal.targetSnrDb);
        snrHigh = std::max(snrHigh, *report.goal.targetSnrDb);
    }
    // Has to come before spread, which cannot turn infinite ends into a usable range. Without rows
    // the cost axis runs from -1.12 to 1.12; the SNR axis does the same when there is neither a
    // finite SNR nor a target.
    if (!std::isfinite(costLow)) costLow = costHigh = 0;
    if (!std::isfinite(snrLow)) snrLow = snrHigh = 0;
    spread(costLow, costHigh);
    spread(snrLow, snrHigh);
    frame.costLow = costLow;
    frame.costHigh = costHigh;
    frame.snrLow = snrLow;
    frame.snrHigh = snrHigh;
    return frame;
}

// Takes the index into plan.points, not the row number. The text is not escaped, so callers pass
// it through escaped. Without variable values, point 0 with three overflows reads "point 0 (3
// ovf)".
std::string pointLabel(const SweepReport& report, std::size_t index,
                       const sweep::PointMeasures& measures) {
    std::string values =
        sweep::describeValues(report.plan.variables, report.plan.points[index].values);
    std::string label = values.empty() ? "point " + std::to_string(index) : values;
    if (measures.overflows != 0) label += " (" + std::to_string(measures.overflows) + " ovf)";
    return label;
}

// Puts costUnitText into the SVG as it is, so it must hold no markup characters.
std::string axes(const Frame& frame, const char* costUnitText) {
    std::string svg = "<rect x=\"" + coordinate(frame.left) + "\" y=\"" + coordinate(frame.top) +
                      "\" width=\"" + coordinate(frame.right - frame.left) + "\" height=\"" +
                      coordinate(frame.bottom - frame.top) +
                      "\" fill=\"#fbfbfb\" stroke=\"#444\"/>\n";
    // Five steps give six labels on each axis, because both ends are labelled.
    constexpr int ticks = 5;
    for (int t = 0; t <= ticks; ++t) {
        const double cost = frame.costLow + (frame.costHigh - frame.costLow) * t / ticks;
        const double snr = frame.snrLow + (frame.snrHigh - frame.snrLow) * t / ticks;
        char costText[32];
        char snrText[32];
        // Only the label is rounded, not its position, so neighbouring ticks of a narrow range can
        // read alike: 498.88 and 499.33 both show 499.
        std::snprintf(costText, sizeof costText, "%.0f", cost);
        std::snprintf(snrText, sizeof snrText, "%.1f", snr);
        svg += "<text class=\"tick\" x=\"" + coordinate(frame.x(cost)) + "\" y=\"" +
               coordinate(frame.bottom + 18) + "\" text-anchor=\"middle\">" + costText +
               "</text>\n";
        svg += "<text class=\"tick\" x=\"" + coordinate(frame.left - 8) + "\" y=\"" +
               coordinate(frame.y(snr) + 4) + "\" text-anchor=\"end\">" + snrText + "</text>\n";
    }
    svg += "<text x=\"" + coordinate((frame.left + frame.right) / 2) + "\" y=\"" +
           coordinate(frame.bottom + 40) + "\" text-anchor=\"middle\">hardware cost (" +
           costUnitText + ")</text>\n";
    // The rotation turns about the text's own anchor, x 20 and half the plot's height, so the
    // title stays in place while it turns upright.
    svg += "<text x=\"20\" y=\"" + coordinate((frame.top + frame.bottom) / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " +
           coordinate((frame.top + frame.bottom) / 2) + ")\">SNR (dB)</text>\n";
    return svg;
}

// SVG paints later elements over earlier ones, so the order is axes, target, front line and then
// the marks. front needs one flag for each row of the result.
std::string plot(const SweepReport& report, const std::vector<bool>& front) {
    const Frame frame = frameOf(report);
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"plot\" width=\"900\" height=\"500\" "
        "viewBox=\"0 0 900 500\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += axes(frame, costUnit(report.plan.costKind));
    if (report.goal.targetSnrDb) {
        const std::string y = coordinate(frame.y(*report.goal.targetSnrDb));
        svg += "<line id=\"target\" x1=\"" + coordinate(frame.left) + "\" x2=\"" +
               coordinate(frame.right) + "\" y1=\"" + y + "\" y2=\"" + y +
               "\" stroke=\"#c00\" stroke-dasharray=\"6 4\" data-snr=\"" +
               recorded(*report.goal.targetSnrDb) + "\"/>\n";
        svg += "<text x=\"" + coordinate(frame.right - 4) + "\" y=\"" +
               coordinate(frame.y(*report.goal.targetSnrDb) - 4) +
               "\" text-anchor=\"end\" fill=\"#c00\">target " +
               escaped(formatReal(*report.goal.targetSnrDb)) + " dB</text>\n";
    }
    // The front, cheapest first, as a line through its points.
    std::vector<std::size_t> onFront;
    for (std::size_t r = 0; r < front.size(); ++r) {
        if (front[r]) onFront.push_back(r);
    }
    // Takes a row number and finds the point through the row's index; indexing plan.points with r
    // directly would pick the wrong point after a bisection.
    auto costOf = [&](std::size_t r) {
        return report.plan.points[report.result.rows[r].first].cost.total();
    };
    // Stable, so points of equal cost are joined in the order of their rows.
    std::stable_sort(onFront.begin(), onFront.end(),
                     [&](std::size_t a, std::size_t b) { return costOf(a) < costOf(b); });
    if (!onFront.empty()) {
        svg +=
            "<polyline id=\"front\" fill=\"none\" stroke=\"#1f6fb4\" stroke-width=\"1.5\" "
            "points=\"";
        for (std::size_t r : onFront) {
            svg += coordinate(frame.x(static_cast<double>(costOf(r)))) + "," +
                   coordinate(frame.y(report.result.rows[r].second.snrDb)) + " ";
        }
        svg += "\"/>\n";
    }
    for (std::size_t r = 0; r < report.result.rows.size(); ++r) {
        const auto& [index, measures] = report.result.rows[r];
        const double x = frame.x(static_cast<double>(costOf(r)));
        const double y = frame.y(measures.snrDb);
        // An empty best equals no row number, so nothing is ringed when no point was chosen.
        const bool best = report.result.best == r;
        if (best) {
            svg += "<circle id=\"best\" cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) +
                   "\" r=\"9\" fill=\"none\" stroke=\"#c00\" stroke-width=\"2\"/>\n";
        }
        // The data attributes carry the measured numbers, since cx and cy are rounded to a tenth
        // of a unit. The title element shows the label when the pointer rests on the mark.
        svg += "<circle class=\"point" + std::string(front[r] ? " front" : "") + "\" cx=\"" +
               coordinate(x) + "\" cy=\"" + coordinate(y) + "\" r=\"4\" fill=\"" +
               (front[r] ? "#1f6fb4" : "#999") + "\" data-point=\"" + std::to_string(index) +
               "\" data-cost=\"" + std::to_string(costOf(r)) + "\" data-snr=\"" +
               recorded(measures.snrDb) + "\" data-overflows=\"" +
               std::to_string(measures.overflows) + "\"><title>" +
               escaped(pointLabel(report, index, measures)) + "</title></circle>\n";
        // Labels alternate above and below their marks, so that the labels of
        // neighbours at one SNR do not run into each other.
        const double labelY = r % 2 == 0 ? y - 7 : y + 15;
        svg += "<text class=\"label\" x=\"" + coordinate(x + 5) + "\" y=\"" + coordinate(labelY) +
               "\"" + (measures.overflows != 0 ? " fill=\"#c00\"" : "") + ">" +
               escaped(pointLabel(report, index, measures)) + "</text>\n";
    }
    return svg + "</svg>\n";
}

std::string table(const SweepReport& report, const std::vector<bool>& front) {
    std::string html = "<table id=\"points\">\n<tr><th>point</th>";
    for (const auto& variable : report.plan.variables) {
        html += "<th>" + escaped(variable.name) + "</th>";
    }
    html +=
        "<th>total bits</th><th>cost</th><th>SNR (dB)</th><th>overflows</th><th>front</th></tr>\n";
    for (std::size_t r = 0; r < report.result.rows.size(); ++r) {
        const auto& [index, measures] = report.result.rows[r];
        const sweep::SweepPoint& point = report.plan.points[index];
        html += std::string("<tr") + (report.result.best == r ? " class=\"best\"" : "") +
                " data-point=\"" + std::to_string(index) + "\"><td>" + std::to_string(index) +
                "</td>";
        // Fills the columns that the header made from plan.variables, so values must hold one
        // entry per variable in the same order.
        for (const std::string& value : point.values) html += "<td>" + escaped(value) + "</td>";
        html += "<td>" + std::to_string(point.totalBits) + "</td><td class=\"cost\">" +
                std::to_string(point.cost.total()) + "</td><td class=\"snr\" data-snr=\"" +
                recorded(measures.snrDb) + "\">" + snrText(measures.snrDb) +
                "</td><td class=\"overflows\">" + std::to_string(measures.overflows) + "</td><td>" +
                (front[r] ? "yes" : "") + "</td></tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace

std::string sweepPage(const SweepReport& report) {
    const std::vector<bool> front = sweep::onCostFront(report.plan, report.result.rows);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>tarvolin sweep</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
        "table { border-collapse: collapse; margin-top: 1em; }\n"
        "td, th { border: 1px solid #ccc; padding: 2px 8px; text-align: right; }\n"
        "tr.best { background: #fde8e8; }\n"
        "pre { background: #f3f3f3; padding: 0.6em; white-space: pre-wrap; }\n"
        ".tick { fill: #444; }\n.label { fill: #333; font-size: 10px; }\n"
        "</style>\n</head>\n<body>\n<h1>Sweep: SNR against hardware cost</h1>\n";
    html += std::string("<p data-cost-kind=\"") + sweep::costKindName(report.plan.costKind) +
            "\">" + std::to_string(report.plan.points.size()) + " points";
    if (report.result.bisected) {
        html += ", bisected: ran " + std::to_string(report.result.rows.size()) + " of them";
    }
    html +=
        ". Blue: the front of SNR against cost (no other point is as cheap and as good). "
        "Red dashes: the target. Ringed: the cheapest point meeting the goal. A label gives "
        "the point's values and its overflows.</p>\n";
    html += plot(report, front);
    // best is a row number. When it is empty, the page says so only if a goal was set; without a
    // goal this section is left out.
    if (report.result.best) {
        const auto& [index, measures] = report.result.rows[*report.result.best];
        const sweep::SweepPoint& point = report.plan.points[index];
        // filterOptionsOf quotes for the shell and escaped then quotes for HTML; the browser
        // undoes the second, so the copied line is the shell's.
        html += "<h2>Best point</h2>\n<p id=\"best-point\" data-point=\"" + std::to_string(index) +
                "\">point " + std::to_string(index) + ": " +
                escaped(pointLabel(report, index, measures)) + ", cost " +
                std::to_string(point.cost.total()) + ", SNR " + snrText(measures.snrDb) +
                " dB</p>\n<pre id=\"filter\">" +
                escaped(report.filterCommand + " " + filterOptionsOf(point)) + "</pre>\n";
    } else if (report.goal.any()) {
        html += "<p id=\"best-point\">No point meets the goal.</p>\n";
    }
    html += table(report, front);
    return html + "</body>\n</html>\n";
}

}  // namespace tarvolin::cli
