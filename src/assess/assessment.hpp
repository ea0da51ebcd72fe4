// The assessment of weighted vibration values: comfort and health of the
// whole body (ISO 2631-1, with ISO 2631-4 for rail vehicles), motion
// sickness (ISO 2631-1 clause 9) or the daily hand-arm exposure (ISO
// 5349-1), judged against the exposure action and limit values of Directive
// 2002/44/EC. The caller weighs each axis's spectrum or time history by the
// curves assessmentCurves names and hands in the weighted levels a_w (and,
// from a time history, its VDV, MTVV, crest factor and warnings); these
// functions only compute with them. Plain data in, plain data out; errors
// come back as values (Result) with a message.
//
// The whole result is one struct, Assessment: the axes as given with their
// figures, a row per axis and use (a_w, k, k·a_w), comfort, health with
// both routes of the Directive, motion sickness, hand-arm, and warnings.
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

// The measured channels: the translational axes x, y, z of the seat (or
// of the feet of a standing person, or of the hand for hand-arm
// vibration), and for comfort only the rotations about them and the
// translations at the seat back and at the feet of a seated person (ISO
// 2631-1 clause 8.2).
enum class Axis : std::uint8_t { X, Y, Z, Rx, Ry, Rz, BackX, BackY, BackZ, FeetX, FeetY, FeetZ };

inline constexpr Axis kEveryAxis[] = {Axis::X,     Axis::Y,     Axis::Z,     Axis::Rx,
                                      Axis::Ry,    Axis::Rz,    Axis::BackX, Axis::BackY,
                                      Axis::BackZ, Axis::FeetX, Axis::FeetY, Axis::FeetZ};

// "x", "y", "z", "rx", "ry", "rz", "back-x", ..., "feet-z": also the
// option names of the command line without their "--".
std::string_view axisName(Axis axis);

// x, y or z: the axes that enter health and hand-arm; the others serve
// comfort only.
bool isTranslationalAxis(Axis axis);

// rx, ry or rz: rotational acceleration, in rad/s².
bool isRotationalAxis(Axis axis);

enum class Posture : std::uint8_t { Seated, Standing };

// What an a_w is used for, and so which factor k it takes.
enum class AssessUse : std::uint8_t { Comfort, Health, HandArm };

struct AssessOptions {
    Posture posture = Posture::Seated;
    bool rail = false;                                     // a rail vehicle: comfort on z by Wb (ISO 2631-4)
    bool handArm = false;                                  // hand-arm vibration instead of whole-body
    std::optional<double> durationSeconds = std::nullopt;  // daily exposure time T
    bool motionSickness = false;                           // assess z for motion sickness (needs msdv)
    // Hand-arm from fewer than three axes: the factor (1 to 1.7) that
    // estimates a_hv from the axes measured (ISO 5349-1); nothing: none.
    std::optional<double> missingAxesFactor = std::nullopt;
};

// The curve of each use for one axis.
struct AxisCurves {
    CurveId comfort;
    CurveId health;
};

// The curves an axis is weighted by: Wd on x and y, Wk on z; with rail,
// Wb for comfort on z (health stays Wk); with hand-arm, Wh on every axis.
// Comfort channels (ISO 2631-1 8.2): We on rx, ry, rz; Wc on back-x, Wd on
// back-y and back-z; Wk on feet-x, feet-y, feet-z; their health curve is
// their comfort curve and is not used.
AxisCurves assessmentCurves(Axis axis, const AssessOptions& options);

// The curve of motion sickness: Wf on z (ISO 2631-1 clause 9).
inline constexpr CurveId kMotionSicknessCurve = CurveId::Wf;

// One weighted level: the curve it was weighted by and a_w in RMS m/s².
struct WeightedLevel {
    CurveId curve;
    double aw;
};

// Points of a spectrum: those that received a weight and counted in a_w,
// and those that did not (no band, f <= 0, beyond the curve's range).
struct PointCounts {
    std::uint64_t weighted = 0;
    std::uint64_t skipped = 0;
};

// The figures of a time history by its health curve (by its comfort curve
// for a comfort channel), over the measured part.
struct TimeHistoryFigures {
    double measuredS = 0;               // T_meas: the length of the part, s
    double vdv = 0;                     // (∫a⁴ dt)^(1/4), m/s^1.75
    std::optional<double> mtvv;         // the largest running RMS; nothing when the part is too short
    std::optional<double> crestFactor;  // peak/a_w; nothing when a_w is 0
    // The sentences of the signal's warnings (crest factor above 9, MTVV
    // ratio above 1.5, VDV ratio above 1.75, a rate too low, a part too
    // short), in signal's order.
    std::vector<std::string> warnings;
};

