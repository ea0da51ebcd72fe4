// The weighing engine: one input spectrum weighted by one or more curves,
// with the texts of every output going to the sinks the caller chose.
//
// One request in, one report out. A WeighingPass is fed the records block
// after block, as a reader hands them on, and finishes with a WeighReport;
// the figures and the texts are those of one pass over the whole input,
// whatever the blocks and whatever the threads (as zlib's deflate is fed
// chunk after chunk, then finished):
//
//   WeighingPass pass(request);      // headers written
//   pass.records(freq, amp);         // a block: its lines go to the sinks
//   pass.records(freq, amp);         // ... in input order
//   WeighReport report = pass.finish();  // band levels written, figures
//
// For each curve the pass keeps, in input order: the sum of the squares of
// the input (the input level), the end of the curve's pass at its first
// frequency above the upper limit or at the sanity check (the excess: that
// curve's report is then an error, and nothing more is written for it),
// the one-third-octave band sums, and the points a plot draws. Blocks are
// weighed and formatted side by side on `threads` threads when asked for,
// and written in input order; memory stays at a few blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/byte_sink.hpp"
#include "common/result.hpp"
#include "curves/third_octave_bands.hpp"
#include "spectrum/magnitudes.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"
#include "weighing/line_writer.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick {

// Where the texts of one curve go; a null sink is not written.
struct CurveSinks {
    ByteSink* spectrum = nullptr;  // the weighted spectrum: a line per point inside the band limits
    ByteSink* weights = nullptr;   // the weight of every weighted point
    ByteSink* bands = nullptr;     // the one-third-octave band levels, written by finish()
    bool plotPoints = false;       // keep the points a plot draws (CurveFigures::plot)
};

struct CurveRequest {
    const WeightingCurve* curve = nullptr;  // outlives the pass
    CurveSinks sinks;
};

struct WeighRequest {
    Units units = Units::ms2Rms;  // of the magnitudes fed; each is multiplied by its factor once
    LineFormat format = LineFormat::csv;
    std::vector<CurveRequest> curves;
    // Threads that weigh and format blocks side by side; 0 or 1: the
    // feeding thread does it as each block comes.
    unsigned threads = 1;
};

// What a plot of one curve draws beyond the input: the weight of every
// weighted point and the magnitude of every written one, as the files hold
// them.
struct PlotPoints {
    std::vector<double> gainHz;
    std::vector<double> gain;
    std::vector<double> weightedHz;
    std::vector<double> weightedRms;
};

// The figures of one curve.
struct CurveFigures {
    std::uint64_t weightedPoints = 0;       // points that received a weight
    double weightedLevel = 0.0;             // RMS m/s²: of the points written
    std::vector<ThirdOctaveBandRow> bands;  // with a bands sink
    PlotPoints plot;                        // with plotPoints
};

struct WeighReport {
    std::uint64_t records = 0;  // records fed
    double inputLevel = 0.0;    // RMS m/s²: of every record fed, summed in input order
    // In the order of the request's curves: the figures, or the error that
    // ended the curve's pass (its text excessiveWeightText; no file named):
    // what its sinks got is then to be dropped.
    std::vector<Result<CurveFigures>> curves;
};

class WeighingPass final : public TableBatchSink {
public:
    // Writes the CSV headers to the sinks; starts no thread yet.
    explicit WeighingPass(const WeighRequest& request);
    WeighingPass(const WeighingPass&) = delete;
    WeighingPass& operator=(const WeighingPass&) = delete;
    ~WeighingPass();

    // A block of records, magnitudes in the request's units: takes them by
    // swapping in vectors of its own (TableBatchSink's contract), weighs
    // them by every curve whose pass goes on and writes their lines.
    void records(std::vector<double>& freq, std::vector<double>& amp) override;

    // The same for records the caller keeps: copied, a block at a time.
    void feed(std::span<const double> freq, std::span<const double> amp);

    // Waits for every block, writes the band levels of each curve that did
    // not fail and gives the figures. The pass takes no block after it.
    WeighReport finish();

private:
    class Blocks;
    std::unique_ptr<Blocks> blocks_;
};

// The whole of `freq` and `amp` as one feed of a pass.
WeighReport weighTable(const WeighRequest& request, std::span<const double> freq,
                       std::span<const double> amp);

// One input read by its name while it is weighed.
struct InputReport {
    // The header lines, the first falling line and the records read (freq
    // and amp empty), or the error that ended the reading, the input named
    // in it; the outputs are then to be dropped.
    Result<TableRecords> reading;
    WeighReport weighing;  // of the records read
};

// Reads `input` ("-": standard input) by `table` and weighs it by `request`
// at the same time: the magnitudes as read go to the pass, which applies
// the units of the request.
InputReport weighInput(const std::string& input, const TableOptions& table, const WeighRequest& request);

// One input of several channels read by its name while each is weighed.
struct ChannelsReport {
    // The reading's summary (its layout names the channels), or the error
    // that ended it, the input named in it; the outputs are then to be
    // dropped.
    Result<ColumnTableSummary> reading;
    std::vector<WeighReport> channels;  // one per value column, in order
};

// Reads `input` ("-": standard input) by `table` (its key column the
// frequency, each value column a channel), converts the values by
// `magnitudes`, and weighs value column c by requests[c] at the same time,
// each in a pass of its own, which applies the units of its request. With
// one channel the rows go to the pass as they are read, without a copy.
ChannelsReport weighChannels(const std::string& input, const ColumnTableOptions& table,
                             const MagnitudeOptions& magnitudes, const std::vector<WeighRequest>& requests);

}  // namespace tarnwick
