// A table read by its name, as the command line names its inputs: a file,
// or standard input for "-". Every error names the input as given.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"
#include "spectrum/magnitudes.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"

namespace tarnwick {

// Opens `input` for reading ("-": standard input, which the caller leaves
// open); "cannot open: REASON" with the errno when it cannot (no file named).
Result<int> openInput(const std::string& input);

// Opens `input` ("-": standard input, left open), reads its table by
// `options` (with even frequency steps checked when `magnitudes` is a PSD
// without a bandwidth), converts the magnitudes by `magnitudes` and
// multiplies them by the factor of `units`. The errors: "cannot open:
// REASON" and "cannot read: REASON" (with the errno), the reader's errors
// with their place, "no record: N header line(s) and no line of numbers"
// for a table without a data line, since nothing to weigh is a failure of
// the input, not an empty success (when no line reaches the frequency
// column, that text goes on "; the lines have at most C columns, and column
// F was asked for"), and for a PSD a value below zero at its place
// (negativeMagnitudeText). Records that do not fit in memory give
// memoryFailure with the records of the whole file (read once more to
// count them, when it is a regular file). A value below zero of any other table is
// kept and noted (TableRecords::firstNegative). Never prints.
Result<TableRecords> readTableFile(const std::string& input, const TableOptions& options, Units units,
                                   const MagnitudeOptions& magnitudes = {});

// Reads `input` as readTableFile does, with the same errors, but hands the
// records to `sink` batch by batch as they are read, their magnitudes as
// read (no conversion; the units factor is the sink's to apply), and keeps
// none: the result's freq and amp are empty. A failure may come after
// batches were handed on. Never prints.
Result<TableRecords> readTableFileInBatches(const std::string& input, const TableOptions& options,
                                            TableBatchSink& sink);

// Reads `input` by `options` as readColumnsInBatches does and hands its rows
// to `sink`, their values converted by `magnitudes` (not by the units'
// factor, which is the sink's to apply); the errors are readTableFile's.
// Never prints.
Result<ColumnTableSummary> readColumnsFile(const std::string& input, const ColumnTableOptions& options,
                                           const MagnitudeOptions& magnitudes, ColumnBatchSink& sink);

// A whole table of channels: the key column and each value column apart.
struct ChannelTable {
    ColumnTableSummary summary;
    std::vector<double> freq;
    std::vector<std::vector<double>> channels;  // one per value column, magnitudes in RMS m/s²
};

// Reads all of `input` as readColumnsFile does, converting its values by
// `magnitudes` and then by the factor of `units`.
Result<ChannelTable> readChannelTableFile(const std::string& input, const ColumnTableOptions& options,
                                          const MagnitudeOptions& magnitudes, Units units);

// The layout of `input`'s table (readColumnLayout), read up to its first
// data line; the errors name the input. Standard input ("-") cannot be read
// twice: it is not read, and the layout is empty.
Result<ColumnLayout> readLayoutFile(const std::string& input, const ColumnTableOptions& options);

}  // namespace tarnwick
