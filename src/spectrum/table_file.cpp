/*
 * Opens a named input (a path, or standard input for "-"), runs one of the descriptor readers over
 * it, and turns the result into a value or an error that carries the input's name. readNamed is
 * the path every reader takes: open, read, close unless it is standard input, stamp the file on
 * any error, and refuse a table with no data row. The public readers then apply the magnitude
 * rules: they ask for even key steps when the magnitudes need them, turn a PSD value below zero
 * into an error at its first place, and convert and scale the values they hold. When a reading of
 * a regular file runs out of memory, the file is read once more through a sink that drops every
 * row, so the error can give the whole record count.
 */
#include "spectrum/table_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// These overloads let readNamed work the same way on TableRecords and ColumnTableSummary.
std::uint64_t rowsOf(const TableRecords& records) {
    return records.recordCount;
}
std::uint64_t rowsOf(const ColumnTableSummary& summary) {
    return summary.rowCount;
}
std::uint64_t headerLinesOf(const TableRecords& records) {
    return records.headerLines;
}
std::uint64_t headerLinesOf(const ColumnTableSummary& summary) {
    return summary.headerLines;
}
int widestHeaderLineOf(const TableRecords& records) {
    return records.widestHeaderLine;
}
int widestHeaderLineOf(const ColumnTableSummary& summary) {
    return summary.widestHeaderLine;
}

// Reads the table of `input` by `read` (a reading of one descriptor),
// names the input in an error, and fails a table without a record.
template <typename Read>
auto readNamed(const std::string& input, Read read, int keyColumn = 1) -> decltype(read(0)) {
    Result<int> descriptor = openInput(input);
    if (!descriptor) {
        return std::move(descriptor).error();
    }
    auto result = read(*descriptor);
    // The descriptor is closed before the result is looked at, whether the reading failed or not;
    // standard input is left open for the caller.
    if (*descriptor != STDIN_FILENO) {
        ::close(*descriptor);
    }
    if (!result) {
        Error error = std::move(result).error();
        error.file = input;
        return error;
    }
    if (rowsOf(*result) == 0) {
        // Example: keyColumn 2 and three lines of one field each are all taken as headers, so the
        // text reads "no record: 3 header line(s) and no line of numbers; the lines have at most 1
        // column, and column 2 was asked for".
        std::string text =
            "no record: " + std::to_string(headerLinesOf(*result)) + " header line(s) and no line of numbers";
        if (const int widest = widestHeaderLineOf(*result);
            headerLinesOf(*result) > 0 && widest < keyColumn) {
            // No line reaches the key column: every line was taken for a
            // header for want of it.
            text += "; the lines have at most " + std::to_string(widest) +
                    (widest == 1 ? " column" : " columns") + ", and column " + std::to_string(keyColumn) +
                    " was asked for";
        }
        Error error = textError(std::move(text));
        error.file = input;
        return error;
    }
    return result;
}

// The error of a PSD below zero at `place` of `input`.
Error negativePsd(const std::string& input, const TablePlace& place, const ValueNotes& notes) {
    Error error = textError(negativeMagnitudeText(place.value, "a power spectral density cannot be",
                                                  looksLikeTimeHistory(notes)));
    error.file = input;
    error.line = place.line;
    error.column = place.column;
    return error;
}

// The first of the places, in the order of the text; line 0 when none.
TablePlace firstPlace(const std::vector<TablePlace>& places) {
    TablePlace first;
    for (const TablePlace& place : places) {
        if (place.line != 0 && (first.line == 0 || place.line < first.line ||
                                (place.line == first.line && place.column < first.column))) {
            first = place;
        }
    }
    return first;
}

// The reading options with the steps `magnitudes` needs checked.
template <typename Options>
Options readingOptions(Options options, const MagnitudeOptions& magnitudes) {
    // This can only switch the check on, so an explicit request in `options` is kept.
    options.evenKeySteps = options.evenKeySteps || needsEvenSteps(magnitudes);
    return options;
}

