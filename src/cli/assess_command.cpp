/*
 * Runs the assess command. runAssess checks the file arguments, reads each given axis as a
 * spectrum table (readSpectrumAxis) or a time history (readSignalAxis), and gathers their warnings
 * and errors before passing the axes to assess. From the resulting Assessment it may write an SVG
 * verdict plot (verdictSvg) and a report file, then prints either the JSON document of
 * assessmentJson or the text of readableReport on standard output. An error on any axis stops the
 * run before assess, but the JSON document is still printed with its errors when JSON is asked
 * for. parseAxisSource turns a FILE or FILE:CHANNEL argument into the AxisSource the readers take.
 */
#include "cli/assess_command.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "assess/assessment_report.hpp"
#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "cli/output_plan.hpp"
#include "common/notation.hpp"
#include "plot/assessment_plot.hpp"
#include "signal/signal_run.hpp"
#include "spectrum/table_file.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

// An empty optional becomes JSON null; otherwise the JSON holds the value itself.
template <typename Value>
nlohmann::ordered_json nullable(const std::optional<Value>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Returns the first row with this axis and use, or nullptr when there is none.
const AssessedAxis* rowOf(const Assessment& assessment, Axis axis, AssessUse use) {
    for (const AssessedAxis& row : assessment.rows) {
        if (row.axis == axis && row.use == use) {
            return &row;
        }
    }
    return nullptr;
}

// The verdict text when a daily exposure was computed, else null.
nlohmann::ordered_json verdictJson(const std::optional<DailyExposure>& daily) {
    return daily ? nlohmann::ordered_json(std::string(verdictText(daily->verdict)))
                 : nlohmann::ordered_json(nullptr);
}

// Three keys that callers merge into their block with update: duration_s is null without a given
// duration, and a8 and verdict are null without a daily exposure.
nlohmann::ordered_json dailyJson(const std::optional<double>& duration,
                                 const std::optional<DailyExposure>& daily) {
    nlohmann::ordered_json json;
    json["duration_s"] = nullable(duration);
    json["a8"] = daily ? nlohmann::ordered_json(daily->value) : nlohmann::ordered_json(nullptr);
    json["verdict"] = verdictJson(daily);
    return json;
}

}  // namespace

// Turns the rows of one use into the bars of the verdict plot, with the total value and A(8) when
// they exist.
std::string verdictSvg(const Assessment& assessment, const std::string& durationText,
                       const std::string& title, plot::PlotSize size, const std::string& idPrefix) {
    const bool handArm = assessment.options.handArm;
    // One use is plotted: hand-arm in hand-arm mode, otherwise health when a health result exists,
    // else comfort.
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
        // Hand-arm bars carry no factor k.
        data.axes.push_back(
            {std::string(axisName(row.axis)), row.aw, handArm ? std::nullopt : std::optional(row.k)});
        // The default title lists each plotted axis, for example "x run.csv:2 (CURVE), z run.csv:3
        // (CURVE)".
        files += (files.empty() ? "" : ", ") + std::string(axisName(row.axis)) + " " + row.inputName +
                 (row.channel.empty() ? "" : ":" + row.channel) + " (" + std::string(curveName(row.curve)) +
                 ")";
    }
    // A non-empty title given by the caller replaces the generated one.
    data.title =
        !title.empty() ? title : (handArm ? "Hand-arm vibration: " : "Whole-body vibration: ") + files;
    data.size = size;
    data.idPrefix = idPrefix;
    if (assessment.comfort) {
        data.vectorSum = assessment.comfort->totalValue;
    }
    if (assessment.handArm) {
        data.vectorSum = assessment.handArm->totalValue;
        if (assessment.handArm->daily) {
            data.a8 = assessment.handArm->daily->value;
        }
    }
    // Health's A(8) is assigned after hand-arm's, so it is the one kept if both were present.
    if (assessment.health && assessment.health->daily) {
        data.a8 = assessment.health->daily->value;
    }
    data.durationText = durationText;
    return plot::assessmentPlotSvg(data);
}

