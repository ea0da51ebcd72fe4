// Recorded time histories as frames of samples: a text table with a time
// column, a text table of channels at a rate the caller gives, or a sound
// file (WAV, FLAC, ...: signal/sound_file.hpp), told apart by their first
// bytes, whatever their names.
//
// A table is read by the table reader (spectrum/table_reader.hpp: its
// separators, header lines, comments, byte-order mark and line ends, and
// its errors with their places). With a time column, the first column is
// the time in seconds and the rate is (n - 1)/(t_last - t_first) over the n
// rows: the table is read twice, first for its times (they must rise from
// row to row), then for its samples, each row's time within half a sample
// period of t_first + i/rate (the samples must be of one rate: nothing is
// resampled). A sound file gives its rate, and its channels are named 1, 2,
// ... A record whose input is not a regular file (standard input, a pipe) is
// first copied to an unnamed temporary file, so that it can be read twice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "spectrum/table_reader.hpp"

namespace tarnwick {

struct RecordOptions {
    // The rate of a table without a time column, in Hz; nothing: the first
    // column is the time. Not for a sound file.
    std::optional<double> rateHz;
    // The channels, by column number or name (of a sound file: 1, 2, ...);
    // empty: every column but the time column, every channel of a sound file.
    std::vector<ColumnChoice> channels;
    bool decimalComma = false;
    // The descriptor that holds the bytes of standard input (from
    // spoolStandardInput), for the input "-"; -1: standard input is copied
    // when it is read.
    int standardInput = -1;
};

enum class RecordKind : std::uint8_t { Table, Sound };

struct RecordLayout {
    RecordKind kind = RecordKind::Table;
    double rateHz = 0;
    double startS = 0;                  // the time of the first sample: the time column's first, else 0
    std::vector<std::string> channels;  // the names of the channels read, in their order
    std::uint64_t frames = 0;           // the frames of the record; 0 when not known before it is read
};

// Takes the frames of a record as it is read.
class FrameSink {
public:
    // Once, before the first frames.
    virtual Result<void> begin(const RecordLayout& layout) = 0;
    // Frames of every channel of the layout, interleaved, in the order of
    // the record; an error ends the reading and is its error as it is.
    virtual Result<void> frames(std::span<const double> frames) = 0;

protected:
    FrameSink() = default;
    FrameSink(const FrameSink&) = default;
    FrameSink& operator=(const FrameSink&) = default;
    ~FrameSink() = default;
};

// Reads the record `input` ("-": standard input) into `sink`, the sink's
// begin first; returns the layout with its frame count. Errors name the
// input: it cannot be opened or read; a table's errors with their places;
// "no record: N header line(s) and no line of numbers"; "one sample: the
// time column gives no rate"; "the time T does not rise above the time of
// the line before" (FILE:LINE); "the time T is not t_first + i/rate = E
// within half a sample period (rate R Hz from the time column): the samples
// must be of one rate" (FILE:LINE); a sound file's errors
// (signal/sound_file.hpp), "no sample", a channel that the file does not
// have; "--rate is for text tables: this is a sound file". Never prints.
Result<RecordLayout> readRecord(const std::string& input, const RecordOptions& options, FrameSink& sink);

// The kind of `input` by its first bytes ("-": the bytes of `standardInput`,
// read without moving its offset). Nothing when it cannot be opened or is
// not a regular file (readRecord then reports it).
std::optional<RecordKind> recordKindOf(const std::string& input, int standardInput);

// Standard input copied to an unnamed temporary file (in $TMPDIR, else
// /tmp), its offset at its start; or "cannot read: REASON" / "cannot copy
// to a temporary file: REASON" (file "-").
Result<int> spoolStandardInput();

}  // namespace tarnwick
