/*
 * Turns weighted vibration levels per axis into a comfort, health, motion-sickness or hand-arm
 * result, and parses the text of an exposure duration. assess first runs inputFault, which returns
 * the message of the first fault, so bad input becomes an error value before any figure is
 * computed. It then sorts pointers to the inputs by Axis, so rows, axes and the health tie-break
 * follow the enum's order. Hand-arm returns early with a root-sum-of-squares total; otherwise
 * comfort sums squares over every axis, health keeps the highest k·a_w among x, y and z, and
 * vdvRoute adds the VDV route and can still turn the result into an error. parseDuration stands
 * apart from assess.
 */
#include "assess/assessment.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "common/notation.hpp"

namespace tarnwick {
namespace {

// Each end is tested by its own inclusion flag, so 0.315 falls only in "a little uncomfortable",
// while 0.63 lies in both the second and the third band because the bands overlap.
bool inBand(const ComfortBand& band, double value) {
    const bool aboveLower = band.lowerIncluded ? value >= band.lower : value > band.lower;
    const bool belowUpper = band.upperIncluded ? value <= band.upper : value < band.upper;
    return aboveLower && belowUpper;
}

// A(8) scales by sqrt(T / 8 h): a value of 0.6 over T = 2 h gives 0.6·sqrt(0.25) = 0.3, which is
// below the whole-body action value of 0.5.
DailyExposure dailyExposure(double value, double durationSeconds, const ExposureValues& values) {
    // T = 8 h gives sqrt(1) = 1 exactly, so A(8) is the value itself.
    const double a8 = value * std::sqrt(durationSeconds / kReferenceDurationSeconds);
    return {a8, exposureVerdict(a8, values)};
}

std::string axisText(const AxisInput& input) {
    return "axis " + std::string(axisName(input.axis));
}

// The input of an axis as the messages name it: FILE, or FILE:CHANNEL.
std::string inputText(const AxisInput& input) {
    return input.channel.empty() ? input.inputName : input.inputName + ":" + input.channel;
}

bool finiteAtLeastZero(double value) {
    return std::isfinite(value) && value >= 0.0;
}

// The fault of a time history's figures, or an empty text.
std::string timeHistoryFault(const AxisInput& input) {
    // Without a time history there is nothing to check. MTVV and crest factor are checked only
    // when present.
    if (!input.timeHistory) {
        return {};
    }
    const TimeHistoryFigures& figures = *input.timeHistory;
    // The negated test also rejects NaN, since every comparison with NaN is false. A positive
    // measured time matters because vdvRoute and the motion sickness step divide by it.
    if (!(std::isfinite(figures.measuredS) && figures.measuredS > 0.0)) {
        return axisText(input) + ": the measured time must be a positive finite number of seconds";
    }
    if (!finiteAtLeastZero(figures.vdv) || (figures.mtvv && !finiteAtLeastZero(*figures.mtvv)) ||
        (figures.crestFactor && !finiteAtLeastZero(*figures.crestFactor))) {
        return axisText(input) + ": the VDV, MTVV and crest factor must be finite numbers >= 0";
    }
    return {};
}

// The message for the first fault of the input, or an empty text.
std::string inputFault(std::span<const AxisInput> axes, const AssessOptions& options) {
    // The checks run in this order and the first failing one wins: rail with hand-arm and no axes
    // reports the rail and hand-arm clash, not the missing axes.
    if (options.rail && options.handArm) {
        return "rail and hand-arm cannot be assessed together";
    }
    // Written negated so that NaN is rejected along with zero, negatives and infinities.
    if (options.durationSeconds &&
        !(std::isfinite(*options.durationSeconds) && *options.durationSeconds > 0.0)) {
        return "the exposure duration must be a positive finite number of seconds";
    }
    if (axes.empty()) {
        return "no axis given: the assessment needs at least one of x, y and z";
    }
    if (options.missingAxesFactor) {
        const double factor = *options.missingAxesFactor;
        if (!options.handArm) {
            return "the factor for missing axes is for hand-arm vibration";
        }
        // The negated range test also rejects a NaN factor. Both ends are allowed, so exactly 1.0
        // and exactly 1.7 pass.
        if (!(factor >= kMissingAxesFactorLowest && factor <= kMissingAxesFactorHighest)) {
            return "the factor for missing axes must lie between 1 and 1.7 (ISO 5349-1)";
        }
        if (axes.size() >= 3) {
            return "the factor for missing axes is for fewer than three axes, and all three are given";
        }
    }
    if (options.motionSickness && options.handArm) {
        return "motion sickness is a whole-body assessment, not hand-arm";
    }
    // One flag per Axis value, indexed by the enum's number. A value outside the enum, for example
    // from a cast, is reported here instead of being used as an index.
    std::array<bool, std::size(kEveryAxis)> seen{};
    for (const AxisInput& input : axes) {
        const auto index = static_cast<std::size_t>(input.axis);
        if (index >= seen.size()) {
            return "an axis the assessment does not know";
        }
        if (seen[index]) {
            return axisText(input) + " is given twice";
        }
        seen[index] = true;
        if (options.handArm && !isTranslationalAxis(input.axis)) {
            return axisText(input) + " is a whole-body comfort channel: hand-arm takes x, y and z only";
        }
        if (std::string fault = timeHistoryFault(input); !fault.empty()) {
            return fault;
        }
        if (input.motionSicknessDose && !finiteAtLeastZero(*input.motionSicknessDose)) {
            return axisText(input) + ": the motion sickness dose must be a finite number >= 0";
        }
        // The expected curves come from the same function that names the weighting. For example,
        // Wk on x without hand-arm is reported, because Wd is expected there, and the message
        // names both curves.
        const AxisCurves curves = assessmentCurves(input.axis, options);
        struct Use {
            const char* name;
            const WeightedLevel& level;
            CurveId expected;
        };
        const Use uses[] = {{"health", input.health, curves.health},
                            {"comfort", input.comfort, curves.comfort}};
        // Hand-arm vibration uses the health level only, a comfort channel
        // the comfort level only.
        const std::span<const Use> used = options.handArm                   ? std::span(uses).first(1)
                                          : isTranslationalAxis(input.axis) ? std::span(uses)
                                                                            : std::span(uses).last(1);
        for (const Use& use : used) {
            // In hand-arm messages "hand-arm" replaces "health", because the health field then
            // holds a_hw.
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
    // assess later dereferences the z axis, its time history and its dose without checking them,
    // so this test must stay ahead of it.
    if (options.motionSickness) {
        const auto z = std::find_if(axes.begin(), axes.end(),
                                    [](const AxisInput& input) { return input.axis == Axis::Z; });
        if (z == axes.end() || !z->timeHistory || !z->motionSicknessDose) {
            return "motion sickness needs the time history of the z axis weighted by Wf";
        }
    }
    return {};
}

// The VDV route, when every translational axis given has a time history of
// one measured length; otherwise nothing (or an error text in `fault`).
std::optional<VdvRoute> vdvRoute(const std::vector<const AxisInput*>& ordered,
                                 const std::optional<double>& durationSeconds, std::string& fault) {
    // The first translational axis seeds the route. Any x, y or z without a time history drops the
    // route silently, with no fault. Comfort channels are skipped.
    std::optional<VdvRoute> route;
    for (const AxisInput* input : ordered) {
        if (!isTranslationalAxis(input->axis)) {
            continue;
        }
        if (!input->timeHistory) {
            return std::nullopt;
        }
        const TimeHistoryFigures& figures = *input->timeHistory;
        // k comes from the health rows: 1.4 on x and y, 1.0 on z. VDV_x = 5 gives 7, which beats
        // VDV_z = 6.5.
        const double weighted = axisFactor(AssessUse::Health, input->axis).k * figures.vdv;
        if (!route) {
            route = VdvRoute{input->axis, weighted, figures.measuredS, std::nullopt};
            continue;
        }
        // The tolerance is relative to the first axis's length: for 600 s it is 6e-7 s, so
        // 600.0000005 s still matches.
        if (std::fabs(figures.measuredS - route->measuredS) > 1e-9 * route->measuredS) {
            fault = "the VDV route compares the axes over one measured time, but " + axisText(*input) +
                    " lasts " + notation::generalString(figures.measuredS, 6) + " s and axis " +
                    std::string(axisName(route->axis)) + " " + notation::generalString(route->measuredS, 6) +
                    " s";
            return std::nullopt;
        }
        // A strict comparison keeps the earlier axis on a tie, and the input is sorted by Axis, so
        // x wins over y and y wins over z.
        if (weighted > route->value) {
            route->axis = input->axis;
            route->value = weighted;
        }
    }
    if (route && durationSeconds) {
        // T = T_meas gives the fourth root of 1, exactly 1.
        const double exposure = route->value * std::pow(*durationSeconds / route->measuredS, 0.25);
        route->daily = DailyExposure{exposure, exposureVerdict(exposure, kWholeBodyVdvValues)};
    }
    return route;
}

}  // namespace

// The names follow the declaration order of Axis, so a new axis needs its name at the same
// position here.
std::string_view axisName(Axis axis) {
    constexpr std::string_view kNames[] = {"x",      "y",      "z",      "rx",     "ry",     "rz",
                                           "back-x", "back-y", "back-z", "feet-x", "feet-y", "feet-z"};
    return kNames[static_cast<std::size_t>(axis)];
}

bool isTranslationalAxis(Axis axis) {
    return axis == Axis::X || axis == Axis::Y || axis == Axis::Z;
}

bool isRotationalAxis(Axis axis) {
    return axis == Axis::Rx || axis == Axis::Ry || axis == Axis::Rz;
}

// Comfort channels get fixed curves whatever the options. Only x, y and z reach the option tests,
// and hand-arm takes precedence over rail. The pair is {comfort, health}, so with rail z gets Wb
// for comfort and Wk for health.
AxisCurves assessmentCurves(Axis axis, const AssessOptions& options) {
    switch (axis) {
        case Axis::Rx:
        case Axis::Ry:
        case Axis::Rz:
            return {CurveId::We, CurveId::We};
        case Axis::BackX:
            return {CurveId::Wc, CurveId::Wc};
        case Axis::BackY:
        case Axis::BackZ:
            return {CurveId::Wd, CurveId::Wd};
        case Axis::FeetX:
        case Axis::FeetY:
        case Axis::FeetZ:
            return {CurveId::Wk, CurveId::Wk};
        case Axis::X:
        case Axis::Y:
        case Axis::Z:
            break;
    }
    if (options.handArm) {
        return {CurveId::Wh, CurveId::Wh};
    }
    if (axis != Axis::Z) {
        return {CurveId::Wd, CurveId::Wd};
    }
    return {options.rail ? CurveId::Wb : CurveId::Wk, CurveId::Wk};
}

// Linear search over the 18 rows. Callers ask only for pairs the table holds: comfort for any
// axis, and health or hand-arm for x, y and z, which inputFault and assess ensure.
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
    // Reached only for a value outside the three named verdicts.
    return {};
}

ExposureVerdict exposureVerdict(double dailyExposure, const ExposureValues& values) {
    // The limit is tested first, so a value above both gets the limit verdict. Both bounds are
    // inclusive: whole-body 0.5 is at or above action.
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
    // Sorting pointers leaves the caller's span untouched. inputFault has ruled out duplicate
    // axes, so the unstable sort still gives one order.
    std::vector<const AxisInput*> ordered;
    for (const AxisInput& input : axes) {
        ordered.push_back(&input);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const AxisInput* a, const AxisInput* b) { return a->axis < b->axis; });

