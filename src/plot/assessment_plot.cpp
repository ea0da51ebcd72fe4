#include "plot/assessment_plot.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

#include "plot/chart.hpp"

namespace tarnwick::plot {

namespace {

constexpr Frame kWholeBodyFrame{100.0, 90.0, 700.0, 590.0};
constexpr Frame kHandArmFrame{100.0, 90.0, 1060.0, 590.0};
constexpr double kNoteBaseline = 762.0;
constexpr double kValueSize = 12.0;

const Stroke kActionLine{colour::kVermillion, 2.0, "9 5"};
const Stroke kLimitLine{colour::kVermillion, 2.5, {}};
const Stroke kVectorLine{colour::kBlack, 3.0, {}};
constexpr std::string_view kAwFill = colour::kBlue;
constexpr std::string_view kKAwFill = colour::kSkyBlue;
constexpr std::string_view kA8Fill = colour::kOrange;
constexpr std::string_view kComfortFill = colour::kGrey;

// The comfort scale of the assessment (ISO 2631-1 Annex C), a_v in m/s²;
// the last band has no upper end and runs to the top of the axis.
constexpr std::span<const ComfortBand> kComfortRanges(kComfortScale);

// "0.315 to 0.63: a little uncomfortable", "below 0.315: ...", "above 2: ...".
std::string comfortLabel(const ComfortBand& band) {
    const auto number = [](double value) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    };
    if (band.lower == 0.0) {
        return "below " + number(band.upper) + ": " + std::string(band.reaction);
    }
    if (band.upper == kUnbounded) {
        return "above " + number(band.lower) + ": " + std::string(band.reaction);
    }
    return number(band.lower) + " to " + number(band.upper) + ": " + std::string(band.reaction);
}

bool drawableValue(double value) {
    return std::isfinite(value) && value >= 0.0;
}

// A text with a white box behind it, so that it stays readable over lines.
void haloText(SvgWriter& svg, Point at, const std::string& text, double size) {
    const double width = textWidth(text, size);
    svg.rect(at.x - width / 2.0 - 2.0, at.y - size * 0.9, width + 4.0, size * 1.15, "#FFFFFF", 0.85,
             kNoStroke);
    svg.text(at, text, size, Anchor::Middle);
}

// One column of the plot: a label under it (two lines) and what it shows.
struct Column {
    std::string label;
    std::string subLabel;
    enum class Kind : std::uint8_t { Axis, A8, Vector } kind;
    std::size_t axis = 0;
};

}  // namespace

