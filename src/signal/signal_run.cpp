/*
 * Weighs recorded time histories block by block and writes their CSV rows and plot traces as the
 * samples arrive. weighRecord makes a RecordRun, which readRecord drives through its FrameSink
 * overrides, begin and then frames. Frames are scaled and fed to the pass, either inline or on one
 * OrderedJobs worker. The pass calls back into the same run's weighted and runningRms overrides,
 * which fill CsvRows, RunningRmsRows and plot traces. drain must come before finish, and finish
 * runs only after a successful read. runSignal spreads inputs over jobs: open, weigh and close run
 * on a worker, and deliver runs in input order.
 */
#include "signal/signal_run.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>

#include "common/notation.hpp"
#include "common/ordered_jobs.hpp"
#include "common/shortest.hpp"
#include "plot/time_history_plot.hpp"

namespace tarnwick {
namespace {

// Blocks read ahead of the pass when it runs on a thread of its own.
constexpr std::size_t kBlocksInFlight = 3;

// Bytes of text gathered before they go to a sink.
constexpr std::size_t kTextFlush = std::size_t{1} << 16;

// Rows of time and values as CSV text: the shortest numbers that read back
// to the same doubles, commas, LF.
class CsvRows {
public:
    // Holds the sink by reference, so the sink must outlive the writer. The destructor flushes, so
    // rows still buffered are written even without a final flush call.
    explicit CsvRows(ByteSink& sink) : sink_(sink) {}
    CsvRows(const CsvRows&) = delete;
    CsvRows& operator=(const CsvRows&) = delete;
    ~CsvRows() { flush(); }

    // Assigns rather than appends, so it must come before any row; channels {"x","y"} give
    // "time_s,x,y".
    void header(const std::vector<std::string>& channels) {
        text_ = "time_s";
        for (const std::string& name : channels) {
            text_ += ",";
            text_ += name;
        }
        text_ += "\n";
    }
    // A row of `time` and one value at `values` + c·stride for each channel c.
    void row(double time, const double* values, std::size_t channels, std::size_t stride) {
        // writeShortest fills this buffer and returns the number of characters, which is all that
        // is appended.
        char line[32];
        text_.append(line, writeShortest(line, time));
        for (std::size_t c = 0; c < channels; ++c) {
            text_ += ',';
            // The channels of one sample lie `stride` doubles apart.
            text_.append(line, writeShortest(line, values[c * stride]));
        }
        text_ += '\n';
        // Text is handed on in pieces of at least 64 KiB, so memory stays bounded whatever the
        // record's length.
        if (text_.size() >= kTextFlush) {
            flush();
        }
    }
    void flush() {
        if (!text_.empty()) {
            sink_.write(text_);
            text_.clear();
        }
    }

private:
    ByteSink& sink_;
    std::string text_;
};

// The rows of the running RMS that its file keeps (see signal_run.hpp): a
// row every `step` samples from the first full window, a row where a
// channel's running RMS rises above all before it, the last row.
class RunningRmsRows {
public:
    // highest_ starts at -1 so that the first running RMS of each channel, never negative, counts
    // as a new high.
    RunningRmsRows(ByteSink& sink, std::size_t channels, std::uint64_t step, double startS, double rateHz)
        : csv_(sink),
          channels_(channels),
          step_(step),
          startS_(startS),
          rateHz_(rateHz),
          highest_(channels, -1.0),
          pending_(channels) {}

    CsvRows& csv() { return csv_; }

