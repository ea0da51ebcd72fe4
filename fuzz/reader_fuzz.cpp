// Fuzz target of the spectrum reader. Byte 0 picks the units (1 to 4),
// byte 1 the size of each read of the file (4 to 67 bytes, or the whole
// buffer when its top bit is set), the rest is the file, read from a memfd
// into a zeroed run state. The records, their count, the stop and its
// position, the line numbers and the notes of numbers run together and of
// signs or points without a digit must equal those of a plain reading of
// the bytes in memory, and the stop must lie inside the file.
#include <sys/mman.h>
#include <unistd.h>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/run_state.hpp"
#include "spectrum/spectrum_reader.hpp"

namespace {

using tarnwick::kMaxRecords;
using tarnwick::ReadingEnd;

// The plain reading: the whole file in memory, each number's text handed
// to strtod.
struct PlainReading {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t next = 0;
    bool stopped = false;

    enum Field { Stored, Empty, End };

    // The first number run into the one before it and the first sign or
    // point without a digit: offset and length of the text, or size + 1.
    std::size_t joinedAt = SIZE_MAX;
    std::size_t joinedLength = 0;
    std::size_t noDigitAt = SIZE_MAX;
    std::size_t noDigitLength = 0;
    std::size_t previousStart = 0;
    bool followsNumber = false;
    bool noting = true;

    static bool whiteSpace(int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    static bool digit(int c) { return c >= '0' && c <= '9'; }
    static bool starts(int c) { return digit(c) || c == '+' || c == '-' || c == '.'; }
    int at(std::size_t k) const { return k < size ? bytes[k] : -1; }

    Field field(double& into) {
        const bool follows = followsNumber;
        followsNumber = false;
        while (whiteSpace(at(next))) {
            ++next;
        }
        if (next == size) {
            return End;
        }
        if (!starts(at(next))) {
            stopped = true;
            return Empty;
        }
        const std::size_t first = next;
        if (at(next) == '+' || at(next) == '-') {
            ++next;
        }
        bool anyDigit = false;
        while (digit(at(next))) {
            anyDigit = true;
            ++next;
        }
        if (at(next) == '.') {
            ++next;
            while (digit(at(next))) {
                anyDigit = true;
                ++next;
            }
        }
        if (!anyDigit) {
            stopped = next < size && !whiteSpace(at(next)) && !starts(at(next));
            if (!stopped && noting && noDigitAt == SIZE_MAX) {
                noDigitAt = first;
                noDigitLength = next - first;
            }
            return next == size ? End : Empty;
        }
        if (at(next) == 'e' || at(next) == 'E') {
            std::size_t exponent = next + 1;
            if (at(exponent) == '+' || at(exponent) == '-') {
                ++exponent;
            }
            if (digit(at(exponent))) {
                next = exponent;
                while (digit(at(next))) {
                    ++next;
                }
            }
        }
        const std::string text(reinterpret_cast<const char*>(bytes) + first, next - first);
        into = std::strtod(text.c_str(), nullptr);
        if (follows && noting && joinedAt == SIZE_MAX) {
            joinedAt = previousStart;
            joinedLength = next - previousStart;
        }
        if (at(next) == '+' || at(next) == '-' || at(next) == '.') {
            followsNumber = true;
            previousStart = first;
        }
        return Stored;
    }
};

double factorOf(int units) {
    switch (units) {
        case 1:
            return tarnwick::kGPeakFactor;
        case 2:
            return tarnwick::kMetresPerSecondSquaredPerG;
        case 3:
            return tarnwick::kRmsPerPeak;
        default:
            return 1.0;
    }
}

tarnwick::RunState state;
double plainFreq[kMaxRecords];
double plainAmp[kMaxRecords];

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "reader_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int units = 1 + data[0] % 4;
    const std::size_t chunk = (data[1] & 0x80) != 0 ? tarnwick::kStreamBufferSize : 4u + data[1] % 64u;
    const std::uint8_t* const file = data + 2;
    const std::size_t fileSize = size - 2;

