/*
 * Builds the plain-text assessment report by appending to one string in a fixed order: a title
 * taken from the options, the aligned table of rows, the spectrum point counts and time-history
 * figures of the axes, then one block for each result the Assessment holds (comfort, health,
 * motion sickness, hand-arm), and the warnings last. A block whose optional result is empty is
 * left out, with no heading. The helpers in the anonymous namespace only append to the string they
 * are handed. Every figure passes through number(), so all numbers share the same
 * 4-significant-digit form.
 */
#include "assess/assessment_report.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "common/notation.hpp"

namespace tarnwick {
namespace {

// 4 significant digits in the program's notation.
std::string number(double value) {
    // The buffer is sized by the notation's own maximum; the returned string is built from the
    // buffer and what writeGeneral returns, so it holds only the characters written.
    char text[notation::kMaxNumberLength];
    return {text, notation::writeGeneral(text, value, 0, 4)};
}

// The rows as columns padded to their widest cell, two blanks apart, the
// last column unpadded.
void appendRows(std::string& out, const std::vector<AssessedAxis>& rows) {
    using Cells = std::array<std::string, 7>;
    // The header row is the first entry of the table, so it counts toward each column's width like
    // any data row; the seven cells match the seven values pushed below.
    std::vector<Cells> table = {{"axis", "use", "file", "curve", "a_w (m/s^2)", "k", "k*a_w (m/s^2)"}};
    for (const AssessedAxis& row : rows) {
        table.push_back({std::string(axisName(row.axis)), std::string(assessUseName(row.use)),
                         inputText(row.inputName, row.channel), std::string(curveName(row.curve)),
                         number(row.aw), number(row.k), number(row.weighted)});
    }
    // Widths start at zero and end as the longest cell of each column. For example, with rows on x
    // and z only, column "axis" is 4 wide, so "x" is followed by 4 - 1 + 2 = 5 blanks.
    std::array<std::size_t, 7> widths{};
    for (const Cells& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            widths[c] = std::max(widths[c], cells[c].size());
        }
    }
    for (const Cells& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            out += cells[c];
            // The last cell of a row gets no padding, so no line ends in blanks.
            if (c + 1 < cells.size()) {
                // widths[c] is at least cells[c].size() by the loop above, so this subtraction
                // cannot wrap around.
                out.append(widths[c] - cells[c].size() + 2, ' ');
            }
        }
        out += '\n';
    }
}

// "  factors k: x 1.4, z 1 (CLAUSE)" for the axes of `use` in the rows.
void appendFactors(std::string& out, const std::vector<AssessedAxis>& rows, AssessUse use) {
    // The list joins the axis and k of every row of `use` in row order; the clause shown is the
    // one of the last matching row.
    std::string list;
    std::string_view clause;
    for (const AssessedAxis& row : rows) {
        if (row.use == use) {
            // A comma goes before every entry but the first.
            list += (list.empty() ? "" : ", ") + std::string(axisName(row.axis)) + " " + number(row.k);
            clause = axisFactor(use, row.axis).clause;
        }
    }
    out += "  factors k: " + list + " (" + std::string(clause) + ")\n";
}

// One line with the verdict text, then the action and limit values of `values` in `unit`, closed
// by their clause.
void appendVerdict(std::string& out, ExposureVerdict verdict, const ExposureValues& values,
                   std::string_view unit) {
    out += "  verdict: " + std::string(verdictText(verdict)) + " (action value " +
           number(values.actionValue) + " " + std::string(unit) + ", limit value " +
           number(values.limitValue) + " " + std::string(unit) + ": " + std::string(values.clause) + ")\n";
}

// The duration, A(8) and verdict lines of a daily exposure.
void appendDaily(std::string& out, const std::optional<double>& durationSeconds,
                 const std::optional<DailyExposure>& daily, std::string_view formula, std::string_view clause,
                 const ExposureValues& values) {
    // Without either the duration or the computed daily value, this single line takes the place of
    // the duration, A(8) and verdict lines.
    if (!durationSeconds || !daily) {
        out += "  daily exposure A(8): not computed, it needs the exposure duration\n";
        return;
    }
    // The duration is kept in seconds and shown in hours: 7200 s prints as "2 h".
    out += "  exposure duration T = " + number(*durationSeconds / 3600.0) + " h\n";
    // `formula` names the quantity that is scaled by sqrt(T / 8 h), for example "highest k*a_w" or
    // "a_hv".
    out += "  daily exposure A(8) = " + number(daily->value) + " m/s^2, " + std::string(formula) +
           " * sqrt(T / 8 h) (" + std::string(clause) + ")\n";
    appendVerdict(out, daily->verdict, values, "m/s^2");
}

