#include "signal/record_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/shortest.hpp"
#include "signal/sound_file.hpp"
#include "spectrum/table_file.hpp"

namespace tarnwick {
namespace {

// Frames of a sound file read at once.
constexpr std::size_t kSoundBlockFrames = 16384;

// The shortest text that reads back to `value`.
std::string numberText(double value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// Reads all of `from` into `to` from their offsets on.
Result<void> copyAll(int from, int to) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemFailure({}, "cannot read", errno);
        }
        if (got == 0) {
            return {};
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return systemFailure({}, "cannot copy to a temporary file", errno);
            }
            done += put;
        }
    }
}

// An unnamed temporary file holding the bytes of `from`, at its start.
Result<int> copyToTemporaryFile(int from) {
    const char* folder = std::getenv("TMPDIR");
    const std::string directory = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string path = directory + "/tarnwick-XXXXXX";
        descriptor = ::mkostemp(path.data(), O_CLOEXEC);
        if (descriptor < 0) {
            return systemFailure({}, "cannot copy to a temporary file", errno);
        }
        ::unlink(path.c_str());
    }
    if (Result<void> copied = copyAll(from, descriptor); !copied) {
        ::close(descriptor);
        return std::move(copied).error();
    }
    ::lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}

// A record's descriptor, closed with it.
class OpenRecord {
public:
    explicit OpenRecord(int descriptor) : descriptor_(descriptor) {}
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;
    ~OpenRecord() { ::close(descriptor_); }
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// Opens `input` as a regular file at its start: standard input and any
// input that is not a regular file copied to a temporary one.
Result<int> openRecord(const std::string& input, int standardInput) {
    if (input == "-") {
        if (standardInput >= 0) {
            const int descriptor = ::fcntl(standardInput, F_DUPFD_CLOEXEC, 0);
            if (descriptor < 0) {
                return systemFailure({}, "cannot read", errno);
            }
            ::lseek(descriptor, 0, SEEK_SET);
            return descriptor;
        }
        return copyToTemporaryFile(STDIN_FILENO);
    }
    Result<int> opened = openInput(input);
    if (!opened) {
        return std::move(opened).error();
    }
    const int descriptor = *opened;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        return descriptor;
    }
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return systemFailure({}, "cannot read", EISDIR);
    }
    Result<int> copy = copyToTemporaryFile(descriptor);
    ::close(descriptor);
    return copy;
}

// The first bytes of the file on `descriptor`, its offset unmoved.
RecordKind kindOf(int descriptor) {
    std::array<unsigned char, kSoundMagicBytes> head{};
    const ssize_t got = ::pread(descriptor, head.data(), head.size(), 0);
    return got > 0 && looksLikeSoundFile(std::span(head.data(), static_cast<std::size_t>(got)))
               ? RecordKind::Sound
               : RecordKind::Table;
}

Error errorAt(std::uint64_t line, std::string text) {
    Error error = textError(std::move(text));
    error.line = line;
    error.column = 1;
    return error;
}

// The first reading of a table with a time column: its times rise, row
// after row.
class TimesCheck final : public ColumnBatchSink {
public:
    void layout(const ColumnLayout& /*layout*/) override {}
    Result<void> rows(TableRows& rows) override {
        for (std::size_t r = 0; r < rows.key.size(); ++r) {
            const double time = rows.key[r];
            if (count_ > 0 && !(time > previous_)) {
                return errorAt(rows.lines[r], "the time " + numberText(time) +
                                                  " does not rise above the time of the line before");
            }
            previous_ = time;
            ++count_;
        }
        return {};
    }

private:
    std::uint64_t count_ = 0;
    double previous_ = 0;
};

// The second reading of a table with a time column, or the one reading of
// a table at a given rate: its rows go to the sink as frames, each row's
// time checked against the rate.
class TableFrames final : public ColumnBatchSink {
public:
    TableFrames(FrameSink& sink, RecordLayout layout, bool timed, double span, std::uint64_t rows)
        : sink_(sink), layout_(std::move(layout)), timed_(timed), span_(span), rows_(rows) {}

    void layout(const ColumnLayout& columns) override { layout_.channels = columns.names; }

    // Whether the reading ended at a time off the grid of the rate.
    bool offTheGrid() const { return offTheGrid_; }

