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
// A UTF-8 byte-order mark (EF BB BF) at the very start of the file is
// skipped. Lines end at a line feed, at a carriage return and line feed,
// and at a carriage return not followed by a line feed.
//
// Records are taken as a "%lf %lf" read takes them: a read that stored a
// frequency, or that stopped at a character before storing anything, still
// counts as a record (the unset field keeps its zero); only a read that
// meets the end of the file before storing anything ends the list. A
// character that can neither start a number nor is white space stops the
// reading for good: the remaining records up to 100000 are empty ones
// (frequency 0, magnitude 0). At most 100000 records are taken.
//
// Two kinds of text are read as they stand but noted, each at its first
// occurrence, since they usually mean a file that is not what it seems: a
// number that ends where the next one begins, with no white space between
// ("0.043.22" is 0.043 and .22, "1-2" is 1 and -2); and a sign or point
// with no digit ("+", "-", ".", "-."), which stores nothing.
//
// Numbers convert to the nearest double; a number too large for a double
// becomes an infinity of its sign, one too small zero of its sign or the
// nearest subnormal. Of a very long digit string the first
// kKeptSignificantDigits significant digits are kept, and any non-zero
// digit after them counts as one more non-zero digit: more than enough to
// round every number correctly, with memory that does not grow. A number
// of at most 19 digits whose value one multiplication or division of two
// exact doubles gives (almost every number of a spectrum) is converted
// straight from the read buffer; every other one byte by byte. Either way
// the result is the correctly rounded double.
//
// The file is read once, front to back, through the 64 KiB buffer of its
// stream, in place: only a number that straddles the end of the buffer is
// moved to its front before the next read. Nothing is allocated, and no
// byte is read after the reading stops (once the room is full, only as far
// as the start of one more record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/file_stream.hpp"
#include "spectrum/units.hpp"

namespace tarnwick {

// Significant digits of one number that take part in its conversion.
inline constexpr int kKeptSignificantDigits = 800;

// Bytes of text a ReadingNote quotes at most.
inline constexpr std::size_t kQuotedTextSize = 40;

// The first place where text of one kind was read as it stands.
struct ReadingNote {
    bool seen;
    // True when the text was longer than kQuotedTextSize bytes: `text`
    // holds its beginning.
    bool shortened;
    std::uint8_t length;   // bytes of `text` in use
    std::uint64_t line;    // 1-based line of the text's first byte
    std::uint64_t offset;  // file offset of the text's first byte
    char text[kQuotedTextSize];
};

// Why the reading of the records ended.
enum class ReadingEnd {
    EndOfFile,       // a read met the end of the file before storing anything
    Capacity,        // as many records as there is room for were taken, and
                     // the file holds at least one record more
    UnreadableText,  // a character that is neither a number nor white space
    ReadError,       // the file failed while being read
};

// Where and why the reading stopped.
struct SpectrumReading {
    ReadingEnd end;
    // Records taken: entries 0 to count - 1 of the spans hold them.
    std::int32_t count;
    // For ReadError: the system's errno.
    int error;
    // Bytes of the file taken before the reading stopped; for
    // UnreadableText the offset of the unreadable character.
    std::uint64_t offset;
    // 1-based line of the stop position.
    std::uint64_t line;
    // For UnreadableText: the unreadable character.
    unsigned char byte;
    // Two numbers with no white space between: the text from the first
    // byte of the first to the last byte of the second.
    ReadingNote runTogether;
    // A sign or point with no digit: the signs and points taken.
    ReadingNote noDigit;
};

// Reads the records of the file open in `input` into `freq` and `amp`
// (room for the same number of records, at most 2^31 - 1; entries not
// taken are left alone, and a field a record does not store keeps what
// stood there, zero in a fresh array) and multiplies the magnitudes by the
// factor of `units`. Text that cannot be read fills the rest of the room
// with empty records. Once the room is full, the file is read on only as
// far as it takes to tell whether another record follows (Capacity) or not
// (EndOfFile); `offset` and `line` stay at the end of the last record
// taken. `input` stays open. Each read of the file asks for
// at most `chunkSize` bytes (4 to the stream's buffer size; smaller values
// serve tests of numbers split between reads). A read error ends the
// reading with ReadingEnd::ReadError and the system's reason; the records
// taken before it stay. Does not allocate and does not throw.
SpectrumReading readSpectrumRecords(FileStream& input, Units units, std::span<double> freq,
                                    std::span<double> amp, std::size_t chunkSize = kStreamBufferSize);

}  // namespace tarnwick