// The points of the spectra: "x 320 (0), z 318 (2)", those that count in
// a_w and, in brackets, those skipped.
void appendPoints(std::string& out, const std::vector<AxisInput>& axes) {
    // Only axes with point counts (spectrum inputs) enter the list; if none has them, the whole
    // section, including its blank line, is left out.
    std::string list;
    for (const AxisInput& input : axes) {
        if (input.points) {
            list += (list.empty() ? "" : ", ") + std::string(axisName(input.axis)) + " " +
                    std::to_string(input.points->weighted) + " (" + std::to_string(input.points->skipped) +
                    ")";
        }
    }
    if (!list.empty()) {
        out += "\nSpectra: points inside the weighting's range (skipped): " + list + "\n";
    }
}

// The figures of the time histories.
void appendTimeHistories(std::string& out, const std::vector<AxisInput>& axes) {
    // `any` makes the heading appear once, just before the first axis with a time history, and not
    // at all when no axis has one.
    bool any = false;
    for (const AxisInput& input : axes) {
        if (!input.timeHistory) {
            continue;
        }
        if (!any) {
            out +=
                "\nTime histories (crest factor, MTVV and VDV of each axis's health weighting; comfort "
                "channels by their comfort weighting; ISO 2631-1 clauses 6.2 and 6.3)\n";
            any = true;
        }
        const TimeHistoryFigures& figures = *input.timeHistory;
        // A missing crest factor or MTVV is printed with the reason it is missing, instead of a
        // number.
        out += "  " + std::string(axisName(input.axis)) + ": measured " + number(figures.measuredS) +
               " s, crest factor " +
               (figures.crestFactor ? number(*figures.crestFactor) : "none (a_w is 0)") + ", MTVV " +
               (figures.mtvv ? number(*figures.mtvv) + " m/s^2" : "none (part too short)") + ", VDV " +
               number(figures.vdv) + " m/s^1.75\n";
    }
}

void appendVdvRoute(std::string& out, const HealthResult& health,
                    const std::optional<double>& durationSeconds) {
    // With no VDV result, one explanatory line replaces the VDV route and the daily VDV lines.
    if (!health.vdv) {
        out +=
            "  VDV route: not assessed; a spectrum cannot show the crest factor, so the VDV route and the "
            "checks of ISO 2631-1 clauses 6.2 and 6.3 need the time history (--signal)\n";
        return;
    }
    const VdvRoute& vdv = *health.vdv;
    out += "  VDV route: highest k*VDV = " + number(vdv.value) + " m/s^1.75 on " +
           std::string(axisName(vdv.axis)) + " over the measured " + number(vdv.measuredS) + " s (" +
           std::string(kWholeBodyDailyClause) + ")\n";
    // The daily VDV and its verdict need both the given duration and the computed daily value.
    if (!durationSeconds || !vdv.daily) {
        out += "  daily VDV: not computed, it needs the exposure duration\n";
        return;
    }
    out += "  daily VDV = " + number(vdv.daily->value) + " m/s^1.75, highest k*VDV * (T / T_meas)^(1/4)\n";
    appendVerdict(out, vdv.daily->verdict, kWholeBodyVdvValues, "m/s^1.75");
}

}  // namespace

// An empty channel means the whole file: ("run.csv", "2") gives "run.csv:2", and ("run.csv", "")
// gives "run.csv".
std::string inputText(const std::string& file, const std::string& channel) {
    return channel.empty() ? file : file + ":" + channel;
}

std::string_view assessUseName(AssessUse use) {
    switch (use) {
        case AssessUse::Comfort:
            return "comfort";
        case AssessUse::Health:
            return "health";
        case AssessUse::HandArm:
            return "hand-arm";
    }
    // Reached only for a value outside the three enumerators; the name is then empty.
    return {};
}

