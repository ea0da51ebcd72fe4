#include "spectrum/table_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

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

// Everything the scan of the lines keeps from one buffer to the next.
struct Scan {
    TableOptions options;
    ClassTable classes;
    fast_float::parse_options numberFormat;
    char decimalPoint = '.';
    bool roundsToNearest = false;  // the quick way to read numbers is exact
    bool quickLines = false;       // columns 1 and 2, read the quick way
    int lastColumn = 0;            // the larger of the two columns asked for
    std::uint64_t line = 1;        // the line the scan stands on
    bool dataBegun = false;        // a data line has been read
    double previousFreq = 0.0;
    std::uint64_t dataOffset = 0;  // bytes before the first data line
    const char* base = nullptr;    // the buffer, and the bytes read before it
    std::uint64_t baseOffset = 0;
    TableRecords records;
    std::uint64_t reserving = 0;     // records being made room for at once; 0: none
    bool handingOn = false;          // the sink is taking a batch
    TableBatchSink* sink = nullptr;  // takes the records of each buffer; none: all are kept
    std::optional<Error> error;

    std::uint8_t classOf(const char* at) const { return classes[static_cast<unsigned char>(*at)]; }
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

// Keeps the record of the data line at `lineStart`.
[[gnu::always_inline]] inline void keepRecord(Scan& scan, const char* lineStart, double freq, double amp) {
    const bool first = !scan.dataBegun;
    if (first) {
        scan.dataBegun = true;
        scan.dataOffset = scan.baseOffset + static_cast<std::uint64_t>(lineStart - scan.base);
    }
    if (freq < scan.previousFreq && scan.records.firstFallingLine == 0 && !first) {
        scan.records.firstFallingLine = scan.line;
    }
    scan.previousFreq = freq;
    scan.records.freq.push_back(freq);
    scan.records.amp.push_back(amp);
}

// The usual line of columns 1 and 2, read the quick way: two plain numbers
// with one separator between them, perhaps more columns after them. Returns
// the start of the next line, or nullptr for any other line, which the
// general way then reads.
[[gnu::always_inline]] inline const char* scanQuickLine(Scan& scan, const char* lineStart, const char* end) {
    double freq = 0.0;
    double amp = 0.0;
    const char* at = readQuickNumber(lineStart, scan.decimalPoint, freq, wholeLine);
    if (at == nullptr || scan.classOf(at) == kText || scan.classOf(at) == kLineEnd) {
        return nullptr;
    }
    const SeparatorRun first = separatorAt(scan, at);
    at = readQuickNumber(first.next, scan.decimalPoint, amp, wholeLine);
    if (at == nullptr || scan.classOf(at) == kText) {
        return nullptr;
    }
    // A separator after the magnitude must be a comma when the first was
    // one and must not be one otherwise; any other line goes the general
    // way, which names the fault.
    const SeparatorRun after = separatorAt(scan, at);
    const char* const separator = separatingByte(scan, after, true);
    if (separator != nullptr &&
        (*separator == ',') != (first.delimiter != nullptr && *first.delimiter == ',')) {
        return nullptr;
    }
    at = after.next;
    while (scan.classOf(at) != kLineEnd) {
        ++at;
    }
    keepRecord(scan, lineStart, freq, amp);
    return pastLineEnd(scan, at, end);
}

// Scans the line at `lineStart`; returns the start of the next line, or
// nullptr with scan.error set.
const char* scanLine(Scan& scan, const char* lineStart, const char* end) {
    if (scan.quickLines) {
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

    Field freq;
    Field amp;
    freq.column = scan.options.frequencyColumn;
    amp.column = scan.options.magnitudeColumn;
    SeparatorNotes separators;
    int column = 1;
    for (;;) {
        if (column == freq.column) {
            at = readField(scan, at, end, freq);
            if (column == amp.column) {
                amp = freq;
            }
        } else if (column == amp.column) {
            at = readField(scan, at, end, amp);
        } else {
            while (scan.classOf(at) == kText) {
                ++at;
            }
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

    if (!scan.dataBegun && (freq.state == FieldState::Missing || freq.state == FieldState::NotNumber)) {
        ++scan.records.headerLines;
        scan.records.widestHeaderLine = std::max(scan.records.widestHeaderLine, column);
        return pastLineEnd(scan, at, end);
    }
    if (freq.state != FieldState::Number || amp.state != FieldState::Number) {
        const bool freqFirst = freq.state != FieldState::Number &&
                               (amp.state == FieldState::Number || freq.column <= amp.column);
        scan.error = fieldError(scan, freqFirst ? freq : amp, lineStart, at, column);
        return nullptr;
    }
    if (separators.mixed()) {
        scan.error = mixedSeparatorError(scan, separators, lineStart);
        return nullptr;
    }
    keepRecord(scan, lineStart, freq.value, amp.value);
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

// Reserves the records of the whole file, estimated from the bytes a data
// record took so far, so that the vectors need not grow by copying. An
// estimate that falls short only means that the vectors grow as usual.
void reserveForFile(Scan& scan, std::uint64_t fileBytes, std::uint64_t scannedBytes) {
    const std::uint64_t records = scan.records.freq.size();
    const std::uint64_t dataBytes = std::max<std::uint64_t>(scannedBytes - scan.dataOffset, 1);
    const std::uint64_t bytesLeft = fileBytes > scannedBytes ? fileBytes - scannedBytes : 0;
    std::uint64_t expected = records + bytesLeft / std::max<std::uint64_t>(dataBytes / records, 1);
    expected += expected / 64 + 16;
    // A record takes at least 3 bytes ("1 2"), so the file bounds the count.
    expected = std::min(expected, fileBytes / 3 + 1);
    scan.reserving = expected;
    scan.records.freq.reserve(static_cast<std::size_t>(expected));
    scan.records.amp.reserve(static_cast<std::size_t>(expected));
    scan.reserving = 0;
}

// The error of a read that failed.
Error readFailure(int systemError) {
    return systemFailure({}, "cannot read", systemError);
}

Result<TableRecords> scanTable(Scan& scan, int fileDescriptor, const TableOptions& options,
                               std::size_t bufferSize, TableBatchSink* sink);

// Reads the table; memory that runs out (the buffer, the records as they
// grow, or a sink's) is the error memoryFailure with the records it was to
// hold.
Result<TableRecords> readTableGuarded(int fileDescriptor, const TableOptions& options, std::size_t bufferSize,
                                      TableBatchSink* sink) {
    if (options.frequencyColumn < 1 || options.magnitudeColumn < 1) {
        Error error;
        error.text = "columns are numbered from 1";
        return error;
    }
    Scan scan;
    std::optional<Result<TableRecords>> result;
    if (withinMemory([&] { result.emplace(scanTable(scan, fileDescriptor, options, bufferSize, sink)); })) {
        return std::move(*result);
    }
    if (scan.base == nullptr) {
        return memoryFailure({}, std::nullopt);  // not even the buffer
    }
    // The records read so far and the one being added (a record's
    // magnitude is kept after its frequency), or those the sink was given.
    const std::uint64_t held =
        scan.handingOn ? scan.records.recordCount : scan.records.recordCount + scan.records.amp.size() + 1;
    return memoryFailure({}, scan.reserving != 0 ? scan.reserving : held);
}

Result<TableRecords> scanTable(Scan& scan, int fileDescriptor, const TableOptions& options,
                               std::size_t bufferSize, TableBatchSink* sink) {
    bufferSize = std::clamp(bufferSize, kMinBufferSize, kMaxBufferSize);
    // Room for a line of bufferSize bytes with its line end, for the line
    // end put after a last line that has none, and for the 8 bytes that the
    // number reader loads at once past the bytes read (zeroed before each
    // scan, so that every byte it loads is set).
    const std::size_t capacity = bufferSize + 1;
    const std::unique_ptr<char[]> storage(new char[capacity + 1 + kLoadBytes]);
    char* const buffer = storage.get();

    scan.options = options;
    scan.classes = classTable(options.decimalComma);
    scan.numberFormat =
        fast_float::parse_options(fast_float::chars_format::general, options.decimalComma ? ',' : '.');
    scan.decimalPoint = options.decimalComma ? ',' : '.';
    scan.roundsToNearest = std::fegetround() == FE_TONEAREST;
    scan.quickLines = scan.roundsToNearest && options.frequencyColumn == 1 && options.magnitudeColumn == 2;
    scan.lastColumn = std::max(options.frequencyColumn, options.magnitudeColumn);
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
            if (!scanLines(scan, buffer + begin, buffer + regionEnd)) {
                return std::move(*scan.error);
            }
            if (sink != nullptr && !scan.records.freq.empty()) {
                scan.records.recordCount += scan.records.freq.size();
                scan.handingOn = true;
                sink->records(scan.records.freq, scan.records.amp);
                scan.handingOn = false;
                scan.records.freq.clear();
                scan.records.amp.clear();
            }
            lineFeedMayFollow = buffer[regionEnd - 1] == '\r';
            begin = regionEnd;
            if (!reserved && !scan.records.freq.empty()) {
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
        scan.records.recordCount = scan.records.freq.size();
    }
    return std::move(scan.records);
}

}  // namespace

Result<TableRecords> readTable(int fileDescriptor, const TableOptions& options, std::size_t bufferSize) {
    return readTableGuarded(fileDescriptor, options, bufferSize, nullptr);
}

Result<TableRecords> readTableInBatches(int fileDescriptor, const TableOptions& options, TableBatchSink& sink,
                                        std::size_t bufferSize) {
    return readTableGuarded(fileDescriptor, options, bufferSize, &sink);
}

}  // namespace tarnwick
