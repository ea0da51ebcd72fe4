// The pieces the three plots share: the page and its text sizes, the colours, a panel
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
#include "plot/plot_size.hpp"
#include "plot/svg_writer.hpp"

namespace tarnwick::plot {

// The layout's coordinates: every plot is kLayoutWidth units across and as
// high as its aspect ratio makes it (see plot/plot_size.hpp); the default
// plot of 1200 × 800 pixels is kWidth × kHeight units, one to a pixel.
inline constexpr double kLayoutWidth = 1200.0;
inline constexpr double kWidth = 1200.0;
inline constexpr double kHeight = 800.0;

// The size of every text but the title, in layout units, on plots at least
// 1200 / 1.5 units high: 24 pixels on a plot 1200 pixels wide, 9.07 pt when
// it is printed 16 cm wide (an A4 page's text width). Lower plots scale it
// with their height (kTextPerHeight), so that the panels keep their room.
inline constexpr double kTextSize = 24.0;
inline constexpr double kTextPerHeight = kTextSize / kHeight;
inline constexpr double kTitleScale = 1.25;  // the title, bold, to the other texts

// The drawing of one plot: its size in pixels, its size in layout units,
// and the sizes of its texts and margins in layout units.
struct Page {
    PlotSize pixels = kDefaultPlotSize;  // the size asked for, fitted to the limits
    double width = kWidth;
    double height = kHeight;
    double text = kTextSize;  // ticks, legends, axis titles, values, notes
    double title = kTextSize * kTitleScale;
    double pad = 0.75 * kTextSize;      // the picture's margin
    double lineStep = 1.3 * kTextSize;  // baseline to baseline of lines of text
    double column = 1.0;                // layout units per pixel column, for thinning
    std::string idPrefix;
};

// The page of a plot of `size` pixels (fitted to the limits) whose ids get `idPrefix`.
Page makePage(PlotSize size, std::string_view idPrefix);

// A new document of the page's size.
SvgWriter openDocument(const Page& page);

// The parts of a text line around its baseline, in text sizes: what stands
// above it (capitals and digits) and below it (descenders).
inline constexpr double kAscent = 0.75;
inline constexpr double kDescent = 0.22;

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

// The rectangle of a panel's plot area, in layout units.
struct Frame {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// The tick marks' lengths.
double majorTickLength(const Page& page);
double minorTickLength(const Page& page);

// A y-axis title set on one line, or on two when it is longer than `room`
// (split at the space before its unit in brackets, else at the middle
// space); each line cut to `room`.
std::vector<std::string> yTitleLines(std::string_view title, double room, double textSize);

// The room left of a frame that the y tick labels (the widest `widestLabel`
// units) and the y title (`titleLines` lines) take, tick marks included.
double yAxisRoom(const Page& page, double widestLabel, std::size_t titleLines);

// The room under a frame that the x tick labels and the x title take.
double xAxisRoom(const Page& page);

// The widest label of `ticks`, in layout units at the page's text size.
double widestLabel(const Page& page, const std::vector<Tick>& ticks);

// Draws the grid lines at `xTicks` and `yTicks` (lighter at minor ticks),
// the frame, the tick marks, the y labels and the y title's lines on the
// left and, when `xTitle` is given, the x labels and x title under the
// frame (within xAxisRoom). Also defines the clipping rectangle `clipId`
// over the frame, enlarged by `clipBleed` units so that markers on the
// frame's edge are drawn whole.
void drawPanel(SvgWriter& svg, const Page& page, const Frame& frame, std::string_view clipId,
               double clipBleed, const Scale& x, const std::vector<Tick>& xTicks, const Scale& y,
               const std::vector<Tick>& yTicks, const std::vector<std::string>& yTitle,
               std::optional<std::string_view> xTitle);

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

// The rows the legend's items take between `left` and `right`: each item a
// sample and its label, in one row until the next would pass `right`.
int legendRows(const Page& page, double left, double right, std::span<const LegendItem> items);

// The height of a legend of `rows` rows above a frame, from the top of its
// first row to the frame, a gap included; 0 for none.
double legendBlockHeight(const Page& page, int rows);

// Draws the items as legendRows places them, the first row on the text
// baseline `y` and each further row lineStep lower. Returns the baseline of
// the last row.
double drawLegend(SvgWriter& svg, const Page& page, double left, double right, double y,
                  std::span<const LegendItem> items);

// The first baseline of a block of text lines (a legend) under a line of
// text on `baseline`.
double baselineBelow(const Page& page, double baseline);

// The right edge of a frame whose x axis is the log axis `range`: the
// label of its last decade, centred on the edge, stays inside the page.
double rightOfLogAxis(const Page& page, LogRange range);

// A frame to place under a line of text, with its legend between them.
struct FrameRequest {
    double aboveBaseline = 0.0;  // the baseline of the text line above
    double right = 0.0;          // the frame's right edge
    double legendRight = 0.0;    // where the legend's rows end
    std::span<const LegendItem> legend;
    double roomBelow = 0.0;    // from the frame's bottom to the page's foot, margin included
    double widestLabel = 0.0;  // the y labels' widest
    std::string_view yTitle;
};

struct PlacedFrame {
    Frame frame;
    double legendBaseline = 0.0;  // of the legend's first row
    std::vector<std::string> yTitle;
};

// The frame as wide and high as the request leaves room for: its left edge
// after the y labels and title. A y title longer than the frame is high
// goes on two lines (yTitleLines), and the frame is placed again for them.
PlacedFrame placeFrame(const Page& page, const FrameRequest& request);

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

// The drawable points of `series` in layout units, in their order, thinned
// per column of `column` units when `thin` (see ColumnThinner).
std::vector<Point> project(const Series& series, bool yLogarithmic, const Scale& x, const Scale& y, bool thin,
                           double column);

// 20·log10(gain): the decibels of a linear gain (minus infinity for zero).
double gainToDb(double gain);

// "1 point" or "12 points".
std::string countText(std::size_t count, std::string_view singular, std::string_view plural);

// Positions for labels that want to stand at `wanted` (in rising
// order) with at least `gap` between neighbours, all within [low, high]
// when they fit: each label moves as little as that needs, in order.
std::vector<double> spreadPositions(std::span<const double> wanted, double gap, double low, double high);

// `value` with `digits` significant digits as printf's %g writes it
// ("0.452", "1.15", "12.3", "2.3e-05", "1.23e+03" for 3 digits).
std::string significantText(double value, int digits);

// The room for the title line in textWidth's estimate: the page's width
// less its margins, with bold letters taken as 12 % wider.
double titleRoom(const Page& page);

// Draws the plot's title, bold and centred at the top, on one line or, when
// it is longer than titleRoom, on two (the second cut to the room).
// Returns the baseline of its last line.
double drawTitle(SvgWriter& svg, const Page& page, std::string_view title);

// Draws the title of a plot of one input: `inputFile` followed by
// `titleEnd` (" weighted by Wk, input units g RMS"), bold and centred, a
// long file name giving way first and keeping its end (the file's own
// name); or, when `userTitle` is given, that title with the same line in
// plain letters under it. Returns the baseline of its last line.
double drawInputTitle(SvgWriter& svg, const Page& page, std::string_view userTitle,
                      std::string_view inputFile, std::string_view titleEnd);

// The lines of a note under the plot: each paragraph wrapped to the page's width.
std::vector<std::string> noteLines(const Page& page, const std::vector<std::string>& paragraphs);

// The room that `lines` lines of a note take at the foot of the page (none for none).
double noteRoom(const Page& page, std::size_t lines);

// Draws the lines of a note at the foot of the page.
void drawNote(SvgWriter& svg, const Page& page, const std::vector<std::string>& lines);

// The most steps a linear axis `length` units long takes so that its
// labels stay apart (a label's height and a half each), from 2 to `most`.
int stepsFitting(const Page& page, double length, int most);

// The widest tick label of the linear ranges linearRangeOf gives for
// `extent` with 2 to `most` steps: the room the labels need before the
// axis' length is known.
double widestLinearLabel(const Page& page, const Extent& extent, int most, double minMargin, bool fromZero);

}  // namespace tarnwick::plot
