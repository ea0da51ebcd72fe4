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

// A header line split into its fields (see ColumnLayout).
struct HeaderLine {
    std::uint64_t line = 0;
    std::vector<std::string> fields;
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
    std::map<std::size_t, HeaderLine> headers;  // the last header line of each field count
    // The lines.
    std::uint64_t line = 1;  // the line the scan stands on
    bool dataBegun = false;  // a data line has been read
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

// Reads the field starting at `at` into `field` (its column kept); the
// bytes up to `end` hold a line end. Returns the end of the field.
const char* readField(const Scan& scan, const char* at, const char* end, Field& field) {
    field.begin = at;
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
// delimiter.
SeparatorRun separatorAt(const Scan& scan, const char* at) {
    SeparatorRun run{at, nullptr, at};
    while (scan.classOf(run.next) == kBlank) {
        ++run.next;
    }
    if (scan.classOf(run.next) == kDelimiter) {
        run.delimiter = run.next++;
        while (scan.classOf(run.next) == kBlank) {
            ++run.next;
        }
    }
    return run;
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

// Keeps the row of the data line at `lineStart`: its key, and the value of
// its k-th value column as `valueOf(k)` gives it.
template <typename ValueOf>
[[gnu::always_inline]] inline void keepRow(Scan& scan, const char* lineStart, double key, ValueOf valueOf) {
    const bool first = !scan.dataBegun;
    if (first) {
        scan.dataBegun = true;
        scan.dataOffset = scan.baseOffset + static_cast<std::uint64_t>(lineStart - scan.base);
        scan.summary.firstKey = key;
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

// Skips the text of a field that is not read; returns its end.
const char* skipField(const Scan& scan, const char* at) {
    while (scan.classOf(at) == kText) {
        ++at;
    }
    return at;
}

// The number of fields of the line at `at` (after its leading blanks), by
// the rules of data lines, without an empty last field after a trailing
// comma or semicolon ("0;1;2;" has three).
int countFields(const Scan& scan, const char* at) {
    int count = 0;
    for (;;) {
        at = skipField(scan, at);
        ++count;
        const SeparatorRun run = separatorAt(scan, at);
        at = run.next;
        if (scan.classOf(at) == kLineEnd) {
            return count;
        }
    }
}

// The fields of the header line at `at` (after its leading blanks), by the
// rule of header lines (see ColumnLayout).
std::vector<std::string> headerFields(const Scan& scan, const char* at) {
    const char* lineEnd = at;
    bool delimited = false;
    while (scan.classOf(lineEnd) != kLineEnd) {
        delimited = delimited || *lineEnd == '\t' || scan.classOf(lineEnd) == kDelimiter;
        ++lineEnd;
    }
    std::vector<std::string> fields;
    const auto separates = [&](const char* p) {
        return delimited ? *p == '\t' || scan.classOf(p) == kDelimiter : scan.classOf(p) == kBlank;
    };
    while (at < lineEnd) {
        const char* fieldEnd = at;
        while (fieldEnd < lineEnd && !separates(fieldEnd)) {
            ++fieldEnd;
        }
        const char* last = fieldEnd;
        while (last > at && (last[-1] == ' ' || last[-1] == '\t')) {
            --last;
        }
        fields.emplace_back(at, last);
        at = fieldEnd;
        if (at < lineEnd) {
            ++at;  // the separator
            if (!delimited) {
                while (at < lineEnd && separates(at)) {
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
    for (const auto& [count, header] : scan.headers) {
        if (count >= static_cast<std::size_t>(covered)) {
            covering.push_back(&header);
        }
    }
    std::sort(covering.begin(), covering.end(),
              [](const HeaderLine* a, const HeaderLine* b) { return a->line > b->line; });
    // Of those, the one that holds the most names asked for, the last of
    // equals (a units line after the names does not hide them).
    const auto namesHeld = [&scan](const HeaderLine* header) {
        return std::count_if(scan.asked.begin(), scan.asked.end(), [header](const ColumnChoice& choice) {
            return choice.number == 0 && std::find(header->fields.begin(), header->fields.end(),
                                                   choice.name) != header->fields.end();
        });
    };
    const HeaderLine* names = nullptr;
    for (const HeaderLine* header : covering) {
        if (names == nullptr || namesHeld(header) > namesHeld(names)) {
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
    return true;
}

// The field that tells a header line from a data line, for a line before
// the first data line that starts at `at` (after its leading blanks): true
// when it is a header line.
bool isHeaderLine(const Scan& scan, const char* at, const char* end) {
    for (int column = 1; column < scan.detectColumn; ++column) {
        at = skipField(scan, at);
        const SeparatorRun run = separatorAt(scan, at);
        at = run.next;
        if (run.delimiter == nullptr && scan.classOf(at) == kLineEnd) {
            return true;  // the field is missing
        }
    }
    Field field;
    readField(scan, at, end, field);
    return field.state == FieldState::NotNumber;
}

// Scans the line at `lineStart`; returns the start of the next line, or
// nullptr with scan.error set.
const char* scanLine(Scan& scan, const char* lineStart, const char* end) {
    if (scan.quickLines && scan.dataBegun) {
        if (const char* next = scanQuickLine(scan, lineStart, end)) {
            return next;
        }
    }
    const char* at = lineStart;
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
            scan.headers[header.fields.size()] = std::move(header);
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
    }

    SeparatorNotes separators;
    std::size_t next = 0;  // the next read column
    int column = 1;
    for (;;) {
        if (column == scan.readColumns[next]) {
            at = readField(scan, at, end, scan.fields[next]);
            ++next;
        } else {
            at = skipField(scan, at);
        }
        const SeparatorRun run = separatorAt(scan, at);
        at = run.next;
        if (run.delimiter == nullptr && scan.classOf(at) == kLineEnd) {
            break;
        }
        separators.note(separatingByte(scan, run, column == scan.lastColumn));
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

// The error of a read that failed, or of memory that ran out while the
// records grew: both mean that the table cannot be read.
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
    if (!taken) {
        scan.error = std::move(taken).error();
        return false;
    }
    return true;
}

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
    scan.keepLines = options.keepLines;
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

Result<ColumnTableSummary> readOrThrow(int fileDescriptor, const ColumnTableOptions& options,
                                       std::size_t bufferSize, ColumnBatchSink* sink, TableRows* kept) {
    Scan scan;
    if (Result<void> set = setUp(scan, options); !set) {
        return std::move(set).error();
    }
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

    // Batches are handed on and dropped: nothing to reserve for the file.
    const std::optional<std::uint64_t> fileBytes =
        sink == nullptr ? bytesAhead(fileDescriptor) : std::nullopt;
    bool reserved = !fileBytes.has_value();
    std::size_t fill = 0;            // bytes in the buffer
    bool markChecked = false;        // the byte-order mark has been looked for
    bool lineFeedMayFollow = false;  // the last line scanned ended with CR
    bool skippingComment = false;    // inside a comment line longer than the buffer
    bool atEnd = false;
    while (!atEnd) {
        const ssize_t got = ::read(fileDescriptor, buffer + fill, capacity - fill);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return readFailure(errno);
        }
        atEnd = got == 0;
        fill += static_cast<std::size_t>(got);

        std::size_t begin = 0;
        if (!markChecked) {
            if (fill < 3 && !atEnd) {
                continue;
            }
            markChecked = true;
            if (fill >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) {
                begin = 3;
            }
        }
        if (lineFeedMayFollow && begin < fill) {
            lineFeedMayFollow = false;
            begin += buffer[begin] == '\n' ? 1 : 0;
        }
        if (skippingComment) {
            // Drop the comment up to its line end, which is then scanned
            // as the end of an empty line.
            const char* lineEnd = firstLineEnd(scan, buffer + begin, buffer + fill);
            if (lineEnd == nullptr) {
                scan.baseOffset += fill;
                fill = 0;
                continue;
            }
            skippingComment = false;
            begin = static_cast<std::size_t>(lineEnd - buffer);
        }

        // The whole lines in the buffer; at the end of the file, all of it,
        // with a line end put after a last line that has none.
        if (atEnd && fill > begin && buffer[fill - 1] != '\n' && buffer[fill - 1] != '\r') {
            buffer[fill++] = '\n';
        }
        const std::size_t regionEnd = atEnd ? fill : afterLastLineEnd(buffer, begin, fill);

        if (regionEnd > begin) {
            std::memset(buffer + fill, 0, kLoadBytes);
            if (!scanLines(scan, buffer + begin, buffer + regionEnd) || (sink != nullptr && !handOn(scan))) {
                return std::move(*scan.error);
            }
            lineFeedMayFollow = buffer[regionEnd - 1] == '\r';
            begin = regionEnd;
            if (!reserved && rowsHeld(scan) > 0) {
                reserved = true;
                reserveForFile(scan, *fileBytes, scan.baseOffset + regionEnd);
            }
        } else if (fill == capacity && begin == 0) {
            // The line does not fit in the buffer.
            if (startsComment(scan, buffer, buffer + fill)) {
                skippingComment = true;
                scan.baseOffset += fill;
                fill = 0;
                continue;
            }
            Error error;
            error.line = scan.line;
            error.column = bufferSize + 1;
            error.text = "line is longer than " + std::to_string(bufferSize) + " bytes";
            return error;
        }
        std::memmove(buffer, buffer + begin, fill - begin);
        scan.baseOffset += begin;
        fill -= begin;
    }
    if (sink == nullptr) {
        scan.summary.rowCount = rowsHeld(scan);
        *kept = std::move(scan.rows);
    }
    scan.summary.lastKey = scan.previousKey;
    scan.summary.layout = std::move(scan.layout);
    return std::move(scan.summary);
}

// readOrThrow with a failed allocation as the error value it is.
Result<ColumnTableSummary> readGuarded(int fileDescriptor, const ColumnTableOptions& options,
                                       std::size_t bufferSize, ColumnBatchSink* sink, TableRows* kept) {
    try {
        return readOrThrow(fileDescriptor, options, bufferSize, sink, kept);
    } catch (const std::bad_alloc&) {
        return readFailure(ENOMEM);
    } catch (const std::length_error&) {
        return readFailure(ENOMEM);
    }
}

// The reading of a two-column table: the key column is the frequency and
// the one value column the magnitude.
ColumnTableOptions twoColumns(const TableOptions& options) {
    ColumnTableOptions columns;
    columns.keyColumn = std::max(options.frequencyColumn, 0);
    columns.columns = {ColumnChoice{std::max(options.magnitudeColumn, 0), {}}};
    columns.decimalComma = options.decimalComma;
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

}  // namespace tarnwick