namespace {

// The figures read from one axis's input, or its error; with --report
// also the axis's part of the report.
struct ReadAxis {
    // The axis's figures as assess takes them.
    AxisInput input;
    // Warnings found while reading, printed and kept by runAssess.
    std::vector<InputMessage> warnings;
    // Stays default-initialised unless the report option is on.
    ReportAxis report = {};
};

// The channel's name as the messages show it.
std::string channelText(const ColumnChoice& choice) {
    // A positive number wins; parseAxisSource sets the number to 0 for a channel given by name.
    return choice.number > 0 ? std::to_string(choice.number) : choice.name;
}

// The input as messages show it, "FILE" or "FILE:CHANNEL".
std::string inputText(const AxisSource& source) {
    return source.channel ? source.file + ":" + channelText(*source.channel) : source.file;
}

// An error carrying the axis's input as its file.
Error inputError(const AxisSource& source, std::string text) {
    Error error = textError(std::move(text));
    error.file = inputText(source);
    return error;
}

// A spectrum axis: its table read, weighed by the axis's curves; `records`
// is set once the table is read, for a message of memory that runs out
// later.
Result<ReadAxis> readSpectrumAxis(Axis axis, const AxisSource& source, const AssessCommandOptions& options,
                                  std::optional<std::uint64_t>& records) {
    // Exactly one value column is read: the channel given with the file, or else the column set by
    // the table options.
    ColumnTableOptions columns;
    columns.keyColumn = options.table.frequencyColumn;
    columns.columns.push_back(source.channel.value_or(ColumnChoice{options.table.magnitudeColumn, {}}));
    columns.decimalComma = options.table.decimalComma;
    columns.skipLines = options.table.skipLines;
    columns.skipFooter = options.table.skipFooter;
    Result<ChannelTable> table =
        readChannelTableFile(source.file, columns, options.magnitudes, options.units);
    if (!table) {
        return std::move(table).error();
    }
    // Set right after the table is read, so that a later memory failure can be told with the
    // number of rows.
    records = table->summary.rowCount;
    ReadAxis read{{axis, source.file, {}, {}}, {}};
    if (source.channel) {
        // The only column read gives the channel name shown for the axis.
        read.input.channel = table->summary.layout.names.front();
    }
    // One entry per column read, so front() is the axis's column; a line of 0 means no negative
    // value was found.
    const TablePlace& negative = table->summary.firstNegative.front();
    // A negative magnitude rejects the axis, with its line and column, only when the magnitude
    // kind refuses negatives.
    if (negative.line != 0 && refusesNegatives(options.magnitudes)) {
        Error error = textError(negativeMagnitudeText(negative.value, "the axis is not assessed",
                                                      looksLikeTimeHistory(table->summary.notes)));
        error.file = source.file;
        error.line = negative.line;
        error.column = negative.column;
        return error;
    }
    // A falling frequency is only warned about; the points are still weighed.
    if (table->summary.firstFallingLine != 0) {
        read.warnings.push_back(
            {source.file,
             source.file + ":" + std::to_string(table->summary.firstFallingLine) +
                 ": warning: the frequency falls below the line before; points are weighed in file order, "
                 "and "
                 "with the table the pass ends at the first frequency above the curve's upper limit (are the "
                 "columns right? --columns F,A)"});
    }
    const AxisCurves curves = assessmentCurves(axis, options.assessment);
    const std::vector<double>& amp = table->channels.front();
    // Weighs the magnitudes with one curve. It fails when the weighing fails or when no point
    // falls inside the curve's range.
    const auto level = [&](CurveId id) -> Result<WeightedLevel> {
        const WeightingCurve curve = weightingCurve(id, options.mode);
        Result<LevelWithPoints> weighed = weightedLevelWithPoints(table->freq, amp, curve);
        if (!weighed) {
            return inputError(source, std::move(weighed).error().text);
        }
        if (weighed->summary.written == 0) {
            return inputError(source, "no point lies inside the range of " + std::string(curveName(id)) +
                                          " (" + notation::generalString(curve.lowerLimit, 4) + " to " +
                                          notation::generalString(curve.upperLimit, 4) +
                                          " Hz) with a frequency above 0, so the axis has no weighted level "
                                          "and is not assessed");
        }
        // Point counts come from the health curve only: 320 rows with 318 written give 318 counted
        // and 2 skipped.
        if (id == curves.health) {
            const std::uint64_t written = weighed->summary.written;
            read.input.points = PointCounts{written, table->summary.rowCount - written};
        }
        return WeightedLevel{id, weighed->level};
    };
    Result<WeightedLevel> health = level(curves.health);
    if (!health) {
        return std::move(health).error();
    }
    // When comfort and health share one curve, the health result is reused and the table is
    // weighed once.
    Result<WeightedLevel> comfort = curves.comfort == curves.health ? health : level(curves.comfort);
    if (!comfort) {
        return std::move(comfort).error();
    }
    read.input.health = *health;
    read.input.comfort = *comfort;
    if (options.report) {
        const std::string channel =
            source.channel ? read.input.channel : "column " + std::to_string(options.table.magnitudeColumn);
        read.report = spectrumReport(axis, source.file, channel, table->freq, amp, options);
    }
    return read;
}

// A time-history axis: its record weighed in the time domain by the axis's
// curves (and Wf on z for motion sickness), as `tarnwick signal` weighs it.
Result<ReadAxis> readSignalAxis(Axis axis, const AxisSource& source, const AssessCommandOptions& options) {
    // The curve list is ordered health first, comfort second only if it differs, and Wf last for
    // motion sickness; resultOf and the motion-sickness lookup below depend on this order.
    const AxisCurves curves = assessmentCurves(axis, options.assessment);
    SignalRequest request;
    request.curves.push_back(curves.health);
    if (curves.comfort != curves.health) {
        request.curves.push_back(curves.comfort);
    }
    const bool sickness = options.assessment.motionSickness && axis == Axis::Z;
    if (sickness) {
        request.curves.push_back(kMotionSicknessCurve);
    }
    // The factor applies the user's scale and, for inputs in g, converts them to m/s^2.
    request.factor = options.scale * (options.unitsG ? kMetresPerSecondSquaredPerG : 1.0);
    request.record.rateHz = options.rateHz;
    request.record.decimalComma = options.table.decimalComma;
    if (source.channel) {
        request.record.channels.push_back(*source.channel);
    }
    request.fromS = options.fromS;
    request.toS = options.toS;
    // One sink per requested curve; plot data is asked for only when a report is written.
    std::vector<SignalCurveSinks> sinks(request.curves.size());
    if (options.report) {
        for (SignalCurveSinks& curveSinks : sinks) {
            curveSinks.plot = true;
        }
        request.unitsText = options.unitsG ? "g" : "m/s²";
        request.plotIdPrefix = std::string(axisName(axis)) + "-";
    }
    SignalReport report = weighRecord(source.file, request, sinks);
    if (!report.record) {
        return std::move(report.record).error();
    }
    const RecordLayout& layout = *report.record;
    // An axis takes one channel, so a record of several channels must be narrowed with
    // FILE:CHANNEL.
    if (layout.channels.size() != 1) {
        return inputError(source, "the record has " + std::to_string(layout.channels.size()) +
                                      " channels: name the one of axis " + std::string(axisName(axis)) +
                                      " as FILE:CHANNEL (a column number or its header name)");
    }
    // Finds the result whose curve field equals `curve`, an index into request.curves.
    const auto resultOf = [&report](std::size_t curve) -> const SignalResult& {
        return *std::find_if(report.results.begin(), report.results.end(),
                             [curve](const SignalResult& result) { return result.curve == curve; });
    };
    const SignalResult& health = resultOf(0);
    // Comfort is at index 1 only when its curve differs from health's.
    const SignalResult& comfort = resultOf(curves.comfort == curves.health ? 0 : 1);
    ReadAxis read{
        {axis, source.file, {curves.comfort, comfort.figures.aw}, {curves.health, health.figures.aw}}, {}};
    if (source.channel) {
        read.input.channel = layout.channels.front();
    }
    // The figures of the curve that judges the axis: health, or comfort
    // for a comfort channel.
    const SignalResult& judged = isTranslationalAxis(axis) ? health : comfort;
    TimeHistoryFigures figures;
    figures.measuredS = judged.figures.durationS;
    figures.vdv = judged.figures.vdv;
    if (judged.figures.mtvv) {
        figures.mtvv = judged.figures.mtvv->value;
    }
    figures.crestFactor = judged.figures.crestFactor;
    for (const SignalWarning& warning : judged.warnings) {
        // The checks of the basic method and of the running RMS are ISO
        // 2631-1's, for the whole body; a rate too low holds for any curve.
        if (!options.assessment.handArm || warning.key == "rate") {
            // judged.curve indexes request.curves, so each kept warning is prefixed with its
            // curve's name.
            figures.warnings.push_back(std::string(curveName(request.curves[judged.curve])) + ": " +
                                       warning.text);
        }
    }
    read.input.timeHistory = std::move(figures);
    if (sickness) {
        // The motion-sickness curve was pushed last, so its result has the last index.
        read.input.motionSicknessDose = resultOf(request.curves.size() - 1).figures.msdv;
    }
    if (options.report) {
        read.report =
            timeHistoryReport(axis, source.file, source.channel ? read.input.channel : "its one channel",
                              request.curves, report);
    }
    return read;
}

// The axes of the JSON document: one row per axis given, in the order of
// Axis.
nlohmann::ordered_json axesJson(const Assessment& assessment) {
    // Builds one JSON row per axis input, with null for any figure that does not apply to it.
    nlohmann::ordered_json axes = nlohmann::ordered_json::array();
    const bool handArm = assessment.options.handArm;
    for (const AxisInput& input : assessment.axes) {
        // In hand-arm mode both lookups use the hand-arm row, so the comfort and health keys carry
        // the same figures.
        const AssessedAxis* comfort =
            rowOf(assessment, input.axis, handArm ? AssessUse::HandArm : AssessUse::Comfort);
        const AssessedAxis* health =
            rowOf(assessment, input.axis, handArm ? AssessUse::HandArm : AssessUse::Health);
        nlohmann::ordered_json row;
        row["axis"] = std::string(axisName(input.axis));
        row["input"] = input.inputName;
        row["channel"] =
            input.channel.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(input.channel);
        row["curve_comfort"] = std::string(curveName(comfort->curve));
        row["aw_comfort"] = comfort->aw;
        row["k_comfort"] = comfort->k;
        // Without a health row, the health keys stay present, with null values.
        if (health != nullptr) {
            row["curve_health"] = std::string(curveName(health->curve));
            row["aw_health"] = health->aw;
            row["k_health"] = health->k;
        } else {
            row["curve_health"] = nullptr;
            row["aw_health"] = nullptr;
            row["k_health"] = nullptr;
        }
        const std::optional<TimeHistoryFigures>& time = input.timeHistory;
        // The time-history keys are null for spectrum inputs, and the point counts below are null
        // for time histories.
        row["crest_factor"] = time ? nullable(time->crestFactor) : nullptr;
        row["mtvv"] = time ? nullable(time->mtvv) : nullptr;
        row["vdv"] = time ? nlohmann::ordered_json(time->vdv) : nullptr;
        row["weighted_points"] = input.points ? nlohmann::ordered_json(input.points->weighted) : nullptr;
        row["skipped_points"] = input.points ? nlohmann::ordered_json(input.points->skipped) : nullptr;
        axes.push_back(std::move(row));
    }
    return axes;
}

// The text report, with the file names and channels shown by
// printableText, as in every text the command line puts on a terminal
// (JSON escapes them itself).
std::string readableReport(Assessment assessment) {
    // The assessment is taken by value, so the caller's copy keeps the raw names for JSON.
    for (AssessedAxis& row : assessment.rows) {
        row.inputName = printableText(row.inputName);
        row.channel = printableText(row.channel);
    }
    for (AxisInput& input : assessment.axes) {
        input.inputName = printableText(input.inputName);
        input.channel = printableText(input.channel);
    }
    for (AssessMessage& warning : assessment.warnings) {
        warning.input = printableText(warning.input);
        warning.message = printableText(warning.message);
    }
    return assessmentReport(assessment);
}

}  // namespace

