/*
 * Tests the assessment layer by building AxisInput values whose weighted levels are already known,
 * running assess on them and comparing each block of the resulting Assessment with figures worked
 * by hand. The checked blocks are comfort a_v and its reactions, whole-body health with A(8) and
 * the VDV route, hand-arm a_hv, motion sickness, the per-axis rows and the warnings. The helpers
 * axisInput and timeAxis take their curves from assessmentCurves under the same options later
 * handed to assess, so the curves match what assess expects unless a test changes one on purpose.
 * Most cases are chosen so that square and fourth roots come out exact, which lets action values,
 * limit values and band edges be compared with EXPECT_EQ rather than a tolerance. The last two
 * tests cover which texts parseDuration accepts and the error text it gives for each refusal.
 */
#include "assess/assessment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Seconds in one hour; AssessOptions holds durations in seconds, so 8 * kHour is the 28800 s day
// that A(8) scales to.
constexpr double kHour = 3600.0;

// One axis weighted as the options ask, a_w for comfort and for health
// (the same unless the comfort level is given apart, as with rail).
AxisInput axisInput(Axis axis, double aw, const AssessOptions& options,
                    std::optional<double> comfortAw = {}) {
    // The curves depend on the options, so an input built with one set of options and assessed
    // with another carries curves that assess refuses; the refusal test relies on this.
    const AxisCurves curves = assessmentCurves(axis, options);
    // The input name is the axis name plus ".txt", which the rows test reads back as inputName.
    // Comfort takes comfortAw when it is given and the health a_w otherwise.
    return {axis,
            std::string(axisName(axis)) + ".txt",
            {curves.comfort, comfortAw.value_or(aw)},
            {curves.health, aw}};
}

// An axis from a time history: a_w by the options' curves, its VDV and its
// measured time, and for z the motion sickness dose.
AxisInput timeAxis(Axis axis, double aw, double vdv, double measuredS, const AssessOptions& options,
                   std::optional<double> msdv = {}) {
    // Starts from a spectrum-style input and then attaches time-history figures; an input without
    // timeHistory has no VDV, so the VDV route is skipped for it.
    AxisInput input = axisInput(axis, aw, options);
    // The measured time comes first and the VDV second; the VDV route and its equal-length check
    // use these two, and the other figures are fixed by the helper.
    input.timeHistory = TimeHistoryFigures{measuredS, vdv, aw * 1.2, 3.0, {}};
    // Only the z input of the motion sickness test gets a dose; an input without one makes that
    // assessment fail.
    input.motionSicknessDose = msdv;
    return input;
}

using Reactions = std::vector<std::string_view>;

// Posture never changes the curve, and rail changes only z's comfort curve (Wb). Hand-arm puts Wh
// on every axis, for comfort and for health alike.
TEST(AssessmentCurves, FollowTheAxisRailAndHandArm) {
    struct Row {
        const char* what;
        Axis axis;
        AssessOptions options;
        CurveId comfort;
        CurveId health;
    };
    const Row rows[] = {
        {"x seated", Axis::X, {}, CurveId::Wd, CurveId::Wd},
        {"y standing", Axis::Y, {.posture = Posture::Standing}, CurveId::Wd, CurveId::Wd},
        {"z seated", Axis::Z, {}, CurveId::Wk, CurveId::Wk},
        {"x rail", Axis::X, {.rail = true}, CurveId::Wd, CurveId::Wd},
        {"z rail", Axis::Z, {.rail = true}, CurveId::Wb, CurveId::Wk},
        {"x hand-arm", Axis::X, {.handArm = true}, CurveId::Wh, CurveId::Wh},
        {"z hand-arm", Axis::Z, {.handArm = true}, CurveId::Wh, CurveId::Wh},
    };
    // SCOPED_TRACE labels any failure with the row's name, because every row runs through the same
    // assertions.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AxisCurves curves = assessmentCurves(row.axis, row.options);
        EXPECT_EQ(curves.comfort, row.comfort);
        EXPECT_EQ(curves.health, row.health);
    }
}

