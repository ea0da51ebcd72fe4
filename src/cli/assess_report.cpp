/*
 * Builds the HTML report of `tarnwick assess`. Each axis's part is gathered as the axis is read:
 * spectrumReport weighs the spectrum a second time only to draw it, and timeHistoryReport takes
 * the plots the signal run already drew. writeAssessReport then hashes each input file again,
 * stamps the local time and adds the page's own warnings. It puts the verdict plot ahead of the
 * axes' plots and writes the page through an OutputFile. parseMeta and commandLineText prepare the
 * parts only the command line knows; nothing here prints, and failures come back as a Result.
 */
#include "cli/assess_report.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "cli/assess_command.hpp"
#include "cli/output_file.hpp"
#include "common/notation.hpp"
#include "common/sha256.hpp"
#include "weighing/weighing_plot.hpp"

namespace tarnwick::cli {
namespace {

// The size and SHA-256 of the file at `path`; false when it cannot be read.
bool measureFile(const std::string& path, report::ReportInput& input) {
    // Binary mode, so the size and hash are those of the bytes on disk, with no line-end
    // translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    Sha256 hash;
    // One 64 KiB buffer is reused for every read, so a large input is hashed without being held in
    // memory.
    std::string buffer(std::size_t{1} << 16, '\0');
    // The last read is usually short and sets eof and fail, but gcount still reports its bytes, so
    // the tail is hashed and counted before the loop ends. The byte count adds to input.bytes,
    // which the caller starts at 0.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        hash.update(std::string_view(buffer.data(), got));
        input.bytes += got;
    }
    // Only bad() is a read failure; eof and fail are the normal end of the file.
    if (in.bad()) {
        return false;
    }
    input.sha256 = hash.hexDigest();
    return true;
}

// The local date and time with its offset from UTC: "2026-12-13 09:41:07 +0100".
std::string now() {
    // localtime_r fills the caller's own tm rather than shared storage.
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    char text[64];
    // Both a failed conversion and text that does not fit in 64 bytes (strftime returns 0) give
    // "unknown" instead of a partial time.
    if (localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
        return "unknown";
    }
    return text;
}

// The report's numbers, in extents and captions, at a precision of 4.
std::string number(double value) {
    return notation::generalString(value, 4);
}

// The run's warnings, then those the page adds: the translational axes not
// measured (whole body), and no duration for the daily exposure.
std::vector<std::string> warningsOf(const AssessCommandOptions& options, const Assessment& assessment,
                                    const std::vector<InputMessage>& runWarnings) {
    std::vector<std::string> warnings;
    // Room for the run's warnings plus at most the two added here.
    warnings.reserve(runWarnings.size() + 2);
    for (const InputMessage& warning : runWarnings) {
        warnings.push_back(warning.message);
    }
    // The translational axes are checked only when a health value was assessed.
    if (assessment.health) {
        std::string given;
        std::string missing;
        // Each of x, y and z goes to `given` or `missing`, comma-separated. For example, with only
        // --z, given is "z" and missing is "x, y".
        for (const Axis axis : {Axis::X, Axis::Y, Axis::Z}) {
            const bool measured = std::any_of(assessment.axes.begin(), assessment.axes.end(),
                                              [axis](const AxisInput& input) { return input.axis == axis; });
            std::string& list = measured ? given : missing;
            list += (list.empty() ? "" : ", ") + std::string(axisName(axis));
        }
        if (!missing.empty()) {
            warnings.push_back("Only the axes " + given + " of x, y and z were measured: the axes " +
                               missing +
                               " count as zero in the totals and in the health value, which understates them "
                               "if those axes vibrate.");
        }
    }
    // Both health and hand-arm verdicts need the duration for A(8), so either one without
    // --duration is warned about.
    if (!options.assessment.durationSeconds && (assessment.health || assessment.handArm)) {
        warnings.push_back(
            "No exposure duration was given (--duration): the daily exposure and the verdict against the "
            "Directive's action and limit values are not computed.");
    }
    return warnings;
}

}  // namespace

Result<report::MetaEntry> parseMeta(const std::string& text) {
    const std::size_t equals = text.find('=');
    // The split is at the first '=', so the value may hold more. "a=b=c" gives key "a" and value
    // "b=c", "key=" gives an empty value, and "=x" is refused for its empty key.
    if (equals == std::string::npos || equals == 0) {
        return textError("--meta takes KEY=VALUE, such as 'site=Quarry 3', not '" + text + "'");
    }
    return report::MetaEntry{text.substr(0, equals), text.substr(equals + 1)};
}

std::string commandLineText(int argc, char** argv) {
    // The line starts with "tarnwick", not argv[0], so it reads the same however the program was
    // started.
    std::string line = "tarnwick";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An empty argument counts as not plain, so it is written as '' and still takes its place
        // when the line is run again.
        const bool plain = !argument.empty() && argument.find_first_not_of(
                                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                    "0123456789-_./=:,+@%") == std::string::npos;
        if (plain) {
            line += " " + argument;
            continue;
        }
        // Inside single quotes a shell treats nothing specially except the quote itself, which
        // becomes '\'' (close, an escaped quote, reopen). For example, it's is written as
        // 'it'\''s'.
        line += " '";
        for (const char c : argument) {
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += "'";
    }
    return line;
}

