// The reader of analysers' exports: a table of frequency and magnitude
// columns, as CSV, semicolon, tab or blank separated text, into records.
//
// The text is read line by line. A line ends at LF, CR LF or a lone CR; the
// last line may lack its line end. A UTF-8 byte-order mark at the very start
// of the text is skipped and is not counted in the columns of line 1.
//
// - A line of blanks and tabs only, or whose first character after blanks is
//   `#`, is skipped wherever it stands.
// - Fields are separated by runs of blanks and tabs holding at most one comma
//   or semicolon: `0.5,0.0123`, `0.5; 0.0123`, `0.5\t0.0123` and
//   `0.5   0.0123` all hold two fields. Two commas or semicolons with only
//   blanks between them enclose an empty field; blanks and tabs alone never
//   do. With `decimalComma` the comma is the decimal point (`0,5` is 0.5) and
//   only semicolons, tabs and blanks separate fields.
// - A number is an optional `+` or `-`, digits with an optional decimal point
//   (at least one digit), and an optional exponent (`e` or `E`, an optional
//   sign, digits). It converts to the nearest double (correctly rounded, as
//   std::from_chars does), and the whole field must be the number.
// - Lines before the first data line, other than skipped ones, are the
//   header: skipped and counted. The first data line is the first line whose
//   frequency field is a number (also `inf`, `nan` or one out of range, so
//   that such a line is reported, not taken for a header).
// - From the first data line on, every line that is not skipped must hold
//   both columns asked for, each a finite number; any other line ends the
//   reading with an error naming its place. Columns past the two asked for
//   are not looked at.
// - Without `decimalComma`, a data line where a comma separates columns
//   while a semicolon or a run of blanks alone separates others is an error
//   at the later of the two: such commas are decimal points (`1,5;0,002`
//   and `1,5<TAB>0,002` would read as 1 and 5). The separators counted are
//   those between the columns up to the last one asked for, and the one
//   after it when the field that follows may be a number (a digit, a sign
//   or a point), so that a note after the columns (`0.5,0.0123 note`) or a
//   trailing semicolon is no fault.
// - A value too small for a double is kept as the nearest double: a
//   subnormal, or zero of its sign (a measurement that small is zero for
//   every purpose of the weighting). A value too large is an error.
//
// Positions: lines count from 1; columns count bytes from 1 at the start of
// the line (after the byte-order mark on line 1), not characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/result.hpp"

namespace tarnwick {

// Bytes of each read of the file, and the longest line (without its line
// end) that a table may hold. A longer comment line is skipped all the same;
// any other longer line is an error.
inline constexpr std::size_t kTableBufferSize = std::size_t{1} << 20;

// The offending field is quoted in an error up to this many bytes (cut at
// the start of a UTF-8 character), followed by "..." when it is longer.
inline constexpr std::size_t kMaxFoundBytes = 40;

struct TableOptions {
    int frequencyColumn = 1;  // 1-based column of the frequency in Hz
    int magnitudeColumn = 2;  // 1-based column of the magnitude
    bool decimalComma = false;
};

// Why and where the reading failed is an Error whose `file` is left empty
// for the caller, who knows the name: `line` and `column` place a fault of
// the text ("expected a number in column 2, found 'abc'", the field quoted
// up to kMaxFoundBytes); both are 0 for a failure that has no place in the
// text: a read error ("cannot read: REASON", with `systemError`), memory
// that ran out (memoryFailure: "not enough memory to hold N records", N the
// records read with the one being added, or those a reservation was for),
// or bad options.

struct TableRecords {
    std::vector<double> freq;            // Hz, in the order of the file
    std::vector<double> amp;             // the magnitude exactly as read (no units factor)
    std::uint64_t headerLines = 0;       // header lines skipped (not counting
                                         // empty and comment lines)
    std::uint64_t firstFallingLine = 0;  // the first line whose frequency is
                                         // below the one before it; 0: none
    std::uint64_t recordCount = 0;       // records read, also those handed on in batches
    int widestHeaderLine = 0;            // the most columns of a header line, counted up to the
                                         // last column asked for
};

// Reads the table from `fileDescriptor` (a regular file, a pipe or standard
// input) from its current position to its end, through one buffer of
// `bufferSize` bytes (4 to 2^30; small values serve tests of lines split
// between reads). Frequencies that do not rise are kept as read. For a
// regular file the records are reserved once, from its size and the bytes
// a record took in the first buffer, so that memory stays close to 16
// bytes a record; otherwise the vectors grow by doubling (at most about 24
// bytes a record while they grow). Does not close the descriptor, does not
// throw (running out of memory is an error value), never exits, and never
// holds more of the text than one buffer.
Result<TableRecords> readTable(int fileDescriptor, const TableOptions& options,
                               std::size_t bufferSize = kTableBufferSize);

// Takes the records of a table as they are read, a batch at a time.
class TableBatchSink {
public:
    // The records of the lines scanned since the last call, in the order of
    // the file. The sink may take them by swapping in vectors of its own
    // (their contents are dropped; their storage is used for the next
    // records), so that storage goes round without copies.
    virtual void records(std::vector<double>& freq, std::vector<double>& amp) = 0;

protected:
    TableBatchSink() = default;
    TableBatchSink(const TableBatchSink&) = default;
    TableBatchSink& operator=(const TableBatchSink&) = default;
    ~TableBatchSink() = default;
};

// Reads the table as readTable does (the same records, the same errors at
// the same places), but hands the records to `sink` after each read of the
// file is scanned, and keeps none: the result's freq and amp are empty, its
// headerLines, firstFallingLine and recordCount are readTable's. The batches before an
// error have been handed on when the error is returned. Memory stays at one
// buffer and the records of one buffer, whatever the size of the file.
Result<TableRecords> readTableInBatches(int fileDescriptor, const TableOptions& options, TableBatchSink& sink,
                                        std::size_t bufferSize = kTableBufferSize);

}  // namespace tarnwick
