// Fuzz target of the table reader. Byte 0 picks the options (frequency and
// magnitude column 1 to 3 each, decimal comma), byte 1 a small buffer size
// (4 to 67 bytes); the rest is the table. It is read twice: from a memory
// file through the full buffer, and from a pipe through the small buffer.
// Both must give the same records, or the same error, unless a line is
// longer than the small buffer: that line cannot be read, and the hint of
// an error that the lines after it would give (totals, another table) may
// be left out, so the error is then the same up to its hint. Records are
// finite and come in pairs; an error has a place in the text and a message.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spectrum/table_reader.hpp"

namespace {

using tarnwick::Error;
using tarnwick::TableRecords;
using TableResult = tarnwick::Result<TableRecords>;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "table_reader_fuzz: %s\n", what);
        std::abort();
    }
}

void writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        require(written > 0, "write failed");
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

TableResult readFromMemoryFile(const std::uint8_t* bytes, std::size_t size,
                               const tarnwick::TableOptions& options) {
    const int descriptor = ::memfd_create("table_reader_fuzz", MFD_CLOEXEC);
    require(descriptor >= 0, "memfd_create failed");
    writeAll(descriptor, bytes, size);
    require(::lseek(descriptor, 0, SEEK_SET) == 0, "lseek failed");
    TableResult result = tarnwick::readTable(descriptor, options);
    ::close(descriptor);
    return result;
}

// The table fits the pipe (libFuzzer's inputs are short), so it is written
// whole before the read.
TableResult readFromPipe(const std::uint8_t* bytes, std::size_t size, const tarnwick::TableOptions& options,
                         std::size_t bufferSize) {
    int ends[2];
    require(::pipe2(ends, O_CLOEXEC) == 0, "pipe failed");
    require(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) >= 0 || size <= 65536, "the table does not fit the pipe");
    writeAll(ends[1], bytes, size);
    ::close(ends[1]);
    TableResult result = tarnwick::readTable(ends[0], options, bufferSize);
    ::close(ends[0]);
    return result;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) {
            return false;
        }
    }
    return true;
}

void checkOne(const TableResult& result, std::size_t size) {
    if (result) {
        const TableRecords* records = &*result;
        require(records->freq.size() == records->amp.size(), "frequencies and magnitudes differ in number");
        for (std::size_t k = 0; k < records->freq.size(); ++k) {
            require(std::isfinite(records->freq[k]) && std::isfinite(records->amp[k]),
                    "a record is not finite");
        }
        require(records->firstFallingLine == 0 || records->freq.size() >= 2, "a fall with one record");
        return;
    }
    const Error& error = result.error();
    // A file that is no text the reader reads (a workbook, UTF-16 without
    // its mark) is refused as a whole, with no place in it.
    const bool wholeFile =
        error.text.rfind("this is ", 0) == 0 || error.text.rfind("this looks like ", 0) == 0;
    require(!error.text.empty() &&
                (wholeFile ? error.line == 0 && error.column == 0 : error.line >= 1 && error.column >= 1),
            "an error without its place");
    require(error.systemError == 0, "a system error on a memory file");
    require(error.line <= size + 1, "an error line past the table");
}

// The length of the longest line of the table, its line end not counted.
std::size_t longestLine(const std::uint8_t* table, std::size_t size) {
    std::size_t longest = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool lineEnd = table[i] == '\n' || table[i] == '\r';
        length = lineEnd ? 0 : length + 1;
        longest = std::max(longest, length);
    }
    return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    tarnwick::TableOptions options;
    options.frequencyColumn = 1 + data[0] % 3;
    options.magnitudeColumn = 1 + (data[0] / 3) % 3;
    options.decimalComma = (data[0] & 0x80) != 0;
    const std::size_t smallBuffer = 4u + data[1] % 64u;
    const std::uint8_t* const table = data + 2;
    const std::size_t tableSize = size - 2;

    const TableResult whole = readFromMemoryFile(table, tableSize, options);
    const TableResult split = readFromPipe(table, tableSize, options, smallBuffer);
    checkOne(whole, tableSize);

    if (!split && split.error().text.rfind("line is longer than", 0) == 0) {
        return 0;
    }
    checkOne(split, tableSize);
    require(whole.ok() == split.ok(), "the small buffer changes success into failure");
    if (whole) {
        const TableRecords* records = &*whole;
        const TableRecords& other = *split;
        require(sameBits(records->freq, other.freq) && sameBits(records->amp, other.amp),
                "the small buffer changes the records");
        require(records->headerLines == other.headerLines, "the small buffer changes the header");
        require(records->firstFallingLine == other.firstFallingLine,
                "the small buffer changes the first fall");
    } else {
        const Error& error = whole.error();
        const Error& splitError = split.error();
        const bool hintMayGo = longestLine(table, tableSize) >= smallBuffer;
        const bool sameText =
            error.text == splitError.text || (hintMayGo && error.text.rfind(splitError.text + "; ", 0) == 0);
        require(error.line == splitError.line && error.column == splitError.column && sameText,
                "the small buffer changes the error");
    }
    return 0;
}