// One measured axis. For hand-arm vibration `health` holds a_hw and
// `comfort` is not used; for a comfort channel `health` is not used.
struct AxisInput {
    Axis axis;
    std::string inputName;
    WeightedLevel comfort;
    WeightedLevel health;
    std::string channel = {};                            // its column; empty: the file's only one
    std::optional<PointCounts> points = {};              // from a spectrum
    std::optional<TimeHistoryFigures> timeHistory = {};  // from a time history
    std::optional<double> motionSicknessDose = {};       // z by Wf: (∫a² dt)^(1/2), m/s^1.5
};

// The multiplying factor k of an axis for one use, with its clause.
struct AxisFactor {
    AssessUse use;
    Axis axis;
    double k;
    std::string_view clause;
};

// Health: the highest of 1.4·a_wx, 1.4·a_wy and a_wz "for a seated or
// standing worker" (Directive 2002/44/EC, Annex, Part B, point 1, as at
// http://wordscope.be/anglais/francais/Weighted+equivalent+continuous+perceived+noise+level.html;
// the UK Control of Vibration at Work Regulations 2005, Schedule 2, give
// k = 1.4 for x and y and 1.0 for z,
// https://www.legislation.gov.uk/uksi/2005/1093/schedule/2?view=plain).
// Hand-arm: the root-sum-of-squares of a_hwx, a_hwy and a_hwz (Directive,
// Annex, Part A, point 1, after ISO 5349-1; OJ L 177 p. 18 at
// http://www.havsrm.com/pub/docs/lp/EU%20Directive%202002-44-EC/page0006.htm).
// Comfort (ISO 2631-1 clause 8.2): 1 on the seat's x, y, z; 0.63, 0.4 and
// 0.2 for the rotations rx, ry, rz (rad/s², We); 0.8 for back-x (Wc), 0.5
// and 0.4 for back-y and back-z (Wd); 0.25, 0.25 and 0.4 at the feet (Wk).
// No public text was found that prints these comfort factors; they are the
// standard's Table 1 values as this program's documentation states them.
// clang-format off
inline constexpr AxisFactor kAxisFactors[] = {
    {AssessUse::Comfort, Axis::X,     1.0,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Y,     1.0,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Z,     1.0,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Rx,    0.63, "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Ry,    0.4,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::Rz,    0.2,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::BackX, 0.8,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::BackY, 0.5,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::BackZ, 0.4,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::FeetX, 0.25, "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::FeetY, 0.25, "ISO 2631-1 clause 8.2"},
    {AssessUse::Comfort, Axis::FeetZ, 0.4,  "ISO 2631-1 clause 8.2"},
    {AssessUse::Health,  Axis::X,     1.4,  "Directive 2002/44/EC Annex, Part B, point 1"},
    {AssessUse::Health,  Axis::Y,     1.4,  "Directive 2002/44/EC Annex, Part B, point 1"},
    {AssessUse::Health,  Axis::Z,     1.0,  "Directive 2002/44/EC Annex, Part B, point 1"},
    {AssessUse::HandArm, Axis::X,     1.0,  "ISO 5349-1, Directive 2002/44/EC Annex, Part A, point 1"},
    {AssessUse::HandArm, Axis::Y,     1.0,  "ISO 5349-1, Directive 2002/44/EC Annex, Part A, point 1"},
    {AssessUse::HandArm, Axis::Z,     1.0,  "ISO 5349-1, Directive 2002/44/EC Annex, Part A, point 1"},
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

// Article 3(1) and 3(2) as at https://legislation.gov.uk/eudr/2002/44/section/I/data.html;
// the VDV action value 9.1 m/s^1.75 of Article 3(2)(b) as in the Romanian
// text of the Directive, http://www.costelgilca.ro/legislatie/comentariu/461/24220/,
// and MMF's VM31 manual, Table 1, https://manualshive.com/en/manual/mmf/vm31/1813943?page=6.
inline constexpr ExposureValues kWholeBodyExposureValues = {0.5, 1.15, "Directive 2002/44/EC Article 3(2)"};
inline constexpr ExposureValues kWholeBodyVdvValues = {9.1, 21.0, "Directive 2002/44/EC Article 3(2)"};
inline constexpr ExposureValues kHandArmExposureValues = {2.5, 5.0, "Directive 2002/44/EC Article 3(1)"};

// The factor that estimates a_hv from fewer than three axes: 1.0 to 1.7
// (ISO 5349-1, as AS ISO 5349.1:2013 states it,
// https://www.ulstandardspdf.com/as-iso-5349-1-2013-pdf-free.html).
inline constexpr double kMissingAxesFactorLowest = 1.0;
inline constexpr double kMissingAxesFactorHighest = 1.7;

// Motion sickness (ISO 2631-1 Annex D): the percentage of people who may
// vomit is K_m·MSDV_z, with K_m = 1/3 for a mixed population of unadapted
// male and female adults. No public text confirming K_m was found; MSDV
// as a_w·T^(1/2), with vomiting incidence in proportion to it, is in
// https://revista-anales.icai.es/web/n_1/seccion_10_4.html.
inline constexpr double kMotionSicknessConstant = 1.0 / 3.0;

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
    double weighted;           // k·a_w
    std::string channel = {};  // as AxisInput::channel
};

