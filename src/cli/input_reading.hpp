// Reading one input of the command line: open it (or take standard input
// for "-"), read its table and convert its magnitudes to RMS m/s².
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"
#include "weighting/spectrum_weighting.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::cli {

struct InputReading {
    std::optional<TableRecords> records;  // amp in RMS m/s²
    std::string error;                    // "INPUT:LINE:COLUMN: ..." or "INPUT: cannot ...: REASON"
    std::uint64_t recordCount = 0;        // records read (also those handed on in batches)
};

// Reads `input` by `options` and multiplies every magnitude by the factor
// of `units`. Never exits and never prints.
InputReading readInput(const std::string& input, const TableOptions& options, Units units);

// Reads `input` as readInput does, with the same errors (an input without
// a record included), but hands the records to `sink` batch by batch as
// they are read, their magnitudes as read (the units factor is the sink's
// to apply), and keeps none: on success `records` holds the header lines
// and the first falling line with empty freq and amp, and `recordCount`
// the records handed on. A failure may come after batches were handed on.
// Never exits and never prints.
InputReading readInputInBatches(const std::string& input, const TableOptions& options, TableBatchSink& sink);

// "an interpolated weight exceeds both band gains at f=... Hz (fc=..., ss=...,
// wint=...)": the sanity check's failure, its figures to 4 digits.
std::string excessiveWeightText(const ExcessiveWeight& excess);

// The overall weighted level of `amp` (RMS m/s²) by `curve`: the square root
// of the sum of the squares of the weighted magnitudes that the weighting
// writes. Nothing when an interpolated weight fails the sanity check
// (`excess` then says where). `amp` is left as it was.
std::optional<double> weightedLevel(std::span<const double> freq, std::span<const double> amp,
                                    const WeightingCurve& curve, std::string* excess = nullptr);

}  // namespace tarnwick::cli
