// The signal run: recorded time histories weighed by one or more curves,
// channel by channel, with the figures of ISO 2631-1 for each, and the
// texts of every output going to the sinks the caller chose.
//
// One request in, one report per input out, as the weighing engine does
// for spectra: inputs side by side on the one scheduler
// (common/ordered_jobs.hpp), their reports handed on in input order. Each
// input is read and weighed block by block (signal/record_reader.hpp,
// signal/signal_pass.hpp): memory stays at the pass's chunks and windows,
// one buffer of the input, and for a plot a few thousand points a channel,
// whatever the length of the record.
//
//   weighted CSV      time_s, then one column per channel named as in the
//                     input: every weighted sample, m/s²
//   running RMS CSV   time_s, then one column per channel: the running RMS
//                     at a row at least every τ/10 (every max(1, floor(N/10))
//                     samples from the first full window on), at every
//                     sample where a channel's running RMS rises above all
//                     before it within the part (so at each channel's MTVV),
//                     and at the part's last sample
//   plot              signal/time_history_plot.hpp's SVG, one per curve
//
// Times in the files are the record's own: t_first + i/fs (t_first is 0
// without a time column); the figures' times (from, to, MTVV) count from
// the record's first sample.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_sink.hpp"
#include "common/result.hpp"
#include "curves/curve_id.hpp"
#include "plot/plot_size.hpp"
#include "signal/record_reader.hpp"
#include "signal/signal_pass.hpp"

namespace tarnwick {

// Where the outputs of one curve go; a null sink is not written.
struct SignalCurveSinks {
    ByteSink* weighted = nullptr;
    ByteSink* runningRms = nullptr;
    bool plot = false;  // draw the plot (SignalReport::plots)
};

struct SignalRequest {
    std::vector<CurveId> curves;  // the curves of the results, in this order
    double factor = 1.0;          // a sample times this is in m/s² (the scale, and 9.81 for g)
    RecordOptions record;
    double fromS = 0;  // the part whose figures are given, in seconds from the first sample
    double toS = std::numeric_limits<double>::infinity();
    double tauS = 1.0;  // the running RMS's integration time
    // Threads for one input (weighRecord): 2 or more weigh it on a second
    // thread while it is read; runSignal sets it from the threads the
    // inputs leave over.
    unsigned threads = 1;
    // For the plots: the units the samples were read in ("g", "m/s²"), and
    // the user's title and size.
    std::string unitsText;
    std::string plotTitle;
    plot::PlotSize plotSize = plot::kDefaultPlotSize;
    // Put with the curve's name before every id of each plot ("x-" gives
    // "x-Wk-..."), for several plots in one HTML page; empty: no prefix.
    std::string plotIdPrefix;
};

// A warning of one channel by one curve: a short name ("rate",
// "short", "crest_factor", "mtvv_ratio", "vdv_ratio") and its sentence.
struct SignalWarning {
    std::string key;
    std::string text;
};

// The figures of one channel by one curve, with their warnings.
struct SignalResult {
    std::size_t channel = 0;  // in the order of the layout's channels
    std::size_t curve = 0;    // in the order of the request's curves
    SignalFigures figures;
    // Each a sentence: the basic method's limits exceeded, a rate too low
    // for the curve, a part too short for one window.
    std::vector<SignalWarning> warnings;
};

struct SignalReport {
    // The record's layout (its rate, first time, channels and frames), or
    // the error that ended the input; the outputs are then to be dropped.
    Result<RecordLayout> record = textError("not read");
    double fromS = 0;  // the part, in seconds from the first sample: first/fs and end/fs
    double toS = 0;
    std::vector<SignalResult> results;  // channel by channel, each curve by curve
    std::vector<std::string> plots;     // an SVG per curve whose sinks asked for one, else empty
};

// Reads `input` ("-": standard input) by the request and weighs it, writing
// its outputs to `sinks` (one per curve of the request) as it goes. Never
// prints; safe to call for several inputs at once.
SignalReport weighRecord(const std::string& input, const SignalRequest& request,
                         std::span<const SignalCurveSinks> sinks);

// The outputs of a run over several inputs, as the caller keeps them.
class SignalOutputs {
public:
    // Before input `index` is read, on any thread: the sinks of each curve,
    // or the error of an output that could not be opened (the input is then
    // not read, and that error is its report's).
    virtual Result<std::vector<SignalCurveSinks>> open(std::size_t index) = 0;
    // After input `index` was weighed, on the same thread: its outputs are
    // to be completed (or dropped when the report is an error); an error of
    // completing them may be put in the report.
    virtual void close(std::size_t index, SignalReport& report) = 0;
    // In input order, one at a time: the input's report.
    virtual void deliver(std::size_t index, SignalReport& report) = 0;

protected:
    SignalOutputs() = default;
    SignalOutputs(const SignalOutputs&) = default;
    SignalOutputs& operator=(const SignalOutputs&) = default;
    ~SignalOutputs() = default;
};

// Weighs every input on up to `threads` threads (the calling one among
// them), inputs side by side, and hands the reports on in input order; with
// fewer inputs than threads, each input is weighed on a second thread while
// it is read.
void runSignal(const SignalRequest& request, std::span<const std::string> inputs, unsigned threads,
               SignalOutputs& outputs);

// The warnings of one channel by one curve at `rateHz` (see SignalResult).
std::vector<SignalWarning> signalWarnings(const SignalFigures& figures, const WeightingPlan& plan,
                                          double tauS, std::uint64_t windowSamples);

}  // namespace tarnwick