    Result<void> rows(TableRows& rows) override {
        if (!begun_) {
            begun_ = true;
            if (Result<void> begun = sink_.begin(layout_); !begun) {
                return begun;
            }
        }
        if (timed_) {
            // t_first + i·(t_last - t_first)/(n - 1), each within half a period.
            const double period = span_ / static_cast<double>(rows_ - 1);
            for (std::size_t r = 0; r < rows.key.size(); ++r) {
                if (index_ + r > 0 && !(rows.key[r] > previous_)) {
                    return errorAt(rows.lines[r], "the time " + numberText(rows.key[r]) +
                                                      " does not rise above the time of the line before");
                }
                previous_ = rows.key[r];
                const double expected =
                    layout_.startS + static_cast<double>(index_ + r) * span_ / static_cast<double>(rows_ - 1);
                if (!(std::fabs(rows.key[r] - expected) <= 0.5 * period)) {
                    offTheGrid_ = true;
                    return errorAt(rows.lines[r],
                                   "the time " + numberText(rows.key[r]) +
                                       " is not t_first + i/rate = " + numberText(expected) +
                                       " within half a sample period (rate " + numberText(layout_.rateHz) +
                                       " Hz from the time column): the samples must be of one rate");
                }
            }
            index_ += rows.key.size();
        }
        return sink_.frames(rows.values);
    }

private:
    FrameSink& sink_;
    RecordLayout layout_;
    bool timed_;
    double span_;
    std::uint64_t rows_;
    std::uint64_t index_ = 0;
    double previous_ = 0;
    bool begun_ = false;
    bool offTheGrid_ = false;
};

Error noRecord(std::uint64_t headerLines) {
    return textError("no record: " + std::to_string(headerLines) + " header line(s) and no line of numbers");
}

// The first row of a table: its line and its time; the reading stops there.
class FirstRow final : public ColumnBatchSink {
public:
    void layout(const ColumnLayout& /*layout*/) override {}
    Result<void> rows(TableRows& rows) override {
        if (!rows.key.empty()) {
            found = true;
            line = rows.lines.front();
            time = rows.key.front();
        }
        return textError("enough");
    }
    bool found = false;
    std::uint64_t line = 0;
    double time = 0;
};

// The rows of a table with a time column, and its first and last time.
struct TimeSpan {
    std::uint64_t rows = 0;
    double firstS = 0;
    double lastS = 0;
};

// The time span of the table on `descriptor` without reading every time:
// the first data line and its time by the reader; then the rows counted as
// the lines from there on that the reader does not skip (blank lines and
// comments), their line ends found by memchr; then the last row's time by
// the reader. Nothing (the caller reads every time instead) for what this
// count does not follow as the reader does: a lone CR line end, a line
// longer than a buffer, a last row that is not one. A row the count takes
// that the reader finds wrong is the reader's error later. Leaves the
// descriptor at its start.
std::optional<TimeSpan> countedTimeSpan(int descriptor, const ColumnTableOptions& timeOnly) {
    FirstRow first;
    (void)readColumnsInBatches(descriptor, timeOnly, first);
    if (!first.found) {
        return std::nullopt;
    }
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<char> buffer(kChunk);
    std::uint64_t offset = 0;  // of buffer[0] in the file
    std::size_t fill = 0;
    std::uint64_t line = 1;
    std::uint64_t rows = 0;
    std::uint64_t lastRowOffset = 0;
    bool atEnd = false;
    while (!atEnd) {
        const ssize_t got =
            ::pread(descriptor, buffer.data() + fill, kChunk - fill, static_cast<off_t>(offset + fill));
        if (got < 0) {
            return std::nullopt;
        }
        atEnd = got == 0;
        fill += static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (;;) {
            const char* const begin = buffer.data() + start;
            const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', fill - start));
            if (lf == nullptr && !(atEnd && start < fill)) {
                break;  // the rest of the line comes with the next read
            }
            const char* const end = lf != nullptr ? lf : buffer.data() + fill;
            const auto* cr =
                static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
            if (cr != nullptr && cr + 1 != end) {
                return std::nullopt;  // a lone CR ends a line too
            }
            const char* at = begin;
            if (offset + start == 0 && end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) {
                at += 3;
            }
            while (at < end && (*at == ' ' || *at == '\t')) {
                ++at;
            }
            if (line >= first.line && at < end && *at != '\r' && *at != '#') {
                ++rows;
                lastRowOffset = offset + start;
            }
            ++line;
            start = static_cast<std::size_t>(end - buffer.data()) + (lf != nullptr ? 1 : 0);
            if (lf == nullptr) {
                break;
            }
        }
        if (start == 0 && fill == kChunk) {
            return std::nullopt;  // a line longer than the buffer
        }
        std::memmove(buffer.data(), buffer.data() + start, fill - start);
        offset += start;
        fill -= start;
        if (atEnd) {
            break;
        }
    }
    // The last row's time, read by the reader from its line on.
    if (::lseek(descriptor, static_cast<off_t>(lastRowOffset), SEEK_SET) < 0) {
        return std::nullopt;
    }
    TimesCheck last;
    const Result<ColumnTableSummary> tail = readColumnsInBatches(descriptor, timeOnly, last);
    if (::lseek(descriptor, 0, SEEK_SET) != 0 || !tail || tail->rowCount != 1) {
        return std::nullopt;
    }
    return TimeSpan{rows, first.time, tail->lastKey};
}