// Whole-body cases, every figure worked out by hand in the comment of its
// row. Figures that are not boundaries are compared to 1e-12.
TEST(Assess, WholeBodyComfortAndHealth) {
    struct Row {
        const char* what;
        std::vector<std::pair<Axis, double>> axes;  // health a_w (and comfort a_w)
        AssessOptions options;
        double av;
        Reactions reactions;
        std::optional<Axis> healthAxis;  // none: no health block
        double healthValue;
        std::optional<double> a8;
        ExposureVerdict verdict;
    };
    // Each row gives one a_w per axis, used for both comfort and health. Comfort weighs every axis
    // by k 1, while health weighs x and y by 1.4, which is why the dominant health axis can differ
    // from the largest a_w.
    const Row rows[] = {
        // z 0.5: a_v 0.5, health 0.5 on z; no duration, no A(8).
        {"one axis, no duration",
         {{Axis::Z, 0.5}},
         {},
         0.5,
         {"a little uncomfortable", "fairly uncomfortable"},
         Axis::Z,
         0.5,
         {},
         {}},
        // a_v = sqrt(0.09 + 0.16 + 1.44) = 1.3; k·a_w: x 0.42, y 0.56, z 1.2;
        // A(8) = 1.2 (8 h) >= 1.15.
        {"three axes, 8 h",
         {{Axis::X, 0.3}, {Axis::Y, 0.4}, {Axis::Z, 1.2}},
         {.durationSeconds = 8 * kHour},
         1.3,
         {"uncomfortable", "very uncomfortable"},
         Axis::Z,
         1.2,
         1.2,
         ExposureVerdict::AtOrAboveLimit},
        // Axes given out of order. a_v = sqrt(0.25 + 0.36) = 0.78102497;
        // k·a_w: x 1.4·0.5 = 0.7 > z 0.6; A(8) = 0.7·sqrt(4/8) = 0.49497475.
        {"x dominant by its factor 1.4, 4 h",
         {{Axis::Z, 0.6}, {Axis::X, 0.5}},
         {.durationSeconds = 4 * kHour},
         0.78102496759066544,
         {"fairly uncomfortable"},
         Axis::X,
         0.7,
         0.49497474683058329,
         ExposureVerdict::BelowAction},
        // z 1: A(8) = sqrt(0.5) = 0.70710678.
        {"A(8) over 4 h",
         {{Axis::Z, 1.0}},
         {.durationSeconds = 4 * kHour},
         1.0,
         {"fairly uncomfortable", "uncomfortable"},
         Axis::Z,
         1.0,
         0.70710678118654757,
         ExposureVerdict::AtOrAboveAction},
        // z 2: A(8) = 2·sqrt(1800/28800) = 2·0.25 = 0.5 exactly (0.0625 and
        // its root are exact).
        {"A(8) over 30 min, exactly the action value",
         {{Axis::Z, 2.0}},
         {.durationSeconds = 0.5 * kHour},
         2.0,
         {"very uncomfortable"},
         Axis::Z,
         2.0,
         0.5,
         ExposureVerdict::AtOrAboveAction},
        // Standing: comfort as seated, and the Directive's A(8), which
        // holds for a seated or standing worker.
        {"standing",
         {{Axis::Z, 0.5}},
         {.posture = Posture::Standing, .durationSeconds = 8 * kHour},
         0.5,
         {"a little uncomfortable", "fairly uncomfortable"},
         Axis::Z,
         0.5,
         0.5,
         ExposureVerdict::AtOrAboveAction},
    };
    // Inputs are built in the order the row lists them, so any sorting is done by assess.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<AxisInput> inputs;
        for (const auto& [axis, aw] : row.axes) {
            inputs.push_back(axisInput(axis, aw, row.options));
        }
        // The vector converts to the span assess takes. On failure, error().text is streamed so
        // the reason shows in the test output.
        const Result<Assessment> outcome = assess(inputs, row.options);
        ASSERT_TRUE(outcome) << outcome.error().text;
        const Assessment& a = *outcome;
        ASSERT_TRUE(a.comfort);
        EXPECT_NEAR(a.comfort->totalValue, row.av, 1e-12);
        EXPECT_EQ(a.comfort->reactions, row.reactions);
        EXPECT_FALSE(a.handArm);
        // A health block is expected whenever an x, y or z axis is present; its value is k·a_w of
        // the dominant axis.
        EXPECT_EQ(a.health.has_value(), row.healthAxis.has_value());
        if (a.health && row.healthAxis) {
            EXPECT_EQ(a.health->axis, *row.healthAxis);
            EXPECT_NEAR(a.health->value, row.healthValue, 1e-12);
            // daily, the A(8) figure, exists only when the options give a duration, as the first
            // row shows.
            EXPECT_EQ(a.health->daily.has_value(), row.a8.has_value());
            if (a.health->daily && row.a8) {
                EXPECT_NEAR(a.health->daily->value, *row.a8, 1e-12);
                EXPECT_EQ(a.health->daily->verdict, row.verdict);
            }
        }
        // A comfort and a health row per axis, in the order x, y, z.
        ASSERT_EQ(a.rows.size(), 2 * row.axes.size());
        // Rows must be sorted by axis, even when the input gives z before x, and each axis must
        // put its comfort row before its health row. The i % 2 test holds only because every axis
        // here has both uses.
        for (std::size_t i = 0; i + 1 < a.rows.size(); ++i) {
            EXPECT_LE(a.rows[i].axis, a.rows[i + 1].axis);
            EXPECT_EQ(a.rows[i].use, i % 2 == 0 ? AssessUse::Comfort : AssessUse::Health);
        }
    }
}