    void block(const SignalBlock& block) {
        for (std::size_t i = 0; i < block.length; ++i) {
            const std::uint64_t sample = block.firstSample + i;
            // The grid is anchored on the first sample the pass hands over, not on sample 0.
            if (!begun_) {
                begun_ = true;
                nextGrid_ = sample;
            }
            const double* values = block.values + i;
            for (std::size_t c = 0; c < channels_; ++c) {
                // A later high of the same channel overwrites the pending copy, so only each
                // channel's latest high before the next written row survives.
                if (values[c * block.stride] > highest_[c]) {
                    highest_[c] = values[c * block.stride];
                    pending_[c].sample = sample;
                    pending_[c].values.assign(channels_, 0.0);
                    for (std::size_t k = 0; k < channels_; ++k) {
                        pending_[c].values[k] = values[k * block.stride];
                    }
                    pending_[c].set = true;
                }
            }
            // Pending highs are written before the grid row, which keeps rows in sample order.
            // With step 10 from sample 500, a high at 503 is written just before row 510. A high
            // on the grid sample itself is not below `before`, so the grid row carries it alone.
            if (sample == nextGrid_) {
                writePending(sample);
                write(sample, values, block.stride);
                nextGrid_ += step_;
            } else {
                // Off-grid samples are remembered so that finish can write the part's last sample.
                // last_ is not cleared by a grid row; finish compares it with written_.
                last_.sample = sample;
                last_.values.assign(channels_, 0.0);
                for (std::size_t k = 0; k < channels_; ++k) {
                    last_.values[k] = values[k * block.stride];
                }
                last_.set = true;
            }
        }
    }

    void finish() {
        // last_.sample + 1 lets a high at the very last sample be written by writePending. That
        // write sets written_ to the same sample, so the check below does not repeat the row.
        // Without any block, nothing is set and nothing is written.
        const std::uint64_t end = last_.set ? last_.sample + 1 : nextGrid_;
        writePending(end);
        if (last_.set && last_.sample > written_) {
            // last_.values is packed, hence stride 1.
            write(last_.sample, last_.values.data(), 1);
        }
        csv_.flush();
    }

private:
    // A copy of one sample's values across all channels, packed; `set` marks it as waiting to be
    // written.
    struct Row {
        std::uint64_t sample = 0;
        std::vector<double> values;
        bool set = false;
    };

    // Records the latest sample written, which finish compares with last_.
    void write(std::uint64_t sample, const double* values, std::size_t stride) {
        csv_.row(startS_ + static_cast<double>(sample) / rateHz_, values, channels_, stride);
        written_ = sample;
    }

    // The rows of new highs before `before`, in the order of their samples.
    void writePending(std::uint64_t before) {
        // Channels with a new high at the same sample hold identical rows, so only one is written.
        // Every pending row is then cleared; any at `before` is the grid sample itself, whose row
        // holds the same values.
        std::vector<Row*> rows;
        for (Row& row : pending_) {
            if (row.set && row.sample < before &&
                std::none_of(rows.begin(), rows.end(),
                             [&row](const Row* r) { return r->sample == row.sample; })) {
                rows.push_back(&row);
            }
        }
        std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return a->sample < b->sample; });
        for (const Row* row : rows) {
            write(row->sample, row->values.data(), 1);
        }
        for (Row& row : pending_) {
            row.set = false;
        }
    }

    CsvRows csv_;
    std::size_t channels_;
    std::uint64_t step_;
    double startS_;
    double rateHz_;
    // The highest running RMS so far, per channel.
    std::vector<double> highest_;
    std::vector<Row> pending_;  // per channel: its latest new high since the last row written
    Row last_;                  // the latest sample not written
    // The next sample to get a grid row; it advances by step_.
    std::uint64_t nextGrid_ = 0;
    std::uint64_t written_ = 0;
    bool begun_ = false;
};

// One curve's outputs while the record is weighed.
struct CurveOutput {
    // Each pointer is null when the curve's sink is null, and traces stay empty without a plot.
    std::unique_ptr<CsvRows> weighted;
    std::unique_ptr<RunningRmsRows> running;
    std::vector<plot::ChannelTrace> traces;  // with a plot
};

// Weighs one record as it is read: the frames scaled to m/s² into the
// pass, the pass's blocks into the outputs.
class RecordRun final : public FrameSink, public SignalSink {
public:
    // Keeps the request by reference and the sinks as a span, so both must outlive the run.
    RecordRun(const SignalRequest& request, std::span<const SignalCurveSinks> sinks)
        : request_(request), sinks_(sinks) {}

