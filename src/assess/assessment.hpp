// The assessment of weighted vibration values: comfort and health of the
// whole body (ISO 2631-1, with ISO 2631-4 for rail vehicles) or the daily
// hand-arm exposure (ISO 5349-1), judged against the exposure action and
// limit values of Directive 2002/44/EC. The caller weighs each axis's
// spectrum by the curves assessmentCurves names and hands in the weighted
// levels a_w; these functions only compute with them. Plain data in, plain
// data out; errors come back as values (Result) with a message.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "curves/curve_id.hpp"

namespace tarnwick {

enum class Axis : std::uint8_t { X, Y, Z };

// "x", "y", "z".
std::string_view axisName(Axis axis);

enum class Posture : std::uint8_t { Seated, Standing };

// What an a_w is used for, and so which factor k it takes.
enum class AssessUse : std::uint8_t { Comfort, Health, HandArm };

struct AssessOptions {
    Posture posture = Posture::Seated;
    bool rail = false;                                     // a rail vehicle: comfort on z by Wb (ISO 2631-4)
    bool handArm = false;                                  // hand-arm vibration instead of whole-body
    std::optional<double> durationSeconds = std::nullopt;  // daily exposure time T
};

// The curve of each use for one axis.
struct AxisCurves {
    CurveId comfort;
    CurveId health;
};

// The curves an axis is weighted by: Wd on x and y, Wk on z; with rail,
// Wb for comfort on z (health stays Wk); with hand-arm, Wh on every axis.
AxisCurves assessmentCurves(Axis axis, const AssessOptions& options);

// One weighted level: the curve it was weighted by and a_w in RMS m/s².
struct WeightedLevel {
    CurveId curve;
    double aw;
};

// One measured axis. For hand-arm vibration `health` holds a_hw and
// `comfort` is not used.
struct AxisInput {
    Axis axis;
    std::string inputName;
    WeightedLevel comfort;
    WeightedLevel health;
};

// The multiplying factor k of an axis for one use, with its clause.
struct AxisFactor {
    AssessUse use;
    Axis axis;
    double k;
    std::string_view clause;
};

// clang-format off
inline constexpr AxisFactor kAxisFactors[] = {
    {AssessUse::Comfort, Axis::X, 1.0, "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Y, 1.0, "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Z, 1.0, "ISO 2631-1 clause 8.2"},
    {AssessUse::Health,  Axis::X, 1.4, "ISO 2631-1 clause 7"},
    {AssessUse::Health,  Axis::Y, 1.4, "ISO 2631-1 clause 7"},
    {AssessUse::Health,  Axis::Z, 1.0, "ISO 2631-1 clause 7"},
    {AssessUse::HandArm, Axis::X, 1.0, "ISO 5349-1 clause 4"},
    {AssessUse::HandArm, Axis::Y, 1.0, "ISO 5349-1 clause 4"},
    {AssessUse::HandArm, Axis::Z, 1.0, "ISO 5349-1 clause 4"},
};
// clang-format on

// The row of kAxisFactors for `use` and `axis`.
const AxisFactor& axisFactor(AssessUse use, Axis axis);

// One band of the comfort scale: the vibration total values from `lower`
// to `upper`, each end included or not. The bands overlap on purpose.
struct ComfortBand {
    double lower;
    double upper;
    std::string_view reaction;
    bool lowerIncluded;
    bool upperIncluded;
};

inline constexpr std::string_view kComfortScaleClause = "ISO 2631-1 Annex C";
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// clang-format off
inline constexpr ComfortBand kComfortScale[] = {
    // lower   upper        reaction                   lower included  upper included
    {0.0,    0.315,      "not uncomfortable",       true,           false},
    {0.315,  0.63,       "a little uncomfortable",  true,           true},
    {0.5,    1.0,        "fairly uncomfortable",    true,           true},
    {0.8,    1.6,        "uncomfortable",           true,           true},
    {1.25,   2.5,        "very uncomfortable",      true,           true},
    {2.0,    kUnbounded, "extremely uncomfortable", false,          false},
};
// clang-format on

// The daily exposure action and limit values, in m/s², with their clause.
struct ExposureValues {
    double actionValue;
    double limitValue;
    std::string_view clause;
};

inline constexpr ExposureValues kWholeBodyExposureValues = {0.5, 1.15, "Directive 2002/44/EC Article 3(2)"};
inline constexpr ExposureValues kHandArmExposureValues = {2.5, 5.0, "Directive 2002/44/EC Article 3(1)"};

// The reference duration of the daily exposure A(8): 8 h.
inline constexpr double kReferenceDurationSeconds = 8.0 * 3600.0;

enum class ExposureVerdict : std::uint8_t { BelowAction, AtOrAboveAction, AtOrAboveLimit };

// "below the action value", "at or above the action value", "at or above
// the limit value".
std::string_view verdictText(ExposureVerdict verdict);

// The verdict of a daily exposure: at or above the limit value, else at or
// above the action value, else below it.
ExposureVerdict exposureVerdict(double dailyExposure, const ExposureValues& values);

// One row of the assessment: one axis for one use.
struct AssessedAxis {
    Axis axis;
    AssessUse use;
    std::string inputName;
    CurveId curve;
    double aw;
    double k;
    double weighted;  // k·a_w
};

struct ComfortResult {
    double totalValue;                        // a_v = sqrt(sum of (k·a_w)²) over the given axes
    std::vector<std::string_view> reactions;  // every band of kComfortScale holding a_v
};

struct DailyExposure {
    double value;  // A(8)
    ExposureVerdict verdict;
};

struct HealthResult {
    Axis axis;                           // the axis of the highest k·a_w (the first of x, y, z on a tie)
    double value;                        // the highest k·a_w
    std::optional<DailyExposure> daily;  // only with a duration
};

struct HandArmResult {
    double totalValue;                   // a_hv = sqrt(sum of a_hw²) over the given axes
    std::optional<DailyExposure> daily;  // only with a duration
};

struct Assessment {
    AssessOptions options;
    // Whole body: a comfort row and a health row per axis; hand-arm: one
    // hand-arm row per axis; axes in the order x, y, z.
    std::vector<AssessedAxis> rows;
    std::optional<ComfortResult> comfort;  // whole body only
    std::optional<HealthResult> health;    // whole body, seated only
    std::optional<HandArmResult> handArm;  // hand-arm only
};

// Assesses one to three axes, each given once, every a_w finite and >= 0,
// each weighted by the curves assessmentCurves names for the options; a
// duration, when given, positive and finite; rail and hand-arm not both.
// Anything else gives no assessment but an error whose text names the fault
// (no file named).
// A(8) = value·sqrt(T / 8 h); with T = 8 h it is the value itself, to the
// last bit. Never throws for bad input, never prints.
Result<Assessment> assess(std::span<const AxisInput> axes, const AssessOptions& options);

// The longest daily exposure: a day. A(8) is the daily exposure value
// normalised to an eight-hour reference period (Directive 2002/44/EC,
// Annex A point 1 and Annex B point 1; OJ L 177, 6.7.2002, p. 18, as at
// http://www.havsrm.com/pub/docs/lp/EU%20Directive%202002-44-EC/page0006.htm),
// so its exposure time T is the time exposed within one day: at most 24 h.
inline constexpr double kMaxDailyDurationSeconds = 24.0 * 3600.0;

// "8h", "90min", "4.5h", "3600s": a positive decimal number (digits with at
// most one point, as 4.5, .5 or 5., no sign, no exponent) directly followed
// by the unit h, min or s, and nothing else, at most 24 h: the seconds.
// Anything else gives an error whose text quotes the text and says what is
// wrong ("... the number must be a plain decimal ...", "... a daily
// exposure lasts at most 24 h ...").
Result<double> parseDuration(std::string_view text);

}  // namespace tarnwick
