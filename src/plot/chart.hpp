// The pieces the three plots share: the picture size, the colours, a panel
// with its frame, grid, ticks and axis titles, a legend row, and the
// projection of a data series onto a panel (points that cannot be drawn
// counted, the rest thinned per pixel column).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plot/axis.hpp"
#include "plot/svg_writer.hpp"

namespace tarnwick::plot {

// Every plot is 1200 × 800 pixels (1.5 : 1), the size it is checked at.
inline constexpr double kWidth = 1200.0;
inline constexpr double kHeight = 800.0;

inline constexpr double kTitleSize = 18.0;
inline constexpr double kAxisTitleSize = 15.0;
inline constexpr double kTickSize = 13.0;
inline constexpr double kLegendSize = 13.0;
inline constexpr double kNoteSize = 13.0;

// The margins of log axes: none for frequencies, which often start and end
// on a decade, and a fiftieth of a decade for levels.
inline constexpr double kFrequencyMargin = 0.0;
inline constexpr double kLevelMargin = 0.02;

// The Okabe–Ito colours, which colour-blind readers tell apart; their
// lightness differs too, and the plots add dashes and marker shapes so that
// a greyscale print keeps every series apart.
namespace colour {
inline constexpr std::string_view kBlack = "#000000";
inline constexpr std::string_view kOrange = "#E69F00";
inline constexpr std::string_view kSkyBlue = "#56B4E9";
inline constexpr std::string_view kGreen = "#009E73";
inline constexpr std::string_view kYellow = "#F0E442";
inline constexpr std::string_view kBlue = "#0072B2";
inline constexpr std::string_view kVermillion = "#D55E00";
inline constexpr std::string_view kPurple = "#CC79A7";
inline constexpr std::string_view kGrey = "#777777";
inline constexpr std::string_view kGrid = "#DDDDDD";
inline constexpr std::string_view kMinorGrid = "#EFEFEF";
}  // namespace colour

// No outline, for rect.
inline constexpr Stroke kNoStroke{"none", 0.0, {}};

// The rectangle of a panel's plot area, in pixels.
struct Frame {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// Draws the grid lines at `xTicks` and `yTicks` (lighter at minor ticks),
// the frame, the tick marks, the y labels and y title on the left and, when
// `xTitle` is given, the x labels and x title under the frame. Also defines
// the clipping rectangle `clipId` over the frame, enlarged by `clipBleed`
// pixels so that markers on the frame's edge are drawn whole.
void drawPanel(SvgWriter& svg, const Frame& frame, std::string_view clipId, double clipBleed, const Scale& x,
               const std::vector<Tick>& xTicks, const Scale& y, const std::vector<Tick>& yTicks,
               std::string_view yTitle, std::optional<std::string_view> xTitle);

// One entry of a legend: a line sample (when line.width > 0), a marker
// (when given) or a filled swatch (when fill is given), and its text.
struct LegendItem {
    std::string label;
    Stroke line{colour::kBlack, 0.0, {}};
    std::optional<Shape> marker;
    std::string_view markerColour = colour::kBlack;
    std::string_view fill;
    double fillOpacity = 1.0;
};

// A legend entry with a line sample, with a marker, or with a swatch.
LegendItem lineItem(std::string label, const Stroke& line);
LegendItem markerItem(std::string label, Shape shape, std::string_view markerColour);
LegendItem swatchItem(std::string label, std::string_view fill, double fillOpacity);

// Draws the items in one row from `left` on the text baseline `y`, each a
// sample of 34 pixels and its label; an item that would pass `right` starts
// a new row 18 pixels lower. Returns the baseline of the last row.
double drawLegend(SvgWriter& svg, double left, double right, double y, std::span<const LegendItem> items);

// The data of one series: x and y values taken in pairs (up to the shorter
// span), and a transform of y before it is drawn (nullptr for none).
struct Series {
    std::span<const double> x;
    std::span<const double> y;
    double (*yTransform)(double) = nullptr;
};

// Whether the point i of `series` can be drawn: x on a log axis, y on a log
// axis when `yLogarithmic`, or finite otherwise.
bool drawable(const Series& series, std::size_t i, bool yLogarithmic);

// Adds every drawable point of `series` to the extents and returns how many
// points could not be drawn.
std::size_t measure(const Series& series, bool yLogarithmic, Extent& x, Extent& y);

// The drawable points of `series` in pixels, in their order, thinned per
// pixel column when `thin`.
std::vector<Point> project(const Series& series, bool yLogarithmic, const Scale& x, const Scale& y,
                           bool thin);

// 20·log10(gain): the decibels of a linear gain (minus infinity for zero).
double gainToDb(double gain);

// "1 point" or "12 points".
std::string countText(std::size_t count, std::string_view singular, std::string_view plural);

// Positions for labels that want to stand at `wanted` (pixels, in rising
// order) with at least `gap` between neighbours, all within [low, high]
// when they fit: each label moves as little as that needs, in order.
std::vector<double> spreadPositions(std::span<const double> wanted, double gap, double low, double high);

// `value` with `digits` significant digits as printf's %g writes it
// ("0.452", "1.15", "12.3", "2.3e-05", "1.23e+03" for 3 digits).
std::string significantText(double value, int digits);

// The room for the title line in textWidth's estimate: the picture's width
// less margins, with bold letters taken as 12 % wider.
inline constexpr double kTitleWidth = (kWidth - 40.0) / 1.12;

// Draws the plot's title line, bold and centred at the top, cut to kTitleWidth.
void drawTitle(SvgWriter& svg, std::string_view title);

// Draws the lines of a note under the plot, each fit to the picture's width.
void drawNote(SvgWriter& svg, double firstBaseline, const std::vector<std::string>& lines);

}  // namespace tarnwick::plot