    Assessment result;
    result.options = options;
    for (const AxisInput* input : ordered) {
        // These copies are in sorted order, and the motion sickness step searches them.
        result.axes.push_back(*input);
        if (input->timeHistory) {
            for (const std::string& warning : input->timeHistory->warnings) {
                result.warnings.push_back({inputText(*input), axisText(*input) + ": " + warning});
            }
        }
    }
    // The lambda's deduced return type is a value, so each caller gets a copy of the row just
    // pushed. That copy stays valid when later push_backs reallocate rows.
    const auto addRow = [&result](const AxisInput& input, AssessUse use, const WeightedLevel& level) {
        const double k = axisFactor(use, input.axis).k;
        result.rows.push_back(
            {input.axis, use, input.inputName, level.curve, level.aw, k, k * level.aw, input.channel});
        return result.rows.back();
    };

    if (options.handArm) {
        // Example: a_hw of 3 on x and 4 on y gives sqrt(25) = 5. A factor of 1.2 makes a_hv 6, and
        // having two axes adds the warning below.
        double squares = 0.0;
        for (const AxisInput* input : ordered) {
            const AssessedAxis row = addRow(*input, AssessUse::HandArm, input->health);
            squares += row.weighted * row.weighted;
        }
        HandArmResult handArm;
        handArm.measuredTotal = std::sqrt(squares);
        handArm.axesMeasured = static_cast<int>(ordered.size());
        handArm.missingAxesFactor = options.missingAxesFactor;
        handArm.totalValue = handArm.measuredTotal * options.missingAxesFactor.value_or(1.0);
        if (handArm.axesMeasured < 3) {
            // An empty input text marks the warning as one about the whole assessment.
            result.warnings.push_back(
                {"",
                 "hand-arm from " + std::to_string(handArm.axesMeasured) +
                     (handArm.axesMeasured == 1 ? " axis" : " axes") +
                     ": ISO 5349-1 asks for all three axes, or for a factor (1 to 1.7) that estimates the "
                     "vibration total value from those measured" +
                     (options.missingAxesFactor ? ""
                                                : "; none was given (--missing-axes-factor), so a_hv "
                                                  "is that of the measured axes alone")});
        }
        if (options.durationSeconds) {
            // Example: a_hv of 5 over T = 2 h gives A(8) = 2.5, which is at or above the hand-arm
            // action value.
            handArm.daily =
                dailyExposure(handArm.totalValue, *options.durationSeconds, kHandArmExposureValues);
        }
        result.handArm = handArm;
        return result;
    }

