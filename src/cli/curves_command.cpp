#include "cli/curves_command.hpp"

#include <cmath>
#include <filesystem>
#include <string_view>

#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "cli/output_plan.hpp"
#include "common/record_format.hpp"
#include "curves/band_table.hpp"
#include "curves/curve_preparation.hpp"
#include "curves/exact_curves.hpp"
#include "plot/curves_plot.hpp"
#include "signal/weighting_plan.hpp"

namespace tarnwick::cli {
namespace {

// One csv row: curve, frequency, gain, gain in dB.
void writeCsvRow(ByteSink& sink, CurveId curve, double frequency, double gain, double decibels) {
    char line[3 * kMaxRecordLength];
    std::size_t length = 0;
    const std::string_view name = curveName(curve);
    name.copy(line, name.size());
    length += name.size();
    line[length++] = ',';
    length += formatShortest(line + length, frequency);
    line[length++] = ',';
    length += formatCsvPair(line + length, gain, decibels);
    sink.write(std::string_view(line, length));
}

// The table of every chosen curve of the band table.
void writeTableCsv(ByteSink& sink, const std::vector<CurveId>& curves) {
    BandTable decibels{};
    loadBandTable(decibels);
    BandTable gains = decibels;
    convertCurvesToGains(gains);
    for (const CurveId curve : curves) {
        const double* db = curveValues(decibels, curve);
        const double* gain = curveValues(gains, curve);
        for (int k = 0; k < kBandCount; ++k) {
            writeCsvRow(sink, curve, decibels.fc[k], gain[k], db[k]);
        }
    }
}

// The table of every chosen exact curve at the exact band centres.
void writeExactCsv(ByteSink& sink, const std::vector<CurveId>& curves) {
    for (const CurveId curve : curves) {
        for (const ExactCurvePoint& point : exactCurveListing(curve)) {
            writeCsvRow(sink, curve, point.frequencyHz, point.gain, point.decibels);
        }
    }
}

// The same table at the band centres below half of `rateHz`, each row
// with the gain of the filters `signal` runs at that rate and its
// deviation from the curve in dB.
void writeFidelityCsv(ByteSink& sink, const std::vector<CurveId>& curves, double rateHz) {
    for (const CurveId curve : curves) {
        const std::optional<WeightingPlan> plan = designWeighting(curve, rateHz);
        for (const ExactCurvePoint& point : exactCurveListing(curve)) {
            if (!plan || point.frequencyHz >= rateHz / 2) {
                continue;
            }
            const Fidelity fidelity = fidelityAt(*plan, point.frequencyHz);
            StringSink row;
            writeCsvRow(row, curve, point.frequencyHz, point.gain, point.decibels);
            char numbers[2 * kMaxRecordLength];
            const std::size_t length = formatCsvPair(numbers, fidelity.digitalGain, fidelity.deviationDb);
            row.text.back() = ',';
            sink.write(row.text + std::string(numbers, length));
        }
    }
}

// The listing of one exact curve: frequency, gain, dB, band by band.
void writeExactListing(ByteSink& sink, CurveId curve) {
    char line[kMaxRecordLength];
    for (const ExactCurvePoint& point : exactCurveListing(curve)) {
        sink.write(std::string_view(
            line, formatExactListingLine(line, point.frequencyHz, point.gain, point.decibels)));
    }
}

std::string listingName(CurveId curve, CurveMode mode) {
    if (mode == CurveMode::table) {
        return kTableCurves[curveIndex(curve)].listingName;
    }
    std::string name(curveName(curve));
    name[0] = 'w';
    return name + ".exact.out";
}

// The chosen curves drawn (options.plot given): the table's curves as lines
// through their band values, and in exact mode every chosen exact curve as
// a line.
std::string curvesSvg(const CurvesOptions& options) {
    BandTable decibels{};
    loadBandTable(decibels);
    plot::CurvesPlotData data;
    data.bandCentreHz = std::span<const double>(decibels.fc, kBandCount);
    // The lines span the bands of the exact listings, 0.02 Hz to 4 kHz, at 80
    // points a decade, down to kLowestLineDb: far below it a curve only
    // squeezes the others together.
    constexpr int kLinePoints = 433;
    constexpr double kLowestLineDb = -100.0;
    std::vector<std::vector<double>> lines;
    lines.reserve(2 * options.curves.size());
    for (const CurveId curve : options.curves) {
        if (isTableCurve(curve)) {
            data.tables.push_back({curve, std::span<const double>(curveValues(decibels, curve), kBandCount)});
        }
        if (options.mode == CurveMode::exact) {
            std::vector<double>& frequencies = lines.emplace_back();
            std::vector<double>& db = lines.emplace_back();
            for (int i = 0; i < kLinePoints; ++i) {
                const double f = std::pow(10.0, -1.7 + i / 80.0);
                const double value = 20.0 * std::log10(exactGain(curve, f));
                if (value >= kLowestLineDb) {
                    frequencies.push_back(f);
                    db.push_back(value);
                }
            }
            data.exact.push_back({curve, frequencies, db});
        }
    }
    data.title = !options.plot->title.empty() ? options.plot->title
                 : options.mode == CurveMode::exact
                     ? "Weighting curves: the standards' filters (lines, down to -100 dB) and the band table"
                     : "Weighting curves of the band table";
    data.size = options.plot->size;
    return plot::curvesPlotSvg(data);
}

}  // namespace

int runCurves(const CurvesOptions& options) {
    if (options.rateHz && (options.mode != CurveMode::exact || !options.csv)) {
        return usageError("curves",
                          "--rate shows the filters of signal beside the exact curves: give "
                          "--curves exact --format csv");
    }
    if (options.output && !options.csv && options.curves.size() != 1) {
        return usageError("curves",
                          "-o/--output takes the listing of one curve; choose it with -w, or use "
                          "--format csv for one table of every curve");
    }
    // Every output named before anything is written: the listings (or the
    // table), then the plot.
    RunFiles files;
    if (options.csv) {
        files.outputs.push_back(options.output ? *options.output
                                               : inDirectory(options.outputDirectory, "curves.csv"));
    } else {
        for (const CurveId curve : options.curves) {
            files.outputs.push_back(
                options.output ? *options.output
                               : inDirectory(options.outputDirectory, listingName(curve, options.mode)));
        }
    }
    if (options.plot) {
        files.outputs.push_back(options.plot->path);
    }
    if (Result<void> checked = checkRunFiles(files); !checked) {
        return usageError("curves", checked.error().text);
    }
    if (!succeeded(checkStandardStreams(files))) {
        return 1;
    }
    if (!options.output && !succeeded(makeDirectories(options.outputDirectory))) {
        return 1;
    }
    int status = 0;
    if (options.plot && !succeeded(writePlotFile(*options.plot, curvesSvg(options)))) {
        status = 1;
    }
    if (options.csv) {
        OutputFile file;
        if (!succeeded(file.open(files.outputs.front()))) {
            return 1;
        }
        if (options.rateHz) {
            file.sink().write("curve,frequency_hz,gain,gain_db,digital_gain,deviation_db\n");
            writeFidelityCsv(file.sink(), options.curves, *options.rateHz);
            return succeeded(file.commit()) ? 0 : 1;
        }
        file.sink().write("curve,frequency_hz,gain,gain_db\n");
        if (options.mode == CurveMode::exact) {
            writeExactCsv(file.sink(), options.curves);
        } else {
            writeTableCsv(file.sink(), options.curves);
        }
        return succeeded(file.commit()) ? status : 1;
    }
    BandTable decibels{};
    loadBandTable(decibels);
    for (std::size_t k = 0; k < options.curves.size(); ++k) {
        const CurveId curve = options.curves[k];
        OutputFile file;
        if (!succeeded(file.open(files.outputs[k]))) {
            status = 1;
            continue;
        }
        if (options.mode == CurveMode::exact) {
            writeExactListing(file.sink(), curve);
        } else {
            writeCurveListing(file.sink(), decibels, curve);
        }
        if (!succeeded(file.commit())) {
            status = 1;
        }
    }
    return status;
}

}  // namespace tarnwick::cli
