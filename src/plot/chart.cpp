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
constexpr double kMajorTick = 6.0;
constexpr double kMinorTick = 3.5;

}  // namespace

void drawPanel(SvgWriter& svg, const Frame& frame, std::string_view clipId, double clipBleed, const Scale& x,
               const std::vector<Tick>& xTicks, const Scale& y, const std::vector<Tick>& yTicks,
               std::string_view yTitle, std::optional<std::string_view> xTitle) {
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
    for (const Tick& tick : xTicks) {
        const double px = x.toPixel(tick.value);
        const double length = tick.major ? kMajorTick : kMinorTick;
        svg.line({px, frame.bottom()}, {px, frame.bottom() + length}, {kFrameColour, 1.0, {}});
        if (xTitle && !tick.label.empty()) {
            svg.text({px, frame.bottom() + kMajorTick + kTickSize + 3.0}, tick.label, kTickSize,
                     Anchor::Middle);
        }
    }
    double widestLabel = 0.0;
    for (const Tick& tick : yTicks) {
        const double py = y.toPixel(tick.value);
        const double length = tick.major ? kMajorTick : kMinorTick;
        svg.line({frame.left - length, py}, {frame.left, py}, {kFrameColour, 1.0, {}});
        if (!tick.label.empty()) {
            svg.text({frame.left - kMajorTick - 4.0, py + kTickSize * 0.35}, tick.label, kTickSize,
                     Anchor::End);
            widestLabel = std::fmax(widestLabel, textWidth(tick.label, kTickSize));
        }
    }
    const double yTitleX = frame.left - kMajorTick - 4.0 - widestLabel - 10.0;
    svg.text({yTitleX, frame.top + frame.height / 2.0}, yTitle, kAxisTitleSize, Anchor::Middle, false, -90.0);
    if (xTitle) {
        svg.text({frame.left + frame.width / 2.0, frame.bottom() + kMajorTick + kTickSize + 26.0}, *xTitle,
                 kAxisTitleSize, Anchor::Middle);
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

double drawLegend(SvgWriter& svg, double left, double right, double y, std::span<const LegendItem> items) {
    constexpr double kSample = 28.0;
    constexpr double kRowStep = 18.0;
    svg.beginGroup("legend");
    double x = left;
    for (const LegendItem& item : items) {
        const double width = kSample + 6.0 + textWidth(item.label, kLegendSize);
        if (x > left && x + width > right) {
            x = left;
            y += kRowStep;
        }
        const double middle = y - kLegendSize * 0.35;
        if (!item.fill.empty()) {
            svg.rect(x + 6.0, middle - 6.0, kSample - 12.0, 12.0, item.fill, item.fillOpacity,
                     {colour::kGrey, 0.5, {}});
        }
        if (item.line.width > 0.0) {
            svg.line({x, middle}, {x + kSample, middle}, item.line);
        }
        if (item.marker) {
            svg.marker(*item.marker, {x + kSample / 2.0, middle}, 8.0, item.markerColour, {});
        }
        svg.text({x + kSample + 6.0, y}, item.label, kLegendSize, Anchor::Start);
        x += width + 20.0;
    }
    svg.endGroup();
    return y;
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

std::vector<Point> project(const Series& series, bool yLogarithmic, const Scale& x, const Scale& y,
                           bool thin) {
    const std::size_t count = std::min(series.x.size(), series.y.size());
    ColumnThinner thinner;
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

void drawTitle(SvgWriter& svg, std::string_view title) {
    constexpr double kBoldWidening = 1.12;
    svg.text({kWidth / 2.0, 30.0}, fitTextWidth(title, (kWidth - 40.0) / kBoldWidening, kTitleSize),
             kTitleSize, Anchor::Middle, true);
}

void drawNote(SvgWriter& svg, double firstBaseline, const std::vector<std::string>& lines) {
    double y = firstBaseline;
    for (const std::string& line : lines) {
        svg.text({20.0, y}, fitTextWidth(line, kWidth - 40.0, kNoteSize), kNoteSize, Anchor::Start);
        y += kNoteSize + 4.0;
    }
}

}  // namespace tarnwick::plot
