#include "spectrum/table_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fast_float/fast_float.h>

#include "common/notation.hpp"
#include "spectrum/decimal_scan.hpp"

namespace tarnwick {
namespace {

// The smallest buffer: room for the byte-order mark and one more byte; and
// the largest, far above any use, so that the sizes below cannot overflow.
constexpr std::size_t kMinBufferSize = 4;
constexpr std::size_t kMaxBufferSize = std::size_t{1} << 30;

// Bytes that the number reader loads at once.
constexpr std::size_t kLoadBytes = kDecimalLoadBytes;

// What a byte is to the line scanner.
enum ByteClass : std::uint8_t {
    kText = 0,       // part of a field
    kBlank = 1,      // blank or tab
    kDelimiter = 2,  // comma (unless it is the decimal point) or semicolon
    kLineEnd = 3,    // CR or LF
};

using ClassTable = std::array<std::uint8_t, 256>;

ClassTable classTable(bool decimalComma) {
    ClassTable table{};
    table[static_cast<unsigned char>(' ')] = kBlank;
    table[static_cast<unsigned char>('\t')] = kBlank;
    table[static_cast<unsigned char>(';')] = kDelimiter;
    if (!decimalComma) {
        table[static_cast<unsigned char>(',')] = kDelimiter;
    }
    table[static_cast<unsigned char>('\n')] = kLineEnd;
    table[static_cast<unsigned char>('\r')] = kLineEnd;
    return table;
}

enum class FieldState : std::uint8_t {
    Missing,     // the line ended before the field's column
    Number,      // a finite number
    NotNumber,   // text that is not a number in full
    Word,        // inf or nan, in any spelling fast_float reads
    OutOfRange,  // a number too large for a double
};

struct Field {
    FieldState state = FieldState::Missing;
    int column = 0;  // the table column
    double value = 0.0;
    const char* begin = nullptr;  // the field's text
    const char* end = nullptr;
};

// Columns 1 to this many are read the quick way (every field a plain number).
constexpr int kQuickColumns = 80;

// Header lines of one field count kept for the names: the last ones.
constexpr std::size_t kKeptHeaderLines = 8;

// A header line split into its fields (see ColumnLayout).
struct HeaderLine {
    std::uint64_t line = 0;
    std::vector<std::string> fields;
};

// The check of the key's steps (see ValueNotes::evenKeySteps): each row's
// key against the one before, over the rows held, after each buffer.
struct KeySteps {
    bool active = false;    // rows from `from` on are checked
    bool required = false;  // evenKeySteps asked: an uneven step is an error
    bool broken = false;    // a step was not even; nothing more is checked
    std::size_t from = 0;   // the first row held that is not checked yet
    bool haveKey = false;   // `lastKey` holds the key of the row checked last
    double lastKey = 0.0;
    std::uint64_t lastLine = 0;
    std::uint64_t count = 0;      // steps checked
    double first = 0.0;           // the first step checked
    double tolerance = 0.0;       // kKeyStepTolerance of it
    std::uint64_t firstLine = 0;  // the line that ends the first step (with lines)
};

// Everything the scan of the lines keeps from one buffer to the next.
struct Scan {
    ClassTable classes;
    fast_float::parse_options numberFormat;
    char decimalPoint = '.';
    bool roundsToNearest = false;  // the quick way to read numbers is exact
    bool quickLines = false;       // every column up to the last read, read the quick way
    // The columns asked for.
    int keyColumn = 0;                // 0: none
    std::vector<ColumnChoice> asked;  // empty: every column but the key
    int detectColumn = 1;             // the field that tells a header line from a data line
    bool keepLines = false;
    bool decimalComma = false;
    std::uint64_t skipLines = 0;
    bool stopAtLayout = false;  // end the reading once the layout is fixed
    bool stoppedAtLayout = false;
    // Fixed at the first data line (from the start when no name is asked for):
    bool layoutFixed = false;
    std::vector<int> readColumns;    // every column read, ascending, once each
    std::vector<std::size_t> slots;  // the index in readColumns of each value column
    std::size_t keySlot = 0;         // the index in readColumns of the key column
    std::vector<int> slotColumns;    // the 0-based column of each value column, for the quick way
    int keyIndex = 0;                // the 0-based column of the key, for the quick way
    int lastColumn = 0;              // the largest column read
    std::vector<Field> fields;       // one per read column
    std::vector<double> quickRow;    // columns 1 to lastColumn, for the quick way
    ColumnLayout layout;
    // The last header lines of each field count, kKeptHeaderLines at most.
    std::map<std::size_t, std::vector<HeaderLine>> headers;
    // The steps of the key, checked after each buffer over the rows not yet
    // checked (see ValueNotes::evenKeySteps).
    KeySteps steps;
    // A data line whose key is not a number: the reader reads on to the end
    // to say what the lines from it on are (see TailCount).
    const char* errorLineStart = nullptr;
    bool countTail = false;
    bool firstDataLineFault = false;  // the error is on the first data line
    // The lines.
    std::uint64_t line = 1;  // the line the scan stands on
    bool dataBegun = false;  // a data line has been read
    std::uint64_t firstDataLine = 0;
    double previousKey = 0.0;
    std::uint64_t dataOffset = 0;  // bytes before the first data line
    const char* base = nullptr;    // the buffer, and the bytes read before it
    std::uint64_t baseOffset = 0;
    TableRows rows;
    ColumnTableSummary summary;
    ColumnBatchSink* sink = nullptr;  // takes the rows of each buffer; none: all are kept
    std::optional<Error> error;