struct ComfortResult {
    double totalValue;                        // a_v = sqrt(sum of (k·a_w)²) over the given axes
    std::vector<std::string_view> reactions;  // every band of kComfortScale holding a_v
};

struct DailyExposure {
    double value;  // A(8)
    ExposureVerdict verdict;
};

// The VDV route of the Directive (Annex, Part B, point 1): from time
// histories of every translational axis given.
struct VdvRoute {
    Axis axis;                           // the axis of the highest k·VDV (the first on a tie)
    double value;                        // max(1.4·VDV_x, 1.4·VDV_y, VDV_z) over the measured part
    double measuredS;                    // T_meas, the part's length
    std::optional<DailyExposure> daily;  // value·(T/T_meas)^(1/4) and its verdict, with a duration
};

struct HealthResult {
    Axis axis;                           // the axis of the highest k·a_w (the first of x, y, z on a tie)
    double value;                        // the highest k·a_w
    std::optional<DailyExposure> daily;  // A(8), only with a duration
    std::optional<VdvRoute> vdv;         // only from time histories
};

struct MotionSicknessResult {
    double msdv;                            // MSDV_z over the measured part, m/s^1.5
    double measuredS;                       // T_meas
    std::optional<double> durationS;        // T
    std::optional<double> msdvExposure;     // msdv·(T/T_meas)^(1/2), with a duration
    std::optional<double> percentMayVomit;  // K_m·msdvExposure, with a duration
};

struct HandArmResult {
    double totalValue;                        // a_hv: measuredTotal, times the missing axes' factor
    std::optional<DailyExposure> daily;       // only with a duration
    double measuredTotal = 0;                 // sqrt(sum of a_hw²) over the given axes
    int axesMeasured = 0;                     // 1 to 3
    std::optional<double> missingAxesFactor;  // the factor applied, when one was given
};

// A sentence about one input (empty: about the whole assessment).
struct AssessMessage {
    std::string input;
    std::string message;
};

struct Assessment {
    AssessOptions options;
    // The axes as given, in the order of Axis (x, y, z, then the comfort
    // channels), with their points or time-history figures.
    std::vector<AxisInput> axes;
    // Whole body: a comfort row and a health row per translational axis, a
    // comfort row per comfort channel; hand-arm: one hand-arm row per axis;
    // in the order of Axis.
    std::vector<AssessedAxis> rows;
    std::optional<ComfortResult> comfort;                // whole body only
    std::optional<HealthResult> health;                  // whole body with an x, y or z axis
    std::optional<MotionSicknessResult> motionSickness;  // with options.motionSickness
    std::optional<HandArmResult> handArm;                // hand-arm only
    // What the verdicts rest on that a reader must know: the time
    // histories' warnings (named by their axis), hand-arm from fewer than
    // three axes.
    std::vector<AssessMessage> warnings;
};

// Assesses the axes given, each once, every a_w finite and >= 0, each
// weighted by the curves assessmentCurves names for the options; a
// duration, when given, positive and finite; rail and hand-arm not both;
// hand-arm on x, y and z only, its missing axes' factor from 1 to 1.7 and
// only with fewer than three axes; motion sickness with a z axis that has
// its motion sickness dose. Anything else gives no assessment but an error
// whose text names the fault (no file named).
// A(8) = value·sqrt(T / 8 h); with T = 8 h it is the value itself, to the
// last bit. The VDV route needs a time history on every x, y, z axis given,
// all of one measured length (to 1e-9); without them it is absent.
// Never throws for bad input, never prints.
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
