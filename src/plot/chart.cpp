#include "plot/chart.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "plot/thinning.hpp"

namespace tarnwick::plot {

namespace {

constexpr std::string_view kFrameColour = "#333333";

// Legend geometry, in text sizes: the sample before each label, the gap
// between sample and label, and the gap after each item.
constexpr double kLegendSample = 1.4;
constexpr double kLegendSampleGap = 0.3;
constexpr double kLegendItemGap = 0.9;

// The y title's lines: from the tick labels to the nearer line, and from
// line to line.
constexpr double kYTitleGap = 0.45;
constexpr double kYTitleLineStep = 1.15;

// From a y label to its tick mark.
double labelGap(const Page& page) {
    return 0.2 * page.text;
}

// From an x tick mark to its label: more than a y label's gap, so that the
// first x label keeps clear of the last y label at the frame's corner.
double xLabelGap(const Page& page) {
    return 0.35 * page.text;
}

}  // namespace

Page makePage(PlotSize size, std::string_view idPrefix) {
    Page page;
    page.pixels = fitPlotSize(size);
    page.width = kLayoutWidth;
    page.height = kLayoutWidth * page.pixels.height / page.pixels.width;
    page.text = std::fmin(kTextSize, kTextPerHeight * page.height);
    page.title = kTitleScale * page.text;
    page.pad = 0.75 * page.text;
    page.lineStep = 1.3 * page.text;
    page.column = kLayoutWidth / page.pixels.width;
    page.idPrefix = std::string(idPrefix);
    return page;
}

SvgWriter openDocument(const Page& page) {
    return SvgWriter(page.pixels.width, page.pixels.height, page.width, page.height, page.idPrefix);
}

double majorTickLength(const Page& page) {
    return 0.3 * page.text;
}

double minorTickLength(const Page& page) {
    return 0.18 * page.text;
}

std::vector<std::string> yTitleLines(std::string_view title, double room, double textSize) {
    if (textWidth(title, textSize) <= room) {
        return {fitTextWidth(title, room, textSize)};
    }
    std::size_t split = title.rfind(" (");
    if (split == std::string_view::npos) {
        // The space nearest the middle.
        for (std::size_t at = title.find(' '); at != std::string_view::npos; at = title.find(' ', at + 1)) {
            const auto distance = [&](std::size_t i) {
                return i > title.size() / 2 ? i - title.size() / 2 : title.size() / 2 - i;
            };
            if (split == std::string_view::npos || distance(at) < distance(split)) {
                split = at;
            }
        }
    }
    if (split == std::string_view::npos) {
        return {fitTextWidth(title, room, textSize)};
    }
    return {fitTextWidth(title.substr(0, split), room, textSize),
            fitTextWidth(title.substr(split + 1), room, textSize)};
}

double yAxisRoom(const Page& page, double widestLabel, std::size_t titleLines) {
    const double lines = static_cast<double>(titleLines);
    return majorTickLength(page) + labelGap(page) + widestLabel +
           page.text * (kYTitleGap + kDescent + (lines - 1.0) * kYTitleLineStep + kAscent) + page.pad;
}

double xAxisRoom(const Page& page) {
    return majorTickLength(page) + xLabelGap(page) + page.text * (kAscent + kDescent) + page.text * 0.35 +
           page.text * (kAscent + kDescent);
}

double widestLabel(const Page& page, const std::vector<Tick>& ticks) {
    double widest = 0.0;
    for (const Tick& tick : ticks) {
        widest = std::fmax(widest, textWidth(tick.label, page.text));
    }
    return widest;
}

void drawPanel(SvgWriter& svg, const Page& page, const Frame& frame, std::string_view clipId,
               double clipBleed, const Scale& x, const std::vector<Tick>& xTicks, const Scale& y,
               const std::vector<Tick>& yTicks, const std::vector<std::string>& yTitle,
               std::optional<std::string_view> xTitle) {
    const double majorTick = majorTickLength(page);
    const double minorTick = minorTickLength(page);
    const double text = page.text;
    svg.clipRect(clipId, frame.left - clipBleed, frame.top - clipBleed, frame.width + 2.0 * clipBleed,
                 frame.height + 2.0 * clipBleed);
    svg.beginGroup("grid");
    for (const Tick& tick : xTicks) {
        const double px = x.toPixel(tick.value);
        svg.line({px, frame.top}, {px, frame.bottom()},
                 {tick.major ? colour::kGrid : colour::kMinorGrid, 1.0, {}});
    }
    for (const Tick& tick : yTicks) {
        const double py = y.toPixel(tick.value);
        svg.line({frame.left, py}, {frame.right(), py},
                 {tick.major ? colour::kGrid : colour::kMinorGrid, 1.0, {}});
    }
    svg.endGroup();

    svg.beginGroup("axes");
    svg.rect(frame.left, frame.top, frame.width, frame.height, "none", 1.0, {kFrameColour, 1.0, {}});
    const double xLabelBaseline = frame.bottom() + majorTick + xLabelGap(page) + kAscent * text;
    for (const Tick& tick : xTicks) {
        const double px = x.toPixel(tick.value);
        svg.line({px, frame.bottom()}, {px, frame.bottom() + (tick.major ? majorTick : minorTick)},
                 {kFrameColour, 1.0, {}});
        if (xTitle && !tick.label.empty()) {
            svg.text({px, xLabelBaseline}, tick.label, text, Anchor::Middle);
        }
    }
    double widest = 0.0;
    for (const Tick& tick : yTicks) {
        const double py = y.toPixel(tick.value);
        svg.line({frame.left - (tick.major ? majorTick : minorTick), py}, {frame.left, py},
                 {kFrameColour, 1.0, {}});
        if (!tick.label.empty()) {
            // Centred on the tick: the baseline half the digits' height below.
            svg.text({frame.left - majorTick - labelGap(page), py + kAscent * text / 2.0}, tick.label, text,
                     Anchor::End);
            widest = std::fmax(widest, textWidth(tick.label, text));
        }
    }
    // Rotated a quarter turn, a line's descenders face the labels: the
    // nearest line's baseline stands its descent and a gap from them.
    double titleBaseline = frame.left - majorTick - labelGap(page) - widest - (kYTitleGap + kDescent) * text;
    for (std::size_t i = yTitle.size(); i-- > 0;) {
        svg.text({titleBaseline, frame.top + frame.height / 2.0}, yTitle[i], text, Anchor::Middle, false,
                 -90.0);
        titleBaseline -= kYTitleLineStep * text;
    }
    if (xTitle) {
        svg.text({frame.left + frame.width / 2.0, xLabelBaseline + (kDescent + 0.35 + kAscent) * text},
                 *xTitle, text, Anchor::Middle);
    }
    svg.endGroup();
}

LegendItem lineItem(std::string label, const Stroke& line) {
    LegendItem item;
    item.label = std::move(label);
    item.line = line;
    return item;
}

LegendItem markerItem(std::string label, Shape shape, std::string_view markerColour) {
    LegendItem item;
    item.label = std::move(label);
    item.marker = shape;
    item.markerColour = markerColour;
    return item;
}

LegendItem swatchItem(std::string label, std::string_view fill, double fillOpacity) {
    LegendItem item;
    item.label = std::move(label);
    item.fill = fill;
    item.fillOpacity = fillOpacity;
    return item;
}

namespace {

// Where each legend item starts: its x and its row from 0.
struct LegendPlace {
    double x = 0.0;
    int row = 0;
};

double legendItemWidth(const Page& page, const LegendItem& item) {
    return (kLegendSample + kLegendSampleGap) * page.text + textWidth(item.label, page.text);
}

std::vector<LegendPlace> legendPlaces(const Page& page, double left, double right,
                                      std::span<const LegendItem> items) {
    std::vector<LegendPlace> places;
    double x = left;
    int row = 0;
    for (const LegendItem& item : items) {
        const double width = legendItemWidth(page, item);
        if (x > left && x + width > right) {
            x = left;
            ++row;
        }
        places.push_back({x, row});
        x += width + kLegendItemGap * page.text;
    }
    return places;
}

}  // namespace

int legendRows(const Page& page, double left, double right, std::span<const LegendItem> items) {
    const std::vector<LegendPlace> places = legendPlaces(page, left, right, items);
    return places.empty() ? 0 : places.back().row + 1;
}

double legendBlockHeight(const Page& page, int rows) {
    return rows == 0 ? 0.0 : (rows - 1) * page.lineStep + (kAscent + kDescent + 0.45) * page.text;
}

double drawLegend(SvgWriter& svg, const Page& page, double left, double right, double y,
                  std::span<const LegendItem> items) {
    const double sample = kLegendSample * page.text;
    const double swatch = 0.5 * page.text;
    const std::vector<LegendPlace> places = legendPlaces(page, left, right, items);
    svg.beginGroup("legend");
    double baseline = y;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LegendItem& item = items[i];
        const double x = places[i].x;
        baseline = y + places[i].row * page.lineStep;
        const double middle = baseline - kAscent * page.text / 2.0;
        if (!item.fill.empty()) {
            svg.rect(x + sample / 2.0 - swatch * 0.8, middle - swatch / 2.0, swatch * 1.6, swatch, item.fill,
                     item.fillOpacity, {colour::kGrey, 0.5, {}});
        }
        if (item.line.width > 0.0) {
            svg.line({x, middle}, {x + sample, middle}, item.line);
        }
        if (item.marker) {
            svg.marker(*item.marker, {x + sample / 2.0, middle}, 0.4 * page.text, item.markerColour, {});
        }
        svg.text({x + sample + kLegendSampleGap * page.text, baseline}, item.label, page.text, Anchor::Start);
    }
    svg.endGroup();
    return baseline;
}

