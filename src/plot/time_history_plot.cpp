#include "plot/time_history_plot.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/notation.hpp"
#include "plot/chart.hpp"

namespace tarnwick::plot {

namespace {

const Stroke kWeightedLine{colour::kSkyBlue, 1.0, {}};
const Stroke kRunningLine{colour::kBlue, 2.2, {}};
const Stroke kPartLine{colour::kGrey, 1.4, "6 4"};
constexpr std::string_view kMtvvColour = colour::kVermillion;
// The acceleration axes: at most this many steps.
constexpr int kMostSteps = 8;

std::string figure(double value) {
    return notation::generalString(value, 4);
}

// The times of the stretches of an envelope: the middle of each, in seconds.
double stretchTime(const Envelope& envelope, std::uint64_t first, std::size_t k, double rateHz) {
    const double start = static_cast<double>(first + k * envelope.stretch());
    const double length = static_cast<double>(
        std::min<std::uint64_t>(envelope.stretch(), envelope.samples() - k * envelope.stretch()));
    return (start + (length - 1.0) / 2.0) / rateHz;
}

// The envelope as a line that runs up and down each stretch.
std::vector<Point> envelopeLine(const Envelope& envelope, std::uint64_t first, double rateHz, const Scale& x,
                                const Scale& y) {
    const std::vector<double> low = envelope.low();
    const std::vector<double> high = envelope.high();
    std::vector<Point> points;
    points.reserve(2 * low.size());
    for (std::size_t k = 0; k < low.size(); ++k) {
        const double px = x.toPixel(stretchTime(envelope, first, k, rateHz));
        const bool upwards = k % 2 == 0;
        points.push_back({px, y.toPixel(upwards ? low[k] : high[k])});
        points.push_back({px, y.toPixel(upwards ? high[k] : low[k])});
    }
    return points;
}

// The running RMS as a line through the middle of each stretch.
std::vector<Point> middleLine(const Envelope& envelope, std::uint64_t first, double rateHz, const Scale& x,
                              const Scale& y) {
    const std::vector<double> low = envelope.low();
    const std::vector<double> high = envelope.high();
    std::vector<Point> points;
    points.reserve(low.size());
    for (std::size_t k = 0; k < low.size(); ++k) {
        points.push_back(
            {x.toPixel(stretchTime(envelope, first, k, rateHz)), y.toPixel((low[k] + high[k]) / 2.0)});
    }
    return points;
}

void include(Extent& extent, const Envelope& envelope) {
    for (const double value : envelope.low()) {
        extent.include(value);
    }
    for (const double value : envelope.high()) {
        extent.include(value);
    }
}

}  // namespace

void Envelope::add(double value) {
    if (inOpen_ == 0) {
        openLow_ = value;
        openHigh_ = value;
    } else {
        openLow_ = std::min(openLow_, value);
        openHigh_ = std::max(openHigh_, value);
    }
    ++samples_;
    if (++inOpen_ == stretch_) {
        low_.push_back(openLow_);
        high_.push_back(openHigh_);
        inOpen_ = 0;
        if (low_.size() == 2 * kEnvelopeBuckets) {
            merge();
        }
    }
}

// Joins the stretches two by two: each twice as long, half as many.
void Envelope::merge() {
    for (std::size_t k = 0; 2 * k + 1 < low_.size(); ++k) {
        low_[k] = std::min(low_[2 * k], low_[2 * k + 1]);
        high_[k] = std::max(high_[2 * k], high_[2 * k + 1]);
    }
    low_.resize(low_.size() / 2);
    high_.resize(high_.size() / 2);
    stretch_ *= 2;
}

std::vector<double> Envelope::low() const {
    std::vector<double> values = low_;
    if (inOpen_ > 0) {
        values.push_back(openLow_);
    }
    return values;
}

std::vector<double> Envelope::high() const {
    std::vector<double> values = high_;
    if (inOpen_ > 0) {
        values.push_back(openHigh_);
    }
    return values;
}

std::string timeHistoryPlotSvg(const TimeHistoryPlotData& data) {
    const Page page = makePage(data.size, data.idPrefix);
    const std::string curve(curveName(data.curve));
    SvgWriter svg = openDocument(page);

    // The header: the title, under a user's title the line of the input,
    // and the part of the figures.
    const double lineRoom = page.width - 2.0 * page.pad;
    double baseline = drawInputTitle(svg, page, data.title, data.inputFile,
                                     " weighted by " + curve + ", input units " + data.unitsText);
    baseline += page.lineStep;
    svg.text(
        {page.width / 2.0, baseline},
        fitTextWidth("figures of " + figure(data.fromS) + " s to " + figure(data.toS) + " s of a record of " +
                         figure(data.recordS) + " s at " + figure(data.rateHz) + " Hz",
                     lineRoom, page.text),
        page.text, Anchor::Middle);

    std::vector<LegendItem> legend{lineItem("weighted acceleration, " + curve, kWeightedLine),
                                   lineItem("running RMS", kRunningLine),
                                   markerItem("MTVV", Shape::Diamond, kMtvvColour)};
    const bool wholeRecord = data.fromS <= 0.0 && data.toS >= data.recordS;
    if (!wholeRecord) {
        legend.push_back(lineItem("part of the figures", kPartLine));
    }

    // One time axis for every panel.
    Extent time;
    time.include(0.0);
    time.include(data.recordS);
    const std::size_t count = std::max<std::size_t>(data.channels.size(), 1);
    std::vector<Extent> levels(count);
    double widest = 0.0;
    for (std::size_t c = 0; c < data.channels.size(); ++c) {
        include(levels[c], data.channels[c].weighted);
        include(levels[c], data.channels[c].runningRms);
        levels[c].include(0.0);
        widest = std::fmax(widest, widestLinearLabel(page, levels[c], kMostSteps, 0.0, false));
    }
    const double left = page.pad + yAxisRoom(page, widest, 1);
    const double right = page.width - page.pad - 0.5 * page.text;
    const double legendBaseline = baselineBelow(page, baseline);
    const double top =
        legendBaseline - kAscent * page.text + legendBlockHeight(page, legendRows(page, left, right, legend));
    const double bottom = page.height - page.pad - xAxisRoom(page);
    const double gap = majorTickLength(page) + page.text;
    const double panelHeight = std::fmax(
        page.text, (bottom - top - gap * static_cast<double>(count - 1)) / static_cast<double>(count));
    const LinearRange timeRange =
        linearRangeOf(time, std::max(2, static_cast<int>((right - left) / (6.0 * page.text))), 0.0, true);
    const Scale x = linearScale(timeRange, left, right);
    const std::vector<Tick> timeTicks = linearTicks(timeRange);

    for (std::size_t c = 0; c < data.channels.size(); ++c) {
        const ChannelTrace& trace = data.channels[c];
        const Frame frame{left, top + static_cast<double>(c) * (panelHeight + gap), right - left,
                          panelHeight};
        const LinearRange levelRange =
            linearRangeOf(levels[c], stepsFitting(page, frame.height, kMostSteps), 0.0, false);
        const Scale y = linearScale(levelRange, frame.bottom(), frame.top);
        const std::string clip = "panel" + std::to_string(c);
        const bool last = c + 1 == data.channels.size();
        drawPanel(svg, page, frame, clip, 6.0, x, timeTicks, y, linearTicks(levelRange),
                  yTitleLines(fitTextWidth(trace.name, frame.height, page.text) + " (m/s²)", frame.height,
                              page.text),
                  last ? std::optional<std::string_view>("time from the first sample (s)") : std::nullopt);
        svg.beginGroup("weighted");
        svg.polyline(envelopeLine(trace.weighted, 0, data.rateHz, x, y), kWeightedLine, clip);
        svg.endGroup();
        svg.beginGroup("running-rms");
        svg.polyline(middleLine(trace.runningRms, trace.runningFirst, data.rateHz, x, y), kRunningLine, clip);
        svg.endGroup();
        if (!wholeRecord) {
            for (const double at : {data.fromS, data.toS}) {
                svg.line({x.toPixel(at), frame.top}, {x.toPixel(at), frame.bottom()}, kPartLine);
            }
        }
        std::string label = "a_w " + figure(trace.aw) + " m/s²";
        if (trace.mtvv) {
            const Point at{x.toPixel(trace.mtvvTimeS), y.toPixel(*trace.mtvv)};
            svg.beginGroup("mtvv");
            svg.marker(Shape::Diamond, at, 12.0, kMtvvColour, clip);
            svg.endGroup();
            label += ", MTVV " + figure(*trace.mtvv) + " m/s² at " + figure(trace.mtvvTimeS) + " s";
        } else {
            label += ", no MTVV (the part is shorter than the running RMS's window)";
        }
        // The figures in the panel's corner, on white so that the trace does not cross them.
        const std::string shown = fitTextWidth(label, frame.width - page.text, page.text);
        const double width = textWidth(shown, page.text);
        const double labelRight = frame.right() - 0.4 * page.text;
        svg.rect(labelRight - width - 0.2 * page.text, frame.top + 0.2 * page.text, width + 0.4 * page.text,
                 1.3 * page.text, "#FFFFFF", 0.85, kNoStroke);
        svg.text({labelRight, frame.top + 1.2 * page.text}, shown, page.text, Anchor::End);
    }
    drawLegend(svg, page, left, right, legendBaseline, legend);
    return svg.finish();
}

}  // namespace tarnwick::plot