// Checks that each row records its file name, its curve, the a_w it used and its factor, for each
// use of each axis.
TEST(Assess, RowsRecordFileCurveLevelAndFactor) {
    // With a duration of exactly 8 h, A(8) is the dominant health value with no scaling.
    const AssessOptions options{.rail = true, .durationSeconds = 8 * kHour};
    // Rail: z weighted by Wb (0.4) for comfort and by Wk (0.45) for health.
    const AxisInput inputs[] = {axisInput(Axis::Z, 0.45, options, 0.4), axisInput(Axis::Y, 0.25, options)};
    // A plain array converts to the span directly.
    const Result<Assessment> outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    const Assessment& a = *outcome;
    struct Expected {
        Axis axis;
        AssessUse use;
        CurveId curve;
        double aw;
        double k;
        double weighted;
    };
    // The expected order is y before z, though z was given first. y's health row uses k 1.4:
    // 1.4·0.25 = 0.35.
    const Expected expected[] = {
        {Axis::Y, AssessUse::Comfort, CurveId::Wd, 0.25, 1.0, 0.25},
        {Axis::Y, AssessUse::Health, CurveId::Wd, 0.25, 1.4, 0.35},
        {Axis::Z, AssessUse::Comfort, CurveId::Wb, 0.4, 1.0, 0.4},
        {Axis::Z, AssessUse::Health, CurveId::Wk, 0.45, 1.0, 0.45},
    };
    ASSERT_EQ(a.rows.size(), 4u);
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.rows[i].axis, expected[i].axis);
        EXPECT_EQ(a.rows[i].use, expected[i].use);
        EXPECT_EQ(a.rows[i].inputName, std::string(axisName(expected[i].axis)) + ".txt");
        EXPECT_EQ(a.rows[i].curve, expected[i].curve);
        // a_w and k are passed through and compared exactly. weighted is a product, so it is
        // compared within 1e-15.
        EXPECT_EQ(a.rows[i].aw, expected[i].aw);
        EXPECT_EQ(a.rows[i].k, expected[i].k);
        EXPECT_NEAR(a.rows[i].weighted, expected[i].weighted, 1e-15);
    }
    // a_v = sqrt(0.0625 + 0.16) = 0.47169906; health z 0.45 > y 0.35, and
    // A(8) = 0.45 over 8 h.
    EXPECT_NEAR(a.comfort->totalValue, 0.47169905660283018, 1e-12);
    EXPECT_EQ(a.health->axis, Axis::Z);
    // This is exact: sqrt(8 h / 8 h) is 1, so the daily value is 0.45 itself, below the action
    // value of 0.5.
    EXPECT_EQ(a.health->daily->value, 0.45);
    EXPECT_EQ(a.health->daily->verdict, ExposureVerdict::BelowAction);
}

// One axis z (k 1) of a_w = b gives a_v = sqrt(b·b), which is b to the
// last bit: the correctly rounded root of the correctly rounded square of
// a double is that double. The test checks that a_v is b, then its bands.
TEST(Assess, ComfortBandsIncludeTheirBoundariesAndOverlap) {
    // These are the largest double below 0.315 and the smallest double above 2.0, one step either
    // side of two band edges.
    const double below315 = std::nextafter(0.315, 0.0);
    const double above2 = std::nextafter(2.0, 3.0);
    struct Row {
        double av;
        Reactions reactions;
    };
    // Traced from the rows: 0.315 is the first "a little" value, 0.63 and 1.0 still belong to
    // their bands, and 0.5, 0.8 and 1.25 already belong to theirs. So those edges are inclusive at
    // both ends. "extremely" starts only above 2.0: 2.0 gives "very" alone, and the next double up
    // gives both.
    const Row rows[] = {
        {0.0, {"not uncomfortable"}},
        {below315, {"not uncomfortable"}},
        {0.315, {"a little uncomfortable"}},
        {0.4, {"a little uncomfortable"}},
        {0.5, {"a little uncomfortable", "fairly uncomfortable"}},
        {0.63, {"a little uncomfortable", "fairly uncomfortable"}},
        {0.7, {"fairly uncomfortable"}},
        {0.8, {"fairly uncomfortable", "uncomfortable"}},
        {1.0, {"fairly uncomfortable", "uncomfortable"}},
        {1.1, {"uncomfortable"}},
        {1.25, {"uncomfortable", "very uncomfortable"}},
        {1.6, {"uncomfortable", "very uncomfortable"}},
        {1.8, {"very uncomfortable"}},
        {2.0, {"very uncomfortable"}},
        {above2, {"very uncomfortable", "extremely uncomfortable"}},
        {2.5, {"very uncomfortable", "extremely uncomfortable"}},
        {3.0, {"extremely uncomfortable"}},
    };
    // Default options are seated, with no rail, no hand-arm and no duration, so only the comfort
    // block matters here.
    const AssessOptions options;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.av);
        const AxisInput input = axisInput(Axis::Z, row.av, options);
        // {&input, 1} forms a one-element span over the single input.
        const Result<Assessment> outcome = assess({&input, 1}, options);
        ASSERT_TRUE(outcome) << outcome.error().text;
        // Exact equality relies on sqrt(b·b) being b for k 1, as the comment above explains.
        EXPECT_EQ(outcome->comfort->totalValue, row.av);
        EXPECT_EQ(outcome->comfort->reactions, row.reactions);
    }
}