// Every time of the table read and checked, from its start: they must rise.
Result<TimeSpan> readTimeSpan(int descriptor, const ColumnTableOptions& timeOnly) {
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        return systemFailure({}, "cannot read", errno);
    }
    TimesCheck times;
    Result<ColumnTableSummary> read = readColumnsInBatches(descriptor, timeOnly, times);
    if (!read) {
        return std::move(read).error();
    }
    if (read->rowCount == 0) {
        return noRecord(read->headerLines);
    }
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        return systemFailure({}, "cannot read", errno);
    }
    return TimeSpan{read->rowCount, read->firstKey, read->lastKey};
}

Result<RecordLayout> readTableRecord(int descriptor, const RecordOptions& options, FrameSink& sink) {
    ColumnTableOptions columns;
    columns.keyColumn = options.rateHz ? 0 : 1;
    columns.columns = options.channels;
    columns.decimalComma = options.decimalComma;
    columns.keepLines = true;
    RecordLayout layout;
    layout.kind = RecordKind::Table;
    TimeSpan span;
    if (!options.rateHz) {
        // The rate first: the rows counted and the last time read, or where
        // the count cannot be sure, every time read first.
        ColumnTableOptions timeOnly = columns;
        timeOnly.columns = {ColumnChoice{1, {}}};
        const std::optional<TimeSpan> counted = countedTimeSpan(descriptor, timeOnly);
        if (counted && counted->lastS > counted->firstS) {
            span = *counted;
        } else {
            Result<TimeSpan> read = readTimeSpan(descriptor, timeOnly);
            if (!read) {
                return std::move(read).error();
            }
            span = *read;
        }
        if (span.rows == 1) {
            return textError("one sample: the time column gives no rate");
        }
        layout.startS = span.firstS;
        layout.rateHz = static_cast<double>(span.rows - 1) / (span.lastS - span.firstS);
        layout.frames = span.rows;
    } else {
        layout.rateHz = *options.rateHz;
    }
    TableFrames frames(sink, layout, !options.rateHz, span.lastS - span.firstS, span.rows);
    Result<ColumnTableSummary> read = readColumnsInBatches(descriptor, columns, frames);
    if (!read) {
        // A time off the grid of the counted rows may come of a time that
        // falls or repeats later, which is then the fault to name.
        if (frames.offTheGrid()) {
            if (Result<TimeSpan> times = readTimeSpan(descriptor, columns); !times) {
                return std::move(times).error();
            }
        }
        return std::move(read).error();
    }
    if (read->rowCount == 0) {
        return noRecord(read->headerLines);
    }
    if (!options.rateHz && read->rowCount != span.rows) {
        return textError("the table changed while it was read: " + std::to_string(span.rows) +
                         " rows, then " + std::to_string(read->rowCount));
    }
    layout.channels = read->layout.names;
    layout.frames = read->rowCount;
    return layout;
}