std::string assessmentPlotSvg(const AssessmentPlotData& data) {
    const bool wholeBody = data.exposure == Exposure::WholeBody;
    const ExposureValues& reference = exposureValues(data.exposure);
    const Frame frame = wholeBody ? kWholeBodyFrame : kHandArmFrame;
    const std::string awName = wholeBody ? "a_w" : "a_hw";
    const std::string vectorName = wholeBody ? "a_v" : "a_hv";

    // The columns and the range of the axis.
    std::vector<Column> columns;
    Extent values;
    values.include(reference.limitValue);
    if (wholeBody) {
        values.include(kComfortRanges[4].upper);
    }
    std::size_t dropped = 0;
    const auto take = [&](double value) {
        if (drawableValue(value)) {
            values.include(value);
        } else {
            ++dropped;
        }
    };
    for (std::size_t i = 0; i < data.axes.size(); ++i) {
        const AxisLevel& axis = data.axes[i];
        take(axis.aw);
        std::string sub;
        if (axis.k) {
            take(*axis.k * axis.aw);
            sub = "k = " + significantText(*axis.k, 3);
        }
        columns.push_back({axis.axis + " axis", sub, Column::Kind::Axis, i});
    }
    if (data.a8) {
        take(*data.a8);
        columns.push_back(
            {"A(8)", data.durationText.empty() ? "" : "exposure " + data.durationText, Column::Kind::A8});
    }
    if (data.vectorSum) {
        take(*data.vectorSum);
        columns.push_back({vectorName, "vector sum", Column::Kind::Vector});
    }
    const LinearRange range = linearRangeOf(values, 10, 0.0, true);
    const Scale x = linearScale({0.0, 1.0, 1.0}, frame.left, frame.right());  // no ticks: columns
    const Scale y = linearScale(range, frame.bottom(), frame.top);

    SvgWriter svg(kWidth, kHeight);
    drawTitle(svg, data.title);
    const std::vector<Tick> noTicks;
    drawPanel(svg, frame, "area", 0.0, x, noTicks, y, linearTicks(range),
              wholeBody ? "frequency-weighted acceleration (m/s² RMS)"
                        : "hand-arm weighted acceleration (m/s² RMS)",
              std::nullopt);

    const double columnWidth = frame.width / static_cast<double>(std::max<std::size_t>(1, columns.size()));
    const double barWidth = std::fmin(70.0, columnWidth * 0.32);
    const auto drawBar = [&](double centre, double value, std::string_view fill) {
        if (!drawableValue(value)) {
            return;
        }
        const double top = y.toPixel(value);
        svg.rect(centre - barWidth / 2.0, top, barWidth, frame.bottom() - top, fill, 1.0,
                 {colour::kBlack, 0.8, {}});
    };
    const auto barLabel = [&](double centre, double value) {
        if (drawableValue(value)) {
            haloText(svg, {centre, y.toPixel(value) - 5.0}, significantText(value, 3), kValueSize);
        }
    };

    // Shaded comfort ranges behind the vector sum's column, side by side so
    // that overlapping ranges stay apart; their labels right of the plot.
    double vectorCentre = 0.0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].kind == Column::Kind::Vector) {
            vectorCentre = frame.left + (static_cast<double>(c) + 0.5) * columnWidth;
        }
    }
    if (wholeBody && data.vectorSum) {
        svg.beginGroup("comfort");
        const double stripWidth = std::fmin(columnWidth * 0.8, 150.0) / kComfortRanges.size();
        const double stripLeft = vectorCentre - stripWidth * kComfortRanges.size() / 2.0;
        std::vector<double> wanted;
        for (std::size_t i = 0; i < kComfortRanges.size(); ++i) {
            const ComfortBand& r = kComfortRanges[i];
            const double high = r.upper == kUnbounded ? range.high : r.upper;
            const double top = y.toPixel(high);
            const double bottom = y.toPixel(r.lower);
            svg.rect(stripLeft + static_cast<double>(i) * stripWidth, top, stripWidth, bottom - top,
                     kComfortFill, 0.12 + 0.09 * static_cast<double>(i), kNoStroke);
            wanted.push_back((top + bottom) / 2.0);
        }
        // Labels from the top down: the ranges in falling order of level.
        std::reverse(wanted.begin(), wanted.end());
        const std::vector<double> placed =
            spreadPositions(wanted, kValueSize + 6.0, frame.top + 30.0, frame.bottom());
        svg.text({frame.right() + 16.0, frame.top + 12.0}, "ISO 2631-1 comfort, " + vectorName + " in m/s²",
                 kLegendSize, Anchor::Start, true);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const ComfortBand& r = kComfortRanges[kComfortRanges.size() - 1 - i];
            const double opacity = 0.12 + 0.09 * static_cast<double>(kComfortRanges.size() - 1 - i);
            svg.rect(frame.right() + 16.0, placed[i] - 10.0, 14.0, 12.0, kComfortFill, opacity,
                     {colour::kGrey, 0.5, {}});
            svg.line({frame.right() + 4.0, wanted[i]}, {frame.right() + 14.0, placed[i] - 4.0},
                     {colour::kGrey, 0.8, {}});
            svg.text({frame.right() + 36.0, placed[i]}, comfortLabel(r), kValueSize, Anchor::Start);
        }
        svg.endGroup();
    }

    // Reference lines.
    svg.beginGroup("reference");
    svg.line({frame.left, y.toPixel(reference.actionValue)},
             {frame.right(), y.toPixel(reference.actionValue)}, kActionLine);
    svg.line({frame.left, y.toPixel(reference.limitValue)}, {frame.right(), y.toPixel(reference.limitValue)},
             kLimitLine);
    svg.endGroup();

    // Bars and the vector sum's marker.
    svg.beginGroup("values");
    bool anyK = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& column = columns[c];
        const double centre = frame.left + (static_cast<double>(c) + 0.5) * columnWidth;
        if (column.kind == Column::Kind::Axis) {
            const AxisLevel& axis = data.axes[column.axis];
            if (axis.k) {
                anyK = true;
                const double kaw = *axis.k * axis.aw;
                drawBar(centre - barWidth / 2.0 - 2.0, axis.aw, kAwFill);
                drawBar(centre + barWidth / 2.0 + 2.0, kaw, kKAwFill);
                barLabel(centre - barWidth / 2.0 - 2.0, axis.aw);
                barLabel(centre + barWidth / 2.0 + 2.0, kaw);
            } else {
                drawBar(centre, axis.aw, kAwFill);
                barLabel(centre, axis.aw);
            }
        } else if (column.kind == Column::Kind::A8) {
            drawBar(centre, *data.a8, kA8Fill);
            barLabel(centre, *data.a8);
        } else if (drawableValue(*data.vectorSum)) {
            const double level = y.toPixel(*data.vectorSum);
            const double half = std::fmin(columnWidth * 0.45, 90.0);
            svg.line({centre - half, level}, {centre + half, level}, kVectorLine);
            svg.marker(Shape::Diamond, {centre, level}, 14.0, colour::kBlack, {});
            haloText(svg, {centre, level - 12.0}, vectorName + " = " + significantText(*data.vectorSum, 3),
                     kValueSize);
        }
        svg.text({centre, frame.bottom() + 20.0}, column.label, kAxisTitleSize, Anchor::Middle);
        if (!column.subLabel.empty()) {
            svg.text({centre, frame.bottom() + 38.0}, column.subLabel, kValueSize, Anchor::Middle);
        }
    }
    svg.endGroup();

    // Legend above the plot.
    std::vector<LegendItem> legend;
    legend.push_back(swatchItem(awName, kAwFill, 1.0));
    if (anyK) {
        legend.push_back(swatchItem("k·" + awName, kKAwFill, 1.0));
    }
    if (data.a8) {
        legend.push_back(swatchItem("A(8)", kA8Fill, 1.0));
    }
    if (data.vectorSum) {
        LegendItem item = lineItem(vectorName + " (vector sum)", kVectorLine);
        item.marker = Shape::Diamond;
        legend.push_back(item);
    }
    legend.push_back(
        lineItem("EU action value " + significantText(reference.actionValue, 3) + " m/s²", kActionLine));
    legend.push_back(
        lineItem("EU limit value " + significantText(reference.limitValue, 3) + " m/s²", kLimitLine));
    drawLegend(svg, frame.left, kWidth - 20.0, frame.top - 16.0, legend);

    if (dropped > 0) {
        svg.beginGroup("note");
        drawNote(svg, kNoteBaseline,
                 {"Left out: " + countText(dropped, "value", "values") + " (negative or not finite)."});
        svg.endGroup();
    }
    return svg.finish();
}

}  // namespace tarnwick::plot
