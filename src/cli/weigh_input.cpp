#include "cli/weigh_input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "cli/diagnostics.hpp"
#include "cli/output_file.hpp"
#include "spectrum/table_file.hpp"
#include "weighing/weighing.hpp"
#include "weighing/weighing_plot.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

// The files of one curve's outputs, or the error of the one that could not
// be opened (the others are then dropped).
struct CurveFiles {
    const CurveOutputs* outputs = nullptr;
    OutputFile spectrum;
    OutputFile weights;
    OutputFile bands;
    OutputFile plot;
    std::optional<Error> openError;

    // The files of the outputs asked for, in the order they are opened and
    // committed, each with its name.
    std::vector<std::pair<OutputFile*, const std::string*>> asked() {
        std::vector<std::pair<OutputFile*, const std::string*>> files{{&spectrum, &outputs->spectrum}};
        for (const auto& [file, path] :
             {std::pair{&weights, &outputs->weights}, std::pair{&bands, &outputs->bands},
              std::pair{&plot, &outputs->plot}}) {
            if (*path) {
                files.emplace_back(file, &**path);
            }
        }
        return files;
    }

    // Opens every output (under a temporary name when `temporary`); on a
    // failure keeps its error and drops those already opened.
    bool open(bool temporary) {
        for (const auto& [file, path] : asked()) {
            Result<void> opened = temporary ? file->openTemporary(*path) : file->open(*path);
            if (!opened) {
                openError = std::move(opened).error();
                discardAll();
                return false;
            }
        }
        return true;
    }

    // Drops every output of the curve (a file never opened, or already
    // given its name, has nothing to drop).
    void discardAll() {
        for (const auto& [file, path] : asked()) {
            file->discard();
        }
    }

    CurveSinks sinks() {
        return {&spectrum.sink(), outputs->weights ? &weights.sink() : nullptr,
                outputs->bands ? &bands.sink() : nullptr, outputs->plot.has_value()};
    }
};

class InputJob {
public:
    InputJob(const WeighOptions& options, const std::vector<WeightingCurve>& curves, const InputPlan& plan,
             unsigned parts)
        : options_(options),
          curves_(curves),
          plan_(plan),
          parts_(parts),
          channelCount_(std::max<std::size_t>(options.channels.size(), 1)),
          files_(plan.outputs.size()) {
        for (std::size_t k = 0; k < files_.size(); ++k) {
            files_[k].outputs = &plan.outputs[k];
        }
    }

    InputResult run() {
        const bool done = withinMemory([this] {
            if (canStream()) {
                weighWhileReading();
            } else {
                weighWholeTable();
            }
        });
        if (!done) {
            // Memory ran out outside one curve's pass: every output of the
            // input not yet committed is dropped, and the input fails.
            for (CurveFiles& files : files_) {
                files.discardAll();
            }
            fail(memoryFailure(plan_.input, records_ != 0 ? std::optional(records_) : std::nullopt));
        }
        return std::move(result_);
    }

private:
    // Whether the input can be weighed while it is read: every output goes
    // under a temporary name (a failure found later in the input then
    // leaves nothing behind), and no plot, which draws the whole input, is
    // asked for.
    bool canStream() const {
        if (options_.plot) {
            return false;
        }
        for (const CurveOutputs& outputs : plan_.outputs) {
            for (const auto& path :
                 {std::optional<std::string>(outputs.spectrum), outputs.weights, outputs.bands}) {
                if (path && writesInPlace(*path)) {
                    return false;
                }
            }
        }
        return true;
    }

    const WeightingCurve& curveOf(const CurveFiles& files) const { return curves_[files.outputs->curve]; }

    // Every curve's outputs open under temporary names (the errors kept
    // for when the input has been read), then one pass for each channel as
    // the input is read.
    void weighWhileReading() {
        std::vector<WeighRequest> requests(
            channelCount_, WeighRequest{options_.units,
                                        options_.format,
                                        {},
                                        std::max(1u, parts_ / static_cast<unsigned>(channelCount_))});
        for (CurveFiles& files : files_) {
            if (files.open(true)) {
                requests[files.outputs->channel].curves.push_back({&curveOf(files), files.sinks()});
            }
        }
        ChannelsReport report =
            weighChannels(plan_.input, columnOptions(options_), options_.magnitudes, requests);
        if (!report.reading) {
            fail(report.reading.error());
            return;  // the outputs are dropped with files_
        }
        warnOfTable(*report.reading);
        std::vector<std::size_t> done(channelCount_, 0);
        for (CurveFiles& files : files_) {
            if (files.openError) {
                fail(*files.openError);
                continue;
            }
            const std::size_t channel = files.outputs->channel;
            WeighReport& weighing = report.channels[channel];
            finishCurve(files, weighing, std::move(weighing.curves[done[channel]++]), *report.reading);
        }
    }

    // The whole table first; then each curve's outputs opened and its pass
    // made over the channel's table, one curve after the other.
    void weighWholeTable() {
        Result<ChannelTable> table =
            readChannelTableFile(plan_.input, columnOptions(options_), options_.magnitudes, options_.units);
        if (!table) {
            fail(table.error());
            return;
        }
        records_ = table->summary.rowCount;
        warnOfTable(table->summary);
        for (CurveFiles& files : files_) {
            if (!files.open(false)) {
                fail(*files.openError);
                continue;
            }
            // Memory that runs out for one curve's pass or plot fails that
            // curve; the next may still fit once its memory is given back.
            if (!withinMemory([&] { weighCurveOfTable(files, *table); })) {
                files.discardAll();
                fail(memoryFailure(plan_.input, records_));
            }
        }
    }