// One axis z (k 1) over T = 8 h: A(8) = a_w·sqrt(1) = a_w exactly, so the
// action and limit values themselves are met exactly.
TEST(Assess, DailyExposureVerdictsAtTheActionAndLimitValues) {
    struct Row {
        bool handArm;
        double aw;
        ExposureVerdict verdict;
    };
    // The whole-body action and limit values are 0.5 and 1.15, and the hand-arm ones 2.5 and 5.0.
    // Each value itself already earns the higher verdict, while the double just below it keeps the
    // lower one.
    const Row rows[] = {
        {false, 0.0, ExposureVerdict::BelowAction},
        {false, std::nextafter(0.5, 0.0), ExposureVerdict::BelowAction},
        {false, 0.5, ExposureVerdict::AtOrAboveAction},
        {false, std::nextafter(1.15, 0.0), ExposureVerdict::AtOrAboveAction},
        {false, 1.15, ExposureVerdict::AtOrAboveLimit},
        {false, 4.0, ExposureVerdict::AtOrAboveLimit},
        {true, 0.5, ExposureVerdict::BelowAction},
        {true, std::nextafter(2.5, 0.0), ExposureVerdict::BelowAction},
        {true, 2.5, ExposureVerdict::AtOrAboveAction},
        {true, std::nextafter(5.0, 0.0), ExposureVerdict::AtOrAboveAction},
        {true, 5.0, ExposureVerdict::AtOrAboveLimit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.handArm ? "hand-arm " : "whole body ") + std::to_string(row.aw));
        // Over 8 h, A(8) equals a_w, so each row's aw is the daily value itself. With hand-arm,
        // the single z axis is weighted by Wh because axisInput gets the same options.
        const AssessOptions options{.handArm = row.handArm, .durationSeconds = 8 * kHour};
        const AxisInput input = axisInput(Axis::Z, row.aw, options);
        const Result<Assessment> outcome = assess({&input, 1}, options);
        ASSERT_TRUE(outcome) << outcome.error().text;
        // The daily figure lives in handArm for hand-arm and in health otherwise; the hand-arm
        // test shows the health block is then absent.
        const auto& daily = row.handArm ? outcome->handArm->daily : outcome->health->daily;
        ASSERT_TRUE(daily);
        EXPECT_EQ(daily->value, row.aw);
        EXPECT_EQ(daily->verdict, row.verdict);
    }
    EXPECT_EQ(verdictText(ExposureVerdict::BelowAction), "below the action value");
    EXPECT_EQ(verdictText(ExposureVerdict::AtOrAboveAction), "at or above the action value");
    EXPECT_EQ(verdictText(ExposureVerdict::AtOrAboveLimit), "at or above the limit value");
}

TEST(Assess, HandArmCombinesTheThreeAxesWithoutComfortOrWholeBodyHealth) {
    // a_hv = sqrt(4 + 9 + 36) = 7; A(8) over 2 h = 7·sqrt(0.25) = 3.5.
    AssessOptions options{.handArm = true, .durationSeconds = 2 * kHour};
    // Built with the hand-arm options, so all three inputs carry Wh for both uses.
    const AxisInput inputs[] = {axisInput(Axis::X, 2.0, options), axisInput(Axis::Y, 3.0, options),
                                axisInput(Axis::Z, 6.0, options)};
    Result<Assessment> outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    const Assessment& a = *outcome;
    // Hand-arm replaces both whole-body blocks: neither comfort nor health is produced.
    EXPECT_FALSE(a.comfort);
    EXPECT_FALSE(a.health);
    ASSERT_TRUE(a.handArm);
    EXPECT_EQ(a.handArm->totalValue, 7.0);
    ASSERT_TRUE(a.handArm->daily);
    EXPECT_EQ(a.handArm->daily->value, 3.5);
    EXPECT_EQ(a.handArm->daily->verdict, ExposureVerdict::AtOrAboveAction);
    // There is one row per axis, not a comfort and health pair: three rows, each of use HandArm
    // with k 1.
    ASSERT_EQ(a.rows.size(), 3u);
    for (const AssessedAxis& row : a.rows) {
        EXPECT_EQ(row.use, AssessUse::HandArm);
        EXPECT_EQ(row.curve, CurveId::Wh);
        EXPECT_EQ(row.k, 1.0);
    }
    // Without a duration there is no A(8).
    options.durationSeconds.reset();
    outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_EQ(outcome->handArm->totalValue, 7.0);
    EXPECT_FALSE(outcome->handArm->daily);
}