void applyUnits(Units units, std::vector<double>& values) {
    if (convertsMagnitudes(units)) {
        const double factor = unitFactor(units);
        for (double& value : values) {
            value *= factor;
        }
    }
}

// Keeps every row, each value column apart.
class ChannelCollector final : public ColumnBatchSink {
public:
    explicit ChannelCollector(ChannelTable& table) : table_(table) {}
    // One vector per value column; the reader calls layout before it hands on any row, so rows()
    // finds the channels sized.
    void layout(const ColumnLayout& layout) override { table_.channels.resize(layout.columns.size()); }
    Result<void> rows(TableRows& rows) override {
        table_.freq.insert(table_.freq.end(), rows.key.begin(), rows.key.end());
        const std::size_t count = table_.channels.size();
        // Values are row-major with `count` per row. Example: with count 2, [a0,b0,a1,b1] gives
        // channels[0]=[a0,a1] and channels[1]=[b0,b1].
        for (std::size_t r = 0; r < rows.key.size(); ++r) {
            for (std::size_t c = 0; c < count; ++c) {
                table_.channels[c].push_back(rows.values[r * count + c]);
            }
        }
        return {};
    }

private:
    ChannelTable& table_;
};

// Takes the batches of a reading that only counts the records.
class DroppingSink final : public TableBatchSink {
public:
    void records(std::vector<double>& /*freq*/, std::vector<double>& /*amp*/) override {}
};

// Takes the rows of a reading that only counts them.
class DroppingRows final : public ColumnBatchSink {
public:
    void layout(const ColumnLayout& /*layout*/) override {}
    Result<void> rows(TableRows& /*rows*/) override { return {}; }
};

// The error of a regular file whose records did not fit in memory, with
// the records of the whole file (read once more, holding none of them);
// `failure` as it is for any other input, or when that reading fails too.
Error withAllRecords(Error failure, const std::string& input, const TableOptions& options) {
    struct stat status {};
    // Standard input and non-regular files cannot be read a second time, so the first failure
    // stands.
    if (input == "-" || ::stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return failure;
    }
    DroppingSink counter;
    // The rows of each batch go to the dropping sink and are discarded, so recordCount still
    // counts every row while memory stays flat.
    const Result<TableRecords> counted = readNamed(
        input, [&](int descriptor) { return readTableInBatches(descriptor, options, counter); },
        options.frequencyColumn);
    return counted ? memoryFailure(input, counted->recordCount) : failure;
}

}  // namespace

Result<int> openInput(const std::string& input) {
    if (input == "-") {
        return STDIN_FILENO;
    }
    int descriptor = -1;
    do {
        // open is retried while a signal interrupts it; O_CLOEXEC keeps the descriptor out of
        // child processes.
        descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return systemFailure(input, "cannot open", errno);
    }
    return descriptor;
}

Result<TableRecords> readTableFile(const std::string& input, const TableOptions& options, Units units,
                                   const MagnitudeOptions& magnitudes) {
    const TableOptions reading = readingOptions(options, magnitudes);
    Result<TableRecords> result = readNamed(
        input, [&](int descriptor) { return readTable(descriptor, reading); }, options.frequencyColumn);
    // The count is read again with the same `reading` options, so it matches what the first
    // reading would have kept.
    if (!result && result.error().systemError == ENOMEM) {
        return withAllRecords(std::move(result).error(), input, reading);
    }
    if (!result) {
        return result;
    }
    // A firstNegative line of 0 means no value below zero was found.
    if (magnitudes.psd && refusesNegatives(magnitudes) && result->firstNegative.line != 0) {
        return negativePsd(input, result->firstNegative, result->notes);
    }
    // With fewer than two frequencies there is no spacing to take the bandwidth from.
    if (needsEvenSteps(magnitudes) && result->freq.size() < 2) {
        Error error = textError("a PSD of one line has no line spacing: give it with --bandwidth HZ");
        error.file = input;
        return error;
    }
    if (convertsValues(magnitudes)) {
        // The spacing is the step between the first two frequencies. Example: 10 and 10.5 Hz give
        // 0.5; a single record gives 0.0.
        const double spacing = result->freq.size() >= 2 ? result->freq[1] - result->freq[0] : 0.0;
        convertValues(magnitudes, spacing, result->amp);
    }
    // The units factor is applied after the magnitude conversion.
    applyUnits(units, result->amp);
    return result;
}

