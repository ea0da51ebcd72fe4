#include "cli/assess_command.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "assess/assessment_report.hpp"
#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "plot/assessment_plot.hpp"
#include "spectrum/table_file.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

constexpr Axis kAxes[3] = {Axis::X, Axis::Y, Axis::Z};

WeightingCurve curveFor(CurveId id, CurveMode mode) {
    return mode == CurveMode::exact ? exactCurve(id) : preparedTableCurve(id);
}

nlohmann::ordered_json nullable(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

const AssessedAxis* rowOf(const Assessment& assessment, Axis axis, AssessUse use) {
    for (const AssessedAxis& row : assessment.rows) {
        if (row.axis == axis && row.use == use) {
            return &row;
        }
    }
    return nullptr;
}

nlohmann::ordered_json dailyJson(const std::optional<double>& duration,
                                 const std::optional<DailyExposure>& daily) {
    nlohmann::ordered_json json;
    json["duration_s"] = nullable(duration);
    json["a8"] = daily ? nlohmann::ordered_json(daily->value) : nlohmann::ordered_json(nullptr);
    json["verdict"] = daily ? nlohmann::ordered_json(std::string(verdictText(daily->verdict)))
                            : nlohmann::ordered_json(nullptr);
    return json;
}

// The verdict drawn: one bar per axis (a_w and k·a_w of health, or of
// comfort when standing; a_hw for hand-arm), a_v or a_hv, and A(8).
std::string assessmentSvg(const Assessment& assessment, const std::string& durationText,
                          const std::string& title, plot::PlotSize size) {
    const bool handArm = assessment.options.handArm;
    const AssessUse use = handArm             ? AssessUse::HandArm
                          : assessment.health ? AssessUse::Health
                                              : AssessUse::Comfort;
    plot::AssessmentPlotData data;
    data.exposure = handArm ? plot::Exposure::HandArm : plot::Exposure::WholeBody;
    std::string files;
    for (const AssessedAxis& row : assessment.rows) {
        if (row.use != use) {
            continue;
        }
        data.axes.push_back(
            {std::string(axisName(row.axis)), row.aw, handArm ? std::nullopt : std::optional(row.k)});
        files += (files.empty() ? "" : ", ") + std::string(axisName(row.axis)) + " " + row.inputName + " (" +
                 std::string(curveName(row.curve)) + ")";
    }
    data.title =
        !title.empty() ? title : (handArm ? "Hand-arm vibration: " : "Whole-body vibration: ") + files;
    data.size = size;
    if (assessment.comfort) {
        data.vectorSum = assessment.comfort->totalValue;
    }
    if (assessment.handArm) {
        data.vectorSum = assessment.handArm->totalValue;
        if (assessment.handArm->daily) {
            data.a8 = assessment.handArm->daily->value;
        }
    }
    if (assessment.health && assessment.health->daily) {
        data.a8 = assessment.health->daily->value;
    }
    data.durationText = durationText;
    return plot::assessmentPlotSvg(data);
}

}  // namespace

std::string assessmentJson(const Assessment& assessment) {
    const bool handArm = assessment.options.handArm;
    nlohmann::ordered_json document;
    nlohmann::ordered_json axes = nlohmann::ordered_json::array();
    for (const Axis axis : kAxes) {
        const AssessedAxis* comfort =
            rowOf(assessment, axis, handArm ? AssessUse::HandArm : AssessUse::Comfort);
        const AssessedAxis* health =
            rowOf(assessment, axis, handArm ? AssessUse::HandArm : AssessUse::Health);
        if (comfort == nullptr || health == nullptr) {
            continue;
        }
        nlohmann::ordered_json row;
        row["axis"] = std::string(axisName(axis));
        row["input"] = comfort->inputName;
        row["curve_comfort"] = std::string(curveName(comfort->curve));
        row["aw_comfort"] = comfort->aw;
        row["k_comfort"] = comfort->k;
        row["curve_health"] = std::string(curveName(health->curve));
        row["aw_health"] = health->aw;
        row["k_health"] = health->k;
        axes.push_back(std::move(row));
    }
    document["axes"] = std::move(axes);
    if (assessment.comfort) {
        nlohmann::ordered_json reactions = nlohmann::ordered_json::array();
        for (const std::string_view reaction : assessment.comfort->reactions) {
            reactions.push_back(std::string(reaction));
        }
        document["comfort"] = {{"av", assessment.comfort->totalValue}, {"reactions", std::move(reactions)}};
    } else {
        document["comfort"] = nullptr;
    }
    if (assessment.health) {
        nlohmann::ordered_json health;
        health["dominant_axis"] = std::string(axisName(assessment.health->axis));
        health["value"] = assessment.health->value;
        health.update(dailyJson(assessment.options.durationSeconds, assessment.health->daily));
        document["health"] = std::move(health);
    } else {
        document["health"] = nullptr;
    }
    if (assessment.handArm) {
        nlohmann::ordered_json hand;
        hand["ahv"] = assessment.handArm->totalValue;
        hand.update(dailyJson(assessment.options.durationSeconds, assessment.handArm->daily));
        document["hand_arm"] = std::move(hand);
    } else {
        document["hand_arm"] = nullptr;
    }
    return document.dump(2) + "\n";
}

int runAssess(const AssessCommandOptions& options) {
    std::vector<AxisInput> axes;
    bool failed = false;
    for (int a = 0; a < 3; ++a) {
        if (!options.axisInput[a]) {
            continue;
        }
        const std::string& input = *options.axisInput[a];
        const Result<TableRecords> table =
            readTableFile(input, options.table, options.units, options.magnitudes);
        if (!table) {
            reportError(table.error());
            failed = true;
            continue;
        }
        if (const TablePlace& negative = table->firstNegative;
            negative.line != 0 && refusesNegatives(options.magnitudes)) {
            Error error = textError(negativeMagnitudeText(negative.value, "the axis is not assessed",
                                                          looksLikeTimeHistory(table->notes)));
            error.file = input;
            error.line = negative.line;
            error.column = negative.column;
            reportError(error);
            failed = true;
            continue;
        }
        const Axis axis = kAxes[a];
        const AxisCurves curves = assessmentCurves(axis, options.assessment);
        const auto level = [&](CurveId id) {
            return weightedLevel(table->freq, table->amp, curveFor(id, options.mode));
        };
        Result<double> comfort = level(curves.comfort);
        Result<double> health = curves.health == curves.comfort ? comfort : level(curves.health);
        for (Result<double>* weighted : {&comfort, &health}) {
            if (!*weighted) {
                weighted->error().file = input;
            }
        }
        if (!comfort || !health) {
            reportError(!comfort ? comfort.error() : health.error());
            failed = true;
            continue;
        }
        axes.push_back({axis, input, {curves.comfort, *comfort}, {curves.health, *health}});
    }
    if (failed) {
        return 1;
    }
    const Result<Assessment> assessment = assess(axes, options.assessment);
    if (!assessment) {
        reportError(assessment.error());
        return 1;
    }
    if (options.plot &&
        !writePlotFile(*options.plot, assessmentSvg(*assessment, options.durationText, options.plot->title,
                                                    options.plot->size))) {
        return 1;
    }
    const std::string report = options.json ? assessmentJson(*assessment) : assessmentReport(*assessment);
    if (!writeOutput(report)) {
        reportError("standard output: cannot write: " + reason(errno));
        return 1;
    }
    return 0;
}

}  // namespace tarnwick::cli