    // One weighting plan per curve, in request order, so a block's curveIndex also indexes
    // outputs_ and sinks_.
    Result<void> begin(const RecordLayout& layout) override {
        layout_ = layout;
        SignalPassSetup setup;
        setup.channelCount = layout.channels.size();
        for (const CurveId curve : request_.curves) {
            std::optional<WeightingPlan> plan = designWeighting(curve, layout.rateHz);
            if (!plan) {
                return textError("the rate " + numberText(layout.rateHz) + " Hz is not a rate");
            }
            setup.plans.push_back(*plan);
        }
        setup.part = partFromSeconds(request_.fromS, request_.toS, layout.rateHz);
        setup.windowSamples = runningRmsWindow(request_.tauS, layout.rateHz);
        if (setup.windowSamples == 0) {
            return textError("the running RMS's time " + numberText(request_.tauS) +
                             " s is less than half a sample at " + numberText(layout.rateHz) + " Hz");
        }
        // A window of 1000 samples gives a row every 100 samples; a window of 5 gives 1, not 0.
        const std::uint64_t step = std::max<std::uint64_t>(1, setup.windowSamples / 10);
        outputs_.resize(sinks_.size());
        for (std::size_t k = 0; k < sinks_.size(); ++k) {
            const SignalCurveSinks& sinks = sinks_[k];
            CurveOutput& output = outputs_[k];
            if (sinks.weighted != nullptr) {
                output.weighted = std::make_unique<CsvRows>(*sinks.weighted);
                output.weighted->header(layout.channels);
                // The pass is asked for weighted or running RMS blocks only when some output of
                // some curve uses them; a plot uses both.
                setup.handWeighted = true;
            }
            if (sinks.runningRms != nullptr) {
                output.running = std::make_unique<RunningRmsRows>(*sinks.runningRms, layout.channels.size(),
                                                                  step, layout.startS, layout.rateHz);
                output.running->csv().header(layout.channels);
                setup.handRunningRms = true;
            }
            if (sinks.plot) {
                output.traces.resize(layout.channels.size());
                for (std::size_t c = 0; c < layout.channels.size(); ++c) {
                    output.traces[c].name = layout.channels[c];
                }
                setup.handWeighted = true;
                setup.handRunningRms = true;
            }
        }
        std::variant<SignalPass, SignalSetupError> made = SignalPass::make(std::move(setup));
        if (std::holds_alternative<SignalSetupError>(made)) {
            // Of the setup errors, only --from after --to gets its own message.
            return textError(request_.fromS > request_.toS ? "--from is after --to"
                                                           : "the signal pass cannot be set up");
        }
        pass_.emplace(std::move(std::get<SignalPass>(made)));
        // kBlocksInFlight + 1 buffers form a ring, one more than the blocks allowed in flight, so
        // the buffer being filled is not one a queued job still reads.
        if (request_.threads > 1) {
            jobs_.emplace(1, kBlocksInFlight);
            blocks_.resize(kBlocksInFlight + 1);
        }
        return {};
    }