double baselineBelow(const Page& page, double baseline) {
    return baseline + (kDescent + 0.5 + kAscent) * page.text;
}

double rightOfLogAxis(const Page& page, LogRange range) {
    const double overhang = textWidth(logTickLabel(1, range.highDecade), page.text) / 2.0 + 0.25 * page.text;
    return page.width - std::fmax(page.pad, overhang);
}

PlacedFrame placeFrame(const Page& page, const FrameRequest& request) {
    PlacedFrame placed;
    placed.legendBaseline = baselineBelow(page, request.aboveBaseline);
    std::size_t titleLines = 1;
    for (int pass = 0; pass < 2; ++pass) {
        Frame& frame = placed.frame;
        frame.left = page.pad + yAxisRoom(page, request.widestLabel, titleLines);
        frame.width = std::fmax(0.0, request.right - frame.left);
        const int rows = legendRows(page, frame.left, request.legendRight, request.legend);
        frame.top = placed.legendBaseline - kAscent * page.text + legendBlockHeight(page, rows);
        frame.height = std::fmax(0.0, page.height - request.roomBelow - frame.top);
        placed.yTitle = yTitleLines(request.yTitle, frame.height, page.text);
        if (placed.yTitle.size() == titleLines) {
            break;
        }
        titleLines = placed.yTitle.size();
    }
    return placed;
}

