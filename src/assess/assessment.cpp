#include "assess/assessment.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace tarnwick {
namespace {

bool inBand(const ComfortBand& band, double value) {
    const bool aboveLower = band.lowerIncluded ? value >= band.lower : value > band.lower;
    const bool belowUpper = band.upperIncluded ? value <= band.upper : value < band.upper;
    return aboveLower && belowUpper;
}

DailyExposure dailyExposure(double value, double durationSeconds, const ExposureValues& values) {
    // T = 8 h gives sqrt(1) = 1 exactly, so A(8) is the value itself.
    const double a8 = value * std::sqrt(durationSeconds / kReferenceDurationSeconds);
    return {a8, exposureVerdict(a8, values)};
}

std::string axisText(const AxisInput& input) {
    return "axis " + std::string(axisName(input.axis));
}

// The message for the first fault of the input, or an empty text.
std::string inputFault(std::span<const AxisInput> axes, const AssessOptions& options) {
    if (options.rail && options.handArm) {
        return "rail and hand-arm cannot be assessed together";
    }
    if (options.durationSeconds &&
        !(std::isfinite(*options.durationSeconds) && *options.durationSeconds > 0.0)) {
        return "the exposure duration must be a positive finite number of seconds";
    }
    if (axes.empty()) {
        return "no axis given: the assessment needs at least one of x, y and z";
    }
    std::array<bool, 3> seen{};
    for (const AxisInput& input : axes) {
        const auto index = static_cast<std::size_t>(input.axis);
        if (index >= seen.size()) {
            return "an axis other than x, y and z";
        }
        if (seen[index]) {
            return axisText(input) + " is given twice";
        }
        seen[index] = true;
        const AxisCurves curves = assessmentCurves(input.axis, options);
        struct Use {
            const char* name;
            const WeightedLevel& level;
            CurveId expected;
        };
        const Use uses[] = {{"health", input.health, curves.health},
                            {"comfort", input.comfort, curves.comfort}};
        // Hand-arm vibration uses the health level only.
        for (const Use& use : std::span(uses).first(options.handArm ? 1 : 2)) {
            const char* what = options.handArm ? "hand-arm" : use.name;
            if (use.level.curve != use.expected) {
                return axisText(input) + ": the " + what + " level is weighted by " +
                       std::string(curveName(use.level.curve)) + ", but this assessment needs " +
                       std::string(curveName(use.expected));
            }
            if (!(std::isfinite(use.level.aw) && use.level.aw >= 0.0)) {
                return axisText(input) + ": the " + what + " level must be a finite number >= 0";
            }
        }
    }
    return {};
}

}  // namespace

std::string_view axisName(Axis axis) {
    constexpr std::string_view kNames[] = {"x", "y", "z"};
    return kNames[static_cast<std::size_t>(axis)];
}

AxisCurves assessmentCurves(Axis axis, const AssessOptions& options) {
    if (options.handArm) {
        return {CurveId::Wh, CurveId::Wh};
    }
    if (axis != Axis::Z) {
        return {CurveId::Wd, CurveId::Wd};
    }
    return {options.rail ? CurveId::Wb : CurveId::Wk, CurveId::Wk};
}

const AxisFactor& axisFactor(AssessUse use, Axis axis) {
    for (const AxisFactor& factor : kAxisFactors) {
        if (factor.use == use && factor.axis == axis) {
            return factor;
        }
    }
    return kAxisFactors[0];  // not reached: the table holds every pair
}

std::string_view verdictText(ExposureVerdict verdict) {
    switch (verdict) {
        case ExposureVerdict::BelowAction:
            return "below the action value";
        case ExposureVerdict::AtOrAboveAction:
            return "at or above the action value";
        case ExposureVerdict::AtOrAboveLimit:
            return "at or above the limit value";
    }
    return {};
}

ExposureVerdict exposureVerdict(double dailyExposure, const ExposureValues& values) {
    if (dailyExposure >= values.limitValue) {
        return ExposureVerdict::AtOrAboveLimit;
    }
    if (dailyExposure >= values.actionValue) {
        return ExposureVerdict::AtOrAboveAction;
    }
    return ExposureVerdict::BelowAction;
}