    void weighCurveOfTable(CurveFiles& files, const ChannelTable& table) {
        const std::vector<double>& amp = table.channels[files.outputs->channel];
        // The magnitudes are in RMS m/s² already. One thread: the table is
        // in memory, and copying it out to blocks for more threads costs
        // more than they save (measured with --plot on a million records).
        const WeighRequest request{Units::ms2Rms, options_.format, {{&curveOf(files), files.sinks()}}, 1};
        WeighReport report = weighTable(request, table.freq, amp);
        Result<CurveFigures> figures = std::move(report.curves.front());
        if (figures && files.outputs->plot) {
            plot::RenderResult rendered = plot::renderSvg(
                weighingPlotSvg(plan_.input, options_.units, curveOf(files), report.inputLevel, table.freq,
                                amp, *figures, options_.title, options_.plotSize),
                options_.plotFormat, options_.plotSize);
            if (auto* failure = std::get_if<plot::RenderError>(&rendered)) {
                Error error = textError(failure->message);
                error.file = *files.outputs->plot;
                figures = std::move(error);
            } else {
                files.plot.sink().write(std::get<std::string>(rendered));
            }
        }
        finishCurve(files, report, std::move(figures), table.summary);
    }

    // The name of the channel of `files` in the summary, with --channels.
    std::optional<std::string> channelOf(const CurveFiles& files, const ColumnTableSummary& table) const {
        if (options_.channels.empty()) {
            return std::nullopt;
        }
        return table.layout.names[files.outputs->channel];
    }

    // The end of one curve: the message of its failure, or its files given
    // their names and its summary row.
    void finishCurve(CurveFiles& files, const WeighReport& report, Result<CurveFigures> figures,
                     const ColumnTableSummary& table) {
        const WeightingCurve& curve = curveOf(files);
        if (!std::isfinite(report.inputLevel)) {
            // An error of the input, told once for all its curves.
            if (!overflowTold_) {
                overflowTold_ = true;
                Error error = textError(std::string(kInputLevelOverflowText));
                error.file = plan_.input;
                fail(error);
            }
            files.discardAll();
            return;
        }
        if (!figures) {
            Error error = std::move(figures).error();
            error.file = plan_.input;
            error.text =
                std::string(curveName(curve.id)) + ": " + error.text + "; no output was written for it";
            fail(error);
            files.discardAll();
            return;
        }
        for (const auto& [file, path] : files.asked()) {
            if (Result<void> committed = file->commit(); !committed) {
                fail(committed.error());
                files.discardAll();
                return;
            }
        }
        const CurveOutputs& outputs = *files.outputs;
        const auto records = static_cast<std::size_t>(report.records);
        const auto weighted = static_cast<std::size_t>(figures->weightedPoints);
        result_.rows.push_back({plan_.input, channelOf(files, table), curve.id, curve.mode, options_.units,
                                table.headerLines, records, weighted, records - weighted, report.inputLevel,
                                figures->weightedLevel, outputs.spectrum, outputs.weights, outputs.bands,
                                outputs.plot});
    }

    void fail(const Error& error) {
        const std::string message = errorText(error);
        result_.diagnostics += messageLine(message);
        result_.errors.push_back({plan_.input, message});
    }

    void warn(const std::string& message) {
        result_.diagnostics += messageLine(message);
        result_.warnings.push_back({plan_.input, message});
    }

    // The warnings of a table read: a frequency that falls, a magnitude
    // below zero in a channel (its files are written as the dialogue would
    // write them all the same).
    void warnOfTable(const ColumnTableSummary& table) {
        if (table.firstFallingLine != 0) {
            warn(
                plan_.input + ":" + std::to_string(table.firstFallingLine) +
                ": warning: the frequency falls below the line before; points are weighed in file order, and "
                "with the table the pass ends at the first frequency above the curve's upper limit");
        }
        if (!refusesNegatives(options_.magnitudes)) {
            return;
        }
        for (std::size_t c = 0; c < table.firstNegative.size(); ++c) {
            const TablePlace& place = table.firstNegative[c];
            if (place.line == 0) {
                continue;
            }
            const std::string channel =
                options_.channels.empty() ? "" : " (channel " + table.layout.names[c] + ")";
            Error warning =
                textError("warning: " + negativeMagnitudeText(place.value, "it is weighed as read" + channel,
                                                              looksLikeTimeHistory(table.notes)));
            warning.file = plan_.input;
            warning.line = place.line;
            warning.column = place.column;
            warn(errorText(warning));
        }
    }

    const WeighOptions& options_;
    const std::vector<WeightingCurve>& curves_;
    const InputPlan& plan_;
    unsigned parts_;
    std::size_t channelCount_;
    std::uint64_t records_ = 0;  // the records of the input, once known
    bool overflowTold_ = false;  // the input level's overflow has been reported
    std::vector<CurveFiles> files_;
    InputResult result_;
};

}  // namespace

InputResult weighInputToFiles(const WeighOptions& options, const std::vector<WeightingCurve>& curves,
                              const InputPlan& plan, unsigned parts) {
    return InputJob(options, curves, plan, parts).run();
}

}  // namespace tarnwick::cli
