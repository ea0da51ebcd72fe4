/*
 * Checks the whole text of the assessment report in four cases: seated with two axes and an 8 h
 * duration, seated without a duration, standing on a rail vehicle with a separate comfort level,
 * and hand-arm over 90 minutes. Each test builds its axis inputs with the curves that
 * assessmentCurves picks for the options, then runs assess. It compares the full report string, so
 * any change of wording, spacing or column width fails it.
 */
#include "assess/assessment_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Durations are given to the options in seconds.
constexpr double kHour = 3600.0;

// comfortAw at its default -1, or any negative value, means "not given": the comfort level is then
// aw. The rail test passes 0.4 to differ from the health level 0.45.
AxisInput axisInput(Axis axis, double aw, const AssessOptions& options, const char* name,
                    double comfortAw = -1) {
    const AxisCurves curves = assessmentCurves(axis, options);
    // Fields in order: the axis, the file name, the comfort curve with its level, and the health
    // curve with its level.
    return {axis, name, {curves.comfort, comfortAw < 0 ? aw : comfortAw}, {curves.health, aw}};
}

// Records a failure with the error text without stopping the test. On failure it returns an empty
// report, so the EXPECT_EQ that follows fails as well instead of reading a missing assessment.
std::string reportOf(const std::vector<AxisInput>& axes, const AssessOptions& options) {
    const Result<Assessment> outcome = assess(axes, options);
    EXPECT_TRUE(outcome) << outcome.error().text;
    return outcome ? assessmentReport(*outcome) : std::string();
}

// x 0.3 and z 0.5 over 8 h: a_v = sqrt(0.09 + 0.25) = 0.58309519; health
// x 1.4 * 0.3 = 0.42 < z 0.5; A(8) = 0.5 exactly, the action value. Columns
// widen to the longest file name.
TEST(AssessmentReport, SeatedWithTwoAxesAndADuration) {
    // Only the duration is set; the report's title shows the other options at their defaults
    // (seated, not rail).
    const AssessOptions options{.durationSeconds = 8 * kHour};
    // z is passed before x, yet the expected table lists x first, so the rows follow the axis and
    // not the order given.
    const std::string report = reportOf({axisInput(Axis::Z, 0.5, options, "seat_z.txt"),
                                         axisInput(Axis::X, 0.3, options, "runs/12/seat_x.txt")},
                                        options);
    // The file column is as wide as runs/12/seat_x.txt plus two spaces. k is 1.4 on the x health
    // row only. A(8) comes out at exactly 0.5, so the verdict reads at or above the action value.
    EXPECT_EQ(
        report,
        "Whole-body vibration, seated (ISO 2631-1)\n"
        "\n"
        "axis  use      file                curve  a_w (m/s^2)  k    k*a_w (m/s^2)\n"
        "x     comfort  runs/12/seat_x.txt  Wd     0.3          1    0.3\n"
        "x     health   runs/12/seat_x.txt  Wd     0.3          1.4  0.42\n"
        "z     comfort  seat_z.txt          Wk     0.5          1    0.5\n"
        "z     health   seat_z.txt          Wk     0.5          1    0.5\n"
        "\n"
        "Comfort (ISO 2631-1 clause 8.2)\n"
        "  factors k: x 1, z 1 (ISO 2631-1 clause 8.2)\n"
        "  vibration total value a_v = 0.5831 m/s^2, root-sum-of-squares of k*a_w (ISO 2631-1 clause 6.5)\n"
        "  likely reaction: a little uncomfortable; fairly uncomfortable (ISO 2631-1 Annex C)\n"
        "\n"
        "Health: daily exposure by Directive 2002/44/EC (Annex, Part B, point 1: a seated or standing "
        "worker)\n"
        "  factors k: x 1.4, z 1 (Directive 2002/44/EC Annex, Part B, point 1)\n"
        "  highest k*a_w = 0.5 m/s^2 on z\n"
        "  exposure duration T = 8 h\n"
        "  daily exposure A(8) = 0.5 m/s^2, highest k*a_w * sqrt(T / 8 h) (Directive 2002/44/EC Annex, Part "
        "B, "
        "point 1)\n"
        "  verdict: at or above the action value (action value 0.5 m/s^2, limit value 1.15 m/s^2: "
        "Directive 2002/44/EC Article 3(2))\n"
        "  VDV route: not assessed; a spectrum cannot show the crest factor, so the VDV route and the checks "
        "of ISO 2631-1 clauses 6.2 and 6.3 need the time history (--signal)\n"
        "  the Directive lets each member state choose the A(8) or the VDV route\n"
        "  health guidance caution zone of ISO 2631-1 Annex B: not assessed\n");
}

