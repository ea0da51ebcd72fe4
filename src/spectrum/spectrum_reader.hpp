// "reading input data": the spectrum file into the Spectrum, in RMS m/s².
//
// The input file is a sequence of decimal numbers separated by white space
// (space, tab, line feed, vertical tab, form feed, carriage return), taken
// two at a time as frequency (Hz) and magnitude. A number is an optional
// sign, digits, optionally a point and digits (at least one digit in all),
// and optionally an exponent (e or E, an optional sign, digits) after a
// digit of the number. An exponent letter without digits after it is not
// part of the number: the number ends before the letter. No words for
// infinity or not-a-number, no hexadecimal.
//
// Records are taken as a "%lf %lf" read takes them: a read that stored a
// frequency, or that stopped at a character before storing anything, still
// counts as a record (the unset field keeps its zero); only a read that
// meets the end of the file before storing anything ends the list. A
// character that can neither start a number nor is white space stops the
// reading for good: the remaining records up to 100000 are empty ones
// (frequency 0, magnitude 0). At most 100000 records are taken.
//
// Numbers convert to the nearest double; a number too large for a double
// becomes an infinity of its sign, one too small zero of its sign or the
// nearest subnormal. Of a very long digit string the first
// kKeptSignificantDigits significant digits are kept, and any non-zero
// digit after them counts as one more non-zero digit: more than enough to
// round every number correctly, with memory that does not grow.
//
// The file is read once, front to back, through the 64 KiB buffer of its
// slot; nothing is allocated, and no byte is read after the reading stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/run_state.hpp"

namespace tarnwick {

// Significant digits of one number that take part in its conversion.
inline constexpr int kKeptSignificantDigits = 800;

// Factors from the units of the dialogue to RMS m/s².
inline constexpr double kMetresPerSecondSquaredPerG = 9.81;
inline constexpr double kRmsPerPeak = 0.7071;
// Units code 1 (g peak): the product rounded once, applied as one factor.
inline constexpr double kGPeakFactor = kMetresPerSecondSquaredPerG * kRmsPerPeak;

// Why the reading of the records ended.
enum class ReadingEnd {
    EndOfFile,       // a read met the end of the file before storing anything
    Capacity,        // 100000 records were taken
    UnreadableText,  // a character that is neither a number nor white space
};

// Where and why the reading stopped.
struct SpectrumReading {
    ReadingEnd end;
    // Bytes of the file taken before the reading stopped; for
    // UnreadableText the offset of the unreadable character.
    std::uint64_t offset;
    // 1-based line (line feeds counted) of the stop position.
    std::uint64_t line;
    // For UnreadableText: the unreadable character.
    unsigned char byte;
};

// Reads the records of the file open in slot 0 into the Spectrum, converts
// the magnitudes by the factor of UnitsCode (1 to 4) and sets count. Slot 0
// stays open. Each read of the file asks for at most `chunkSize` bytes (4
// to the slot's buffer size; smaller values serve tests of numbers split
// between reads). A read error on the file is reported on the console,
// naming the file and the system's reason, and ends the run with status 1.
// Does not allocate and does not throw.
SpectrumReading readSpectrumRecords(RunState& state, std::size_t chunkSize = kStreamBufferSize);

// The stage: reads the records, warns on the console about unreadable
// text with its line and character, and closes slot 0.
void readSpectrum(RunState& state);

}  // namespace tarnwick
