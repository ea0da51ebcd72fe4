#include "cli/input_reading.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <vector>

#include "cli/diagnostics.hpp"
#include "cli/summary.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

// Counts nothing, writes nothing: the pass's sum is all that is wanted.
class NoOutput final : public WeighingVisitor {
public:
    void weighted(std::size_t /*index*/, double /*freq*/, double /*weight*/) override {}
    void written(std::size_t /*index*/, double /*freq*/, double /*magnitude*/) override {}
};

// Opens `input` ("-": standard input); -1 with the message in `error`.
int openInput(const std::string& input, std::string& error) {
    if (input == "-") {
        return STDIN_FILENO;
    }
    int descriptor = -1;
    do {
        descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        error = input + ": cannot open: " + reason(errno);
    }
    return descriptor;
}

// The message of a failed reading, or of a reading that found no record;
// empty when the reading succeeded with `records` records.
std::string readingError(const std::string& input, const TableResult& result, std::uint64_t records) {
    if (const auto* error = std::get_if<TableError>(&result)) {
        if (error->systemError != 0) {
            return input + ": cannot read: " + reason(error->systemError);
        }
        if (error->line == 0) {
            return input + ": " + error->message;
        }
        return input + ":" + std::to_string(error->line) + ":" + std::to_string(error->column) + ": " +
               error->message;
    }
    if (records == 0) {
        // Nothing to weigh is a failure of this input, not an empty success:
        // a table of quoted numbers, say, reads as header lines only.
        return input + ": no record: " + std::to_string(std::get<TableRecords>(result).headerLines) +
               " header line(s) and no line of numbers";
    }
    return {};
}

// Counts the records on their way to the caller's sink.
class CountingSink final : public TableBatchSink {
public:
    explicit CountingSink(TableBatchSink& sink) : sink_(sink) {}
    void records(std::vector<double>& freq, std::vector<double>& amp) override {
        count += freq.size();
        sink_.records(freq, amp);
    }
    std::uint64_t count = 0;

private:
    TableBatchSink& sink_;
};

}  // namespace

InputReading readInput(const std::string& input, const TableOptions& options, Units units) {
    InputReading reading;
    const int descriptor = openInput(input, reading.error);
    if (descriptor < 0) {
        return reading;
    }
    TableResult result = readTable(descriptor, options);
    if (descriptor != STDIN_FILENO) {
        ::close(descriptor);
    }
    const auto* records = std::get_if<TableRecords>(&result);
    reading.error = readingError(input, result, records != nullptr ? records->freq.size() : 0);
    if (!reading.error.empty()) {
        return reading;
    }
    reading.records = std::move(std::get<TableRecords>(result));
    reading.recordCount = reading.records->freq.size();
    if (convertsMagnitudes(units)) {
        const double factor = unitFactor(units);
        for (double& a : reading.records->amp) {
            a *= factor;
        }
    }
    return reading;
}

InputReading readInputInBatches(const std::string& input, const TableOptions& options, TableBatchSink& sink) {
    InputReading reading;
    const int descriptor = openInput(input, reading.error);
    if (descriptor < 0) {
        return reading;
    }
    CountingSink counting(sink);
    TableResult result = readTableInBatches(descriptor, options, counting);
    if (descriptor != STDIN_FILENO) {
        ::close(descriptor);
    }
    reading.error = readingError(input, result, counting.count);
    if (!reading.error.empty()) {
        return reading;
    }
    reading.records = std::move(std::get<TableRecords>(result));
    reading.recordCount = counting.count;
    return reading;
}

std::string excessiveWeightText(const ExcessiveWeight& excess) {
    return "an interpolated weight exceeds both band gains at f=" + levelText(excess.freq) +
           " Hz (fc=" + levelText(excess.fc) + ", ss=" + levelText(excess.ss) +
           ", wint=" + levelText(excess.wint) + ")";
}

std::optional<double> weightedLevel(std::span<const double> freq, std::span<const double> amp,
                                    const WeightingCurve& curve, std::string* excess) {
    std::vector<double> weighted(amp.begin(), amp.end());
    NoOutput nothing;
    const WeighingSummary summary = weighPoints(freq, weighted, curve, nothing);
    if (summary.excess) {
        if (excess != nullptr) {
            *excess = excessiveWeightText(*summary.excess);
        }
        return std::nullopt;
    }
    return std::sqrt(summary.sumOfSquares);
}

}  // namespace tarnwick::cli
