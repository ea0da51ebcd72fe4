#include "cli/assess_report.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "cli/assess_command.hpp"
#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "common/sha256.hpp"
#include "weighing/weighing_plot.hpp"

namespace tarnwick::cli {
namespace {

// The size and SHA-256 of the file at `path`; false when it cannot be read.
bool measureFile(const std::string& path, report::ReportInput& input) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    Sha256 hash;
    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        hash.update(std::string_view(buffer.data(), got));
        input.bytes += got;
    }
    if (in.bad()) {
        return false;
    }
    input.sha256 = hash.hexDigest();
    return true;
}

// The local date and time with its offset from UTC: "2026-12-13 09:41:07 +0100".
std::string now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    char text[64];
    if (localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
        return "unknown";
    }
    return text;
}

// The run's warnings that the page must not hide: axes left out, and no
// duration for the daily exposure.
std::vector<std::string> warningsOf(const AssessCommandOptions& options, const Assessment& assessment) {
    std::vector<std::string> warnings;
    std::string given;
    std::string missing;
    for (int a = 0; a < 3; ++a) {
        std::string& list = options.axisInput[a] ? given : missing;
        list += (list.empty() ? "" : ", ") + std::string(1, "xyz"[a]);
    }
    if (!missing.empty()) {
        warnings.push_back("Only the axes " + given + " were measured: the axes " + missing +
                           " count as zero in every total, which understates it if they vibrate.");
    }
    if (!options.assessment.durationSeconds && (assessment.health || assessment.handArm)) {
        warnings.push_back(
            "No exposure duration was given (--duration): the daily exposure A(8) and the verdict against "
            "the Directive's action and limit values are not computed.");
    }
    return warnings;
}

// The plots: the verdict, then each axis's spectrum weighted by each of its
// curves.
std::vector<report::ReportPlot> plotsOf(const AssessCommandOptions& options, const Assessment& assessment,
                                        std::span<const AxisSpectrum> spectra) {
    std::vector<report::ReportPlot> plots;
    plots.push_back({"The verdict: a_w and k·a_w per axis, the vibration total value and A(8).",
                     verdictSvg(assessment, options.durationText, {}, plot::kDefaultPlotSize, "verdict-")});
    for (const AxisSpectrum& spectrum : spectra) {
        const AxisCurves curves = assessmentCurves(spectrum.axis, options.assessment);
        std::vector<CurveId> ids = {curves.health};
        if (curves.comfort != curves.health) {
            ids.push_back(curves.comfort);
        }
        for (const CurveId id : ids) {
            const WeightingCurve curve = weightingCurve(id, options.mode);
            StringSink bands;
            const WeighRequest request{
                Units::ms2Rms, LineFormat::csv, {{&curve, {nullptr, nullptr, &bands, true}}}, 1};
            const WeighReport weighed = weighTable(request, spectrum.freq, spectrum.amp);
            if (!weighed.curves.front()) {
                continue;  // the assessment weighed it: no failure is left to meet here
            }
            const std::string name = std::string(axisName(spectrum.axis)) + "-" + std::string(curveName(id));
            plots.push_back({"Axis " + std::string(axisName(spectrum.axis)) + ": " + spectrum.input +
                                 " weighted by " + std::string(curveName(id)) + ".",
                             weighingPlotSvg(spectrum.input, options.units, curve, weighed.inputLevel,
                                             spectrum.freq, spectrum.amp, *weighed.curves.front(), {},
                                             plot::kDefaultPlotSize, name + "-")});
        }
    }
    return plots;
}

}  // namespace

Result<report::MetaEntry> parseMeta(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return textError("--meta takes KEY=VALUE, such as 'site=Quarry 3', not '" + text + "'");
    }
    return report::MetaEntry{text.substr(0, equals), text.substr(equals + 1)};
}

std::string commandLineText(int argc, char** argv) {
    std::string line = "tarnwick";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool plain = !argument.empty() && argument.find_first_not_of(
                                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                    "0123456789-_./=:,+@%") == std::string::npos;
        if (plain) {
            line += " " + argument;
            continue;
        }
        line += " '";
        for (const char c : argument) {
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += "'";
    }
    return line;
}

bool writeAssessReport(const AssessCommandOptions& options, const Assessment& assessment,
                       std::span<const AxisSpectrum> spectra) {
    report::ReportData data;
    data.meta = options.report->meta;
    data.version = TARNWICK_VERSION;
    data.commandLine = options.report->commandLine;
    data.runTime = now();
    std::string names;
    for (const AxisSpectrum& spectrum : spectra) {
        report::ReportInput input;
        input.axis = spectrum.axis;
        input.path = spectrum.input;
        input.channel = "column " + std::to_string(options.table.magnitudeColumn);
        if (spectrum.input == "-" || !measureFile(spectrum.input, input)) {
            input.sha256 = spectrum.input == "-" ? "standard input: not kept" : "cannot be read again";
        }
        input.points = spectrum.freq.size();
        if (!spectrum.freq.empty()) {
            const auto [lowest, highest] = std::minmax_element(spectrum.freq.begin(), spectrum.freq.end());
            input.lowestHz = *lowest;
            input.highestHz = *highest;
        }
        data.inputs.push_back(std::move(input));
        names += (names.empty() ? "" : ", ") + spectrum.input;
    }
    data.title = !options.title.empty() ? options.title : "Vibration assessment of " + names;
    data.assessment = assessment;
    data.reading = {options.mode, std::string(unitsLabel(options.units)), options.magnitudes.scale,
                    options.magnitudes.dbReference, options.durationText};
    data.warnings = warningsOf(options, assessment);
    data.plots = plotsOf(options, assessment, spectra);

    OutputFile file;
    if (!succeeded(file.open(options.report->path))) {
        return false;
    }
    file.sink().write(report::htmlReport(data));
    return succeeded(file.commit());
}

}  // namespace tarnwick::cli
