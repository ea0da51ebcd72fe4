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
// - A field that starts with a double quote is quoted (RFC 4180): its text
//   runs to the next lone double quote, `""` inside it stands for one, and
//   separators and decimal commas inside it are part of the text. A quoted
//   field is read as its text (`"0.5","1e-3"` holds the numbers 0.5 and
//   0.001; blanks inside the quotes around the number are allowed). With
//   `decimalComma` a comma right after a closing quote (blanks between)
//   separates columns: `"0,5","1,2"` holds 0.5 and 1.2. A double quote
//   that does not start a field is text.
// - Text in UTF-16 with its byte-order mark (little or big endian, as
//   Windows saves "Unicode text") is read as the same text in UTF-8; columns
//   then count the bytes of that UTF-8 text. A file that starts as a zip
//   archive (a workbook: .xlsx, .ods), as an OLE2 compound file (a .xls
//   workbook) or as UTF-16 without a mark (every other byte zero) is an
//   error that says what it is and how to save it as CSV.
// - `skipLines`: that many lines at the start are skipped whatever they hold
//   (before the header); they are neither header lines nor data.
// - `skipFooter`: that many lines at the end that are not empty (blanks and
//   tabs only) are not read; empty lines after them are not read either.
// - A line after the data that is not a data line is an error. When its key
//   field is not a number (totals rows such as `Lin`, `Wk` or `O.A.`, an
//   `EOF` mark, the header of another table), the reader reads on to the
//   end to count the lines that are not empty from it on, and the error
//   says that `--skip-footer N` ignores them, or, when a data line comes
//   again after it, that another table seems to begin there. A fault of
//   the first data line says that `--skip-lines N` skips the lines up to it.
//
// Positions: lines count from 1; columns count bytes from 1 at the start of
// the line (after the byte-order mark on line 1), not characters.
//
// The same reader reads several columns at once (readColumnsInBatches): a
// key column (the frequency, or the time of a time history; or none) and up
// to kMaxTableColumns value columns chosen by number or by the name a header
// line gives them, or every column of the first data line but the key. The
// rules above hold with "the frequency field" read as the key field (with no
// key column: the first value column read), and "both columns" as every
// column asked for. A two-column reading (readTable) is such a reading of
// one value column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The steps of the key (the frequency) differ by more than this share of
// the first step where `evenKeySteps` asks for even steps.
inline constexpr double kKeyStepTolerance = 0.001;

struct TableOptions {
    int frequencyColumn = 1;  // 1-based column of the frequency in Hz
    int magnitudeColumn = 2;  // 1-based column of the magnitude
    bool decimalComma = false;
    std::uint64_t skipLines = 0;   // lines skipped at the start, before the header
    std::uint64_t skipFooter = 0;  // lines that are not empty, not read at the end
    // The frequency must rise in even steps: every step within
    // kKeyStepTolerance of the first one (the step between the first two
    // data lines), else an error at the first line where it does not.
    bool evenKeySteps = false;
};

// A place in the text: line 0 when there is none.
struct TablePlace {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    double value = 0.0;  // the value read there
};

// What the reader notices of the values besides reading them: a value
// below zero (no magnitude of a spectrum can be; a time history's samples
// are), and whether the key rises in even steps.
struct ValueNotes {
    std::uint64_t negativeValues = 0;  // values below zero (-0 is not), in every value column
    std::uint64_t values = 0;          // values read, in every value column
    // True when the key rose in even steps (each within kKeyStepTolerance
    // of the first step checked, which is above zero) over at least two
    // steps: the steps of every row with evenKeySteps, otherwise those from
    // the row of the first value below zero on (rows before it are not
    // looked at, so that a table without such a value costs nothing).
    bool evenKeySteps = false;
};

// Whether a table whose values the reader noted as `notes` looks like a
// time history rather than a spectrum: its key rises in even steps and its
// values have both signs.
bool looksLikeTimeHistory(const ValueNotes& notes);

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
    TablePlace firstNegative;            // the first magnitude below zero
    ValueNotes notes;
    int widestHeaderLine = 0;  // the most fields of a header line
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

// Value columns a multi-column reading hands on at most.
inline constexpr std::size_t kMaxTableColumns = 64;

// A column asked for: by its 1-based number, or (number 0) by its name in
// the header line.
struct ColumnChoice {
    int number = 0;
    std::string name;
};

