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
    char text[notation::kMaxNumberLength];
    return {text, notation::writeGeneral(text, value, 0, 4)};
}

// The rows as columns padded to their widest cell, two blanks apart, the
// last column unpadded.
void appendRows(std::string& out, const std::vector<AssessedAxis>& rows) {
    using Cells = std::array<std::string, 7>;
    std::vector<Cells> table = {{"axis", "use", "file", "curve", "a_w (m/s^2)", "k", "k*a_w (m/s^2)"}};
    for (const AssessedAxis& row : rows) {
        table.push_back({std::string(axisName(row.axis)), std::string(assessUseName(row.use)), row.inputName,
                         std::string(curveName(row.curve)), number(row.aw), number(row.k),
                         number(row.weighted)});
    }
    std::array<std::size_t, 7> widths{};
    for (const Cells& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            widths[c] = std::max(widths[c], cells[c].size());
        }
    }
    for (const Cells& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            out += cells[c];
            if (c + 1 < cells.size()) {
                out.append(widths[c] - cells[c].size() + 2, ' ');
            }
        }
        out += '\n';
    }
}

// "  factors k: x 1.4, z 1 (CLAUSE)" for the axes of `use` in the rows.
void appendFactors(std::string& out, const std::vector<AssessedAxis>& rows, AssessUse use) {
    std::string list;
    std::string_view clause;
    for (const AssessedAxis& row : rows) {
        if (row.use == use) {
            list += (list.empty() ? "" : ", ") + std::string(axisName(row.axis)) + " " + number(row.k);
            clause = axisFactor(use, row.axis).clause;
        }
    }
    out += "  factors k: " + list + " (" + std::string(clause) + ")\n";
}

// The duration, A(8) and verdict lines of a daily exposure.
void appendDaily(std::string& out, const std::optional<double>& durationSeconds,
                 const std::optional<DailyExposure>& daily, std::string_view formula, std::string_view clause,
                 const ExposureValues& values) {
    if (!durationSeconds || !daily) {
        out += "  daily exposure A(8): not computed, it needs the exposure duration\n";
        return;
    }
    out += "  exposure duration T = " + number(*durationSeconds / 3600.0) + " h\n";
    out += "  daily exposure A(8) = " + number(daily->value) + " m/s^2, " + std::string(formula) +
           " * sqrt(T / 8 h) (" + std::string(clause) + ")\n";
    out += "  verdict: " + std::string(verdictText(daily->verdict)) + " (action value " +
           number(values.actionValue) + " m/s^2, limit value " + number(values.limitValue) +
           " m/s^2: " + std::string(values.clause) + ")\n";
}

}  // namespace

std::string_view assessUseName(AssessUse use) {
    switch (use) {
        case AssessUse::Comfort:
            return "comfort";
        case AssessUse::Health:
            return "health";
        case AssessUse::HandArm:
            return "hand-arm";
    }
    return {};
}

std::string assessmentReport(const Assessment& assessment) {
    const AssessOptions& options = assessment.options;
    std::string out;
    if (options.handArm) {
        out += "Hand-arm vibration (ISO 5349-1)\n\n";
    } else {
        out += "Whole-body vibration, ";
        out += options.posture == Posture::Seated ? "seated" : "standing";
        out += options.rail ? ", rail vehicle (ISO 2631-1; comfort on z by ISO 2631-4)\n\n"
                            : " (ISO 2631-1)\n\n";
    }
    appendRows(out, assessment.rows);

    if (assessment.comfort) {
        const ComfortResult& comfort = *assessment.comfort;
        out += "\nComfort (" + std::string(kComfortClause) + ")\n";
        appendFactors(out, assessment.rows, AssessUse::Comfort);
        out += "  vibration total value a_v = " + number(comfort.totalValue) +
               " m/s^2, root-sum-of-squares of k*a_w (" + std::string(kComfortClause) + ")\n";
        out += "  likely reaction: ";
        for (std::size_t i = 0; i < comfort.reactions.size(); ++i) {
            out += (i == 0 ? "" : "; ") + std::string(comfort.reactions[i]);
        }
        out += " (" + std::string(kComfortScaleClause) + ")\n";
    }

    if (!options.handArm) {
        out += "\nHealth (" + std::string(kHealthClause) + ")\n";
        if (!assessment.health) {
            out += "  not assessed: the health guidance of ISO 2631-1 applies to seated persons\n";
        } else {
            const HealthResult& health = *assessment.health;
            appendFactors(out, assessment.rows, AssessUse::Health);
            out += "  highest k*a_w = " + number(health.value) + " m/s^2 on " +
                   std::string(axisName(health.axis)) + " (" + std::string(kHealthClause) + ")\n";
            appendDaily(out, options.durationSeconds, health.daily, "highest k*a_w", kWholeBodyDailyClause,
                        kWholeBodyExposureValues);
        }
    }

    if (assessment.handArm) {
        const HandArmResult& handArm = *assessment.handArm;
        out += "\nHand-arm (ISO 5349-1 clauses 4 and 5)\n";
        out += "  vibration total value a_hv = " + number(handArm.totalValue) +
               " m/s^2, root-sum-of-squares of a_hw (" + std::string(kHandArmTotalClause) + ")\n";
        appendDaily(out, options.durationSeconds, handArm.daily, "a_hv", kHandArmDailyClause,
                    kHandArmExposureValues);
    }
    return out;
}

}  // namespace tarnwick
