#include "cli/weigh_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/diagnostics.hpp"
#include "cli/input_reading.hpp"
#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "common/record_format.hpp"
#include "curves/band_table.hpp"
#include "curves/third_octave_bands.hpp"
#include "plot/spectrum_plot.hpp"
#include "spectrum/input_level.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

// The outputs of one input and one curve.
struct CurveOutputs {
    std::size_t curve;  // index into the run's curves
    std::string spectrum;
    std::optional<std::string> weights;
    std::optional<std::string> bands;
    std::optional<std::string> plot;
};

struct InputPlan {
    std::string input;
    std::vector<CurveOutputs> outputs;
};

struct InputResult {
    std::vector<SummaryRow> rows;
    std::string diagnostics;  // whole lines for standard error
    std::vector<SummaryError> errors;
};

// The names of every output, in input order.
std::vector<InputPlan> planOutputs(const WeighOptions& options) {
    const std::string extension = options.format == OutputFormat::csv ? ".csv" : ".txt";
    std::vector<InputPlan> plans;
    for (const std::string& input : options.inputs) {
        InputPlan plan{input, {}};
        const std::string stem = stemOf(input);
        for (std::size_t c = 0; c < options.curves.size(); ++c) {
            const std::string base = stem + "." + lowerCase(curveName(options.curves[c]));
            CurveOutputs outputs{
                c, options.output ? *options.output : inDirectory(options.outputDirectory, base + extension),
                std::nullopt, std::nullopt, std::nullopt};
            if (options.weights) {
                outputs.weights = inDirectory(options.outputDirectory, base + ".weights" += extension);
            }
            if (options.bands) {
                outputs.bands = inDirectory(options.outputDirectory, base + ".bands" += extension);
            }
            if (options.plot) {
                // Beside the weighted spectrum: in its folder when -o names a file.
                const bool besideOutput = options.output && *options.output != "-";
                outputs.plot =
                    besideOutput
                        ? (std::filesystem::path(*options.output).parent_path() / (base + ".svg")).string()
                        : inDirectory(options.outputDirectory, base + ".svg");
            }
            plan.outputs.push_back(std::move(outputs));
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat status {};
    const int result = path == "-" ? ::fstat(STDIN_FILENO, &status) : ::stat(path.c_str(), &status);
    if (result != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino};
}

// A usage error when an output would replace an input; nothing otherwise.
std::optional<std::string> outputThatIsAnInput(const std::vector<InputPlan>& plans) {
    std::vector<std::pair<Identity, const std::string*>> inputs;
    for (const InputPlan& plan : plans) {
        if (const auto identity = identityOf(plan.input)) {
            inputs.emplace_back(*identity, &plan.input);
        }
    }
    auto check = [&](const std::string& output) -> std::optional<std::string> {
        if (output == "-") {
            return std::nullopt;
        }
        const auto identity = identityOf(output);
        if (!identity) {
            return std::nullopt;
        }
        for (const auto& [input, name] : inputs) {
            if (input.device == identity->device && input.inode == identity->inode) {
                return "the output " + output + " is the input " + *name + "; it would be overwritten";
            }
        }
        return std::nullopt;
    };
    for (const InputPlan& plan : plans) {
        for (const CurveOutputs& outputs : plan.outputs) {
            if (auto clash = check(outputs.spectrum)) {
                return clash;
            }
            for (const auto& other : {outputs.weights, outputs.bands, outputs.plot}) {
                if (other) {
                    if (auto clash = check(*other)) {
                        return clash;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

// What the plot of one curve draws beyond the input: the weight of every
// weighted point and the magnitude of every written one, as the files hold them.
struct PlotPoints {
    std::vector<double> gainHz;
    std::vector<double> gain;
    std::vector<double> weightedHz;
    std::vector<double> weightedRms;
};

// Writes what the weighting pass reports to the outputs of one curve.
class OutputWriter final : public WeighingVisitor {
public:
    OutputWriter(OutputFormat format, ByteSink& spectrum, ByteSink* weights, ThirdOctaveBandSums* bands,
                 PlotPoints* plot)
        : csv_(format == OutputFormat::csv),
          spectrum_(spectrum),
          weights_(weights),
          bands_(bands),
          plot_(plot) {}

    // The header lines of the CSV files; the legacy formats have none.
    static void writeHeaders(OutputFormat format, ByteSink& spectrum, ByteSink* weights) {
        if (format == OutputFormat::csv) {
            spectrum.write("frequency_hz,weighted_ms2_rms\n");
            if (weights != nullptr) {
                weights->write("frequency_hz,weight\n");
            }
        }
    }

    void weighted(std::size_t /*index*/, double freq, double weight) override {
        if (plot_ != nullptr) {
            plot_->gainHz.push_back(freq);
            plot_->gain.push_back(weight);
        }
        if (weights_ != nullptr) {
            const std::size_t length =
                csv_ ? formatCsvPair(line_, freq, weight) : formatWeightLine(line_, freq, weight);
            weights_->write(std::string_view(line_, length));
        }
    }
    void written(std::size_t index, double freq, double magnitude) override {
        const std::size_t length =
            csv_ ? formatCsvPair(line_, freq, magnitude) : formatOutputRecord(line_, freq, magnitude);
        spectrum_.write(std::string_view(line_, length));
        if (writtenFlags_ != nullptr) {
            writtenFlags_[index] = 1;
        }
        if (bands_ != nullptr) {
            bands_->addWeighted(freq, magnitude);
        }
        if (plot_ != nullptr) {
            plot_->weightedHz.push_back(freq);
            plot_->weightedRms.push_back(magnitude);
        }
    }

    // Marks each written point at flags[index] (the index within the span weighed).
    void markWritten(std::uint8_t* flags) { writtenFlags_ = flags; }

private:
    bool csv_;
    ByteSink& spectrum_;
    ByteSink* weights_;
    ThirdOctaveBandSums* bands_;
    std::uint8_t* writtenFlags_ = nullptr;
    PlotPoints* plot_;
    char line_[kMaxRecordLength];
};

// Points of a spectrum weighed side by side in one block, and the least a
// spectrum must have to be split at all.
constexpr std::size_t kBlockPoints = std::size_t{1} << 18;
constexpr std::size_t kSplitMinimum = std::size_t{1} << 16;

// The weighting pass of one spectrum by one curve on `parts` threads, with
// exactly the results of one pass (weighSpectrum): up to the first point above
// the upper limit, the spectrum goes in blocks; each block is split into
// `parts` runs that are weighed and formatted side by side, each into a text
// of its own, by the same pass; the texts then go to the outputs in input
// order, and the written points' squares are summed in input order, as one
// pass sums them. A run that meets the sanity check ends the pass there.
WeighingSummary weighInParts(std::span<const double> freq, std::span<double> amp, const WeightingCurve& curve,
                             unsigned parts, OutputFormat format, ByteSink& spectrum, ByteSink* weights,
                             ThirdOctaveBandSums* bands, PlotPoints* plot) {
    const std::size_t passEnd = static_cast<std::size_t>(
        std::find_if(freq.begin(), freq.end(), [&](double f) { return f > curve.upperLimit; }) -
        freq.begin());
    WeighingSummary summary;
    summary.endedAboveUpperLimit = passEnd < freq.size();
    summary.passEnd = passEnd;
    std::vector<std::uint8_t> written(std::min(kBlockPoints, passEnd));
    std::vector<StringSink> spectrumTexts(parts);
    std::vector<StringSink> weightTexts(parts);
    std::vector<PlotPoints> plotPoints(parts);
    std::vector<WeighingSummary> partSummaries(parts);
    for (std::size_t start = 0; start < passEnd; start += kBlockPoints) {
        const std::size_t end = std::min(start + kBlockPoints, passEnd);
        const std::size_t partLength = (end - start + parts - 1) / parts;
        std::fill(written.begin(), written.end(), std::uint8_t{0});
        std::vector<std::thread> threads;
        for (unsigned p = 0; p < parts; ++p) {
            const std::size_t from = std::min(start + p * partLength, end);
            const std::size_t to = std::min(from + partLength, end);
            threads.emplace_back([&, p, from, to] {
                spectrumTexts[p].text.clear();
                weightTexts[p].text.clear();
                plotPoints[p] = PlotPoints{};
                OutputWriter writer(format, spectrumTexts[p], weights != nullptr ? &weightTexts[p] : nullptr,
                                    nullptr, plot != nullptr ? &plotPoints[p] : nullptr);
                writer.markWritten(written.data() + (from - start));
                partSummaries[p] =
                    weighPoints(freq.subspan(from, to - from), amp.subspan(from, to - from), curve, writer);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (unsigned p = 0; p < parts; ++p) {
            const WeighingSummary& part = partSummaries[p];
            spectrum.write(spectrumTexts[p].text);
            if (weights != nullptr) {
                weights->write(weightTexts[p].text);
            }
            if (plot != nullptr) {
                const PlotPoints& points = plotPoints[p];
                plot->gainHz.insert(plot->gainHz.end(), points.gainHz.begin(), points.gainHz.end());
                plot->gain.insert(plot->gain.end(), points.gain.begin(), points.gain.end());
                plot->weightedHz.insert(plot->weightedHz.end(), points.weightedHz.begin(),
                                        points.weightedHz.end());
                plot->weightedRms.insert(plot->weightedRms.end(), points.weightedRms.begin(),
                                         points.weightedRms.end());
            }
            summary.weighted += part.weighted;
            summary.written += part.written;
            summary.unweighted += part.unweighted;
            if (part.excess) {
                summary.excess = part.excess;
                summary.passEnd = std::min(start + p * partLength, end) + part.passEnd;
                return summary;
            }
        }
        for (std::size_t i = start; i < end; ++i) {
            if (written[i - start] != 0) {
                summary.sumOfSquares += amp[i] * amp[i];
                if (bands != nullptr) {
                    bands->addWeighted(freq[i], amp[i]);
                }
            }
        }
    }
    return summary;
}

// The band levels of one input and one curve.
void writeBandLevels(ByteSink& sink, OutputFormat format, const std::vector<ThirdOctaveBandRow>& rows) {
    char line[kMaxRecordLength];
    if (format == OutputFormat::csv) {
        sink.write("centre_hz,lower_hz,upper_hz,lines,rms_ms2,weighted_rms_ms2\n");
    }
    for (const ThirdOctaveBandRow& row : rows) {
        const std::size_t length =
            format == OutputFormat::csv
                ? formatBandCsvRow(line, row.nominalCentreHz, row.lowerEdgeHz, row.upperEdgeHz, row.lineCount,
                                   row.rms, row.weightedRms)
                : formatBandLine(line, row.nominalCentreHz, row.lowerEdgeHz, row.upperEdgeHz, row.lineCount,
                                 row.rms, row.weightedRms);
        sink.write(std::string_view(line, length));
    }
}

std::string excessText(const std::string& input, CurveId curve, const ExcessiveWeight& excess) {
    return input + ": " + std::string(curveName(curve)) + ": " + excessiveWeightText(excess) +
           "; no output was written for it";
}

// Reads, converts and weighs one input by every curve; writes its outputs.
class InputJob {
public:
    // `parts`: threads that weigh one large spectrum side by side.
    InputJob(const WeighOptions& options, const std::vector<WeightingCurve>& curves, const InputPlan& plan,
             unsigned parts)
        : options_(options), curves_(curves), plan_(plan), parts_(parts) {}

    InputResult run() {
        std::optional<TableRecords> records = read();
        if (!records) {
            return std::move(result_);
        }
        TableRecords& table = *records;
        if (table.firstFallingLine != 0) {
            result_.diagnostics +=
                "tarnwick: " + plan_.input + ":" + std::to_string(table.firstFallingLine) +
                ": warning: the frequency falls below the line before; points are weighed in "
                "file order, and with the table the pass ends at the first frequency above "
                "the curve's upper limit\n";
        }
        const double inputLevel = overallLevel(table.amp);
        std::vector<double> weighted(table.amp.size());
        for (const CurveOutputs& outputs : plan_.outputs) {
            weighCurve(table, inputLevel, outputs, weighted);
        }
        return std::move(result_);
    }

private:
    void fail(std::string message) {
        result_.diagnostics += "tarnwick: " + message + "\n";
        result_.errors.push_back({plan_.input, std::move(message)});
    }

    std::optional<TableRecords> read() {
        InputReading reading = readInput(plan_.input, options_.table, options_.units);
        if (!reading.records) {
            fail(std::move(reading.error));
        }
        return std::move(reading.records);
    }

    void weighCurve(const TableRecords& table, double inputLevel, const CurveOutputs& outputs,
                    std::vector<double>& weighted) {
        const WeightingCurve& curve = curves_[outputs.curve];
        OutputFile spectrum;
        if (!spectrum.open(outputs.spectrum)) {
            fail(outputs.spectrum + ": cannot create: " + reason(spectrum.error()));
            return;
        }
        OutputFile weights;
        if (outputs.weights && !weights.open(*outputs.weights)) {
            fail(*outputs.weights + ": cannot create: " + reason(weights.error()));
            return;
        }
        OutputFile bandFile;
        if (outputs.bands && !bandFile.open(*outputs.bands)) {
            fail(*outputs.bands + ": cannot create: " + reason(bandFile.error()));
            return;
        }
        std::unique_ptr<ThirdOctaveBandSums> bands;
        if (outputs.bands) {
            bands = std::make_unique<ThirdOctaveBandSums>();
            for (std::size_t i = 0; i < table.freq.size(); ++i) {
                bands->addLine(table.freq[i], table.amp[i]);
            }
        }
        OutputFile plotFile;
        if (outputs.plot && !plotFile.open(*outputs.plot)) {
            fail(*outputs.plot + ": cannot create: " + reason(plotFile.error()));
            return;
        }
        std::unique_ptr<PlotPoints> plot = outputs.plot ? std::make_unique<PlotPoints>() : nullptr;
        std::copy(table.amp.begin(), table.amp.end(), weighted.begin());
        WeighingSummary summary;
        OutputWriter::writeHeaders(options_.format, spectrum.sink(),
                                   outputs.weights ? &weights.sink() : nullptr);
        if (parts_ > 1 && table.freq.size() >= kSplitMinimum) {
            summary = weighInParts(table.freq, weighted, curve, parts_, options_.format, spectrum.sink(),
                                   outputs.weights ? &weights.sink() : nullptr, bands.get(), plot.get());
        } else {
            OutputWriter writer(options_.format, spectrum.sink(), outputs.weights ? &weights.sink() : nullptr,
                                bands.get(), plot.get());
            summary = weighPoints(table.freq, weighted, curve, writer);
        }
        if (summary.excess) {
            fail(excessText(plan_.input, curve.id, *summary.excess));
            return;
        }
        const std::vector<ThirdOctaveBandRow> bandRows =
            bands ? bands->rows() : std::vector<ThirdOctaveBandRow>{};
        if (bands) {
            writeBandLevels(bandFile.sink(), options_.format, bandRows);
        }
        const double level = std::sqrt(summary.sumOfSquares);
        if (plot) {
            drawPlot(plotFile.sink(), table, curve, inputLevel, level, *plot, bandRows);
        }
        for (OutputFile* file : {&spectrum, outputs.weights ? &weights : nullptr,
                                 outputs.bands ? &bandFile : nullptr, outputs.plot ? &plotFile : nullptr}) {
            if (file != nullptr && !file->commit()) {
                fail(file->path() + ": cannot write: " + reason(file->error()));
                return;
            }
        }
        SummaryRow row{plan_.input,       curve.id,
                       curve.mode,        options_.units,
                       table.headerLines, table.freq.size(),
                       summary.weighted,  table.freq.size() - summary.weighted,
                       inputLevel,        level,
                       outputs.spectrum,  outputs.weights,
                       outputs.bands,     outputs.plot};
        result_.rows.push_back(std::move(row));
    }

    // The plot of one input and one curve, from the very numbers the files
    // and the summary hold.
    void drawPlot(ByteSink& sink, const TableRecords& table, const WeightingCurve& curve, double inputLevel,
                  double level, const PlotPoints& points,
                  const std::vector<ThirdOctaveBandRow>& bandRows) const {
        BandTable decibels{};
        loadBandTable(decibels);
        std::vector<plot::BandLevel> steps;
        steps.reserve(bandRows.size());
        for (const ThirdOctaveBandRow& row : bandRows) {
            steps.push_back({row.lowerEdgeHz, row.upperEdgeHz, row.weightedRms});
        }
        plot::SpectrumPlotData data;
        data.inputFile = plan_.input == "-" ? "standard input" : plan_.input;
        data.curve = curve.id;
        data.unitsText = std::string(unitsLabel(options_.units));
        data.inputLevelText = levelText(inputLevel);
        data.weightedLevelText = levelText(level);
        data.frequencyHz = table.freq;
        data.inputRms = table.amp;
        data.weightedHz = points.weightedHz;
        data.weightedRms = points.weightedRms;
        data.gainHz = points.gainHz;
        data.gain = points.gain;
        data.gainSource = curve.mode == CurveMode::exact ? plot::GainSource::Exact : plot::GainSource::Table;
        if (isTableCurve(curve.id)) {
            data.bandCentreHz = std::span<const double>(decibels.fc, kBandCount);
            data.bandDb = std::span<const double>(curveValues(decibels, curve.id), kBandCount);
        }
        data.bandLevels = steps;
        sink.write(plot::spectrumPlotSvg(data));
    }

    const WeighOptions& options_;
    const std::vector<WeightingCurve>& curves_;
    const InputPlan& plan_;
    unsigned parts_;
    InputResult result_;
};

// The one-line progress counter on a terminal.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {}
    void show(std::size_t index, const std::string& input) const {
        if (shown_) {
            writeError("\r\x1b[Kweighing " + std::to_string(index + 1) + "/" + std::to_string(total_) + " " +
                       input);
        }
    }
    void clear() const {
        if (shown_) {
            writeError("\r\x1b[K");
        }
    }

private:
    std::size_t total_;
    bool shown_;
};

}  // namespace

std::string stemOf(const std::string& input) {
    if (input == "-") {
        return "stdin";
    }
    const std::filesystem::path path(input);
    std::string stem = path.stem().string();
    return stem.empty() ? path.filename().string() : stem;
}

int runWeigh(const WeighOptions& options) {
    if (options.output && (options.inputs.size() != 1 || options.curves.size() != 1)) {
        return usageError("weigh", "-o/--output names one output, but " +
                                       std::to_string(options.inputs.size()) + " input(s) and " +
                                       std::to_string(options.curves.size()) +
                                       " curve(s) give more; use -d/--output-dir");
    }
    std::map<std::string, const std::string*> stems;
    for (const std::string& input : options.inputs) {
        const auto [at, added] = stems.emplace(stemOf(input), &input);
        if (!added && !options.output) {
            return usageError("weigh", "the inputs " + *at->second + " and " + input +
                                           " have the same stem '" + at->first +
                                           "', so their outputs would have the same names");
        }
    }
    const std::vector<InputPlan> plans = planOutputs(options);
    if (const auto clash = outputThatIsAnInput(plans)) {
        return usageError("weigh", *clash);
    }
    if (!options.output && !makeDirectories(options.outputDirectory)) {
        reportError(options.outputDirectory + ": cannot create the output folder: " + reason(errno));
        return 1;
    }

    std::vector<WeightingCurve> curves;
    for (const CurveId id : options.curves) {
        curves.push_back(options.mode == CurveMode::exact ? exactCurve(id) : preparedTableCurve(id));
    }

    const std::size_t count = plans.size();
    std::vector<InputResult> results(count);
    const Progress progress(count);
    std::vector<SummaryRow> rows;
    std::vector<SummaryError> errors;
    auto collect = [&](std::size_t index) {
        if (!results[index].diagnostics.empty()) {
            progress.clear();
            writeError(results[index].diagnostics);
        }
        std::move(results[index].rows.begin(), results[index].rows.end(), std::back_inserter(rows));
        std::move(results[index].errors.begin(), results[index].errors.end(), std::back_inserter(errors));
        results[index] = InputResult{};
    };

    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(count)));
    // Threads left over by the inputs weigh each large spectrum in parts.
    const unsigned parts = std::max(1u, options.jobs / jobs);
    if (jobs == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            progress.show(i, plans[i].input);
            results[i] = InputJob(options, curves, plans[i], parts).run();
            collect(i);
        }
    } else {
        // The main thread is one of the `jobs` workers. The worker that
        // finishes the input next in order collects it and every finished
        // input after it, so that no thread wakes only to collect: a waiting
        // collector would take a core from a worker at every input.
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::vector<char> done(count, 0);
        std::size_t nextToCollect = 0;  // guarded by `mutex`, as are `done` and `results`
        progress.show(0, plans[0].input);
        auto work = [&] {
            for (std::size_t i = next++; i < count; i = next++) {
                InputResult result = InputJob(options, curves, plans[i], parts).run();
                const std::lock_guard<std::mutex> lock(mutex);
                results[i] = std::move(result);
                done[i] = 1;
                while (nextToCollect < count && done[nextToCollect] != 0) {
                    collect(nextToCollect);
                    if (++nextToCollect < count) {
                        progress.show(nextToCollect, plans[nextToCollect].input);
                    }
                }
            }
        };
        std::vector<std::thread> workers;
        for (unsigned w = 1; w < jobs; ++w) {
            workers.emplace_back(work);
        }
        work();
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    progress.clear();

    const bool dataOnStandardOutput = options.output && *options.output == "-";
    if (!options.quiet && !dataOnStandardOutput) {
        if (!writeOutput(formatSummary(options.summary, rows, errors))) {
            reportError("standard output: cannot write: " + reason(errno));
            return 1;
        }
    }
    return errors.empty() ? 0 : 1;
}

}  // namespace tarnwick::cli
