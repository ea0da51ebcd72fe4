#include "cli/assess_command.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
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
std::string assessmentSvg(const Assessment& assessment, const std::string& durationText) {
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
    data.title = (handArm ? "Hand-arm vibration: " : "Whole-body vibration: ") + files;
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

// One axis read and weighed by the curves of its uses; `records` is set
// once the input is read, for a message of memory that runs out later.
Result<AxisInput> weighAxis(Axis axis, const std::string& input, const AssessCommandOptions& options,
                            std::optional<std::uint64_t>& records) {
    const Result<TableRecords> table = readTableFile(input, options.table, options.units, options.magnitudes);
    if (!table) {
        return table.error();
    }
    records = table->recordCount;
    if (const TablePlace& negative = table->firstNegative;
        negative.line != 0 && refusesNegatives(options.magnitudes)) {
        Error error = textError(negativeMagnitudeText(negative.value, "the axis is not assessed",
                                                      looksLikeTimeHistory(table->notes)));
        error.file = input;
        error.line = negative.line;
        error.column = negative.column;
        return error;
    }
    const AxisCurves curves = assessmentCurves(axis, options.assessment);
    const auto level = [&](CurveId id) {
        Result<double> weighted = weightedLevel(table->freq, table->amp, curveFor(id, options.mode));
        if (!weighted) {
            weighted.error().file = input;
        }
        return weighted;
    };
    Result<double> comfort = level(curves.comfort);
    if (!comfort) {
        return comfort.error();
    }
    Result<double> health = curves.health == curves.comfort ? comfort : level(curves.health);
    if (!health) {
        return health.error();
    }
    return AxisInput{axis, input, {curves.comfort, *comfort}, {curves.health, *health}};
}

// The text report, with the file names shown by printableText, as in every
// text the command line puts on a terminal (JSON escapes them itself).
std::string readableReport(Assessment assessment) {
    for (AssessedAxis& row : assessment.rows) {
        row.inputName = printableText(row.inputName);
    }
    return assessmentReport(assessment);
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
    RunFiles files;
    for (const std::optional<std::string>& input : options.axisInput) {
        if (input) {
            files.inputs.push_back(*input);
        }
    }
    if (options.plot) {
        files.outputs.push_back(*options.plot);
    }
    files.reportToStandardOutput = true;
    if (Result<void> checked = checkRunFiles(files); !checked) {
        return usageError("assess", checked.error().text);
    }
    if (!succeeded(checkStandardStreams(files))) {
        return 1;
    }
    std::vector<AxisInput> axes;
    bool failed = false;
    for (int a = 0; a < 3; ++a) {
        if (!options.axisInput[a]) {
            continue;
        }
        const std::string& input = *options.axisInput[a];
        std::optional<std::uint64_t> records;
        std::optional<Result<AxisInput>> axis;
        if (!withinMemory([&] { axis.emplace(weighAxis(kAxes[a], input, options, records)); })) {
            axis.emplace(memoryFailure(input, records));
        }
        if (!*axis) {
            reportError(axis->error());
            failed = true;
            continue;
        }
        axes.push_back(std::move(**axis));
    }
    if (failed) {
        return 1;
    }
    const Result<Assessment> assessment = assess(axes, options.assessment);
    if (!assessment) {
        reportError(assessment.error());
        return 1;
    }
    // A plot that cannot be written does not cost the report: the report
    // is printed all the same, then the plot's failure is told.
    Result<void> plotted;
    if (options.plot) {
        OutputFile file;
        plotted = file.open(*options.plot);
        if (plotted) {
            file.sink().write(assessmentSvg(*assessment, options.durationText));
            plotted = file.commit();
        }
    }
    const std::string report = options.json ? assessmentJson(*assessment) : readableReport(*assessment);
    const bool printed = succeeded(writeStandardOutput(report));
    return succeeded(plotted) && printed ? 0 : 1;
}

}  // namespace tarnwick::cli