// The VDV route: max(1.4·VDV_x, 1.4·VDV_y, VDV_z), and with a duration
// T the daily VDV value·(T/T_meas)^(1/4). T = T_meas gives the fourth root
// of 1 and T = 16·T_meas that of 16, both exact (1 and 2), so the action
// and limit values are met to the last bit.
TEST(Assess, VdvRouteTakesTheHighestWeightedVdvAndScalesItToTheDay) {
    // Every time-history axis shares this measured time, so the route's equal-length check passes
    // in the table rows.
    constexpr double kMeasured = 60.0;
    struct Row {
        const char* what;
        std::vector<std::pair<Axis, double>> vdvs;
        std::optional<double> durationS;
        Posture posture;
        Axis axis;
        double value;
        std::optional<double> daily;
        ExposureVerdict verdict;
    };
    const double below91 = std::nextafter(9.1, 0.0);
    // Rows without a duration expect no daily VDV and leave the verdict at its default, which is
    // then not compared.
    const Row rows[] = {
        // x 1.4·5 = 7 beats z 6.5.
        {"x dominant by 1.4", {{Axis::X, 5.0}, {Axis::Z, 6.5}}, {}, Posture::Seated, Axis::X, 7.0, {}, {}},
        {"z at the action value",
         {{Axis::Y, 1.0}, {Axis::Z, 9.1}},
         kMeasured,
         Posture::Seated,
         Axis::Z,
         9.1,
         9.1,
         ExposureVerdict::AtOrAboveAction},
        {"z just below it",
         {{Axis::Z, below91}},
         kMeasured,
         Posture::Seated,
         Axis::Z,
         below91,
         below91,
         ExposureVerdict::BelowAction},
        // 4.55 doubled is 9.1 exactly: halving and doubling are exact.
        {"over 16 times the measured time",
         {{Axis::Z, 4.55}},
         16 * kMeasured,
         Posture::Seated,
         Axis::Z,
         4.55,
         9.1,
         ExposureVerdict::AtOrAboveAction},
        {"standing, at the limit value",
         {{Axis::Z, 10.5}},
         16 * kMeasured,
         Posture::Standing,
         Axis::Z,
         10.5,
         21.0,
         ExposureVerdict::AtOrAboveLimit},
        {"y 1.4·15 = 21, the limit value",
         {{Axis::Y, 15.0}},
         kMeasured,
         Posture::Seated,
         Axis::Y,
         1.4 * 15.0,
         1.4 * 15.0,
         ExposureVerdict::AtOrAboveLimit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AssessOptions options{.posture = row.posture, .durationSeconds = row.durationS};
        std::vector<AxisInput> inputs;
        for (const auto& [axis, vdv] : row.vdvs) {
            // Every axis gets a_w 0.1, so the VDVs alone decide this route; the A(8) figures are
            // not asserted here.
            inputs.push_back(timeAxis(axis, 0.1, vdv, kMeasured, options));
        }
        const Result<Assessment> outcome = assess(inputs, options);
        ASSERT_TRUE(outcome) << outcome.error().text;
        ASSERT_TRUE(outcome->health && outcome->health->vdv);
        const VdvRoute& vdv = *outcome->health->vdv;
        EXPECT_EQ(vdv.axis, row.axis);
        // Compared exactly: for y, 1.4 * 15.0 in the row must equal the weighted VDV that assess
        // forms.
        EXPECT_EQ(vdv.value, row.value);
        EXPECT_EQ(vdv.measuredS, kMeasured);
        ASSERT_EQ(vdv.daily.has_value(), row.daily.has_value());
        // The daily value is VDV·(T/T_meas)^(1/4): 1 for T = T_meas and 2 for T = 16·T_meas, so
        // 4.55 becomes 9.1 and 10.5 becomes 21.
        if (row.daily) {
            EXPECT_EQ(vdv.daily->value, *row.daily);
            EXPECT_EQ(vdv.daily->verdict, row.verdict);
        }
    }
    // From spectra there is no VDV route; time histories of two lengths
    // cannot be compared.
    const AssessOptions options;
    const AxisInput spectrum = axisInput(Axis::Z, 0.5, options);
    // A spectrum input still yields a health block, just without vdv.
    EXPECT_FALSE(assess({&spectrum, 1}, options)->health->vdv);
    // The x and z time histories last 60 s and 50 s, so the whole assessment is refused. The
    // message names z's length before x's.
    const AxisInput twoLengths[] = {timeAxis(Axis::X, 0.1, 1.0, 60.0, options),
                                    timeAxis(Axis::Z, 0.1, 1.0, 50.0, options)};
    const Result<Assessment> refused = assess(twoLengths, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error().text,
        "the VDV route compares the axes over one measured time, but axis z lasts 50 s and axis x 60 s");
}

// MSDV_z 3 m/s^1.5 over 60 s; over 240 s it is 3·sqrt(4) = 6, and K_m·6 =
// 2 % may vomit.
TEST(Assess, MotionSicknessScalesTheDoseToTheDurationAndTakesAThird) {
    // 240 s is four times the 60 s measured, so MSDV scales by sqrt(4) to 6, and a third of 6 is 2
    // %.
    AssessOptions options{.durationSeconds = 240.0, .motionSickness = true};
    // Only timeAxis's last argument sets the z dose (3.0 m/s^1.5); the VDV of 1.0 plays no part
    // here.
    const AxisInput z = timeAxis(Axis::Z, 0.4, 1.0, 60.0, options, 3.0);
    Result<Assessment> outcome = assess({&z, 1}, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    ASSERT_TRUE(outcome->motionSickness);
    const MotionSicknessResult& sickness = *outcome->motionSickness;
    EXPECT_EQ(sickness.msdv, 3.0);
    EXPECT_EQ(sickness.measuredS, 60.0);
    EXPECT_EQ(sickness.msdvExposure, 6.0);
    // Compared with a tolerance because the percentage comes from a product or division that need
    // not be exact.
    EXPECT_NEAR(*sickness.percentMayVomit, 2.0, 1e-15);

    // With no duration, the measured MSDV is still reported, but neither its exposure nor the
    // percentage is.
    options.durationSeconds.reset();
    outcome = assess({&z, 1}, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_FALSE(outcome->motionSickness->msdvExposure);
    EXPECT_FALSE(outcome->motionSickness->percentMayVomit);

    // Without z's Wf dose there is nothing to assess.
    const AxisInput x = timeAxis(Axis::X, 0.4, 1.0, 60.0, options);
    // An x input without a dose fails the whole assessment when motion sickness is asked for; the
    // motion sickness block is not merely left empty.
    const Result<Assessment> refused = assess({&x, 1}, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "motion sickness needs the time history of the z axis weighted by Wf");
}

// Fewer than three hand-arm axes: a warning, and with a factor a_hv is the
// measured total times it (sqrt(9 + 16) = 5, times 1.5 = 7.5).
TEST(Assess, HandArmFromFewerAxesWarnsAndAppliesTheFactor) {
    // No duration, so only a_hv and the warning are checked, not A(8).
    AssessOptions options{.handArm = true};
    // Only x and z are given: sqrt(9 + 16) = 5.
    const AxisInput inputs[] = {axisInput(Axis::X, 3.0, options), axisInput(Axis::Z, 4.0, options)};
    Result<Assessment> outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_EQ(outcome->handArm->axesMeasured, 2);
    EXPECT_EQ(outcome->handArm->totalValue, 5.0);
    ASSERT_EQ(outcome->warnings.size(), 1u);
    EXPECT_EQ(outcome->warnings[0].message,
              "hand-arm from 2 axes: ISO 5349-1 asks for all three axes, or for a factor (1 to 1.7) that "
              "estimates the vibration total value from those measured; none was given "
              "(--missing-axes-factor), so a_hv is that of the measured axes alone");

    // 1.5 lies within the accepted 1 to 1.7.
    options.missingAxesFactor = 1.5;
    outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    // measuredTotal keeps the root sum of squares of the measured axes, while totalValue carries
    // the factor: 5·1.5 = 7.5.
    EXPECT_EQ(outcome->handArm->measuredTotal, 5.0);
    EXPECT_EQ(outcome->handArm->totalValue, 7.5);
    EXPECT_EQ(outcome->handArm->missingAxesFactor, 1.5);
    // Even with a factor there is still one warning; only the count is compared here.
    EXPECT_EQ(outcome->warnings.size(), 1u);
}

// The comfort channels add (k·a_w)² to a_v with their factors and curves,
// and stay out of health: seat z 0.3, rz 1.0·0.2, back-x 0.5·0.8 give a_v
// = sqrt(0.09 + 0.04 + 0.16) = sqrt(0.29).
TEST(Assess, ComfortChannelsEnterTheTotalValueOnlyWithTheirFactors) {
    const AssessOptions options;
    // Inputs are given out of order on purpose: back-x, then z, then rz.
    const AxisInput inputs[] = {axisInput(Axis::BackX, 0.5, options), axisInput(Axis::Z, 0.3, options),
                                axisInput(Axis::Rz, 1.0, options)};
    const Result<Assessment> outcome = assess(inputs, options);
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_NEAR(outcome->comfort->totalValue, std::sqrt(0.29), 1e-15);
    EXPECT_EQ(outcome->health->axis, Axis::Z);
    EXPECT_EQ(outcome->health->value, 0.3);
    ASSERT_EQ(outcome->rows.size(), 4u);  // z comfort and health, rz and back-x comfort
    // After z's comfort and health rows come rz and then back-x, though back-x was given first.
    // The channels have only a comfort row.
    EXPECT_EQ(outcome->rows[2].axis, Axis::Rz);
    EXPECT_EQ(outcome->rows[2].curve, CurveId::We);
    EXPECT_EQ(outcome->rows[3].axis, Axis::BackX);
    EXPECT_EQ(outcome->rows[3].curve, CurveId::Wc);
    EXPECT_EQ(outcome->rows[3].k, 0.8);

    // Comfort channels alone give comfort and no health.
    const Result<Assessment> comfortOnly = assess(std::span(inputs).first(1), options);
    ASSERT_TRUE(comfortOnly) << comfortOnly.error().text;
    EXPECT_FALSE(comfortOnly->health);
    EXPECT_EQ(comfortOnly->comfort->totalValue, 0.4);

    // Each channel's curve and factor, as ISO 2631-1 8.2 gives them.
    struct Channel {
        Axis axis;
        CurveId curve;
        double k;
    };
    const Channel channels[] = {
        {Axis::Rx, CurveId::We, 0.63},    {Axis::Ry, CurveId::We, 0.4},     {Axis::Rz, CurveId::We, 0.2},
        {Axis::BackX, CurveId::Wc, 0.8},  {Axis::BackY, CurveId::Wd, 0.5},  {Axis::BackZ, CurveId::Wd, 0.4},
        {Axis::FeetX, CurveId::Wk, 0.25}, {Axis::FeetY, CurveId::Wk, 0.25}, {Axis::FeetZ, CurveId::Wk, 0.4},
    };
    for (const Channel& channel : channels) {
        SCOPED_TRACE(axisName(channel.axis));
        // Rail options are used to show that rail alters none of these channels' curves.
        EXPECT_EQ(assessmentCurves(channel.axis, {.rail = true}).comfort, channel.curve);
        // axisFactor gives the comfort k per channel; none of these channels counts as
        // translational, which keeps them out of health and hand-arm.
        EXPECT_EQ(axisFactor(AssessUse::Comfort, channel.axis).k, channel.k);
        EXPECT_FALSE(isTranslationalAxis(channel.axis));
    }
}

TEST(Assess, RefusesInputItCannotAssessWithAMessage) {
    const AssessOptions seated;
    const AssessOptions rail{.rail = true};
    const AxisInput z = axisInput(Axis::Z, 0.5, seated);
    // Built under rail, so comfort is Wb; switching it to Wk triggers the comfort curve mismatch.
    AxisInput zWrongComfort = axisInput(Axis::Z, 0.5, rail);
    zWrongComfort.comfort.curve = CurveId::Wk;
    // These copies of the seated z break one level each: a negative health a_w and a NaN comfort
    // a_w.
    AxisInput negative = z;
    negative.health.aw = -0.1;
    AxisInput notANumber = z;
    notANumber.comfort.aw = std::numeric_limits<double>::quiet_NaN();
    const AssessOptions hand{.handArm = true};
    const AxisInput handX = axisInput(Axis::X, 1.0, hand);
    const AxisInput handY = axisInput(Axis::Y, 1.0, hand);
    const AxisInput handZ = axisInput(Axis::Z, 1.0, hand);
    // Built under seated options: a rotation still gets its comfort curve, and the hand-arm row
    // then refuses it as a channel.
    const AxisInput handRx = axisInput(Axis::Rx, 1.0, seated);
    // A time history with a measured time of 0 s.
    const AxisInput zNoLength = timeAxis(Axis::Z, 0.5, 1.0, 0.0, seated);
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        std::vector<AxisInput> axes;
        AssessOptions options;
        const char* error;
    };
    // Messages are compared whole. The "rail and hand-arm" row passes a z that neither option
    // set's curves fit, yet gets the conflict message; so the option conflict is reported before
    // any curve mismatch.
    const Row rows[] = {
        {"no axis", {}, seated, "no axis given: the assessment needs at least one of x, y and z"},
        {"an axis twice", {z, z}, seated, "axis z is given twice"},
        {"comfort on z by Wk with rail",
         {zWrongComfort},
         rail,
         "axis z: the comfort level is weighted by Wk, but this assessment needs Wb"},
        {"a seat curve for hand-arm",
         {z},
         {.handArm = true},
         "axis z: the hand-arm level is weighted by Wk, but this assessment needs Wh"},
        {"a negative level", {negative}, seated, "axis z: the health level must be a finite number >= 0"},
        {"a level that is not a number",
         {notANumber},
         seated,
         "axis z: the comfort level must be a finite number >= 0"},
        {"rail and hand-arm",
         {z},
         {.rail = true, .handArm = true},
         "rail and hand-arm cannot be assessed together"},
        {"a zero duration",
         {z},
         {.durationSeconds = 0.0},
         "the exposure duration must be a positive finite number of seconds"},
        {"an infinite duration",
         {z},
         {.durationSeconds = inf},
         "the exposure duration must be a positive finite number of seconds"},
        {"a missing axes factor above 1.7",
         {handZ},
         {.handArm = true, .missingAxesFactor = 1.71},
         "the factor for missing axes must lie between 1 and 1.7 (ISO 5349-1)"},
        {"a missing axes factor below 1",
         {handZ},
         {.handArm = true, .missingAxesFactor = 0.99},
         "the factor for missing axes must lie between 1 and 1.7 (ISO 5349-1)"},
        {"a missing axes factor for three axes",
         {handX, handY, handZ},
         {.handArm = true, .missingAxesFactor = 1.2},
         "the factor for missing axes is for fewer than three axes, and all three are given"},
        {"a missing axes factor for the whole body",
         {z},
         {.missingAxesFactor = 1.2},
         "the factor for missing axes is for hand-arm vibration"},
        {"a rotation for hand-arm",
         {handRx},
         {.handArm = true},
         "axis rx is a whole-body comfort channel: hand-arm takes x, y and z only"},
        {"a time history with no length",
         {zNoLength},
         seated,
         "axis z: the measured time must be a positive finite number of seconds"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Result<Assessment> outcome = assess(row.axes, row.options);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().text, row.error);
    }
}

// Checks that leading or trailing points, leading zeros and each unit are accepted. Exactly 24 h
// is accepted in all three units.
TEST(ParseDuration, TakesAPositiveNumberAndAUnit) {
    struct Row {
        const char* text;
        double seconds;
    };
    const Row rows[] = {
        {"8h", 28800.0},  {"90min", 5400.0},    {"4.5h", 16200.0},   {"3600s", 3600.0},
        {".5h", 1800.0},  {"5.min", 300.0},     {"0.25s", 0.25},     {"007h", 25200.0},
        {"24h", 86400.0}, {"1440min", 86400.0}, {"86400s", 86400.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Result<double> parse = parseDuration(row.text);
        ASSERT_TRUE(parse) << parse.error().text;
        EXPECT_EQ(*parse, row.seconds);
    }
}

TEST(ParseDuration, RefusesAnythingElseNamingTheFault) {
    // 1 followed by 400 zeros is beyond the range of a double, so it fails as "out of range". The
    // 1e305 case passes parsing and fails only on the day limit.
    const std::string huge = "1" + std::string(400, '0') + "h";
    const std::string overflowing =
        "1" + std::string(305, '0') + "h";  // 1e305 h is finite, 3600 times it not
    constexpr const char* kPlainDecimal =
        "the number must be a plain decimal, such as 4.5: no sign, exponent or second point";
    constexpr const char* kBeyondADay = "a daily exposure lasts at most 24 h";
    struct Row {
        std::string text;
        const char* why;
    };
    // Traced from the rows: a sign counts as "not plain decimal", but a leading space, "inf",
    // "nan" and a lone point count as not starting with a number. In "1.5e" the e is taken as the
    // unit, while "1e3s" is refused as an exponent. "0.000min" passes the format checks and fails
    // as zero.
    const Row rows[] = {
        {"", "it does not start with a number"},
        {"h", "it does not start with a number"},
        {"-8h", kPlainDecimal},
        {"+8h", kPlainDecimal},
        {" 8h", "it does not start with a number"},
        {"infh", "it does not start with a number"},
        {"nanh", "it does not start with a number"},
        {".h", "it does not start with a number"},
        {"8", "the unit is missing"},
        {"8 h", "the unit is not h, min or s"},
        {"8h ", "the unit is not h, min or s"},
        {"8H", "the unit is not h, min or s"},
        {"8hours", "the unit is not h, min or s"},
        {"1e3s", kPlainDecimal},
        {"1E-3s", kPlainDecimal},
        {"1.2.3h", kPlainDecimal},
        {"1.5e", "the unit is not h, min or s"},
        {"0h", "the duration is zero"},
        {"0.000min", "the duration is zero"},
        {huge, "the number is out of range"},
        {overflowing, kBeyondADay},
        {"24.000001h", kBeyondADay},
        {"86401s", kBeyondADay},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Result<double> parse = parseDuration(row.text);
        ASSERT_FALSE(parse);
        // Every refusal shares one frame: the quoted text, the reason, and the same hint about the
        // accepted form.
        EXPECT_EQ(parse.error().text,
                  "invalid duration '" + row.text + "': " + row.why +
                      " (a positive number and a unit h, min or s, as in 8h, 90min, 4.5h or 3600s)");
    }
}

}  // namespace
}  // namespace tarnwick