ReportAxis spectrumReport(Axis axis, const std::string& file, const std::string& channel,
                          std::span<const double> freq, std::span<const double> amp,
                          const AssessCommandOptions& options) {
    // The extent starts with the count of lines read; a spectrum with no lines gets no frequency
    // range.
    ReportAxis part{axis, file, channel, std::to_string(freq.size()) + " lines", {}};
    if (!freq.empty()) {
        // Both ends come from minmax_element rather than the first and last line, because
        // frequencies may fall down the file. For example, 320 lines from 0.25 to 80 Hz give "320
        // lines, 0.25 to 80 Hz".
        const auto [lowest, highest] = std::minmax_element(freq.begin(), freq.end());
        part.extent += ", " + number(*lowest) + " to " + number(*highest) + " Hz";
    }
    // An axis whose comfort curve is its health curve gets one plot, not two of the same
    // weighting.
    const AxisCurves curves = assessmentCurves(axis, options.assessment);
    std::vector<CurveId> ids = {curves.health};
    if (curves.comfort != curves.health) {
        ids.push_back(curves.comfort);
    }
    const std::string name(axisName(axis));
    for (const CurveId id : ids) {
        // The curve is rebuilt in the run's mode (table or exact), so the plot shows the weighting
        // the assessment used.
        const WeightingCurve curve = weightingCurve(id, options.mode);
        StringSink bands;
        // The request gives Units::ms2Rms because the magnitudes passed in are already RMS m/s².
        const WeighRequest request{
            Units::ms2Rms, LineFormat::csv, {{&curve, {nullptr, nullptr, &bands, true}}}, 1};
        const WeighReport weighed = weighTable(request, freq, amp);
        // An empty result skips the plot and leaves the rest of the axis's part as it is.
        if (!weighed.curves.front()) {
            continue;  // the assessment weighed it already: no failure is left to meet here
        }
        std::string caption = "Axis " + name + ": ";
        caption += file + " weighted by " + std::string(curveName(id)) + ".";
        // The id prefix of axis and curve name keeps the ids of the several SVGs inlined on one
        // page apart.
        part.plots.push_back(
            {std::move(caption), weighingPlotSvg(file, options.units, curve, weighed.inputLevel, freq, amp,
                                                 *weighed.curves.front(), {}, plot::kDefaultPlotSize,
                                                 name + "-" + std::string(curveName(id)) + "-")});
    }
    return part;
}

ReportAxis timeHistoryReport(Axis axis, const std::string& file, const std::string& channel,
                             std::span<const CurveId> curves, const SignalReport& report) {
    ReportAxis part{axis, file, channel, "", {}};
    // Without a record the extent stays empty.
    if (report.record) {
        part.extent = number(report.fromS) + " to " + number(report.toS) + " s of the record, at " +
                      number(report.record->rateHz) + " Hz";
    }
    const std::string name(axisName(axis));
    // Plots are paired with curves by index, up to the shorter of the two lists. An empty plot
    // text gets no figure or caption.
    for (std::size_t k = 0; k < report.plots.size() && k < curves.size(); ++k) {
        if (!report.plots[k].empty()) {
            std::string caption = "Axis " + name + ": ";
            caption +=
                file + " weighted by " + std::string(curveName(curves[k])) + ", its running RMS and MTVV.";
            part.plots.push_back({std::move(caption), report.plots[k]});
        }
    }
    return part;
}

Result<void> writeAssessReport(const AssessCommandOptions& options, const Assessment& assessment,
                               std::span<const ReportAxis> axes, const std::vector<InputMessage>& warnings) {
    report::ReportData data;
    // options.report must be set; this function is reached only when --report was given.
    data.meta = options.report->meta;
    data.version = TARNWICK_VERSION;
    data.commandLine = options.report->commandLine;
    data.runTime = now();
    std::string names;
    for (const ReportAxis& axis : axes) {
        // Each input starts with 0 bytes and no hash; measureFile fills both.
        report::ReportInput input{axis.axis, axis.file, axis.channel, 0, "", axis.extent};
        // Standard input cannot be read a second time, and a file that fails to open or read gets
        // a note in place of its hash. The run's verdict still stands in both cases.
        if (axis.file == "-" || !measureFile(axis.file, input)) {
            input.sha256 = axis.file == "-" ? "standard input: not kept" : "the file cannot be read again";
        }
        data.inputs.push_back(std::move(input));
        // A file shared by several axes as FILE:CHANNEL is named once in the default title.
        if (names.find(axis.file) == std::string::npos) {
            names += (names.empty() ? "" : ", ") + axis.file;
        }
    }
    // --title takes precedence; otherwise the title names the inputs.
    data.title = !options.title.empty() ? options.title : "Vibration assessment of " + names;
    data.assessment = assessment;
    const bool signal = options.signal;
    // With --signal the page shows the sample units (g or m/s²) and options.scale, with no dB
    // reference. For spectra it shows the -u label, the magnitude scale and any --db-ref.
    data.reading = {
        options.mode,
        signal,
        signal ? std::string(options.unitsG ? "g" : "m/s²") : std::string(unitsLabel(options.units)),
        signal ? options.scale : options.magnitudes.scale,
        signal ? std::nullopt : options.magnitudes.dbReference,
        options.durationText};
    data.warnings = warningsOf(options, assessment, warnings);
    // The verdict comes first, with the id prefix "verdict-" so its ids cannot clash with the
    // axes' "NAME-CURVE-" ids.
    data.plots.push_back(
        {"The verdict: a_w and k·a_w per axis, the vibration total value and the daily exposure.",
         verdictSvg(assessment, options.durationText, {}, plot::kDefaultPlotSize, "verdict-")});
    for (const ReportAxis& axis : axes) {
        data.plots.insert(data.plots.end(), axis.plots.begin(), axis.plots.end());
    }

    // The page is written through an OutputFile and appears only at commit; an error before then
    // leaves no page at the path.
    OutputFile file;
    if (Result<void> opened = file.open(options.report->path); !opened) {
        return opened;
    }
    file.sink().write(report::htmlReport(data));
    return file.commit();
}

}  // namespace tarnwick::cli