Result<TableRecords> readTableFileInBatches(const std::string& input, const TableOptions& options,
                                            TableBatchSink& sink) {
    return readNamed(
        input, [&](int descriptor) { return readTableInBatches(descriptor, options, sink); },
        options.frequencyColumn);
}

Result<ColumnTableSummary> readColumnsFile(const std::string& input, const ColumnTableOptions& options,
                                           const MagnitudeOptions& magnitudes, ColumnBatchSink& sink) {
    const ColumnTableOptions reading = readingOptions(options, magnitudes);
    ConvertingSink converting(magnitudes, sink);
    // The converting sink is built on every call but sits between the reader and `sink` only when
    // values are converted.
    ColumnBatchSink& target = convertsValues(magnitudes) ? static_cast<ColumnBatchSink&>(converting) : sink;
    Result<ColumnTableSummary> result = readNamed(
        input, [&](int descriptor) { return readColumnsInBatches(descriptor, reading, target); },
        std::max(options.keyColumn, 1));
    if (!result) {
        return result;
    }
    // finish may fail on its own; its error gets the input's name just as a reader error does.
    if (Result<void> finished = converting.finish(); !finished) {
        Error error = std::move(finished).error();
        error.file = input;
        return error;
    }
    if (magnitudes.psd && refusesNegatives(magnitudes)) {
        // firstNegative holds one place per value column; the one earliest in the text is
        // reported.
        if (const TablePlace first = firstPlace(result->firstNegative); first.line != 0) {
            return negativePsd(input, first, result->notes);
        }
    }
    return result;
}

Result<ChannelTable> readChannelTableFile(const std::string& input, const ColumnTableOptions& options,
                                          const MagnitudeOptions& magnitudes, Units units) {
    ChannelTable table;
    ChannelCollector collector(table);
    // The collector fills `table` while the rows arrive, so a memory failure leaves a partial
    // table behind.
    Result<ColumnTableSummary> read = readColumnsFile(input, options, magnitudes, collector);
    if (!read && read.error().systemError == ENOMEM) {
        // The rows of the whole file, read once more holding none of them.
        Error failure = std::move(read).error();
        failure.file = input;
        struct stat status {};
        if (input == "-" || ::stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return failure;
        }
        // The partial rows are released before the count, so the second reading does not hold them
        // in memory as well.
        table = {};
        DroppingRows counter;
        // The same options and magnitudes are used, so the count matches the rows the first
        // reading would have kept.
        const Result<ColumnTableSummary> counted = readColumnsFile(input, options, magnitudes, counter);
        return counted ? memoryFailure(input, counted->rowCount) : failure;
    }
    if (!read) {
        return std::move(read).error();
    }
    table.summary = std::move(*read);
    // The values already carry the magnitude conversion from readColumnsFile; the units factor
    // comes last.
    for (std::vector<double>& channel : table.channels) {
        applyUnits(units, channel);
    }
    return table;
}

Result<ColumnLayout> readLayoutFile(const std::string& input, const ColumnTableOptions& options) {
    // Standard input could not be read again for its rows, so its layout is left empty.
    if (input == "-") {
        return ColumnLayout{};
    }
    Result<int> descriptor = openInput(input);
    if (!descriptor) {
        return std::move(descriptor).error();
    }
    // The layout reading stops at the first data line. Standard input never gets this far, so the
    // descriptor is always closed.
    Result<ColumnLayout> layout = readColumnLayout(*descriptor, options);
    ::close(*descriptor);
    if (!layout) {
        Error error = std::move(layout).error();
        error.file = input;
        return error;
    }
    return layout;
}

}  // namespace tarnwick