struct ColumnTableOptions {
    int keyColumn = 1;  // 1-based column of the key (frequency or time); 0: no key column
    // The value columns, in the order they are handed on; the same column
    // may be asked for twice. Empty: every column of the first data line
    // but the key column, in their order.
    std::vector<ColumnChoice> columns;
    bool decimalComma = false;
    // Hand on the line of each row (TableRows::lines), for a caller that
    // checks the rows and names the line of a fault.
    bool keepLines = false;
    std::uint64_t skipLines = 0;   // as TableOptions
    std::uint64_t skipFooter = 0;  // as TableOptions
    bool evenKeySteps = false;     // as TableOptions, for the key column
};

// The columns of a multi-column table, as fixed at its first data line.
//
// Names come from the header line of the names: of the header lines before
// the first data line that have a field for every column known by number
// (the key, the columns asked for by number, or with none asked for every
// column of the first data line; of each count of fields the last 8 lines
// are looked at), the one that holds the most of the names asked for; of
// equals, one whose fields all differ (not a units line such as
// "Hz,m/s2,m/s2"), the last of those. A header line is split into fields at its
// tabs, commas and semicolons (commas not with decimalComma) with the
// blanks around each field dropped, or, when it has none of them, at its
// runs of blanks: "Time [s], Acc X" has the two fields "Time [s]" and "Acc
// X". A value column asked for by name is the first field of that line that
// equals the name. Without such a line every column is named by its
// 1-based number ("2"), and only numbers can ask for columns.
struct ColumnLayout {
    std::vector<int> columns;         // the 1-based column of each value, in order
    std::vector<std::string> names;   // the name of each value column
    std::string keyName;              // the name of the key column; empty without one
    std::uint64_t namesLine = 0;      // the header line of the names; 0: none
    std::vector<std::string> header;  // every field of that line; empty without one
};

// The rows of one batch: row r holds key[r] (when there is a key column),
// the values values[r·C] to values[r·C + C - 1] of the C value columns, and
// with keepLines its line lines[r].
struct TableRows {
    std::vector<double> key;
    std::vector<double> values;
    std::vector<std::uint64_t> lines;

    void clear() {
        key.clear();
        values.clear();
        lines.clear();
    }
};

// Takes a multi-column table as it is read.
class ColumnBatchSink {
public:
    // Once, at the first data line, before its rows.
    virtual void layout(const ColumnLayout& layout) = 0;
    // The rows of the lines scanned since the last call, in the order of the
    // file. The sink may take the vectors by swapping in vectors of its own
    // (their contents are dropped, their storage used for the next rows). An
    // error ends the reading: it is returned as the reading's error as it is.
    virtual Result<void> rows(TableRows& rows) = 0;

protected:
    ColumnBatchSink() = default;
    ColumnBatchSink(const ColumnBatchSink&) = default;
    ColumnBatchSink& operator=(const ColumnBatchSink&) = default;
    ~ColumnBatchSink() = default;
};

// What a multi-column reading found besides its rows.
struct ColumnTableSummary {
    ColumnLayout layout;                 // empty when no data line was found
    std::uint64_t headerLines = 0;       // as TableRecords
    std::uint64_t firstFallingLine = 0;  // the first line whose key is below the one before; 0: none
    std::uint64_t rowCount = 0;          // rows handed on
    double firstKey = 0;                 // the key of the first and the last row (with rows and a key)
    double lastKey = 0;
    std::vector<TablePlace> firstNegative;  // per value column, its first value below zero
    ValueNotes notes;
    int widestHeaderLine = 0;  // the most fields of a header line
};

// Reads the table from `fileDescriptor` as readTableInBatches does and hands
// its rows to `sink` after each read of the file is scanned, keeping none.
// The value columns' notes (ColumnTableSummary::firstNegative, notes) count
// every value column. Errors beyond the reader's: "no column named 'NAME' in the header line"
// (placed at that line), "no header line names the columns; ask for NAME by
// its number" (at the first data line), "the first data line has N value
// columns, more than 64" (at that line), and bad options (no place).
// Memory: one buffer and the rows of one buffer.
Result<ColumnTableSummary> readColumnsInBatches(int fileDescriptor, const ColumnTableOptions& options,
                                                ColumnBatchSink& sink,
                                                std::size_t bufferSize = kTableBufferSize);

// Reads the table as readColumnsInBatches does up to its first data line
// and gives its layout (the columns and their names), with the errors of
// the lines before it; an empty layout (no columns) when the table has no
// data line. Reads no further than the buffer that holds that line.
Result<ColumnLayout> readColumnLayout(int fileDescriptor, const ColumnTableOptions& options,
                                      std::size_t bufferSize = kTableBufferSize);

}  // namespace tarnwick