    Result<void> frames(std::span<const double> frames) override {
        if (jobs_) {
            jobs_->waitForRoom();
        }
        // Without jobs there is one buffer, reused each call because the pass has weighed it
        // before feed returns.
        std::vector<double>& scaled = blocks_[fed_++ % blocks_.size()];
        scaled.resize(frames.size());
        const double factor = request_.factor;
        bool finite = true;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            scaled[i] = frames[i] * factor;
            // An overflow to infinity, such as a huge sample times 9.81, or a NaN in the input
            // fails the whole read.
            finite = finite && std::isfinite(scaled[i]);
        }
        if (!finite) {
            return textError("a sample times the scale is too large for a double");
        }
        if (!jobs_) {
            pass_->feed(scaled, this);
            return {};
        }
        // The pass weighs this block on the other thread while the next is read.
        jobs_->add([] {}, [this, &scaled] { pass_->feed(scaled, this); });
        return {};
    }

    // Waits until every block read has been weighed.
    void drain() {
        if (jobs_) {
            jobs_->finish();
            jobs_.reset();
        }
    }

    // One CSV row per weighted sample, stamped with the record's own time.
    void weighted(const SignalBlock& block) override {
        CurveOutput& output = outputs_[block.curveIndex];
        if (output.weighted) {
            for (std::size_t i = 0; i < block.length; ++i) {
                output.weighted->row(timeOf(block.firstSample + i), block.values + i, block.channelCount,
                                     block.stride);
            }
        }
        for (std::size_t c = 0; c < output.traces.size(); ++c) {
            for (const double value : block.channel(c)) {
                output.traces[c].weighted.add(value);
            }
        }
    }

    void runningRms(const SignalBlock& block) override {
        CurveOutput& output = outputs_[block.curveIndex];
        if (output.running) {
            output.running->block(block);
        }
        for (std::size_t c = 0; c < output.traces.size(); ++c) {
            plot::ChannelTrace& trace = output.traces[c];
            // The running RMS starts later than the weighted signal, so the trace keeps the sample
            // of its first value.
            if (trace.runningRms.samples() == 0) {
                trace.runningFirst = block.firstSample;
            }
            for (const double value : block.channel(c)) {
                trace.runningRms.add(value);
            }
        }
    }

    // Completes the pass and the report of a record read in full.
    void finish(const std::string& input, SignalReport& report) {
        // Called with this run as sink, before the outputs below are flushed and finished.
        pass_->finish(this);
        const SignalPassSetup& setup = pass_->setup();
        const double rate = layout_.rateHz;
        const std::uint64_t frames = pass_->samples();
        // With toS infinite, part.end lies past the record, so 1000 frames at 100 Hz give toS =
        // 10.
        const std::uint64_t end = std::min(setup.part.end, frames);
        report.fromS = static_cast<double>(setup.part.first) / rate;
        report.toS = static_cast<double>(end) / rate;
        // A part starting at or after the end leaves results empty, and the error carries the
        // input's name.
        if (setup.part.first >= frames) {
            report.record = textError("the part from " + numberText(request_.fromS) +
                                      " s starts at or after the end of the record (" +
                                      numberText(static_cast<double>(frames) / rate) + " s)");
            report.record.error().file = input;
            return;
        }
        // Results go channel by channel, each by curve in request order, which SignalReport
        // documents.
        for (std::size_t c = 0; c < setup.channelCount; ++c) {
            for (std::size_t k = 0; k < setup.plans.size(); ++k) {
                SignalResult result;
                result.channel = c;
                result.curve = k;
                result.figures = *pass_->figures(c, k);
                result.warnings =
                    signalWarnings(result.figures, setup.plans[k], request_.tauS, setup.windowSamples);
                report.results.push_back(std::move(result));
            }
        }
        // One entry per curve; curves without a plot keep an empty string.
        report.plots.resize(outputs_.size());
        for (std::size_t k = 0; k < outputs_.size(); ++k) {
            CurveOutput& output = outputs_[k];
            if (output.weighted) {
                output.weighted->flush();
            }
            if (output.running) {
                output.running->finish();
            }
            if (sinks_[k].plot) {
                report.plots[k] = plotOf(input, k, report);
            }
        }
    }

private:
    static std::string numberText(double value) {
        char text[32];
        return std::string(text, writeShortest(text, value));
    }

    double timeOf(std::uint64_t sample) const {
        return layout_.startS + static_cast<double>(sample) / layout_.rateHz;
    }

    std::string plotOf(const std::string& input, std::size_t curve, const SignalReport& report) {
        plot::TimeHistoryPlotData data;
        // "-" names standard input.
        data.inputFile = input == "-" ? "standard input" : input;
        data.curve = request_.curves[curve];
        data.unitsText = request_.unitsText;
        data.rateHz = layout_.rateHz;
        data.fromS = report.fromS;
        data.toS = report.toS;
        data.recordS = static_cast<double>(pass_->samples()) / layout_.rateHz;
        data.title = request_.plotTitle;
        data.size = request_.plotSize;
        if (!request_.plotIdPrefix.empty()) {
            data.idPrefix = request_.plotIdPrefix + std::string(curveName(data.curve)) + "-";
        }
        // The traces are moved out, so each curve's plot can be drawn only once.
        data.channels = std::move(outputs_[curve].traces);
        // Each channel's trace gets a_w, and MTVV with its time when there is one, from this
        // curve's results.
        for (const SignalResult& result : report.results) {
            if (result.curve == curve) {
                plot::ChannelTrace& trace = data.channels[result.channel];
                trace.aw = result.figures.aw;
                if (result.figures.mtvv) {
                    trace.mtvv = result.figures.mtvv->value;
                    trace.mtvvTimeS = result.figures.mtvv->timeS;
                }
            }
        }
        return plot::timeHistoryPlotSvg(data);
    }

    const SignalRequest& request_;
    std::span<const SignalCurveSinks> sinks_;
    RecordLayout layout_;
    std::optional<SignalPass> pass_;
    std::vector<CurveOutput> outputs_;
    std::vector<std::vector<double>> blocks_ = std::vector<std::vector<double>>(1);  // frames scaled, in turn
    std::uint64_t fed_ = 0;
    // With a second thread: the pass weighs each block there; last, so that
    // it is ended first.
    std::optional<OrderedJobs> jobs_;
};