// The channels of a sound file asked for, 0-based; by number or by the
// names 1, 2, ...
Result<std::vector<std::size_t>> soundChannels(const std::vector<ColumnChoice>& choices, std::size_t count) {
    std::vector<std::size_t> chosen;
    for (const ColumnChoice& choice : choices) {
        std::size_t number = 0;
        if (choice.number > 0) {
            number = static_cast<std::size_t>(choice.number);
        } else {
            for (std::size_t c = 1; c <= count; ++c) {
                number = choice.name == std::to_string(c) ? c : number;
            }
            if (number == 0) {
                return textError("no channel named '" + choice.name +
                                 "': the channels of a sound file are named 1 to " + std::to_string(count));
            }
        }
        if (number > count) {
            return textError("the file has " + std::to_string(count) +
                             (count == 1 ? " channel" : " channels") + ", channel " + std::to_string(number) +
                             " was asked for");
        }
        chosen.push_back(number - 1);
    }
    if (choices.empty()) {
        for (std::size_t c = 0; c < count; ++c) {
            chosen.push_back(c);
        }
    }
    return chosen;
}

Result<RecordLayout> readSoundRecord(int descriptor, const RecordOptions& options, FrameSink& sink) {
    if (options.rateHz) {
        return textError("--rate is for text tables: this is a sound file, whose rate is in its header");
    }
    Result<SoundFile> opened = SoundFile::open(descriptor);
    if (!opened) {
        return std::move(opened).error();
    }
    SoundFile& file = *opened;
    const SoundFormat format = file.format();
    Result<std::vector<std::size_t>> chosen = soundChannels(options.channels, format.channels);
    if (!chosen) {
        return std::move(chosen).error();
    }
    if (format.frames == 0) {
        return textError("no sample: the file holds no frame");
    }
    RecordLayout layout{RecordKind::Sound, format.rateHz, 0, {}, format.frames};
    for (const std::size_t c : *chosen) {
        layout.channels.push_back(std::to_string(c + 1));
    }
    if (Result<void> begun = sink.begin(layout); !begun) {
        return std::move(begun).error();
    }
    const std::size_t width = format.channels;
    const std::size_t picked = chosen->size();
    std::vector<double> block(kSoundBlockFrames * width);
    std::vector<double> frames(kSoundBlockFrames * picked);
    std::uint64_t read = 0;
    for (;;) {
        Result<std::size_t> got = file.read(block);
        if (!got) {
            return std::move(got).error();
        }
        if (*got == 0) {
            break;
        }
        for (std::size_t t = 0; t < *got; ++t) {
            for (std::size_t k = 0; k < picked; ++k) {
                const double sample = block[t * width + (*chosen)[k]];
                if (!std::isfinite(sample)) {
                    return textError("sample " + std::to_string(read + t + 1) + " of channel " +
                                     std::to_string((*chosen)[k] + 1) + " is not a finite number");
                }
                frames[t * picked + k] = sample;
            }
        }
        read += *got;
        if (Result<void> taken = sink.frames(std::span(frames.data(), *got * picked)); !taken) {
            return std::move(taken).error();
        }
    }
    if (read != format.frames) {
        return textError("the header gives " + std::to_string(format.frames) + " frames, the file holds " +
                         std::to_string(read) + ": the file is cut short or its header is wrong");
    }
    return layout;
}

}  // namespace

Result<RecordLayout> readRecord(const std::string& input, const RecordOptions& options, FrameSink& sink) {
    Result<int> opened = openRecord(input, options.standardInput);
    if (!opened) {
        Error error = std::move(opened).error();
        error.file = input;
        return error;
    }
    const OpenRecord record(*opened);
    Result<RecordLayout> read = kindOf(record.descriptor()) == RecordKind::Sound
                                    ? readSoundRecord(record.descriptor(), options, sink)
                                    : readTableRecord(record.descriptor(), options, sink);
    if (!read && read.error().file.empty()) {
        read.error().file = input;
    }
    return read;
}

std::optional<RecordKind> recordKindOf(const std::string& input, int standardInput) {
    if (input == "-") {
        return standardInput >= 0 ? std::optional(kindOf(standardInput)) : std::nullopt;
    }
    const int descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::optional<RecordKind> kind;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        kind = kindOf(descriptor);
    }
    ::close(descriptor);
    return kind;
}

Result<int> spoolStandardInput() {
    Result<int> copy = copyToTemporaryFile(STDIN_FILENO);
    if (!copy) {
        copy.error().file = "-";
    }
    return copy;
}

}  // namespace tarnwick
