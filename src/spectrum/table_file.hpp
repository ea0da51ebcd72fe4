// A table read by its name, as the command line names its inputs: a file,
// or standard input for "-". Every error names the input as given.
#pragma once

#include <string>

#include "common/result.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"

namespace tarnwick {

// Opens `input` ("-": standard input, left open), reads its table by
// `options` and multiplies every magnitude by the factor of `units`. The
// errors: "cannot open: REASON" and "cannot read: REASON" (with the
// errno), the reader's errors with their place, and "no record: N header
// line(s) and no line of numbers" for a table without a data line, since
// nothing to weigh is a failure of the input, not an empty success (a
// table of quoted numbers, say, reads as header lines only); when no line
// reaches the frequency column, that text goes on "; the lines have at
// most C columns, and column F was asked for". Records that do not fit in
// memory give memoryFailure with the records of the whole file (read once
// more to count them, when it is a regular file). Never prints.
Result<TableRecords> readTableFile(const std::string& input, const TableOptions& options, Units units);

// Reads `input` as readTableFile does, with the same errors, but hands the
// records to `sink` batch by batch as they are read, their magnitudes as
// read (the units factor is the sink's to apply), and keeps none: the
// result's freq and amp are empty. A failure may come after batches were
// handed on. Never prints.
Result<TableRecords> readTableFileInBatches(const std::string& input, const TableOptions& options,
                                            TableBatchSink& sink);

}  // namespace tarnwick