// Figures in warning texts, with precision 4 through notation::generalString.
std::string figureText(double value) {
    return notation::generalString(value, 4);
}

}  // namespace

// Warnings come in a fixed order: rate, short, crest factor, MTVV ratio, VDV ratio. The last three
// follow the flags in figures.warnings, and "short" follows a missing MTVV.
std::vector<SignalWarning> signalWarnings(const SignalFigures& figures, const WeightingPlan& plan,
                                          double tauS, std::uint64_t windowSamples) {
    std::vector<SignalWarning> warnings;
    const std::string name(curveName(plan.curve));
    if (rateTooLow(plan)) {
        warnings.push_back({"rate", "the rate " + figureText(plan.rateHz) + " Hz is below the " +
                                        figureText(plan.neededRateHz) + " Hz that " + name +
                                        " needs (twice its upper band-limiting frequency): vibration above " +
                                        figureText(plan.rateHz / 2) + " Hz is not in the record"});
    }
    if (!figures.mtvv) {
        warnings.push_back({"short", "the part is too short for one window of the running RMS (" +
                                         figureText(tauS) + " s, " + std::to_string(windowSamples) +
                                         " samples; the part has " + std::to_string(figures.samples) +
                                         "): no MTVV"});
    }
    const std::string advice =
        ": the basic RMS method may underestimate this vibration; judge it by MTVV or VDV";
    if (figures.warnings.crestFactor) {
        warnings.push_back(
            {"crest_factor", "crest factor " + figureText(*figures.crestFactor) + " is above 9" + advice});
    }
    if (figures.warnings.mtvvRatio) {
        warnings.push_back(
            {"mtvv_ratio", "MTVV/a_w " + figureText(*figures.mtvvRatio) + " is above 1.5" + advice});
    }
    if (figures.warnings.vdvRatio) {
        warnings.push_back(
            {"vdv_ratio", "VDV/(a_w T^1/4) " + figureText(*figures.vdvRatio) + " is above 1.75" + advice});
    }
    return warnings;
}

SignalReport weighRecord(const std::string& input, const SignalRequest& request,
                         std::span<const SignalCurveSinks> sinks) {
    SignalReport report;
    // The run lives on this stack frame across the read, the drain and the finish.
    RecordRun run(request, sinks);
    report.record = readRecord(input, request.record, run);
    run.drain();
    // After a failed read, the report keeps readRecord's error and no results.
    if (report.record) {
        run.finish(input, report);
    }
    return report;
}

void runSignal(const SignalRequest& request, std::span<const std::string> inputs, unsigned threads,
               SignalOutputs& outputs) {
    std::vector<SignalReport> reports(inputs.size());
    // Inputs side by side; a thread the inputs leave over weighs an input
    // while it is read.
    const unsigned jobs = std::max(1u, std::min(threads, static_cast<unsigned>(inputs.size())));
    SignalRequest each = request;
    each.threads = std::max(1u, threads / jobs);
    runInOrder(
        inputs.size(), jobs,
        [&](std::size_t i) {
            // A failed open skips the read and makes the open's error the report; close is still
            // called either way.
            Result<std::vector<SignalCurveSinks>> sinks = outputs.open(i);
            if (!sinks) {
                reports[i].record = std::move(sinks).error();
            } else {
                reports[i] = weighRecord(inputs[i], each, *sinks);
            }
            outputs.close(i, reports[i]);
        },
        [&](std::size_t i) {
            outputs.deliver(i, reports[i]);
            // The delivered report is replaced by an empty one, freeing its results and plots.
            reports[i] = SignalReport{};
        });
}

}  // namespace tarnwick