    const int descriptor = ::memfd_create("reader_fuzz", MFD_CLOEXEC);
    require(descriptor >= 0, "memfd_create failed");
    require(::write(descriptor, file, fileSize) == static_cast<ssize_t>(fileSize), "write failed");
    require(::lseek(descriptor, 0, SEEK_SET) == 0, "lseek failed");

    std::memset(&state, 0, sizeof state);
    state.UnitsCode = units;
    tarnwick::FileStream& stream = state.stream[tarnwick::kInputSlot];
    stream.descriptor = descriptor;
    stream.isOpen = true;

    tarnwick::Spectrum& spectrum = state.spectrum;
    const tarnwick::SpectrumReading reading = tarnwick::readSpectrumRecords(
        stream, *tarnwick::unitsByCode(units), spectrum.freq, spectrum.amp, chunk);
    spectrum.count = reading.count;
    tarnwick::closeStream(stream);

    // The plain reading of the same bytes.
    PlainReading plain{file, fileSize};
    if (fileSize >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) {
        plain.next = 3;  // a byte-order mark
    }
    std::int32_t records = 0;
    std::int32_t stored = 0;  // records that may hold a number
    ReadingEnd end = ReadingEnd::Capacity;
    while (records < kMaxRecords) {
        plainFreq[records] = 0.0;
        plainAmp[records] = 0.0;
        const PlainReading::Field frequency = plain.field(plainFreq[records]);
        if (frequency == PlainReading::End) {
            end = ReadingEnd::EndOfFile;
            break;
        }
        if (frequency == PlainReading::Stored) {
            plain.field(plainAmp[records]);
        }
        if (units != 4) {
            plainAmp[records] *= factorOf(units);
        }
        ++records;
        stored = records;
        if (plain.stopped) {
            end = ReadingEnd::UnreadableText;
            records = kMaxRecords;
            break;
        }
    }

    require(spectrum.count >= 0 && spectrum.count <= kMaxRecords, "count out of range");
    require(spectrum.count == records, "count differs from the plain reading");
    require(reading.end == end, "stop differs from the plain reading");
    require(reading.offset <= fileSize, "stop position past the end of the file");
    require(reading.offset == plain.next, "stop position differs from the plain reading");
    // A line ends at LF, and at a CR that no LF follows.
    const auto lineAt = [&](std::size_t offset) {
        std::uint64_t lines = 1;
        for (std::size_t k = 0; k < offset; ++k) {
            lines +=
                file[k] == '\n' || (file[k] == '\r' && (k + 1 == fileSize || file[k + 1] != '\n')) ? 1 : 0;
        }
        return lines;
    };
    require(reading.line == lineAt(reading.offset), "line of the stop is wrong");
    const auto sameNote = [&](const tarnwick::ReadingNote& note, std::size_t at, std::size_t length) {
        if (at == SIZE_MAX) {
            return !note.seen;
        }
        const std::size_t shown = length < tarnwick::kQuotedTextSize ? length : tarnwick::kQuotedTextSize;
        return note.seen && note.offset == at && note.line == lineAt(at) && note.length == shown &&
               note.shortened == (length > shown) && std::memcmp(note.text, file + at, shown) == 0;
    };
    require(sameNote(reading.runTogether, plain.joinedAt, plain.joinedLength),
            "numbers run together noted differently from the plain reading");
    require(sameNote(reading.noDigit, plain.noDigitAt, plain.noDigitLength),
            "sign or point without a digit noted differently from the plain reading");
    if (end == ReadingEnd::UnreadableText) {
        require(reading.offset < fileSize && reading.byte == file[reading.offset],
                "unreadable byte is not the one at the stop");
    }
    require(std::memcmp(spectrum.freq, plainFreq, sizeof(double) * static_cast<std::size_t>(stored)) == 0,
            "a frequency differs from the plain reading");
    require(std::memcmp(spectrum.amp, plainAmp, sizeof(double) * static_cast<std::size_t>(stored)) == 0,
            "a magnitude differs from the plain reading");
    for (std::int32_t k = stored; k < kMaxRecords && k < stored + 64; ++k) {
        require(spectrum.freq[k] == 0.0 && spectrum.amp[k] == 0.0, "an empty record is not zero");
    }
    return 0;
}
