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

}  // namespace

InputReading readInput(const std::string& input, const TableOptions& options, Units units) {
    InputReading reading;
    int descriptor = STDIN_FILENO;
    if (input != "-") {
        do {
            descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            reading.error = input + ": cannot open: " + reason(errno);
            return reading;
        }
    }
    TableResult result = readTable(descriptor, options);
    if (descriptor != STDIN_FILENO) {
        ::close(descriptor);
    }
    if (const auto* error = std::get_if<TableError>(&result)) {
        if (error->systemError != 0) {
            reading.error = input + ": cannot read: " + reason(error->systemError);
        } else if (error->line == 0) {
            reading.error = input + ": " + error->message;
        } else {
            reading.error = input + ":" + std::to_string(error->line) + ":" + std::to_string(error->column) +
                            ": " + error->message;
        }
        return reading;
    }
    reading.records = std::move(std::get<TableRecords>(result));
    if (reading.records->freq.empty()) {
        // Nothing to weigh is a failure of this input, not an empty success:
        // a table of quoted numbers, say, reads as header lines only.
        reading.error = input + ": no record: " + std::to_string(reading.records->headerLines) +
                        " header line(s) and no line of numbers";
        reading.records.reset();
        return reading;
    }
    if (convertsMagnitudes(units)) {
        const double factor = unitFactor(units);
        for (double& a : reading.records->amp) {
            a *= factor;
        }
    }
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
