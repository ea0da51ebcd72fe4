#include "plot/curves_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "plot/chart.hpp"

namespace tarnwick::plot {

namespace {

constexpr Frame kFrame{100.0, 100.0, 1060.0, 580.0};
constexpr double kNoteBaseline = 754.0;
constexpr double kOutsideRangeDb = -90.0;
constexpr double kLineWidth = 2.0;
constexpr double kMarkerSize = 8.0;

// Whether a table value is drawn: at a drawable band centre, finite and
// inside the curve's range.
bool tableValueShown(double frequency, double db) {
    return drawableOnLog(frequency) && std::isfinite(db) && db > kOutsideRangeDb;
}

}  // namespace

CurveStyle curveStyle(CurveId curve) {
    constexpr std::array<CurveStyle, kAllCurveCount> kStyles = {{
        {colour::kBlue, Shape::Circle, {}},
        {colour::kVermillion, Shape::Square, "9 4"},
        {colour::kGreen, Shape::TriangleUp, "2 3"},
        {colour::kOrange, Shape::Diamond, "10 3 2 3"},
        {colour::kPurple, Shape::TriangleDown, "5 3"},
        {colour::kSkyBlue, Shape::Cross, "14 4"},
        {colour::kBlack, Shape::Plus, "6 3 2 3 2 3"},
        {colour::kGrey, Shape::Star, "3 3"},
        {"#9A8C00", Shape::Circle, "3 2 1 2"},
    }};
    return kStyles[static_cast<std::size_t>(curveIndex(curve))];
}

std::string curvesPlotSvg(const CurvesPlotData& data) {
    Extent frequency;
    Extent decibels;
    std::size_t dropped = 0;
    bool outsideMarks = false;
    for (const TableCurve& table : data.tables) {
        const std::size_t count = std::min(table.db.size(), data.bandCentreHz.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (tableValueShown(data.bandCentreHz[i], table.db[i])) {
                frequency.include(data.bandCentreHz[i]);
                decibels.include(table.db[i]);
            } else if (drawableOnLog(data.bandCentreHz[i]) && table.db[i] <= kOutsideRangeDb) {
                outsideMarks = true;
            } else {
                ++dropped;
            }
        }
    }
    for (const ExactCurve& exact : data.exact) {
        dropped += measure({exact.frequencyHz, exact.db}, false, frequency, decibels);
    }
    const LogRange frequencyRange = logRangeOf(frequency, kFrequencyMargin);
    const LinearRange dbRange = linearRangeOf(decibels, 12, 2.0, false);
    const Scale x = logScale(frequencyRange, kFrame.left, kFrame.right());
    const Scale y = linearScale(dbRange, kFrame.bottom(), kFrame.top);

    SvgWriter svg(kWidth, kHeight);
    drawTitle(svg, data.title);
    drawPanel(svg, kFrame, "area", 6.0, x, logTicks(x, frequencyRange, kTickSize, true), y,
              linearTicks(dbRange), "gain (dB)", "frequency (Hz)");

    for (const ExactCurve& exact : data.exact) {
        const CurveStyle style = curveStyle(exact.curve);
        svg.beginGroup("exact " + std::string(curveName(exact.curve)));
        svg.polyline(project({exact.frequencyHz, exact.db}, false, x, y, true),
                     {style.colour, kLineWidth, style.dash}, "area");
        svg.endGroup();
    }
    for (const TableCurve& table : data.tables) {
        const CurveStyle style = curveStyle(table.curve);
        svg.beginGroup("table " + std::string(curveName(table.curve)));
        const std::size_t count = std::min(table.db.size(), data.bandCentreHz.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (tableValueShown(data.bandCentreHz[i], table.db[i])) {
                svg.marker(style.marker, {x.toPixel(data.bandCentreHz[i]), y.toPixel(table.db[i])},
                           kMarkerSize, style.colour, "area");
            }
        }
        svg.endGroup();
    }

    // One legend entry per curve, in the program's order of curves.
    std::vector<LegendItem> legend;
    for (CurveId curve : kAllCurves) {
        const auto isCurve = [curve](const auto& entry) { return entry.curve == curve; };
        const bool hasTable = std::any_of(data.tables.begin(), data.tables.end(), isCurve);
        const bool hasExact = std::any_of(data.exact.begin(), data.exact.end(), isCurve);
        if (!hasTable && !hasExact) {
            continue;
        }
        const CurveStyle style = curveStyle(curve);
        LegendItem item =
            lineItem(std::string(curveName(curve)), {style.colour, hasExact ? kLineWidth : 0.0, style.dash});
        if (hasTable) {
            item.marker = style.marker;
            item.markerColour = style.colour;
        }
        legend.push_back(item);
    }
    drawLegend(svg, kFrame.left, kFrame.right(), kFrame.top - 16.0, legend);

    std::vector<std::string> note;
    if (!data.tables.empty() && !data.exact.empty()) {
        note.push_back("Markers: the band table's values at the band centres; lines: the exact curves.");
    }
    if (outsideMarks) {
        note.push_back("Table values of -90 dB (bands outside a curve's range) are not drawn.");
    }
    if (dropped > 0) {
        note.push_back("Left out: " + countText(dropped, "point", "points") +
                       " (a frequency of zero, negative or not finite, or a value not finite).");
    }
    svg.beginGroup("note");
    drawNote(svg, kNoteBaseline, note);
    svg.endGroup();
    return svg.finish();
}

}  // namespace tarnwick::plot