    std::uint8_t classOf(const char* at) const { return classes[static_cast<unsigned char>(*at)]; }
    std::size_t valueCount() const { return slots.size(); }
};

// The text of a field for an error: at most kMaxFoundBytes, cut before a
// UTF-8 continuation byte, with "..." when cut.
std::string foundText(const char* begin, const char* end) {
    const auto size = static_cast<std::size_t>(end - begin);
    if (size <= kMaxFoundBytes) {
        return std::string(begin, end);
    }
    std::size_t cut = kMaxFoundBytes;
    while (cut > 0 && (static_cast<unsigned char>(begin[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return std::string(begin, cut) + "...";
}

// For the quick way of numbers: a line is scanned only once it is whole in
// the buffer, so no number stops at the buffer's end.
constexpr auto wholeLine = [](const char* /*scanned*/) { return false; };

// The end of a quoted field's text that starts at the quote `at`: its
// closing quote (a pair of quotes inside is one quote of the text), or the
// line end when it has none.
const char* closingQuote(const Scan& scan, const char* at) {
    ++at;
    for (;;) {
        if (*at == '"') {
            if (at[1] != '"') {
                return at;
            }
            at += 2;
        } else if (scan.classOf(at) == kLineEnd) {
            return at;
        } else {
            ++at;
        }
    }
}

// Skips the text of a field that is not read; returns its end. A quoted
// field runs past its closing quote (and any text right after it).
const char* skipField(const Scan& scan, const char* at) {
    if (*at == '"') {
        at = closingQuote(scan, at);
        if (*at == '"') {
            ++at;
        }
        // With decimal commas, a comma after the closing quote separates.
        while (scan.classOf(at) == kText && !(scan.decimalComma && *at == ',')) {
            ++at;
        }
        return at;
    }
    while (scan.classOf(at) == kText) {
        ++at;
    }
    return at;
}

// Reads the number that is all of [begin, end) into `field`: Number, Word,
// OutOfRange or NotNumber. The bytes after `end` up to a line end are
// readable, and the byte at `end` is no digit, sign, point or exponent.
void readNumberIn(const Scan& scan, const char* begin, const char* end, Field& field) {
    field.state = FieldState::NotNumber;
    if (begin == end) {
        return;
    }
    if (scan.roundsToNearest && readQuickNumber(begin, scan.decimalPoint, field.value, wholeLine) == end) {
        field.state = FieldState::Number;
        return;
    }
    const char* number = begin;
    if (*number == '+') {
        ++number;
        if (*number == '-' || *number == '+') {
            return;
        }
    }
    const fast_float::from_chars_result read =
        fast_float::from_chars_advanced(number, end, field.value, scan.numberFormat);
    if (read.ec != std::errc() || read.ptr != end) {
        return;
    }
    if (std::isfinite(field.value)) {
        field.state = FieldState::Number;
        return;
    }
    const char first = number[*number == '-' ? 1 : 0];
    field.state =
        isDecimalDigit(first) || first == scan.decimalPoint ? FieldState::OutOfRange : FieldState::Word;
}

// Reads the quoted field at `at` into `field`: the number its text holds
// (blanks around it inside the quotes allowed), or NotNumber.
const char* readQuotedField(const Scan& scan, const char* at, Field& field) {
    const char* close = closingQuote(scan, at);
    field.end = skipField(scan, at);
    const bool whole = *close == '"' && field.end == close + 1;
    const char* begin = at + 1;
    const char* end = close;
    while (begin < end && scan.classOf(begin) == kBlank) {
        ++begin;
    }
    while (end > begin && scan.classOf(end - 1) == kBlank) {
        --end;
    }
    if (!whole || std::find(begin, end, '"') != end) {
        field.state = FieldState::NotNumber;
    } else {
        readNumberIn(scan, begin, end, field);
    }
    return field.end;
}

// Reads the field starting at `at` into `field` (its column kept); the
// bytes up to `end` hold a line end. Returns the end of the field.
const char* readField(const Scan& scan, const char* at, const char* end, Field& field) {
    field.begin = at;
    if (*at == '"') {
        return readQuotedField(scan, at, field);
    }
    if (scan.roundsToNearest) {
        const char* const numberEnd = readQuickNumber(at, scan.decimalPoint, field.value, wholeLine);
        if (numberEnd != nullptr && scan.classOf(numberEnd) != kText) {
            field.state = FieldState::Number;
            field.end = numberEnd;
            return numberEnd;
        }
    }
    const char* number = at;
    // fast_float reads no plus sign; a sign after it is not a number.
    bool signOk = true;
    if (*number == '+') {
        ++number;
        signOk = *number != '-' && *number != '+';
    }
    if (signOk) {
        const fast_float::from_chars_result read =
            fast_float::from_chars_advanced(number, end, field.value, scan.numberFormat);
        if (read.ec == std::errc() && scan.classOf(read.ptr) != kText) {
            field.end = read.ptr;
            if (std::isfinite(field.value)) {
                field.state = FieldState::Number;
            } else {
                const char first = number[*number == '-' ? 1 : 0];
                field.state = isDecimalDigit(first) || first == scan.decimalPoint ? FieldState::OutOfRange
                                                                                  : FieldState::Word;
            }
            return field.end;
        }
    }
    field.end = at;
    while (scan.classOf(field.end) == kText) {
        ++field.end;
    }
    field.state = FieldState::NotNumber;
    return field.end;
}

// The error of a field that is not a finite number, on the line that
// starts at `lineStart` and ends (its line end byte) at `lineEnd` after
// `columns` fields.
Error fieldError(const Scan& scan, const Field& field, const char* lineStart, const char* lineEnd,
                 int columns) {
    Error error;
    error.line = scan.line;
    if (field.state == FieldState::Missing) {
        error.column = static_cast<std::uint64_t>(lineEnd - lineStart) + 1;
        error.text = "line has " + std::to_string(columns) + (columns == 1 ? " column" : " columns") +
                     ", column " + std::to_string(field.column) + " was asked for";
        return error;
    }
    error.column = static_cast<std::uint64_t>(field.begin - lineStart) + 1;
    const std::string quoted = "'" + foundText(field.begin, field.end) + "'";
    switch (field.state) {
        case FieldState::Word: {
            const char* word = field.begin;
            while (*word == '+' || *word == '-') {
                ++word;
            }
            error.text = std::string(*word == 'n' || *word == 'N' ? "nan" : "inf") +
                         " is not a measurement: " + quoted;
            break;
        }
        case FieldState::OutOfRange:
            error.text = "value out of range: " + quoted;
            break;
        default:
            error.text = "expected a number in column " + std::to_string(field.column) + ", found " + quoted;
            break;
    }
    return error;
}

// Past the line end at `at` (CR LF counts as one) and on to the next line.
const char* pastLineEnd(Scan& scan, const char* at, const char* end) {
    ++scan.line;
    if (*at == '\r' && at + 1 < end && at[1] == '\n') {
        return at + 2;
    }
    return at + 1;
}

// Whether a field that starts at `at` may be a number: a digit, a sign or
// the decimal point.
bool mayStartNumber(const Scan& scan, const char* at) {
    return isDecimalDigit(*at) || *at == '+' || *at == '-' || *at == scan.decimalPoint;
}

// What follows a field: blanks, perhaps a comma or a semicolon, blanks.
struct SeparatorRun {
    const char* start;      // its first byte
    const char* delimiter;  // its comma or semicolon; nullptr when it has none
    const char* next;       // the byte after it, where the next field starts
};

// The run that begins at `at`, empty when `at` is neither a blank nor a
// delimiter. `commaSeparates`: a comma is a delimiter also when it is the
// decimal point (after a quoted field).
[[gnu::always_inline]] inline SeparatorRun separatorAt(const Scan& scan, const char* at,
                                                       bool commaSeparates = false) {
    SeparatorRun run{at, nullptr, at};
    while (scan.classOf(run.next) == kBlank) {
        ++run.next;
    }
    if (scan.classOf(run.next) == kDelimiter || (commaSeparates && *run.next == ',')) {
        run.delimiter = run.next++;
        while (scan.classOf(run.next) == kBlank) {
            ++run.next;
        }
    }
    return run;
}

// The run after the field that starts at `fieldStart` and ends at `at`:
// with decimal commas, a comma after a quoted field separates.
SeparatorRun separatorAfter(const Scan& scan, const char* fieldStart, const char* at) {
    return separatorAt(scan, at, scan.decimalComma && *fieldStart == '"');
}

// The byte that stands for the run as a separator of columns (its comma or
// semicolon, else its first blank), or nullptr when it separates none: an
// empty run, or a run after the last column asked for that no field which
// may be a number follows (text after the columns, such as
// "0.5,0.0123 note", is not looked at).
const char* separatingByte(const Scan& scan, const SeparatorRun& run, bool afterLastColumn) {
    if (afterLastColumn && !mayStartNumber(scan, run.next)) {
        return nullptr;
    }
    if (run.delimiter != nullptr) {
        return run.delimiter;
    }
    return run.next > run.start ? run.start : nullptr;
}

// The separators of a data line, as far as they tell whether a comma in it
// is more likely a decimal point: a comma that separates columns beside a
// semicolon or a run of blanks alone that separates them too is the sign of
// decimal commas read without `decimalComma` ("1,5;0,002" would read as
// 1 and 5). The first of each kind is kept.
struct SeparatorNotes {
    const char* comma = nullptr;  // the first comma that separates
    const char* other = nullptr;  // the first semicolon or run of blanks alone that separates

    void note(const char* separator) {
        if (separator != nullptr) {
            const char*& first = *separator == ',' ? comma : other;
            first = first == nullptr ? separator : first;
        }
    }
    bool mixed() const { return comma != nullptr && other != nullptr; }
};

// The error of a data line whose separators mix a comma with another.
Error mixedSeparatorError(const Scan& scan, const SeparatorNotes& notes, const char* lineStart) {
    Error error;
    error.line = scan.line;
    const char* later = std::max(notes.comma, notes.other);
    error.column = static_cast<std::uint64_t>(later - lineStart) + 1;
    const char other = *notes.other;
    error.text = std::string("a comma and ") +
                 (other == ';'    ? "a semicolon"
                  : other == '\t' ? "a tab"
                                  : "a blank") +
                 " both separate columns; if the comma is the decimal point, give --decimal-comma";
    return error;
}

// The 1-based byte column where the field of table column `column` starts
// on the line at `lineStart`.
std::uint64_t fieldColumn(const Scan& scan, const char* lineStart, int column) {
    const char* at = lineStart;
    while (scan.classOf(at) == kBlank) {
        ++at;
    }
    for (int c = 1; c < column; ++c) {
        const char* const fieldStart = at;
        at = separatorAfter(scan, fieldStart, skipField(scan, fieldStart)).next;
    }
    return static_cast<std::uint64_t>(at - lineStart) + 1;
}

// Keeps the row of the data line at `lineStart`: its key, and the value of
// its k-th value column as `valueOf(k)` gives it.
template <typename ValueOf>
[[gnu::always_inline]] inline void keepRow(Scan& scan, const char* lineStart, double key, ValueOf valueOf) {
    const bool first = !scan.dataBegun;
    if (first) {
        scan.dataBegun = true;
        scan.dataOffset = scan.baseOffset + static_cast<std::uint64_t>(lineStart - scan.base);
        scan.summary.firstKey = key;
        scan.firstDataLine = scan.line;
    }
    if (scan.keyColumn > 0) {
        if (key < scan.previousKey && scan.summary.firstFallingLine == 0 && !first) {
            scan.summary.firstFallingLine = scan.line;
        }
        scan.previousKey = key;
        scan.rows.key.push_back(key);
    }
    const std::size_t count = scan.slots.size();
    for (std::size_t k = 0; k < count; ++k) {
        scan.rows.values.push_back(valueOf(k));
    }

    if (scan.keepLines) {
        scan.rows.lines.push_back(scan.line);
    }
}

// The first CR or LF from `at` on, eight bytes at a time: the rest of a
// data line after its last column read (the columns of a record not asked
// for) is passed over quickly. There is a line end before the end of the
// scanned region, and the buffer holds kLoadBytes more bytes after the
// bytes read, so every load is of bytes of the buffer.
[[gnu::always_inline]] inline const char* lineEndFrom(const char* at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    for (;;) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        const std::uint64_t lf = word ^ (kOnes * '\n');
        const std::uint64_t cr = word ^ (kOnes * '\r');
        // A byte that is 0 gets its high bit set; bytes above the first
        // such byte may too (by the borrow), never bytes below it.
        const std::uint64_t found = ((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs);
        if (found != 0) {
            return at + __builtin_ctzll(found) / 8;
        }
        at += sizeof word;
    }
}

// The usual data line, read the quick way: plain numbers in every column
// up to the last one read, with separators of one kind (commas, or no
// commas) between them, perhaps more columns after them. Returns the start
// of the next line, or nullptr for any other line, which the general way
// then reads.
[[gnu::always_inline]] inline const char* scanQuickLine(Scan& scan, const char* lineStart, const char* end) {
    double* const row = scan.quickRow.data();
    const char* at = readQuickNumber(lineStart, scan.decimalPoint, row[0], wholeLine);
    if (at == nullptr || scan.classOf(at) == kText) {
        return nullptr;
    }
    bool commas = false;
    for (int column = 1; column < scan.lastColumn; ++column) {
        if (scan.classOf(at) == kLineEnd) {
            return nullptr;
        }
        const SeparatorRun run = separatorAt(scan, at);
        const bool comma = run.delimiter != nullptr && *run.delimiter == ',';
        if (comma != commas && column > 1) {
            return nullptr;
        }
        commas = comma;
        at = readQuickNumber(run.next, scan.decimalPoint, row[column], wholeLine);
        if (at == nullptr || scan.classOf(at) == kText) {
            return nullptr;
        }
    }
    // A separator after the last column read must be a comma when those
    // before it were and must not be one otherwise (with one column there
    // is nothing to match); any other line goes the general way, which
    // names the fault.
    const SeparatorRun after = separatorAt(scan, at);
    const char* const separator = separatingByte(scan, after, true);
    if (separator != nullptr && scan.lastColumn > 1 && (*separator == ',') != commas) {
        return nullptr;
    }
    at = lineEndFrom(after.next);
    const int* const columns = scan.slotColumns.data();
    keepRow(scan, lineStart, row[scan.keyIndex], [row, columns](std::size_t k) { return row[columns[k]]; });
    return pastLineEnd(scan, at, end);
}

// The number of fields of the line at `at` (after its leading blanks), by
// the rules of data lines, without an empty last field after a trailing
// comma or semicolon ("0;1;2;" has three).
int countFields(const Scan& scan, const char* at) {
    int count = 0;
    for (;;) {
        const char* const fieldStart = at;
        at = skipField(scan, fieldStart);
        ++count;
        const SeparatorRun run = separatorAfter(scan, fieldStart, at);
        at = run.next;
        if (scan.classOf(at) == kLineEnd) {
            return count;
        }
    }
}

// The fields of the header line at `at` (after its leading blanks), by the
// rule of header lines (see ColumnLayout). A quoted field is its text.
std::vector<std::string> headerFields(const Scan& scan, const char* at) {
    // A comma after a quoted field separates also with decimal commas.
    const auto delimiterAt = [&scan](const char* p, bool afterQuote) {
        return *p == '\t' || scan.classOf(p) == kDelimiter || (afterQuote && scan.decimalComma && *p == ',');
    };
    const char* lineEnd = at;
    bool delimited = false;
    bool fieldStart = true;
    bool afterQuote = false;
    while (scan.classOf(lineEnd) != kLineEnd) {
        if (fieldStart && *lineEnd == '"') {
            lineEnd = closingQuote(scan, lineEnd);
            lineEnd += *lineEnd == '"' ? 1 : 0;
            fieldStart = false;
            afterQuote = true;
            continue;
        }
        if (delimiterAt(lineEnd, afterQuote)) {
            delimited = true;
            fieldStart = true;
            afterQuote = false;
        } else if (scan.classOf(lineEnd) == kBlank) {
            fieldStart = true;
        } else {
            fieldStart = false;
            afterQuote = false;
        }
        ++lineEnd;
    }
    std::vector<std::string> fields;
    const auto separates = [&](const char* p, bool quoted) {
        return delimited ? delimiterAt(p, quoted) : scan.classOf(p) == kBlank;
    };
    while (at < lineEnd) {
        std::string field;
        const bool quoted = *at == '"';
        if (quoted) {
            const char* close = closingQuote(scan, at);
            for (const char* q = at + 1; q < close; ++q) {
                field += *q;
                q += *q == '"' ? 1 : 0;  // "" is one quote
            }
            at = close < lineEnd ? close + 1 : close;
        }
        const char* fieldEnd = at;
        while (fieldEnd < lineEnd && !separates(fieldEnd, quoted)) {
            ++fieldEnd;
        }
        const char* last = fieldEnd;
        while (last > at && (last[-1] == ' ' || last[-1] == '\t')) {
            --last;
        }
        field.append(at, last);
        fields.push_back(std::move(field));
        at = fieldEnd;
        if (at < lineEnd) {
            ++at;  // the separator
            if (!delimited) {
                while (at < lineEnd && separates(at, false)) {
                    ++at;
                }
            } else if (at == lineEnd) {
                fields.emplace_back();  // a delimiter that ends the line encloses an empty last field
            }
            while (at < lineEnd && (*at == ' ' || (!delimited && *at == '\t'))) {
                ++at;
            }
        }
    }
    return fields;
}

// Sets the columns read from the value columns `columns` and the key.
void fixColumns(Scan& scan, const std::vector<int>& columns) {
    std::vector<int> read = columns;
    if (scan.keyColumn > 0) {
        read.push_back(scan.keyColumn);
    }
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    const auto indexOf = [&read](int column) {
        return static_cast<std::size_t>(std::lower_bound(read.begin(), read.end(), column) - read.begin());
    };
    scan.slots.clear();
    scan.slotColumns.clear();
    for (const int column : columns) {
        scan.slots.push_back(indexOf(column));
        scan.slotColumns.push_back(column - 1);
    }
    scan.keyIndex = std::max(scan.keyColumn - 1, 0);
    scan.keySlot = scan.keyColumn > 0 ? indexOf(scan.keyColumn) : 0;
    scan.lastColumn = read.back();
    scan.fields.assign(read.size(), Field{});
    for (std::size_t k = 0; k < read.size(); ++k) {
        scan.fields[k].column = read[k];
    }
    scan.readColumns = std::move(read);
    scan.quickLines = scan.roundsToNearest && scan.lastColumn <= kQuickColumns;
    scan.quickRow.assign(static_cast<std::size_t>(std::min(scan.lastColumn, kQuickColumns)), 0.0);
    scan.layout.columns = columns;
    scan.layoutFixed = true;
    scan.summary.firstNegative.assign(columns.size(), TablePlace{});
}

// An error of a whole line.
Error lineError(std::uint64_t line, std::string text) {
    Error error;
    error.line = line;
    error.column = 1;
    error.text = std::move(text);
    return error;
}

// Fixes the layout at the first data line, which starts at `at` (after its
// leading blanks): the columns asked for by name or by default, and the
// names of every value column. False with scan.error set when a name is
// not found or the default gives too many columns.
bool fixLayout(Scan& scan, const char* at) {
    int covered = std::max(scan.keyColumn, 1);
    int dataFields = 0;
    const bool allColumns = scan.asked.empty();
    if (allColumns) {
        dataFields = countFields(scan, at);
        covered = std::max(covered, dataFields);
    }
    for (const ColumnChoice& choice : scan.asked) {
        covered = std::max(covered, choice.number);
    }
    // The header line of the names: the last with a field for every column
    // read that is known by number.
    std::vector<const HeaderLine*> covering;
    for (const auto& [count, lines] : scan.headers) {
        if (count >= static_cast<std::size_t>(covered)) {
            for (const HeaderLine& header : lines) {
                covering.push_back(&header);
            }
        }
    }
    std::sort(covering.begin(), covering.end(),
              [](const HeaderLine* a, const HeaderLine* b) { return a->line > b->line; });
    // Of those, the one that holds the most names asked for; of equals, one
    // whose fields all differ (a units line such as "Hz,m/s2,m/s2" repeats
    // them), the last of those: a units line next to the names does not hide them.
    const auto score = [&scan](const HeaderLine* header) {
        const auto held =
            std::count_if(scan.asked.begin(), scan.asked.end(), [header](const ColumnChoice& choice) {
                return choice.number == 0 && std::find(header->fields.begin(), header->fields.end(),
                                                       choice.name) != header->fields.end();
            });
        std::vector<std::string> fields = header->fields;
        std::sort(fields.begin(), fields.end());
        const bool distinct = std::adjacent_find(fields.begin(), fields.end()) == fields.end();
        return 2 * held + (distinct ? 1 : 0);
    };
    const HeaderLine* names = nullptr;
    for (const HeaderLine* header : covering) {
        if (names == nullptr || score(header) > score(names)) {
            names = header;
        }
    }
    std::vector<int> columns;
    if (allColumns) {
        for (int column = 1; column <= dataFields; ++column) {
            if (column != scan.keyColumn) {
                columns.push_back(column);
            }
        }
        if (columns.size() > kMaxTableColumns) {
            scan.error =
                lineError(scan.line, "the first data line has " + std::to_string(columns.size()) +
                                         " value columns, more than " + std::to_string(kMaxTableColumns));
            return false;
        }
    }
    for (const ColumnChoice& choice : scan.asked) {
        if (choice.number > 0) {
            columns.push_back(choice.number);
            continue;
        }
        if (names == nullptr) {
            scan.error = lineError(
                scan.line, "no header line names the columns; ask for '" + choice.name + "' by its number");
            return false;
        }
        const auto found = std::find(names->fields.begin(), names->fields.end(), choice.name);
        if (found == names->fields.end()) {
            scan.error = lineError(names->line, "no column named '" + choice.name + "' in the header line");
            return false;
        }
        columns.push_back(static_cast<int>(found - names->fields.begin()) + 1);
    }
    fixColumns(scan, columns);
    const auto nameOf = [names](int column) {
        const auto index = static_cast<std::size_t>(column - 1);
        return names != nullptr && index < names->fields.size() ? names->fields[index]
                                                                : std::to_string(column);
    };
    scan.layout.names.clear();
    for (const int column : columns) {
        scan.layout.names.push_back(nameOf(column));
    }
    scan.layout.keyName = scan.keyColumn > 0 ? nameOf(scan.keyColumn) : std::string();
    scan.layout.namesLine = names != nullptr ? names->line : 0;
    scan.layout.header = names != nullptr ? names->fields : std::vector<std::string>();
    return true;
}

// The field that tells a header line from a data line, for a line before
// the first data line that starts at `at` (after its leading blanks): true
// when it is a header line.
bool isHeaderLine(const Scan& scan, const char* at, const char* end) {
    for (int column = 1; column < scan.detectColumn; ++column) {
        const char* const fieldStart = at;
        at = skipField(scan, fieldStart);
        const SeparatorRun run = separatorAfter(scan, fieldStart, at);
        at = run.next;
        if (run.delimiter == nullptr && scan.classOf(at) == kLineEnd) {
            return true;  // the field is missing
        }
    }
    Field field;
    readField(scan, at, end, field);
    return field.state == FieldState::NotNumber;
}

// Notes what an error of `field` on the data line at `lineStart` may be
// about: text on the first data line (a line of notes that starts with a
// number, such as "0.25 Hz resolution"), or a key that is not a number after
// the data (totals, an end mark, another table).
void noteFaultOfLine(Scan& scan, const Field& field, const char* lineStart) {
    if (field.state != FieldState::NotNumber) {
        return;
    }
    if (!scan.dataBegun) {
        const auto first = static_cast<unsigned char>(*field.begin == '"' ? field.begin[1] : *field.begin);
        scan.firstDataLineFault = (first | 0x20u) >= 'a' && (first | 0x20u) <= 'z';
        scan.firstDataLineFault = scan.firstDataLineFault || first >= 0x80u;
    } else if (scan.keyColumn > 0 && field.column == scan.keyColumn) {
        scan.countTail = true;
        scan.errorLineStart = lineStart;
    }
}

// Scans the line at `lineStart` the general way; returns the start of the
// next line, or nullptr with scan.error set. Kept apart from the quick way,
// so that the loop of usual data lines stays small enough for the compiler
// to keep every step of it inline.
[[gnu::noinline]] const char* scanGeneralLine(Scan& scan, const char* lineStart, const char* end) {
    const char* at = lineStart;
    if (scan.line <= scan.skipLines) {
        while (scan.classOf(at) != kLineEnd) {
            ++at;
        }
        return pastLineEnd(scan, at, end);
    }
    while (scan.classOf(at) == kBlank) {
        ++at;
    }
    if (scan.classOf(at) == kLineEnd) {
        return pastLineEnd(scan, at, end);
    }
    if (*at == '#') {
        while (scan.classOf(at) != kLineEnd) {
            ++at;
        }
        return pastLineEnd(scan, at, end);
    }
    if (!scan.dataBegun) {
        if (isHeaderLine(scan, at, end)) {
            ++scan.summary.headerLines;
            HeaderLine header{scan.line, headerFields(scan, at)};
            scan.summary.widestHeaderLine =
                std::max(scan.summary.widestHeaderLine, static_cast<int>(header.fields.size()));
            std::vector<HeaderLine>& kept = scan.headers[header.fields.size()];
            if (kept.size() == kKeptHeaderLines) {
                kept.erase(kept.begin());
            }
            kept.push_back(std::move(header));
            while (scan.classOf(at) != kLineEnd) {
                ++at;
            }
            return pastLineEnd(scan, at, end);
        }
        if (!fixLayout(scan, at)) {
            return nullptr;
        }
        if (scan.sink != nullptr) {
            scan.sink->layout(scan.layout);
        }
        if (scan.stopAtLayout) {
            scan.stoppedAtLayout = true;
            return nullptr;
        }
    }

    SeparatorNotes separators;
    std::size_t next = 0;  // the next read column
    int column = 1;
    for (;;) {
        const char* const fieldStart = at;
        if (column == scan.readColumns[next]) {
            at = readField(scan, at, end, scan.fields[next]);
            ++next;
        } else {
            at = skipField(scan, at);
        }
        const SeparatorRun run = separatorAfter(scan, fieldStart, at);
        at = run.next;
        if (run.delimiter == nullptr && scan.classOf(at) == kLineEnd) {
            break;
        }
        // With decimal commas a comma separates only after a quoted field,
        // and is no sign of decimal commas read as separators.
        if (!scan.decimalComma) {
            separators.note(separatingByte(scan, run, column == scan.lastColumn));
        }
        if (column == scan.lastColumn) {
            while (scan.classOf(at) != kLineEnd) {
                ++at;
            }
            break;
        }
        ++column;
    }
    for (std::size_t k = next; k < scan.fields.size(); ++k) {
        scan.fields[k].state = FieldState::Missing;
    }
    // The first field, in column order, that is not a finite number.
    for (const Field& field : scan.fields) {
        if (field.state != FieldState::Number) {
            scan.error = fieldError(scan, field, lineStart, at, column);
            noteFaultOfLine(scan, field, lineStart);
            return nullptr;
        }
    }
    if (separators.mixed()) {
        scan.error = mixedSeparatorError(scan, separators, lineStart);
        return nullptr;
    }
    keepRow(scan, lineStart, scan.fields[scan.keySlot].value,
            [&scan](std::size_t k) { return scan.fields[scan.slots[k]].value; });
    return pastLineEnd(scan, at, end);
}

// Scans the line at `lineStart`; returns the start of the next line, or
// nullptr with scan.error set.
[[gnu::always_inline]] inline const char* scanLine(Scan& scan, const char* lineStart, const char* end) {
    if (scan.quickLines && scan.dataBegun) {
        if (const char* next = scanQuickLine(scan, lineStart, end)) {
            return next;
        }
    }
    return scanGeneralLine(scan, lineStart, end);
}

// Scans the whole lines in [begin, end); the byte before `end` is a line
// end. False with scan.error set when a line is wrong.
bool scanLines(Scan& scan, const char* begin, const char* end) {
    const char* at = begin;
    while (at < end) {
        at = scanLine(scan, at, end);
        if (at == nullptr) {
            return false;
        }
    }
    return true;
}

// The index past the last line end in buffer[begin, fill), or `begin` when
// there is none.
std::size_t afterLastLineEnd(const char* buffer, std::size_t begin, std::size_t fill) {
    const void* lf = ::memrchr(buffer + begin, '\n', fill - begin);
    const std::size_t from =
        lf == nullptr ? begin : static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
    const void* cr = ::memrchr(buffer + from, '\r', fill - from);
    if (cr != nullptr) {
        return static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) + 1;
    }
    return from;
}

// The first line end in [begin, end), or nullptr.
const char* firstLineEnd(const Scan& scan, const char* begin, const char* end) {
    for (const char* at = begin; at < end; ++at) {
        if (scan.classOf(at) == kLineEnd) {
            return at;
        }
    }
    return nullptr;
}

bool startsComment(const Scan& scan, const char* begin, const char* end) {
    const char* at = begin;
    while (at < end && scan.classOf(at) == kBlank) {
        ++at;
    }
    return at < end && *at == '#';
}

// Bytes from the current position of a regular file to its end; nothing
// for a pipe, a terminal or a file whose size is unknown.
std::optional<std::uint64_t> bytesAhead(int fileDescriptor) {
    struct stat status {};
    if (::fstat(fileDescriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const off_t position = ::lseek(fileDescriptor, 0, SEEK_CUR);
    if (position < 0 || position > status.st_size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size - position);
}

// Rows held in scan.rows.
std::uint64_t rowsHeld(const Scan& scan) {
    return scan.keyColumn > 0 ? scan.rows.key.size()
                              : scan.rows.values.size() / std::max<std::size_t>(scan.valueCount(), 1);
}

// Reserves the rows of the whole file, estimated from the bytes a data
// row took so far, so that the vectors need not grow by copying. An
// estimate that falls short only means that the vectors grow as usual.
void reserveForFile(Scan& scan, std::uint64_t fileBytes, std::uint64_t scannedBytes) {
    const std::uint64_t records = rowsHeld(scan);
    const std::uint64_t dataBytes = std::max<std::uint64_t>(scannedBytes - scan.dataOffset, 1);
    const std::uint64_t bytesLeft = fileBytes > scannedBytes ? fileBytes - scannedBytes : 0;
    std::uint64_t expected = records + bytesLeft / std::max<std::uint64_t>(dataBytes / records, 1);
    expected += expected / 64 + 16;
    // A record takes at least 3 bytes ("1 2"), so the file bounds the count.
    expected = std::min(expected, fileBytes / 3 + 1);
    if (scan.keyColumn > 0) {
        scan.rows.key.reserve(static_cast<std::size_t>(expected));
    }
    scan.rows.values.reserve(static_cast<std::size_t>(expected) * scan.valueCount());
}

// The error of a read that failed.
Error readFailure(int systemError) {
    return systemFailure({}, "cannot read", systemError);
}

// Hands the rows held to the sink; false with scan.error set when it
// ends the reading.
bool handOn(Scan& scan) {
    if (scan.rows.values.empty() && scan.rows.key.empty()) {
        return true;
    }
    scan.summary.rowCount += rowsHeld(scan);
    Result<void> taken = scan.sink->rows(scan.rows);
    scan.rows.clear();
    scan.steps.from = 0;
    if (!taken) {
        scan.error = std::move(taken).error();
        return false;
    }
    return true;
}

// A step as a message shows it: 6 significant digits.
std::string stepText(double value) {
    return notation::generalString(value, 6);
}

// The error of the key's step to the row on `line`, when even steps are
// required.
Error unevenStepError(const KeySteps& steps, double step, std::uint64_t line) {
    Error error;
    error.line = line;
    error.column = 1;
    if (steps.count == 0) {
        error.text = "the frequency does not rise from the line before (a step of " + stepText(step) +
                     " Hz); a PSD needs its lines at one spacing, or give --bandwidth HZ";
    } else {
        error.text = "the line spacing changes here, to " + stepText(step) + " Hz from " +
                     stepText(steps.first) + " Hz (line " + std::to_string(steps.firstLine) +
                     "); a PSD needs its lines at one spacing (to 0.1 %), or give --bandwidth HZ";
    }
    return error;
}

// Checks the steps of the key over the rows held from steps.from on. False
// with scan.error set when a step is uneven and even steps are required.
bool checkSteps(Scan& scan) {
    KeySteps& steps = scan.steps;
    if (!steps.active) {
        return true;
    }
    const std::vector<double>& key = scan.rows.key;
    const bool lines = !scan.rows.lines.empty();
    for (std::size_t r = steps.from; r < key.size(); ++r) {
        const std::uint64_t line = lines ? scan.rows.lines[r] : 0;
        if (!steps.haveKey) {
            steps.haveKey = true;
            steps.lastKey = key[r];
            continue;
        }
        const double step = key[r] - steps.lastKey;
        bool even = false;
        if (steps.count == 0) {
            even = step > 0.0;
            steps.first = step;
            steps.tolerance = kKeyStepTolerance * step;
            steps.firstLine = line;
        } else {
            even = std::fabs(step - steps.first) <= steps.tolerance;
        }
        if (!even) {
            steps.active = false;
            steps.broken = true;
            if (steps.required) {
                scan.error = unevenStepError(steps, step, line);
                return false;
            }
            return true;
        }
        ++steps.count;
        steps.lastKey = key[r];
    }
    steps.from = key.size();
    return true;
}

// Lines not empty that the count of the lines after the data counts at
// most: more are no footer, and the error gets no hint.
constexpr std::uint64_t kMaxTailLines = 100000;

// The lines from a data line whose key is not a number to the end of the
// text, counted for the hint of its error.
struct TailCount {
    std::uint64_t errorLine = 0;
    std::uint64_t lines = 0;     // lines that are not empty, the error line among them
    std::uint64_t dataLine = 0;  // the first data line after the error line; 0: none
    bool complete = true;        // false: too many lines, or one too long
};

// Counts the whole lines in [begin, end) into `tail`.
void countTailLines(Scan& scan, TailCount& tail, const char* begin, const char* end) {
    const char* at = begin;
    while (at < end && tail.complete) {
        while (scan.classOf(at) == kBlank) {
            ++at;
        }
        if (scan.classOf(at) != kLineEnd) {
            ++tail.lines;
            tail.complete = tail.lines <= kMaxTailLines;
            if (tail.dataLine == 0 && scan.line > tail.errorLine && *at != '#' &&
                !isHeaderLine(scan, at, end)) {
                tail.dataLine = scan.line;
            }
            while (scan.classOf(at) != kLineEnd) {
                ++at;
            }
        }
        at = pastLineEnd(scan, at, end);
    }
}

// The error of the reading with what the lines after the data hold.
Error withTailHint(Error error, const TailCount& tail) {
    if (!tail.complete) {
        return error;
    }
    const std::string count = std::to_string(tail.lines);
    if (tail.dataLine != 0) {
        error.text += "; another table seems to begin here (data again at line " +
                      std::to_string(tail.dataLine) + "): --skip-footer " + count +
                      " reads the lines before it, --skip-lines " + std::to_string(tail.errorLine - 1) +
                      " those from it on";
    } else if (tail.lines == 1) {
        error.text += "; if this last line is a total or an end mark, --skip-footer 1 ignores it";
    } else {
        error.text += "; if these " + count +
                      " lines up to the end are totals or an end mark, --skip-footer " + count +
                      " ignores them";
    }
    return error;
}

// The error of a fault of the first data line, with the hint that it may be
// a line of notes.
Error withFirstLineHint(Error error) {
    const std::string line = std::to_string(error.line);
    error.text += "; if line " + line + " is no data line, --skip-lines " + line +
                  (error.line == 1 ? " skips it" : " skips it and the lines before it");
    return error;
}

// Whether [begin, end) holds only blanks and tabs.
bool blankOnly(const Scan& scan, const char* begin, const char* end) {
    return std::all_of(begin, end, [&scan](const char& c) { return scan.classOf(&c) == kBlank; });
}

// The start of the `count`-th last line that is not empty of the whole
// lines in [begin, end) (`end` is past a line end): the lines from there on
// are the footer that skipFooter leaves out. `begin` when they are fewer.
const char* footerStart(const Scan& scan, const char* begin, const char* end, std::uint64_t count) {
    std::uint64_t found = 0;
    const char* lineEnd = end;  // past the line end of the line looked at
    while (lineEnd > begin && found < count) {
        const char* content = lineEnd - 1;  // its line end
        if (*content == '\n' && content > begin && content[-1] == '\r') {
            --content;
        }
        const char* start = content;
        while (start > begin && start[-1] != '\n' && start[-1] != '\r') {
            --start;
        }
        found += blankOnly(scan, start, content) ? 0 : 1;
        lineEnd = start;
    }
    return found == count ? lineEnd : begin;
}

// What the first bytes of a text say it is.
enum class TextKind : std::uint8_t {
    Plain,    // text; a UTF-8 byte-order mark is skipped
    Utf16LE,  // UTF-16 with its mark
    Utf16BE,
    Zip,   // a zip archive: a workbook of .xlsx or .ods
    Ole2,  // an OLE2 compound file: a .xls workbook
    Utf16LENoMark,
    Utf16BENoMark,
};

TextKind textKind(const char* bytes, std::size_t size) {
    const auto byte = [bytes, size](std::size_t i) {
        return i < size ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        return TextKind::Utf16LE;
    }
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
        return TextKind::Utf16BE;
    }
    if (size >= 4 && std::memcmp(bytes, "PK\x03\x04", 4) == 0) {
        return TextKind::Zip;
    }
    if (size >= 4 && std::memcmp(bytes, "\xD0\xCF\x11\xE0", 4) == 0) {
        return TextKind::Ole2;
    }
    if (size >= 4 && byte(0) != 0 && byte(1) == 0 && byte(2) != 0 && byte(3) == 0) {
        return TextKind::Utf16LENoMark;
    }
    if (size >= 4 && byte(0) == 0 && byte(1) != 0 && byte(2) == 0 && byte(3) != 0) {
        return TextKind::Utf16BENoMark;
    }
    return TextKind::Plain;
}

// The error of a text that is not one the reader reads; none for one it reads.
std::optional<Error> refusedText(TextKind kind) {
    const char* text = nullptr;
    switch (kind) {
        case TextKind::Zip:
            text =
                "this is a zip archive, such as a workbook (.xlsx or .ods), not text: open it in its "
                "spreadsheet program and save the sheet as CSV";
            break;
        case TextKind::Ole2:
            text =
                "this is an OLE2 compound file, such as an Excel 97-2003 workbook (.xls), not text: open it "
                "in its spreadsheet program and save the sheet as CSV";
            break;
        case TextKind::Utf16LENoMark:
        case TextKind::Utf16BENoMark:
            text =
                "this looks like UTF-16 text without a byte-order mark (every other byte is zero): save it "
                "again as CSV in UTF-8, or as Unicode text with its byte-order mark";
            break;
        default:
            return std::nullopt;
    }
    return textError(text);
}

// UTF-16 text read from a descriptor and handed out as UTF-8, a read at a
// time: an unpaired surrogate, or an odd byte at the end, is U+FFFD.
class Utf16Decoder {
public:
    // `start`: the bytes already read after the byte-order mark.
    Utf16Decoder(int fileDescriptor, bool bigEndian, const char* start, std::size_t size)
        : fileDescriptor_(fileDescriptor),
          bigEndian_(bigEndian),
          capacity_(std::max<std::size_t>(size, kRawBytes)),
          raw_(new unsigned char[capacity_]),
          fill_(size) {
        std::memcpy(raw_.get(), start, size);
    }

    // Up to `room` bytes of UTF-8 at `into`; 0 at the end of the text, -1
    // with errno set when the read fails.
    ssize_t read(char* into, std::size_t room) {
        for (;;) {
            std::size_t out = 0;
            while (out < room && pendingBegin_ < pendingSize_) {
                into[out++] = pending_[pendingBegin_++];
            }
            while (out < room && decodeOne()) {
                while (out < room && pendingBegin_ < pendingSize_) {
                    into[out++] = pending_[pendingBegin_++];
                }
            }
            if (out > 0 || atEnd_) {
                return static_cast<ssize_t>(out);
            }
            if (!readMore()) {
                return -1;
            }
        }
    }

private:
    static constexpr std::size_t kRawBytes = std::size_t{1} << 16;

    unsigned unitAt(std::size_t at) const {
        const unsigned first = raw_[at];
        const unsigned second = raw_[at + 1];
        return bigEndian_ ? (first << 8) | second : (second << 8) | first;
    }

    // Decodes the next character into pending_; false when the bytes read
    // hold none whole (more must be read, or the text has ended).
    bool decodeOne() {
        const std::size_t left = fill_ - begin_;
        if (left < 2) {
            if (atEnd_ && left == 1) {
                begin_ = fill_;
                encode(0xFFFD);
                return true;
            }
            return false;
        }
        unsigned code = unitAt(begin_);
        std::size_t used = 2;
        if (code >= 0xD800 && code < 0xDC00) {
            if (left < 4 && !atEnd_) {
                return false;
            }
            const unsigned low = left >= 4 ? unitAt(begin_ + 2) : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                used = 4;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xDC00 && code < 0xE000) {
            code = 0xFFFD;
        }
        begin_ += used;
        encode(code);
        return true;
    }

    void encode(unsigned code) {
        pendingBegin_ = 0;
        if (code < 0x80) {
            pending_[0] = static_cast<char>(code);
            pendingSize_ = 1;
        } else if (code < 0x800) {
            pending_[0] = static_cast<char>(0xC0 | (code >> 6));
            pending_[1] = static_cast<char>(0x80 | (code & 0x3F));
            pendingSize_ = 2;
        } else if (code < 0x10000) {
            pending_[0] = static_cast<char>(0xE0 | (code >> 12));
            pending_[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            pending_[2] = static_cast<char>(0x80 | (code & 0x3F));
            pendingSize_ = 3;
        } else {
            pending_[0] = static_cast<char>(0xF0 | (code >> 18));
            pending_[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            pending_[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            pending_[3] = static_cast<char>(0x80 | (code & 0x3F));
            pendingSize_ = 4;
        }
    }

    // Reads more bytes after those not yet decoded; false with errno set
    // when the read fails.
    bool readMore() {
        std::memmove(raw_.get(), raw_.get() + begin_, fill_ - begin_);
        fill_ -= begin_;
        begin_ = 0;
        for (;;) {
            const ssize_t got = ::read(fileDescriptor_, raw_.get() + fill_, capacity_ - fill_);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return false;
            }
            atEnd_ = got == 0;
            fill_ += static_cast<std::size_t>(got);
            return true;
        }
    }

    int fileDescriptor_;
    bool bigEndian_;
    std::size_t capacity_;
    std::unique_ptr<unsigned char[]> raw_;
    std::size_t begin_ = 0;
    std::size_t fill_;
    bool atEnd_ = false;
    char pending_[4] = {};
    std::size_t pendingBegin_ = 0;
    std::size_t pendingSize_ = 0;
};

// Where the reader gets its text: the descriptor, or a UTF-16 decoder of it.
class TextSource {
public:
    explicit TextSource(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}

    // As ::read, EINTR retried.
    ssize_t read(char* into, std::size_t room) {
        if (decoder_) {
            return decoder_->read(into, room);
        }
        for (;;) {
            const ssize_t got = ::read(fileDescriptor_, into, room);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    }

    // From now on the text is UTF-16 (`start` holds the bytes read after
    // its mark), decoded to UTF-8.
    void decodeUtf16(bool bigEndian, const char* start, std::size_t size) {
        decoder_ = std::make_unique<Utf16Decoder>(fileDescriptor_, bigEndian, start, size);
    }

private:
    int fileDescriptor_;
    std::unique_ptr<Utf16Decoder> decoder_;
};

// Checks the options and sets up the scan of them; an error for bad ones.
Result<void> setUp(Scan& scan, const ColumnTableOptions& options) {
    const bool badChoice =
        std::any_of(options.columns.begin(), options.columns.end(),
                    [](const ColumnChoice& c) { return c.number < 0 || (c.number == 0 && c.name.empty()); });
    if (options.keyColumn < 0 || badChoice) {
        return textError("columns are numbered from 1");
    }
    if (options.columns.size() > kMaxTableColumns) {
        return textError("at most " + std::to_string(kMaxTableColumns) + " value columns are read at once");
    }
    scan.classes = classTable(options.decimalComma);
    scan.numberFormat =
        fast_float::parse_options(fast_float::chars_format::general, options.decimalComma ? ',' : '.');
    scan.decimalPoint = options.decimalComma ? ',' : '.';
    scan.roundsToNearest = std::fegetround() == FE_TONEAREST;
    scan.keyColumn = options.keyColumn;
    scan.asked = options.columns;
    scan.decimalComma = options.decimalComma;
    scan.skipLines = options.skipLines;
    // The line of each row names an uneven step.
    scan.keepLines = options.keepLines || options.evenKeySteps;
    scan.steps.required = options.evenKeySteps && options.keyColumn > 0;
    scan.steps.active = scan.steps.required;
    const bool byNumber =
        !options.columns.empty() && std::all_of(options.columns.begin(), options.columns.end(),
                                                [](const ColumnChoice& c) { return c.number > 0; });
    if (scan.keyColumn > 0) {
        scan.detectColumn = scan.keyColumn;
    } else if (byNumber) {
        scan.detectColumn =
            std::min_element(options.columns.begin(), options.columns.end(),
                             [](const ColumnChoice& a, const ColumnChoice& b) { return a.number < b.number; })
                ->number;
    }
    return {};
}

// Notes the values below zero of the rows from `firstRow` on, found by
// walking again the lines of [begin, end), which gave them (`line` is the
// line at `begin`), for the place of each value column's first one; from
// the row of the first one on, the key's steps are checked.
[[gnu::cold, gnu::noinline]] void locateNegatives(Scan& scan, const char* begin, const char* end,
                                                  std::uint64_t line, std::size_t firstRow) {
    const std::size_t count = scan.valueCount();
    const std::vector<double>& values = scan.rows.values;
    const std::size_t rows = values.size() / count;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> rowOf(count, kNone);  // the row of each column's first value to place
    std::size_t firstNegativeRow = kNone;
    for (std::size_t r = firstRow; r < rows; ++r) {
        for (std::size_t k = 0; k < count; ++k) {
            if (values[r * count + k] < 0.0) {
                ++scan.summary.notes.negativeValues;
                firstNegativeRow = std::min(firstNegativeRow, r);
                if (scan.summary.firstNegative[k].line == 0 && rowOf[k] == kNone) {
                    rowOf[k] = r;
                }
            }
        }
    }
    KeySteps& steps = scan.steps;
    if (!steps.active && !steps.broken && scan.keyColumn > 0 && firstNegativeRow != kNone) {
        steps.active = true;
        steps.from = firstNegativeRow;
    }
    // The lines again, as scanLine took them: skipped, empty, comment and
    // header lines give no row; every other line gives one.
    std::size_t row = firstRow;
    const char* at = begin;
    while (at < end) {
        const char* const lineStart = at;
        while (scan.classOf(at) == kBlank) {
            ++at;
        }
        const bool data =
            line > scan.skipLines && line >= scan.firstDataLine && scan.classOf(at) != kLineEnd && *at != '#';
        if (data) {
            for (std::size_t k = 0; k < count; ++k) {
                if (rowOf[k] == row) {
                    scan.summary.firstNegative[k] = {
                        line, fieldColumn(scan, lineStart, scan.layout.columns[k]), values[row * count + k]};
                }
            }
            ++row;
        }
        while (scan.classOf(at) != kLineEnd) {
            ++at;
        }
        at += *at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1;
        ++line;
    }
}

// Looks for values below zero among the rows from `firstRow` on, which the
// lines of [begin, end) gave (`line` is the line at `begin`): one pass over
// the values, and a walk over the lines only when there is such a value.
void noteNegatives(Scan& scan, const char* begin, const char* end, std::uint64_t line, std::size_t firstRow) {
    // The sign bits of every value, or-ed: a loop the compiler runs in
    // vectors. Set by -0 too, which the walk then finds not below zero.
    const double* const values = scan.rows.values.data();
    const std::size_t size = scan.rows.values.size();
    std::uint64_t signs = 0;
    for (std::size_t i = firstRow * scan.valueCount(); i < size; ++i) {
        signs |= std::bit_cast<std::uint64_t>(values[i]);
    }
    if ((signs >> 63) != 0) {
        locateNegatives(scan, begin, end, line, firstRow);
    }
}

// The error that ended the scan of a line, with the hint of a fault of the
// first data line.
Error scanError(Scan& scan) {
    Error error = std::move(*scan.error);
    return scan.firstDataLineFault ? withFirstLineHint(std::move(error)) : error;
}

// The summary of the reading once every line is read.
ColumnTableSummary finalSummary(Scan& scan) {
    ColumnTableSummary& summary = scan.summary;
    summary.lastKey = scan.previousKey;
    summary.notes.values = summary.rowCount * scan.valueCount();
    summary.notes.evenKeySteps = scan.steps.haveKey && !scan.steps.broken && scan.steps.count >= 2;
    summary.layout = std::move(scan.layout);
    return std::move(summary);
}

Result<ColumnTableSummary> readOrThrow(int fileDescriptor, const ColumnTableOptions& options,
                                       std::size_t bufferSize, ColumnBatchSink* sink, TableRows* kept,
                                       bool stopAtLayout = false) {
    Scan scan;
    if (Result<void> set = setUp(scan, options); !set) {
        return std::move(set).error();
    }
    scan.stopAtLayout = stopAtLayout;
    bufferSize = std::clamp(bufferSize, kMinBufferSize, kMaxBufferSize);
    // Room for a line of bufferSize bytes with its line end, for the line
    // end put after a last line that has none, and for the 8 bytes that the
    // number reader loads at once past the bytes read (zeroed before each
    // scan, so that every byte it loads is set).
    const std::size_t capacity = bufferSize + 1;
    const std::unique_ptr<char[]> storage(new char[capacity + 1 + kLoadBytes]);
    char* const buffer = storage.get();
    scan.base = buffer;
    scan.sink = sink;
    TextSource source(fileDescriptor);

    // Batches are handed on and dropped: nothing to reserve for the file.
    const std::optional<std::uint64_t> fileBytes =
        sink == nullptr ? bytesAhead(fileDescriptor) : std::nullopt;
    bool reserved = !fileBytes.has_value();
    std::size_t fill = 0;            // bytes in the buffer
    bool markChecked = false;        // the first bytes have been looked at
    bool lineFeedMayFollow = false;  // the last line scanned ended with CR
    bool skippingLine = false;       // inside a comment or skipped line longer than the buffer
    bool atEnd = false;
    TailCount tail;  // the lines after a data line whose key is not a number
    while (!atEnd) {
        const ssize_t got = source.read(buffer + fill, capacity - fill);
        if (got < 0) {
            if (scan.countTail) {
                tail.complete = false;
                break;
            }
            return readFailure(errno);
        }
        atEnd = got == 0;
        fill += static_cast<std::size_t>(got);

        std::size_t begin = 0;
        if (!markChecked) {
            if (fill < 4 && !atEnd) {
                continue;
            }
            markChecked = true;
            const TextKind kind = textKind(buffer, fill);
            if (std::optional<Error> refused = refusedText(kind)) {
                return std::move(*refused);
            }
            if (kind == TextKind::Utf16LE || kind == TextKind::Utf16BE) {
                source.decodeUtf16(kind == TextKind::Utf16BE, buffer + 2, fill - 2);
                fill = 0;
                atEnd = false;
                continue;
            }
            if (fill >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) {
                begin = 3;
            }
        }
        if (lineFeedMayFollow && begin < fill) {
            lineFeedMayFollow = false;
            begin += buffer[begin] == '\n' ? 1 : 0;
        }
        if (skippingLine) {
            // Drop the line up to its line end, which is then scanned as
            // the end of an empty line.
            const char* lineEnd = firstLineEnd(scan, buffer + begin, buffer + fill);
            if (lineEnd == nullptr) {
                scan.baseOffset += fill;
                fill = 0;
                continue;
            }
            skippingLine = false;
            begin = static_cast<std::size_t>(lineEnd - buffer);
        }

        // The whole lines in the buffer; at the end of the file, all of it,
        // with a line end put after a last line that has none.
        if (atEnd && fill > begin && buffer[fill - 1] != '\n' && buffer[fill - 1] != '\r') {
            buffer[fill++] = '\n';
        }
        const std::size_t regionEnd = atEnd ? fill : afterLastLineEnd(buffer, begin, fill);
        // The footer's lines stay in the buffer until the end, where they
        // are dropped.
        std::size_t scanEnd = regionEnd;
        if (options.skipFooter > 0 && !scan.countTail) {
            scanEnd = static_cast<std::size_t>(
                footerStart(scan, buffer + begin, buffer + regionEnd, options.skipFooter) - buffer);
        }

        if (scanEnd > begin) {
            std::memset(buffer + fill, 0, kLoadBytes);
            const std::uint64_t regionLine = scan.line;
            const std::size_t regionRows = rowsHeld(scan);
            if (scan.countTail) {
                countTailLines(scan, tail, buffer + begin, buffer + scanEnd);
            } else if (!scanLines(scan, buffer + begin, buffer + scanEnd)) {
                if (scan.stoppedAtLayout) {
                    return finalSummary(scan);
                }
                if (!scan.countTail) {
                    return scanError(scan);
                }
                // Read on to the end, to say what the lines from here on are.
                tail.errorLine = scan.line;
                countTailLines(scan, tail, scan.errorLineStart, buffer + scanEnd);
            } else if (noteNegatives(scan, buffer + begin, buffer + scanEnd, regionLine, regionRows),
                       !checkSteps(scan) || (sink != nullptr && !handOn(scan))) {
                return std::move(*scan.error);
            }
            lineFeedMayFollow = buffer[scanEnd - 1] == '\r';
            begin = atEnd ? fill : scanEnd;
            if (!reserved && rowsHeld(scan) > 0) {
                reserved = true;
                reserveForFile(scan, *fileBytes, scan.baseOffset + scanEnd);
            }
        } else if (fill == capacity && begin == 0) {
            if (scan.countTail) {
                tail.complete = false;
                break;
            }
            Error error;
            error.line = scan.line;
            if (regionEnd > begin) {
                error.column = 1;
                error.text = "the lines that --skip-footer " + std::to_string(options.skipFooter) +
                             " holds back until the end, with the line after them, are longer than " +
                             std::to_string(bufferSize) + " bytes";
                return error;
            }
            // The line does not fit in the buffer.
            if (startsComment(scan, buffer, buffer + fill) || scan.line <= scan.skipLines) {
                skippingLine = true;
                scan.baseOffset += fill;
                fill = 0;
                continue;
            }
            error.column = bufferSize + 1;
            error.text = "line is longer than " + std::to_string(bufferSize) + " bytes";
            return error;
        }
        std::memmove(buffer, buffer + begin, fill - begin);
        scan.baseOffset += begin;
        fill -= begin;
    }
    if (scan.countTail) {
        return withTailHint(scanError(scan), tail);
    }
    if (sink == nullptr) {
        scan.summary.rowCount = rowsHeld(scan);
        *kept = std::move(scan.rows);
    }
    return finalSummary(scan);
}

// readOrThrow with a failed allocation as the error value it is.
Result<ColumnTableSummary> readGuarded(int fileDescriptor, const ColumnTableOptions& options,
                                       std::size_t bufferSize, ColumnBatchSink* sink, TableRows* kept,
                                       bool stopAtLayout = false) {
    try {
        return readOrThrow(fileDescriptor, options, bufferSize, sink, kept, stopAtLayout);
    } catch (const std::bad_alloc&) {
        return memoryFailure({}, std::nullopt);
    } catch (const std::length_error&) {
        return memoryFailure({}, std::nullopt);
    }
}

// The reading of a two-column table: the key column is the frequency and
// the one value column the magnitude.
ColumnTableOptions twoColumns(const TableOptions& options) {
    ColumnTableOptions columns;
    columns.keyColumn = std::max(options.frequencyColumn, 0);
    columns.columns = {ColumnChoice{std::max(options.magnitudeColumn, 0), {}}};
    columns.decimalComma = options.decimalComma;
    columns.skipLines = options.skipLines;
    columns.skipFooter = options.skipFooter;
    columns.evenKeySteps = options.evenKeySteps;
    return columns;
}

Result<TableRecords> twoColumnRecords(Result<ColumnTableSummary> read, TableRows* kept) {
    if (!read) {
        return std::move(read).error();
    }
    TableRecords records;
    if (kept != nullptr) {
        records.freq = std::move(kept->key);
        records.amp = std::move(kept->values);
    }
    records.headerLines = read->headerLines;
    records.firstFallingLine = read->firstFallingLine;
    records.recordCount = read->rowCount;
    records.widestHeaderLine = read->widestHeaderLine;
    if (!read->firstNegative.empty()) {
        records.firstNegative = read->firstNegative.front();
    }
    records.notes = read->notes;
    return records;
}

Error badColumns() {
    return textError("columns are numbered from 1");
}

// Hands the rows of a two-column reading on as records.
class RecordSink final : public ColumnBatchSink {
public:
    explicit RecordSink(TableBatchSink& sink) : sink_(sink) {}
    void layout(const ColumnLayout& /*layout*/) override {}
    Result<void> rows(TableRows& rows) override {
        sink_.records(rows.key, rows.values);
        return {};
    }

private:
    TableBatchSink& sink_;
};

}  // namespace

Result<TableRecords> readTable(int fileDescriptor, const TableOptions& options, std::size_t bufferSize) {
    if (options.frequencyColumn < 1 || options.magnitudeColumn < 1) {
        return badColumns();
    }
    TableRows kept;
    return twoColumnRecords(readGuarded(fileDescriptor, twoColumns(options), bufferSize, nullptr, &kept),
                            &kept);
}

Result<TableRecords> readTableInBatches(int fileDescriptor, const TableOptions& options, TableBatchSink& sink,
                                        std::size_t bufferSize) {
    if (options.frequencyColumn < 1 || options.magnitudeColumn < 1) {
        return badColumns();
    }
    RecordSink records(sink);
    return twoColumnRecords(readGuarded(fileDescriptor, twoColumns(options), bufferSize, &records, nullptr),
                            nullptr);
}

Result<ColumnTableSummary> readColumnsInBatches(int fileDescriptor, const ColumnTableOptions& options,
                                                ColumnBatchSink& sink, std::size_t bufferSize) {
    return readGuarded(fileDescriptor, options, bufferSize, &sink, nullptr);
}

Result<ColumnLayout> readColumnLayout(int fileDescriptor, const ColumnTableOptions& options,
                                      std::size_t bufferSize) {
    TableRows kept;
    Result<ColumnTableSummary> read = readGuarded(fileDescriptor, options, bufferSize, nullptr, &kept, true);
    if (!read) {
        return std::move(read).error();
    }
    return std::move(read->layout);
}

bool looksLikeTimeHistory(const ValueNotes& notes) {
    return notes.evenKeySteps && notes.negativeValues > 0 && notes.negativeValues < notes.values;
}

}  // namespace tarnwick