bool drawable(const Series& series, std::size_t i, bool yLogarithmic) {
    if (!drawableOnLog(series.x[i])) {
        return false;
    }
    const double value = series.yTransform != nullptr ? series.yTransform(series.y[i]) : series.y[i];
    return yLogarithmic ? drawableOnLog(value) : std::isfinite(value);
}

std::size_t measure(const Series& series, bool yLogarithmic, Extent& x, Extent& y) {
    const std::size_t count = std::min(series.x.size(), series.y.size());
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!drawable(series, i, yLogarithmic)) {
            ++dropped;
            continue;
        }
        x.include(series.x[i]);
        y.include(series.yTransform != nullptr ? series.yTransform(series.y[i]) : series.y[i]);
    }
    return dropped;
}

std::vector<Point> project(const Series& series, bool yLogarithmic, const Scale& x, const Scale& y, bool thin,
                           double column) {
    const std::size_t count = std::min(series.x.size(), series.y.size());
    ColumnThinner thinner(column);
    std::vector<Point> points;
    for (std::size_t i = 0; i < count; ++i) {
        if (!drawable(series, i, yLogarithmic)) {
            continue;
        }
        const double value = series.yTransform != nullptr ? series.yTransform(series.y[i]) : series.y[i];
        const Point point{x.toPixel(series.x[i]), y.toPixel(value)};
        if (thin) {
            thinner.add(point);
        } else {
            points.push_back(point);
        }
    }
    return thin ? thinner.finish() : points;
}