std::string assessmentReport(const Assessment& assessment) {
    const AssessOptions& options = assessment.options;
    std::string out;
    // The title names hand-arm, or whole-body with its posture and, for rail, the extra comfort
    // standard.
    if (options.handArm) {
        out += "Hand-arm vibration (ISO 5349-1)\n\n";
    } else {
        out += "Whole-body vibration, ";
        out += options.posture == Posture::Seated ? "seated" : "standing";
        out += options.rail ? ", rail vehicle (ISO 2631-1; comfort on z by ISO 2631-4)\n\n"
                            : " (ISO 2631-1)\n\n";
    }
    // The table comes first, then the two per-axis sections, then the result blocks.
    appendRows(out, assessment.rows);

    appendPoints(out, assessment.axes);
    appendTimeHistories(out, assessment.axes);

    if (assessment.comfort) {
        const ComfortResult& comfort = *assessment.comfort;
        out += "\nComfort (" + std::string(kComfortClause) + ")\n";
        appendFactors(out, assessment.rows, AssessUse::Comfort);
        out += "  vibration total value a_v = " + number(comfort.totalValue) +
               " m/s^2, root-sum-of-squares of k*a_w (" + std::string(kTotalValueClause) + ")\n";
        out += "  likely reaction: ";
        // The reactions are joined by "; " in their stored order.
        for (std::size_t i = 0; i < comfort.reactions.size(); ++i) {
            out += (i == 0 ? "" : "; ") + std::string(comfort.reactions[i]);
        }
        out += " (" + std::string(kComfortScaleClause) + ")\n";
    }

    if (assessment.health) {
        const HealthResult& health = *assessment.health;
        out +=
            "\nHealth: daily exposure by Directive 2002/44/EC (Annex, Part B, point 1: a seated or standing "
            "worker)\n";
        appendFactors(out, assessment.rows, AssessUse::Health);
        out += "  highest k*a_w = " + number(health.value) + " m/s^2 on " +
               std::string(axisName(health.axis)) + "\n";
        // The health daily exposure scales the highest k*a_w and is judged against the whole-body
        // exposure values.
        appendDaily(out, options.durationSeconds, health.daily, "highest k*a_w", kWholeBodyDailyClause,
                    kWholeBodyExposureValues);
        appendVdvRoute(out, health, options.durationSeconds);
        out += "  the Directive lets each member state choose the A(8) or the VDV route\n";
        out += "  health guidance caution zone of ISO 2631-1 Annex B: not assessed\n";
    }

    if (assessment.motionSickness) {
        const MotionSicknessResult& sickness = *assessment.motionSickness;
        out += "\nMotion sickness (" + std::string(kMotionSicknessClause) + ")\n";
        out += "  MSDV_z = " + number(sickness.msdv) + " m/s^1.5 over the measured " +
               number(sickness.measuredS) + " s, z weighted by Wf\n";
        // All three optional figures are needed; if any one is missing, only the "not computed"
        // line is written.
        if (sickness.durationS && sickness.msdvExposure && sickness.percentMayVomit) {
            out += "  exposure duration T = " + number(*sickness.durationS / 3600.0) + " h\n";
            out += "  MSDV_z over T = " + number(*sickness.msdvExposure) +
                   " m/s^1.5, MSDV_z * (T / T_meas)^(1/2)\n";
            out += "  may vomit: " + number(*sickness.percentMayVomit) +
                   " %, K_m * MSDV_z with K_m = 1/3 (a mixed population of unadapted adults)\n";
        } else {
            out += "  percentage who may vomit: not computed, it needs the exposure duration\n";
        }
    }

    if (assessment.handArm) {
        const HandArmResult& handArm = *assessment.handArm;
        out += "\nHand-arm (ISO 5349-1 clauses 4 and 5)\n";
        out += "  axes measured: " + std::to_string(handArm.axesMeasured) + " of 3\n";
        // When a factor for missing axes is present, the line shows a_hv as that factor times the
        // measured root-sum-of-squares; otherwise a_hv is that root-sum-of-squares itself.
        if (handArm.missingAxesFactor) {
            out += "  vibration total value a_hv = " + number(handArm.totalValue) + " m/s^2, " +
                   number(*handArm.missingAxesFactor) + " (the factor for the missing axes) * " +
                   number(handArm.measuredTotal) + ", the root-sum-of-squares of a_hw (" +
                   std::string(kHandArmTotalClause) + ")\n";
        } else {
            out += "  vibration total value a_hv = " + number(handArm.totalValue) +
                   " m/s^2, root-sum-of-squares of a_hw (" + std::string(kHandArmTotalClause) + ")\n";
        }
        appendDaily(out, options.durationSeconds, handArm.daily, "a_hv", kHandArmDailyClause,
                    kHandArmExposureValues);
    }

    if (!assessment.warnings.empty()) {
        out += "\nWarnings\n";
        for (const AssessMessage& warning : assessment.warnings) {
            // A warning tied to an input is prefixed with that input's name; one with an empty
            // input is printed alone.
            out += "  " + (warning.input.empty() ? "" : warning.input + ": ") + warning.message + "\n";
        }
    }
    return out;
}

}  // namespace tarnwick