// y 0.25 without a duration: health 1.4 * 0.25 = 0.35, no A(8).
TEST(AssessmentReport, WithoutADurationSaysThatAEightNeedsOne) {
    // Default options carry no duration, so the expected report has no T line, no A(8) figure and
    // no verdict.
    const AssessOptions options;
    // With one axis, a_v equals that axis's k*a_w of 0.25, which the report places at not
    // uncomfortable.
    const std::string report = reportOf({axisInput(Axis::Y, 0.25, options, "y.txt")}, options);
    EXPECT_EQ(
        report,
        "Whole-body vibration, seated (ISO 2631-1)\n"
        "\n"
        "axis  use      file   curve  a_w (m/s^2)  k    k*a_w (m/s^2)\n"
        "y     comfort  y.txt  Wd     0.25         1    0.25\n"
        "y     health   y.txt  Wd     0.25         1.4  0.35\n"
        "\n"
        "Comfort (ISO 2631-1 clause 8.2)\n"
        "  factors k: y 1 (ISO 2631-1 clause 8.2)\n"
        "  vibration total value a_v = 0.25 m/s^2, root-sum-of-squares of k*a_w (ISO 2631-1 clause 6.5)\n"
        "  likely reaction: not uncomfortable (ISO 2631-1 Annex C)\n"
        "\n"
        "Health: daily exposure by Directive 2002/44/EC (Annex, Part B, point 1: a seated or standing "
        "worker)\n"
        "  factors k: y 1.4 (Directive 2002/44/EC Annex, Part B, point 1)\n"
        "  highest k*a_w = 0.35 m/s^2 on y\n"
        "  daily exposure A(8): not computed, it needs the exposure duration\n"
        "  VDV route: not assessed; a spectrum cannot show the crest factor, so the VDV route and the checks "
        "of ISO 2631-1 clauses 6.2 and 6.3 need the time history (--signal)\n"
        "  the Directive lets each member state choose the A(8) or the VDV route\n"
        "  health guidance caution zone of ISO 2631-1 Annex B: not assessed\n");
}

// Rail, standing: z comfort by Wb 0.4, health by Wk 0.45: the Directive's
// A(8) holds for a standing worker too.
TEST(AssessmentReport, StandingOnARailVehicleGetsTheDirectivesDailyExposure) {
    // Standing with rail picks Wb for z comfort and Wk for health, and the title names ISO 2631-4
    // for the comfort on z.
    const AssessOptions options{.posture = Posture::Standing, .rail = true, .durationSeconds = 8 * kHour};
    // A(8) over 8 h equals the highest k*a_w, 0.45, below the action value 0.5, hence the below
    // verdict.
    const std::string report = reportOf({axisInput(Axis::Z, 0.45, options, "z.txt", 0.4)}, options);
    EXPECT_EQ(
        report,
        "Whole-body vibration, standing, rail vehicle (ISO 2631-1; comfort on z by ISO 2631-4)\n"
        "\n"
        "axis  use      file   curve  a_w (m/s^2)  k  k*a_w (m/s^2)\n"
        "z     comfort  z.txt  Wb     0.4          1  0.4\n"
        "z     health   z.txt  Wk     0.45         1  0.45\n"
        "\n"
        "Comfort (ISO 2631-1 clause 8.2)\n"
        "  factors k: z 1 (ISO 2631-1 clause 8.2)\n"
        "  vibration total value a_v = 0.4 m/s^2, root-sum-of-squares of k*a_w (ISO 2631-1 clause 6.5)\n"
        "  likely reaction: a little uncomfortable (ISO 2631-1 Annex C)\n"
        "\n"
        "Health: daily exposure by Directive 2002/44/EC (Annex, Part B, point 1: a seated or standing "
        "worker)\n"
        "  factors k: z 1 (Directive 2002/44/EC Annex, Part B, point 1)\n"
        "  highest k*a_w = 0.45 m/s^2 on z\n"
        "  exposure duration T = 8 h\n"
        "  daily exposure A(8) = 0.45 m/s^2, highest k*a_w * sqrt(T / 8 h) (Directive 2002/44/EC Annex, Part "
        "B, "
        "point 1)\n"
        "  verdict: below the action value (action value 0.5 m/s^2, limit value 1.15 m/s^2: "
        "Directive 2002/44/EC Article 3(2))\n"
        "  VDV route: not assessed; a spectrum cannot show the crest factor, so the VDV route and the checks "
        "of ISO 2631-1 clauses 6.2 and 6.3 need the time history (--signal)\n"
        "  the Directive lets each member state choose the A(8) or the VDV route\n"
        "  health guidance caution zone of ISO 2631-1 Annex B: not assessed\n");
}

// a_hv = sqrt(4 + 9 + 36) = 7; over 90 min A(8) = 7 * sqrt(5400/28800)
// = 7 * 0.4330127 = 3.0310889.
TEST(AssessmentReport, HandArmHasOnlyItsOwnBlock) {
    // With handArm, the report holds a single hand-arm block instead of the comfort and health
    // blocks; every axis gets Wh with k 1.
    const AssessOptions options{.handArm = true, .durationSeconds = 1.5 * kHour};
    const std::string report =
        reportOf({axisInput(Axis::X, 2.0, options, "hx.txt"), axisInput(Axis::Y, 3.0, options, "hy.txt"),
                  axisInput(Axis::Z, 6.0, options, "hz.txt")},
                 options);
    // 3.0310889 appears as 3.031, to 4 significant digits. It lies between the action value 2.5
    // and the limit value 5, so the verdict is at or above the action value.
    EXPECT_EQ(report,
              "Hand-arm vibration (ISO 5349-1)\n"
              "\n"
              "axis  use       file    curve  a_w (m/s^2)  k  k*a_w (m/s^2)\n"
              "x     hand-arm  hx.txt  Wh     2            1  2\n"
              "y     hand-arm  hy.txt  Wh     3            1  3\n"
              "z     hand-arm  hz.txt  Wh     6            1  6\n"
              "\n"
              "Hand-arm (ISO 5349-1 clauses 4 and 5)\n"
              "  axes measured: 3 of 3\n"
              "  vibration total value a_hv = 7 m/s^2, root-sum-of-squares of a_hw (ISO 5349-1 clause 4)\n"
              "  exposure duration T = 1.5 h\n"
              "  daily exposure A(8) = 3.031 m/s^2, a_hv * sqrt(T / 8 h) (ISO 5349-1 clause 5)\n"
              "  verdict: at or above the action value (action value 2.5 m/s^2, limit value 5 m/s^2: "
              "Directive 2002/44/EC Article 3(1))\n");
}

}  // namespace
}  // namespace tarnwick
