#include "spectrum/table_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fast_float/fast_float.h>

namespace tarnwick {
namespace {

// The smallest buffer: room for the byte-order mark and one more byte.
constexpr std::size_t kMinBufferSize = 4;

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
    int lastColumn = 0;      // the larger of the two columns asked for
    std::uint64_t line = 1;  // the line the scan stands on
    bool dataBegun = false;  // a data line has been read
    double previousFreq = 0.0;
    std::uint64_t dataOffset = 0;  // bytes before the first data line
    const char* base = nullptr;    // the buffer, and the bytes read before it
    std::uint64_t baseOffset = 0;
    TableRecords records;
    std::optional<TableError> error;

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

// Reads the field starting at `at`; the bytes up to `end` hold a line end.
Field readField(const Scan& scan, const char* at, const char* end) {
    Field field;
    field.begin = at;
    const char* number = at;
    // fast_float reads no plus sign; a sign after it is not a number.
    bool signOk = true;
    if (*number == '+') {
        ++number;
        signOk = *number != '-' && *number != '+';
    }
    if (signOk) {
        double value = 0.0;
        const fast_float::from_chars_result read =
            fast_float::from_chars_advanced(number, end, value, scan.numberFormat);
        if (read.ec == std::errc() && scan.classOf(read.ptr) != kText) {
            field.end = read.ptr;
            field.value = value;
            if (std::isfinite(value)) {
                field.state = FieldState::Number;
            } else {
                const char first = number[*number == '-' ? 1 : 0];
                field.state = (first >= '0' && first <= '9') || first == '.' || first == ','
                                  ? FieldState::OutOfRange
                                  : FieldState::Word;
            }
            return field;
        }
    }
    field.end = at;
    while (scan.classOf(field.end) == kText) {
        ++field.end;
    }
    field.state = FieldState::NotNumber;
    return field;
}

// The error of a field that is not a finite number, on the line that
// starts at `lineStart` and ends (its line end byte) at `lineEnd` after
// `columns` fields.
TableError fieldError(const Scan& scan, const Field& field, const char* lineStart, const char* lineEnd,
                      int columns) {
    TableError error;
    error.line = scan.line;
    if (field.state == FieldState::Missing) {
        error.column = static_cast<std::uint64_t>(lineEnd - lineStart) + 1;
        error.message = "line has " + std::to_string(columns) + (columns == 1 ? " column" : " columns") +
                        ", column " + std::to_string(field.column) + " was asked for";
        return error;
    }
    error.column = static_cast<std::uint64_t>(field.begin - lineStart) + 1;
    error.found = foundText(field.begin, field.end);
    const std::string quoted = "'" + error.found + "'";
    switch (field.state) {
        case FieldState::Word: {
            const char* word = field.begin;
            while (*word == '+' || *word == '-') {
                ++word;
            }
            error.message = std::string(*word == 'n' || *word == 'N' ? "nan" : "inf") +
                            " is not a measurement: " + quoted;
            break;
        }
        case FieldState::OutOfRange:
            error.message = "value out of range: " + quoted;
            break;
        default:
            error.message =
                "expected a number in column " + std::to_string(field.column) + ", found " + quoted;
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

// Scans the line at `lineStart`; returns the start of the next line, or
// nullptr with scan.error set.
const char* scanLine(Scan& scan, const char* lineStart, const char* end) {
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
    int column = 1;
    for (;;) {
        if (column == freq.column || column == amp.column) {
            const Field field = readField(scan, at, end);
            if (column == freq.column) {
                freq = field;
                freq.column = column;
            }
            if (column == amp.column) {
                amp = field;
                amp.column = column;
            }
            at = field.end;
        } else {
            while (scan.classOf(at) == kText) {
                ++at;
            }
        }
        while (scan.classOf(at) == kBlank) {
            ++at;
        }
        if (scan.classOf(at) == kLineEnd) {
            break;
        }
        if (column == scan.lastColumn) {
            while (scan.classOf(at) != kLineEnd) {
                ++at;
            }
            break;
        }
        if (scan.classOf(at) == kDelimiter) {
            ++at;
            while (scan.classOf(at) == kBlank) {
                ++at;
            }
        }
        ++column;
    }

    if (!scan.dataBegun) {
        if (freq.state == FieldState::Missing || freq.state == FieldState::NotNumber) {
            ++scan.records.headerLines;
            return pastLineEnd(scan, at, end);
        }
        scan.dataBegun = true;
        scan.dataOffset = scan.baseOffset + static_cast<std::uint64_t>(lineStart - scan.base);
    }
    if (freq.state != FieldState::Number || amp.state != FieldState::Number) {
        const bool freqFirst = freq.state != FieldState::Number &&
                               (amp.state == FieldState::Number || freq.column <= amp.column);
        scan.error = fieldError(scan, freqFirst ? freq : amp, lineStart, at, column);
        return nullptr;
    }
    if (!scan.records.freq.empty() && freq.value < scan.previousFreq && scan.records.firstFallingLine == 0) {
        scan.records.firstFallingLine = scan.line;
    }
    scan.previousFreq = freq.value;
    scan.records.freq.push_back(freq.value);
    scan.records.amp.push_back(amp.value);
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
    scan.records.freq.reserve(static_cast<std::size_t>(expected));
    scan.records.amp.reserve(static_cast<std::size_t>(expected));
}

TableError systemFailure(const char* what, int systemError) {
    TableError error;
    error.message = std::string(what) + ": " + std::strerror(systemError);
    error.systemError = systemError;
    return error;
}

TableResult readTableOrThrow(int fileDescriptor, const TableOptions& options, std::size_t bufferSize) {
    if (options.frequencyColumn < 1 || options.magnitudeColumn < 1) {
        TableError error;
        error.message = "columns are numbered from 1";
        return error;
    }
    bufferSize = std::max(bufferSize, kMinBufferSize);
    // Room for a line of bufferSize bytes with its line end, and for the
    // line end put after a last line that has none.
    const std::size_t capacity = bufferSize + 1;
    const std::unique_ptr<char[]> storage(new char[capacity + 1]);
    char* const buffer = storage.get();

    Scan scan;
    scan.options = options;
    scan.classes = classTable(options.decimalComma);
    scan.numberFormat =
        fast_float::parse_options(fast_float::chars_format::general, options.decimalComma ? ',' : '.');
    scan.lastColumn = std::max(options.frequencyColumn, options.magnitudeColumn);
    scan.base = buffer;

    const std::optional<std::uint64_t> fileBytes = bytesAhead(fileDescriptor);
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
            return systemFailure("could not read", errno);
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

        std::size_t regionEnd = begin;
        if (atEnd) {
            if (fill > begin && buffer[fill - 1] != '\n' && buffer[fill - 1] != '\r') {
                buffer[fill++] = '\n';
            }
            regionEnd = fill;
        } else {
            regionEnd = afterLastLineEnd(buffer, begin, fill);
        }

        if (regionEnd > begin) {
            if (!scanLines(scan, buffer + begin, buffer + regionEnd)) {
                return std::move(*scan.error);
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
            TableError error;
            error.line = scan.line;
            error.column = bufferSize + 1;
            error.message = "line is longer than " + std::to_string(bufferSize) + " bytes";
            return error;
        }
        std::memmove(buffer, buffer + begin, fill - begin);
        scan.baseOffset += begin;
        fill -= begin;
    }
    return std::move(scan.records);
}

}  // namespace

TableResult readTable(int fileDescriptor, const TableOptions& options, std::size_t bufferSize) {
    try {
        return readTableOrThrow(fileDescriptor, options, bufferSize);
    } catch (const std::bad_alloc&) {
        return systemFailure("out of memory", ENOMEM);
    } catch (const std::length_error&) {
        return systemFailure("out of memory", ENOMEM);
    }
}

}  // namespace tarnwick
