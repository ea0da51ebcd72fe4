#include "cli/assess_command.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "assess/assessment_report.hpp"
#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "cli/output_plan.hpp"
#include "plot/assessment_plot.hpp"
#include "spectrum/table_file.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

constexpr Axis kAxes[3] = {Axis::X, Axis::Y, Axis::Z};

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

// The files of the run, before any is read: the plot and the report are
// two files, and neither is an axis's input.
Result<void> checkAssessFiles(const AssessCommandOptions& options) {
    std::vector<std::string> inputs;
    for (const std::optional<std::string>& input : options.axisInput) {
        if (input) {
            inputs.push_back(*input);
        }
    }
    std::vector<std::string> outputs;
    if (options.plot) {
        outputs.push_back(options.plot->path);
    }
    if (options.report) {
        if (options.plot && options.plot->path == options.report->path) {
            return textError("--plot and --report name the same file '" + options.report->path + "'");
        }
        outputs.push_back(options.report->path);
    }
    return refuseOutputsThatAreInputs(inputs, outputs);
}

}  // namespace

std::string verdictSvg(const Assessment& assessment, const std::string& durationText,
                       const std::string& title, plot::PlotSize size, const std::string& idPrefix) {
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
    data.idPrefix = idPrefix;
    return plot::assessmentPlotSvg(data);
}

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
    if (Result<void> files = checkAssessFiles(options); !files) {
        return usageError("assess", files.error().text);
    }
    std::vector<AxisInput> axes;
    std::vector<AxisSpectrum> spectra;
    bool failed = false;
    for (int a = 0; a < 3; ++a) {
        if (!options.axisInput[a]) {
            continue;
        }
        const std::string& input = *options.axisInput[a];
        Result<TableRecords> table = readTableFile(input, options.table, options.units, options.magnitudes);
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
            return weightedLevel(table->freq, table->amp, weightingCurve(id, options.mode));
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
        if (options.report) {
            spectra.push_back({axis, input, std::move(table->freq), std::move(table->amp)});
        }
    }
    if (failed) {
        return 1;
    }
    const Result<Assessment> assessment = assess(axes, options.assessment);
    if (!assessment) {
        reportError(assessment.error());
        return 1;
    }
    if (options.plot && !writePlotFile(*options.plot, verdictSvg(*assessment, options.durationText,
                                                                 options.plot->title, options.plot->size))) {
        return 1;
    }
    if (options.report && !writeAssessReport(options, *assessment, spectra)) {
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