Result<Assessment> assess(std::span<const AxisInput> axes, const AssessOptions& options) {
    if (std::string fault = inputFault(axes, options); !fault.empty()) {
        return textError(std::move(fault));
    }
    std::vector<const AxisInput*> ordered;
    for (const AxisInput& input : axes) {
        ordered.push_back(&input);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const AxisInput* a, const AxisInput* b) { return a->axis < b->axis; });

    Assessment result;
    result.options = options;
    const auto addRow = [&result](const AxisInput& input, AssessUse use, const WeightedLevel& level) {
        const double k = axisFactor(use, input.axis).k;
        result.rows.push_back({input.axis, use, input.inputName, level.curve, level.aw, k, k * level.aw});
        return result.rows.back();
    };

    if (options.handArm) {
        double squares = 0.0;
        for (const AxisInput* input : ordered) {
            const AssessedAxis row = addRow(*input, AssessUse::HandArm, input->health);
            squares += row.weighted * row.weighted;
        }
        HandArmResult handArm{std::sqrt(squares), std::nullopt};
        if (options.durationSeconds) {
            handArm.daily =
                dailyExposure(handArm.totalValue, *options.durationSeconds, kHandArmExposureValues);
        }
        result.handArm = handArm;
        return result;
    }

    double comfortSquares = 0.0;
    HealthResult health{ordered.front()->axis, -1.0, std::nullopt};
    for (const AxisInput* input : ordered) {
        const AssessedAxis comfortRow = addRow(*input, AssessUse::Comfort, input->comfort);
        comfortSquares += comfortRow.weighted * comfortRow.weighted;
        const AssessedAxis healthRow = addRow(*input, AssessUse::Health, input->health);
        if (healthRow.weighted > health.value) {
            health.axis = healthRow.axis;
            health.value = healthRow.weighted;
        }
    }
    ComfortResult comfort{std::sqrt(comfortSquares), {}};
    for (const ComfortBand& band : kComfortScale) {
        if (inBand(band, comfort.totalValue)) {
            comfort.reactions.push_back(band.reaction);
        }
    }
    result.comfort = std::move(comfort);
    if (options.posture == Posture::Seated) {
        if (options.durationSeconds) {
            health.daily = dailyExposure(health.value, *options.durationSeconds, kWholeBodyExposureValues);
        }
        result.health = health;
    }
    return result;
}

Result<double> parseDuration(std::string_view text) {
    const auto fail = [text](std::string_view why) {
        return Result<double>(textError("invalid duration '" + std::string(text) + "': " + std::string(why) +
                                        " (a positive number and a unit h, min or s, as in 8h, 90min, 4.5h "
                                        "or 3600s)"));
    };
    // The number: digits with at most one point, at least one digit.
    std::size_t end = 0;
    bool point = false;
    bool digit = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    const std::string_view unit = text.substr(end);
    // What follows the digits may look like more of a number: a sign, an
    // exponent, a second point.
    const bool numberGoesOn =
        !unit.empty() && (unit.front() == '+' || unit.front() == '-' || unit.front() == '.' ||
                          ((unit.front() == 'e' || unit.front() == 'E') && unit.size() > 1 &&
                           (unit[1] == '+' || unit[1] == '-' || (unit[1] >= '0' && unit[1] <= '9'))));
    if (numberGoesOn || (!digit && !unit.empty() && (unit.front() == '+' || unit.front() == '-'))) {
        return fail("the number must be a plain decimal, such as 4.5: no sign, exponent or second point");
    }
    if (!digit) {
        return fail("it does not start with a number");
    }
    double secondsPerUnit = 0.0;
    if (unit == "h") {
        secondsPerUnit = 3600.0;
    } else if (unit == "min") {
        secondsPerUnit = 60.0;
    } else if (unit == "s") {
        secondsPerUnit = 1.0;
    } else if (unit.empty()) {
        return fail("the unit is missing");
    } else {
        return fail("the unit is not h, min or s");
    }
    // The number's text is plain decimal: from_chars takes all of it, to
    // the nearest double, whatever the locale.
    double value = 0.0;
    const auto [stop, status] =
        std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    if (status != std::errc() || stop != text.data() + end) {
        return fail("the number is out of range");
    }
    if (!(value > 0.0)) {
        return fail("the duration is zero");
    }
    const double seconds = value * secondsPerUnit;
    if (!(seconds <= kMaxDailyDurationSeconds)) {
        return fail("a daily exposure lasts at most 24 h");
    }
    return seconds;
}

}  // namespace tarnwick