// Splits at the last colon. "-", text without a colon, or a path that exists is taken whole as the
// file. Otherwise "run.csv:3" becomes column 3 of run.csv, and "run.csv:left" becomes the channel
// named "left".
Result<AxisSource> parseAxisSource(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    std::error_code ignored;
    if (text == "-" || colon == std::string::npos || std::filesystem::exists(text, ignored)) {
        return AxisSource{text, std::nullopt};
    }
    const std::string file = text.substr(0, colon);
    const std::string channel = text.substr(colon + 1);
    // An empty part on either side of the colon, as in ":3" or "run.csv:", is rejected.
    if (file.empty() || channel.empty()) {
        return textError("'" + text + "' is not FILE or FILE:CHANNEL (a column number or a header name)");
    }
    if (std::all_of(channel.begin(), channel.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than four digits is rejected before stoi, so the conversion cannot overflow; "0" is
        // rejected because columns start at 1.
        if (channel.size() > 4 || std::stoi(channel) < 1) {
            return textError("'" + text + "': columns are numbered from 1, not " + channel);
        }
        return AxisSource{file, ColumnChoice{std::stoi(channel), {}}};
    }
    return AxisSource{file, ColumnChoice{0, channel}};
}

// With a null assessment, the axes are an empty array and every result block is null; only the
// messages are filled.
std::string assessmentJson(const Assessment* assessment, const std::vector<InputMessage>& warnings,
                           const std::vector<InputMessage>& errors) {
    const auto messages = [](const std::vector<InputMessage>& list) {
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const InputMessage& message : list) {
            json.push_back({{"input", message.input}, {"message", message.message}});
        }
        return json;
    };
    nlohmann::ordered_json document;
    document["version"] = TARNWICK_VERSION;
    document["axes"] = assessment != nullptr ? axesJson(*assessment) : nlohmann::ordered_json::array();
    if (assessment != nullptr && assessment->comfort) {
        nlohmann::ordered_json reactions = nlohmann::ordered_json::array();
        for (const std::string_view reaction : assessment->comfort->reactions) {
            reactions.push_back(std::string(reaction));
        }
        document["comfort"] = {{"av", assessment->comfort->totalValue}, {"reactions", std::move(reactions)}};
    } else {
        document["comfort"] = nullptr;
    }
    if (assessment != nullptr && assessment->health) {
        const HealthResult& result = *assessment->health;
        nlohmann::ordered_json health;
        health["dominant_axis"] = std::string(axisName(result.axis));
        health["value"] = result.value;
        // Merges the duration_s, a8 and verdict keys into the health block.
        health.update(dailyJson(assessment->options.durationSeconds, result.daily));
        const std::optional<VdvRoute>& vdv = result.vdv;
        health["measured_s"] = vdv ? nlohmann::ordered_json(vdv->measuredS) : nullptr;
        health["vdv_dominant_axis"] =
            vdv ? nlohmann::ordered_json(std::string(axisName(vdv->axis))) : nullptr;
        health["vdv_value"] = vdv ? nlohmann::ordered_json(vdv->value) : nullptr;
        health["vdv_exposure"] = vdv && vdv->daily ? nlohmann::ordered_json(vdv->daily->value) : nullptr;
        // vdv_verdict is null both when there is no VDV route and when its daily value was not
        // computed.
        health["vdv_verdict"] = vdv ? verdictJson(vdv->daily) : nullptr;
        document["health"] = std::move(health);
    } else {
        document["health"] = nullptr;
    }
    if (assessment != nullptr && assessment->motionSickness) {
        const MotionSicknessResult& sickness = *assessment->motionSickness;
        document["motion_sickness"] = {{"msdv", sickness.msdv},
                                       {"measured_s", sickness.measuredS},
                                       {"duration_s", nullable(sickness.durationS)},
                                       {"msdv_exposure", nullable(sickness.msdvExposure)},
                                       {"percent_may_vomit", nullable(sickness.percentMayVomit)}};
    } else {
        document["motion_sickness"] = nullptr;
    }
    if (assessment != nullptr && assessment->handArm) {
        const HandArmResult& result = *assessment->handArm;
        nlohmann::ordered_json hand;
        hand["ahv"] = result.totalValue;
        hand.update(dailyJson(assessment->options.durationSeconds, result.daily));
        hand["axes_measured"] = result.axesMeasured;
        hand["missing_axes_factor"] = nullable(result.missingAxesFactor);
        document["hand_arm"] = std::move(hand);
    } else {
        document["hand_arm"] = nullptr;
    }
    document["warnings"] = messages(warnings);
    document["errors"] = messages(errors);
    // Indented by 2; the replace handler swaps invalid UTF-8 in names and messages for the
    // replacement character instead of throwing.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Returns 0 only when the standard-output report, the plot and the report file were all written;
// any failure returns 1.
int runAssess(const AssessCommandOptions& options) {
    RunFiles files;
    // Only the axes given take part in the file checks.
    for (const std::optional<AxisSource>& source : options.axisInput) {
        if (source) {
            files.inputs.push_back(source->file);
        }
    }
    if (options.plot) {
        files.outputs.push_back(options.plot->path);
    }
    if (options.report) {
        files.outputs.push_back(options.report->path);
    }
    files.reportToStandardOutput = true;
    // A clash among the input and output files is a usage error of the command.
    if (Result<void> checked = checkRunFiles(files); !checked) {
        return usageError("assess", checked.error().text);
    }
    if (!succeeded(checkStandardStreams(files))) {
        return 1;
    }
    std::vector<AxisInput> axes;
    std::vector<ReportAxis> reportAxes;
    std::vector<InputMessage> warnings;
    std::vector<InputMessage> errors;
    const auto warn = [&warnings](InputMessage warning) {
        writeError(messageLine(warning.message));
        warnings.push_back(std::move(warning));
    };
    // options.axisInput is indexed like kEveryAxis, so the axes are read in the order of Axis.
    for (std::size_t a = 0; a < std::size(kEveryAxis); ++a) {
        if (!options.axisInput[a]) {
            continue;
        }
        const AxisSource& source = *options.axisInput[a];
        std::optional<std::uint64_t> records;
        std::optional<Result<ReadAxis>> read;
        // When withinMemory reports failure, the read is replaced by a memory error naming the
        // file and, for spectra, the rows read so far.
        if (!withinMemory([&] {
                read.emplace(options.signal ? readSignalAxis(kEveryAxis[a], source, options)
                                            : readSpectrumAxis(kEveryAxis[a], source, options, records));
            })) {
            read.emplace(memoryFailure(source.file, records));
        }
        // The error is printed and recorded, and the loop goes on, so the error of every axis is
        // told.
        if (!*read) {
            reportError((*read).error());
            errors.push_back({source.file, errorText((*read).error())});
            continue;
        }
        // An axis's warnings are written to standard error as soon as it is read, then kept for
        // the JSON.
        for (InputMessage& warning : (*read)->warnings) {
            warn(std::move(warning));
        }
        axes.push_back(std::move((*read)->input));
        reportAxes.push_back(std::move((*read)->report));
    }
    // Without a verdict the JSON document still comes, with its errors.
    const auto failed = [&]() {
        if (options.json) {
            succeeded(writeStandardOutput(assessmentJson(nullptr, warnings, errors)));
        }
        return 1;
    };
    if (!errors.empty()) {
        return failed();
    }
    // assess runs only when every axis was read.
    const Result<Assessment> assessment = assess(axes, options.assessment);
    if (!assessment) {
        reportError(assessment.error());
        errors.push_back({"", assessment.error().text});
        return failed();
    }
    for (const AssessMessage& warning : assessment->warnings) {
        // The assessment's warnings get the "warning:" prefix here, and the input's name when
        // there is one.
        warn({warning.input,
              (warning.input.empty() ? "" : warning.input + ": ") + "warning: " + warning.message});
    }
    // A plot or HTML report that cannot be written does not cost the report
    // on standard output: it is printed all the same, then their failures
    // are told.
    Result<void> plotted;
    // The plot and the report file are written before standard output, and their results are
    // checked only at the end.
    if (options.plot) {
        plotted = writePlotFile(*options.plot, verdictSvg(*assessment, options.durationText,
                                                          options.plot->title, options.plot->size));
    }
    Result<void> reported;
    if (options.report) {
        reported = writeAssessReport(options, *assessment, reportAxes, warnings);
    }
    // The standard-output report is built after the files, with every warning gathered so far.
    const std::string report =
        options.json ? assessmentJson(&*assessment, warnings, errors) : readableReport(*assessment);
    const bool printed = succeeded(writeStandardOutput(report));
    const bool plotWritten = succeeded(plotted);
    const bool reportWritten = succeeded(reported);
    return printed && plotWritten && reportWritten ? 0 : 1;
}

}  // namespace tarnwick::cli
