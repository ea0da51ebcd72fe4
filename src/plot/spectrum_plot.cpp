#include "plot/spectrum_plot.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/chart.hpp"

namespace tarnwick::plot {

namespace {

// A band value of the table at or below this marks a band outside the
// curve's range.
constexpr double kOutsideRangeDb = -90.0;
// A series with at most this many drawn points also shows a marker at each.
constexpr std::size_t kMarkedPoints = 100;

// The share of the two panels' height that the spectra's panel takes.
constexpr double kTopShare = 0.6;
constexpr std::string_view kLevelTitle = "acceleration (m/s² RMS)";
constexpr std::string_view kGainTitle = "gain (dB)";
// The gain axis: at most this many steps, and at least this margin in dB.
constexpr int kMostGainSteps = 8;
constexpr double kGainMargin = 2.0;

const Stroke kInputLine{colour::kOrange, 1.6, {}};
const Stroke kWeightedLine{colour::kBlue, 2.0, {}};
const Stroke kBandLine{colour::kBlack, 1.6, "7 4"};
const Stroke kGainLine{colour::kBlue, 2.0, {}};
const Stroke kTableLine{colour::kVermillion, 1.2, "5 3"};

// Whether a series has at most kMarkedPoints drawable points; stops counting past them.
bool fewPoints(const Series& series, bool yLog) {
    const std::size_t count = std::min(series.x.size(), series.y.size());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < count && shown <= kMarkedPoints; ++i) {
        shown += drawable(series, i, yLog) ? 1 : 0;
    }
    return shown <= kMarkedPoints;
}

// Draws a series as a line, with a marker at each point when it has few;
// returns whether it has markers.
bool drawSeries(SvgWriter& svg, const Page& page, const Series& series, bool yLog, const Scale& x,
                const Scale& y, const Stroke& stroke, Shape shape, std::string_view clipId) {
    svg.polyline(project(series, yLog, x, y, true, page.column), stroke, clipId);
    if (!fewPoints(series, yLog)) {
        return false;
    }
    for (const Point& point : project(series, yLog, x, y, false, page.column)) {
        svg.marker(shape, point, 6.0, stroke.colour, clipId);
    }
    return true;
}

// The band levels as steps: one path per run of adjacent bands.
void drawBandSteps(SvgWriter& svg, std::span<const BandLevel> bands, const Scale& x, const Scale& y,
                   std::string_view clipId) {
    std::vector<Point> steps;
    double previousUpper = 0.0;
    for (const BandLevel& band : bands) {
        if (!drawableOnLog(band.lowerHz) || !drawableOnLog(band.upperHz) || !drawableOnLog(band.rms) ||
            band.upperHz <= band.lowerHz) {
            continue;
        }
        if (!steps.empty() && std::fabs(band.lowerHz - previousUpper) > 1e-6 * band.lowerHz) {
            svg.polyline(steps, kBandLine, clipId);
            steps.clear();
        }
        steps.push_back({x.toPixel(band.lowerHz), y.toPixel(band.rms)});
        steps.push_back({x.toPixel(band.upperHz), y.toPixel(band.rms)});
        previousUpper = band.upperHz;
    }
    svg.polyline(steps, kBandLine, clipId);
}

bool bandDrawable(const BandLevel& band) {
    return drawableOnLog(band.lowerHz) && drawableOnLog(band.upperHz) && drawableOnLog(band.rms) &&
           band.upperHz > band.lowerHz;
}

// The two panels' frames, their legends' first baselines and the y titles' lines.
struct Panels {
    Frame top;
    Frame bottom;
    double topLegend = 0.0;
    double bottomLegend = 0.0;
    std::vector<std::string> topTitle;
    std::vector<std::string> bottomTitle;
};

// Places the panels under the header (which ends at the baseline
// `headerBaseline`) with their legends, the x axis and the note, the y
// labels taking `widestLabel`, the frames ending at `right`. A y title longer than its panel is high goes on
// two lines, which takes more room on the left: the panels are placed
// again then.
Panels placePanels(const Page& page, double headerBaseline, double widestLabel, double right,
                   std::span<const LegendItem> topLegend, std::span<const LegendItem> bottomLegend,
                   std::size_t noteLines) {
    Panels panels;
    std::size_t topLines = 1;
    std::size_t bottomLines = 1;
    for (int pass = 0; pass < 2; ++pass) {
        const double left = page.pad + yAxisRoom(page, widestLabel, std::max(topLines, bottomLines));
        const double topLegendBaseline = baselineBelow(page, headerBaseline);
        const double topFrameTop = topLegendBaseline - kAscent * page.text +
                                   legendBlockHeight(page, legendRows(page, left, right, topLegend));
        // Between the panels: the upper one's tick marks and the lower one's legend.
        const double between = majorTickLength(page) + 0.3 * page.text +
                               legendBlockHeight(page, legendRows(page, left, right, bottomLegend));
        const double bottomFrameBottom = page.height - page.pad - xAxisRoom(page) - noteRoom(page, noteLines);
        const double frames = std::fmax(0.0, bottomFrameBottom - topFrameTop - between);
        panels.top = {left, topFrameTop, right - left, kTopShare * frames};
        panels.bottom = {left, bottomFrameBottom - (1.0 - kTopShare) * frames, right - left,
                         (1.0 - kTopShare) * frames};
        panels.topLegend = topLegendBaseline;
        panels.bottomLegend = panels.top.bottom() + majorTickLength(page) + (0.3 + kAscent) * page.text;
        panels.topTitle = yTitleLines(kLevelTitle, panels.top.height, page.text);
        panels.bottomTitle = yTitleLines(kGainTitle, panels.bottom.height, page.text);
        if (panels.topTitle.size() == topLines && panels.bottomTitle.size() == bottomLines) {
            break;
        }
        topLines = panels.topTitle.size();
        bottomLines = panels.bottomTitle.size();
    }
    return panels;
}

}  // namespace

