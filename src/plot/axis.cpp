#include "plot/axis.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "plot/svg_writer.hpp"

namespace tarnwick::plot {

namespace {

constexpr double kLinearMargin = 0.04;   // of the span
constexpr double kLabelGap = 6.0;        // pixels between two labels
constexpr double kMinorTickDecade = 30;  // pixels a decade needs for minor ticks

// Whether labelled ticks, in their order along the axis, leave kLabelGap
// between neighbouring labels.
bool labelsClear(const std::vector<Tick>& ticks, const Scale& scale, double fontSize, bool horizontalAxis) {
    bool havePrevious = false;
    double previousCentre = 0.0;
    double previousHalf = 0.0;
    for (const Tick& tick : ticks) {
        if (tick.label.empty()) {
            continue;
        }
        const double centre = scale.toPixel(tick.value);
        const double half = (horizontalAxis ? textWidth(tick.label, fontSize) : fontSize) / 2.0;
        if (havePrevious && std::fabs(centre - previousCentre) < previousHalf + half + kLabelGap) {
            return false;
        }
        previousCentre = centre;
        previousHalf = half;
        havePrevious = true;
    }
    return true;
}

}  // namespace

bool drawableOnLog(double value) {
    return std::isfinite(value) && value > 0.0;
}

void Extent::include(double value) {
    if (empty) {
        low = value;
        high = value;
        empty = false;
        return;
    }
    low = std::fmin(low, value);
    high = std::fmax(high, value);
}

LogRange logRangeOf(const Extent& extent, double marginDecades) {
    if (extent.empty) {
        return {0, 1};
    }
    const int low = static_cast<int>(std::floor(std::log10(extent.low) - marginDecades));
    const int high = static_cast<int>(std::ceil(std::log10(extent.high) + marginDecades));
    return {low, std::max(high, low + 1)};
}

LinearRange linearRangeOf(const Extent& extent, int maxSteps, double minMargin, bool fromZero) {
    if (extent.empty) {
        return {0.0, 1.0, 0.2};
    }
    const double margin = std::fmax(minMargin, kLinearMargin * (extent.high - extent.low));
    const double low = fromZero ? 0.0 : extent.low - margin;
    const double high = extent.high + margin;
    const double span = high - low;
    if (!std::isfinite(span)) {
        return {0.0, 1.0, 0.2};  // values beyond any axis: the contract asks for finite ones
    }
    // The smallest round step that covers the span in maxSteps steps or fewer.
    double step = std::pow(10.0, std::floor(std::log10(span / maxSteps)));
    for (int i = 0; i < 8; ++i) {
        const double steps = std::ceil(high / step) - std::floor(low / step);
        if (steps <= maxSteps) {
            break;
        }
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        step *= mantissa < 1.5 ? 2.0 : (mantissa < 3.0 ? 2.5 : 2.0);  // 1 → 2 → 5 → 10
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

Scale logScale(LogRange range, double pixelLow, double pixelHigh) {
    const double decades = range.highDecade - range.lowDecade;
    return {std::pow(10.0, range.lowDecade),      std::pow(10.0, range.highDecade), pixelLow, pixelHigh, true,
            static_cast<double>(range.lowDecade), (pixelHigh - pixelLow) / decades};
}

Scale linearScale(LinearRange range, double pixelLow, double pixelHigh) {
    return {range.low,
            range.high,
            pixelLow,
            pixelHigh,
            false,
            range.low,
            (pixelHigh - pixelLow) / (range.high - range.low)};
}

std::string logTickLabel(int mantissa, int exponent) {
    std::string label;
    if (exponent >= -4 && exponent <= 5) {
        const double value = mantissa * std::pow(10.0, exponent);
        appendNumber(label, value, std::max(0, -exponent));
        return label;
    }
    label += static_cast<char>('0' + mantissa);
    label += 'e';
    label += std::to_string(exponent);
    return label;
}

std::vector<Tick> logTicks(const Scale& scale, LogRange range, double fontSize, bool horizontalAxis) {
    const double decadePixels =
        std::fabs(scale.pixelHigh - scale.pixelLow) / (range.highDecade - range.lowDecade);
    const bool minorTicks = decadePixels >= kMinorTickDecade;
    std::vector<Tick> ticks;
    for (int decade = range.lowDecade; decade <= range.highDecade; ++decade) {
        ticks.push_back({std::pow(10.0, decade), true, logTickLabel(1, decade)});
        if (decade == range.highDecade || !minorTicks) {
            continue;
        }
        for (int m = 2; m <= 9; ++m) {
            const bool labelled = m == 2 || m == 5;
            ticks.push_back({m * std::pow(10.0, decade), false, labelled ? logTickLabel(m, decade) : ""});
        }
    }
    if (labelsClear(ticks, scale, fontSize, horizontalAxis)) {
        return ticks;
    }
    for (Tick& tick : ticks) {
        if (!tick.major) {
            tick.label.clear();
        }
    }
    // Decade labels every n-th decade, counted from a decade that is a
    // multiple of n so that the labels stay at round exponents.
    for (int every = 1; every <= range.highDecade - range.lowDecade; ++every) {
        std::vector<Tick> trial = ticks;
        for (Tick& tick : trial) {
            if (tick.major) {
                const int decade = static_cast<int>(std::lround(std::log10(tick.value)));
                if (((decade % every) + every) % every != 0) {
                    tick.label.clear();
                }
            }
        }
        if (labelsClear(trial, scale, fontSize, horizontalAxis)) {
            return trial;
        }
    }
    return ticks;
}

std::vector<Tick> linearTicks(LinearRange range) {
    // Steps are 1, 2 or 5 times a power of ten: the power gives the decimals.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(range.step) + 1e-9)), 0, 6);
    std::vector<Tick> ticks;
    const long count = std::lround((range.high - range.low) / range.step);
    for (long i = 0; i <= count; ++i) {
        const double value = range.low + static_cast<double>(i) * range.step;
        std::string label;
        appendNumber(label, value, decimals);
        ticks.push_back({value, true, label});
    }
    return ticks;
}

}  // namespace tarnwick::plot