double gainToDb(double gain) {
    return 20.0 * std::log10(gain);
}

std::string countText(std::size_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::vector<double> spreadPositions(std::span<const double> wanted, double gap, double low, double high) {
    std::vector<double> placed(wanted.begin(), wanted.end());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        placed[i] = std::fmax(placed[i], i == 0 ? low : placed[i - 1] + gap);
    }
    for (std::size_t i = placed.size(); i-- > 0;) {
        placed[i] = std::fmin(placed[i], i + 1 == placed.size() ? high : placed[i + 1] - gap);
    }
    return placed;
}

std::string significantText(double value, int digits) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, digits);
    return std::string(buffer.data(), result.ptr);
}

double titleRoom(const Page& page) {
    constexpr double kBoldWidening = 1.12;
    return (page.width - 2.0 * page.pad) / kBoldWidening;
}

double drawInputTitle(SvgWriter& svg, const Page& page, std::string_view userTitle,
                      std::string_view inputFile, std::string_view titleEnd) {
    const auto inputLine = [&](double room, double size) {
        return fitTextWidth(inputFile, room - textWidth(titleEnd, size), size, true) + std::string(titleEnd);
    };
    double baseline =
        drawTitle(svg, page, userTitle.empty() ? inputLine(titleRoom(page), page.title) : userTitle);
    if (!userTitle.empty()) {
        baseline += page.lineStep;
        svg.text({page.width / 2.0, baseline}, inputLine(page.width - 2.0 * page.pad, page.text), page.text,
                 Anchor::Middle);
    }
    return baseline;
}

double drawTitle(SvgWriter& svg, const Page& page, std::string_view title) {
    double baseline = page.pad + kAscent * page.title;
    const std::vector<std::string> lines = wrapText(title, titleRoom(page), page.title, 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            baseline += 1.2 * page.title;
        }
        svg.text({page.width / 2.0, baseline}, lines[i], page.title, Anchor::Middle, true);
    }
    return baseline;
}

std::vector<std::string> noteLines(const Page& page, const std::vector<std::string>& paragraphs) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        for (std::string& line : wrapText(paragraph, page.width - 2.0 * page.pad, page.text, 10)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

double noteRoom(const Page& page, std::size_t lines) {
    return lines == 0 ? 0.0 : page.text * 0.4 + static_cast<double>(lines) * page.lineStep;
}

void drawNote(SvgWriter& svg, const Page& page, const std::vector<std::string>& lines) {
    double y = page.height - page.pad - kDescent * page.text -
               static_cast<double>(lines.empty() ? 0 : lines.size() - 1) * page.lineStep;
    for (const std::string& line : lines) {
        svg.text({page.pad, y}, line, page.text, Anchor::Start);
        y += page.lineStep;
    }
}

int stepsFitting(const Page& page, double length, int most) {
    return std::clamp(static_cast<int>(length / (1.5 * page.text)), 2, most);
}

double widestLinearLabel(const Page& page, const Extent& extent, int most, double minMargin, bool fromZero) {
    double widest = 0.0;
    for (int steps = 2; steps <= most; ++steps) {
        widest = std::fmax(widest,
                           widestLabel(page, linearTicks(linearRangeOf(extent, steps, minMargin, fromZero))));
    }
    return widest;
}

}  // namespace tarnwick::plot