std::string spectrumPlotSvg(const SpectrumPlotData& data) {
    const Page page = makePage(data.size, data.idPrefix);
    const std::string curve(curveName(data.curve));
    const Series input{data.frequencyHz, data.inputRms};
    const Series weighted{data.weightedHz, data.weightedRms};
    const Series gain{data.gainHz, data.gain, gainToDb};
    const Series table{data.bandCentreHz, data.bandDb};

    // Ranges from the data: one frequency axis for both panels.
    Extent frequency;
    Extent level;
    Extent decibels;
    const std::size_t droppedInput = measure(input, true, frequency, level);
    const std::size_t droppedWeighted = measure(weighted, true, frequency, level);
    const std::size_t droppedGain = measure(gain, false, frequency, decibels);
    std::size_t droppedBands = 0;
    for (const BandLevel& band : data.bandLevels) {
        if (!bandDrawable(band)) {
            ++droppedBands;
            continue;
        }
        frequency.include(band.lowerHz);
        frequency.include(band.upperHz);
        level.include(band.rms);
    }
    const LogRange frequencyRange = logRangeOf(frequency, kFrequencyMargin);
    const LogRange levelRange = logRangeOf(level, kLevelMargin);
    const double lowHz = std::pow(10.0, frequencyRange.lowDecade);
    const double highHz = std::pow(10.0, frequencyRange.highDecade);
    // The table values that fall on the frequency axis and inside the curve's range.
    const std::size_t bandCount = std::min(data.bandCentreHz.size(), data.bandDb.size());
    const auto tableShown = [&](std::size_t i) {
        const double f = data.bandCentreHz[i];
        return drawable(table, i, false) && data.bandDb[i] > kOutsideRangeDb && f >= lowHz && f <= highHz;
    };
    for (std::size_t i = 0; i < bandCount; ++i) {
        if (tableShown(i)) {
            decibels.include(data.bandDb[i]);
        }
    }

    // What could not be drawn, said under the plot.
    std::vector<std::string> parts;
    if (droppedInput > 0) {
        parts.push_back(countText(droppedInput, "input point", "input points"));
    }
    if (droppedWeighted > 0) {
        parts.push_back(countText(droppedWeighted, "weighted point", "weighted points"));
    }
    if (droppedGain > 0) {
        parts.push_back(countText(droppedGain, "gain", "gains"));
    }
    if (droppedBands > 0) {
        parts.push_back(countText(droppedBands, "band level", "band levels"));
    }
    std::vector<std::string> note;
    if (!parts.empty()) {
        std::string text = "Left out: ";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
        }
        text += " (zero, negative or not finite: no place on a logarithmic axis).";
        note = noteLines(page, {text});
    }

    // The legends; the markers of a series are told once it is drawn.
    const bool hasTable = bandCount > 0;
    std::vector<LegendItem> topLegend;
    topLegend.push_back(lineItem("input spectrum", kInputLine));
    topLegend.push_back(lineItem("weighted spectrum (" + curve + ", points written)", kWeightedLine));
    if (!data.bandLevels.empty()) {
        topLegend.push_back(lineItem("weighted one-third-octave band levels", kBandLine));
    }
    std::vector<LegendItem> bottomLegend;
    bottomLegend.push_back(
        lineItem(curve + " gain of each point" +
                     (data.gainSource == CurveMode::exact ? " (exact)" : " (from the table)"),
                 kGainLine));
    if (hasTable && data.gainSource == CurveMode::table) {
        bottomLegend.push_back(
            markerItem(curve + " table values at the band centres", Shape::Circle, colour::kVermillion));
    }
    if (hasTable && data.gainSource == CurveMode::exact) {
        bottomLegend.push_back(lineItem(curve + " table curve, for comparison", kTableLine));
    }

    // The header: the title (a long input file name gives way first,
    // keeping its end, the file's own name), under a user's title the
    // same line in plain letters, and the overall levels.
    SvgWriter svg = openDocument(page);
    const double lineRoom = page.width - 2.0 * page.pad;
    double baseline = drawInputTitle(svg, page, data.title, data.inputFile,
                                     " weighted by " + curve + ", input units " + data.unitsText);
    baseline += page.lineStep;
    svg.text({page.width / 2.0, baseline},
             fitTextWidth("overall input level " + data.inputLevelText +
                              " m/s² RMS, overall weighted level " + data.weightedLevelText + " m/s² RMS",
                          lineRoom, page.text),
             page.text, Anchor::Middle);

    const double widest = std::fmax(widestLogLabel(levelRange, page.text),
                                    widestLinearLabel(page, decibels, kMostGainSteps, kGainMargin, false));
    const Panels panels = placePanels(page, baseline, widest, rightOfLogAxis(page, frequencyRange), topLegend,
                                      bottomLegend, note.size());
    const Frame& topFrame = panels.top;
    const Frame& bottomFrame = panels.bottom;
    const LinearRange dbRange =
        linearRangeOf(decibels, stepsFitting(page, bottomFrame.height, kMostGainSteps), kGainMargin, false);
    const std::vector<Tick> dbTicks = linearTicks(dbRange);
    const Scale xTop = logScale(frequencyRange, topFrame.left, topFrame.right());
    const Scale yTop = logScale(levelRange, topFrame.bottom(), topFrame.top);
    const Scale xBottom = logScale(frequencyRange, bottomFrame.left, bottomFrame.right());
    const Scale yBottom = linearScale(dbRange, bottomFrame.bottom(), bottomFrame.top);

    // Upper panel: the spectra.
    const std::vector<Tick> xTicks = logTicks(xTop, frequencyRange, page.text, true);
    drawPanel(svg, page, topFrame, "top", 5.0, xTop, xTicks, yTop,
              logTicks(yTop, levelRange, page.text, false), panels.topTitle, std::nullopt);
    svg.beginGroup("input");
    if (drawSeries(svg, page, input, true, xTop, yTop, kInputLine, Shape::Circle, "top")) {
        topLegend[0].marker = Shape::Circle;
        topLegend[0].markerColour = kInputLine.colour;
    }
    svg.endGroup();
    svg.beginGroup("weighted");
    if (drawSeries(svg, page, weighted, true, xTop, yTop, kWeightedLine, Shape::Square, "top")) {
        topLegend[1].marker = Shape::Square;
        topLegend[1].markerColour = kWeightedLine.colour;
    }
    svg.endGroup();
    if (!data.bandLevels.empty()) {
        svg.beginGroup("bands");
        drawBandSteps(svg, data.bandLevels, xTop, yTop, "top");
        svg.endGroup();
    }
    drawLegend(svg, page, topFrame.left, topFrame.right(), panels.topLegend, topLegend);

    // Lower panel: the gains.
    drawPanel(svg, page, bottomFrame, "bottom", 5.0, xBottom, xTicks, yBottom, dbTicks, panels.bottomTitle,
              "frequency (Hz)");
    if (hasTable && data.gainSource == CurveMode::exact) {
        svg.beginGroup("table");
        std::vector<Point> tableLine;
        for (std::size_t i = 0; i < bandCount; ++i) {
            if (tableShown(i)) {
                tableLine.push_back({xBottom.toPixel(data.bandCentreHz[i]), yBottom.toPixel(data.bandDb[i])});
            }
        }
        svg.polyline(tableLine, kTableLine, "bottom");
        svg.endGroup();
    }
    if (hasTable && data.gainSource == CurveMode::table) {
        svg.beginGroup("table");
        for (std::size_t i = 0; i < bandCount; ++i) {
            if (tableShown(i)) {
                svg.marker(Shape::Circle,
                           {xBottom.toPixel(data.bandCentreHz[i]), yBottom.toPixel(data.bandDb[i])}, 9.0,
                           colour::kVermillion, "bottom");
            }
        }
        svg.endGroup();
    }
    svg.beginGroup("gain");
    if (drawSeries(svg, page, gain, false, xBottom, yBottom, kGainLine, Shape::Square, "bottom")) {
        bottomLegend[0].marker = Shape::Square;
        bottomLegend[0].markerColour = kGainLine.colour;
    }
    svg.endGroup();
    drawLegend(svg, page, bottomFrame.left, bottomFrame.right(), panels.bottomLegend, bottomLegend);

    if (!note.empty()) {
        svg.beginGroup("note");
        drawNote(svg, page, note);
        svg.endGroup();
    }
    return svg.finish();
}

}  // namespace tarnwick::plot