    double comfortSquares = 0.0;
    std::optional<HealthResult> health;
    // Every axis enters the comfort total; only x, y and z get a health row. Example: x 0.3 and rx
    // 0.5·0.63 = 0.315 give sqrt(0.09 + 0.099225) ≈ 0.435, which lies in the band "a little
    // uncomfortable" only.
    for (const AxisInput* input : ordered) {
        const AssessedAxis comfortRow = addRow(*input, AssessUse::Comfort, input->comfort);
        comfortSquares += comfortRow.weighted * comfortRow.weighted;
        if (!isTranslationalAxis(input->axis)) {
            continue;
        }
        const AssessedAxis healthRow = addRow(*input, AssessUse::Health, input->health);
        // The strict comparison keeps the first axis on a tie: a_wx = 0.5 gives 0.7, and a_wz =
        // 0.7 ties with it, so x is kept.
        if (!health || healthRow.weighted > health->value) {
            health = HealthResult{healthRow.axis, healthRow.weighted, std::nullopt, std::nullopt};
        }
    }
    ComfortResult comfort{std::sqrt(comfortSquares), {}};
    // Every band holding the total is collected: 0.8 gives both "fairly uncomfortable" and
    // "uncomfortable".
    for (const ComfortBand& band : kComfortScale) {
        if (inBand(band, comfort.totalValue)) {
            comfort.reactions.push_back(band.reaction);
        }
    }
    result.comfort = std::move(comfort);
    // Absent when only comfort channels were given.
    if (health) {
        // The Directive's A(8) holds for a seated or standing worker.
        if (options.durationSeconds) {
            health->daily = dailyExposure(health->value, *options.durationSeconds, kWholeBodyExposureValues);
        }
        std::string fault;
        // A fault from the VDV route discards the whole assessment, including the comfort and A(8)
        // already computed.
        health->vdv = vdvRoute(ordered, options.durationSeconds, fault);
        if (!fault.empty()) {
            return textError(std::move(fault));
        }
        result.health = health;
    }
    if (options.motionSickness) {
        // inputFault guarantees a z axis with a time history and a dose, so the search finds it
        // and both dereferences hit.
        const AxisInput& z = *std::find_if(result.axes.begin(), result.axes.end(),
                                           [](const AxisInput& input) { return input.axis == Axis::Z; });
        MotionSicknessResult sickness{*z.motionSicknessDose, z.timeHistory->measuredS,
                                      options.durationSeconds, std::nullopt, std::nullopt};
        if (options.durationSeconds) {
            // Example: an MSDV of 10 over 600 s with T = 2 h gives 10·sqrt(12) ≈ 34.64, and a
            // third of that is about 11.5 %.
            sickness.msdvExposure = sickness.msdv * std::sqrt(*options.durationSeconds / sickness.measuredS);
            sickness.percentMayVomit = kMotionSicknessConstant * *sickness.msdvExposure;
        }
        result.motionSickness = sickness;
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
    // Only digits and one point are taken, and everything after them is the unit. "4.5h" stops at
    // index 3 with unit "h", giving 16200 s.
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
    // "1e3s", "-5h" and "4.5.5h" all end up here: the text after the digits begins with an
    // exponent, a sign or a second point.
    if (numberGoesOn || (!digit && !unit.empty() && (unit.front() == '+' || unit.front() == '-'))) {
        return fail("the number must be a plain decimal, such as 4.5: no sign, exponent or second point");
    }
    // Also catches "." alone or ".h", where a point was seen but no digit.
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
    // The fixed format accepts ".5" and "5." and no exponent, matching the scan above. A digit
    // string too large for a double fails here.
    const auto [stop, status] =
        std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    if (status != std::errc() || stop != text.data() + end) {
        return fail("the number is out of range");
    }
    // Rejects "0h" and "0.0min".
    if (!(value > 0.0)) {
        return fail("the duration is zero");
    }
    const double seconds = value * secondsPerUnit;
    // Exactly 24 h passes: "24h" is 86400 s, but "1441min" is 86460 s and fails.
    if (!(seconds <= kMaxDailyDurationSeconds)) {
        return fail("a daily exposure lasts at most 24 h");
    }
    return seconds;
}

}  // namespace tarnwick
