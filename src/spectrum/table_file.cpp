#include "spectrum/table_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Opens `input` ("-": standard input).
Result<int> openInput(const std::string& input) {
    if (input == "-") {
        return STDIN_FILENO;
    }
    int descriptor = -1;
    do {
        descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return systemFailure(input, "cannot open", errno);
    }
    return descriptor;
}

// Reads the table of `input` by `read` (a reading of one descriptor),
// names the input in an error, and fails a table without a record.
template <typename Read>
Result<TableRecords> readNamed(const std::string& input, const TableOptions& options, Read read) {
    Result<int> descriptor = openInput(input);
    if (!descriptor) {
        return std::move(descriptor).error();
    }
    Result<TableRecords> result = read(*descriptor);
    if (*descriptor != STDIN_FILENO) {
        ::close(*descriptor);
    }
    if (!result) {
        Error error = std::move(result).error();
        error.file = input;
        return error;
    }
    if (result->recordCount == 0) {
        std::string text =
            "no record: " + std::to_string(result->headerLines) + " header line(s) and no line of numbers";
        if (result->headerLines > 0 && result->widestHeaderLine < options.frequencyColumn) {
            // No line reaches the frequency column: every line was taken
            // for a header for want of it.
            text += "; the lines have at most " + std::to_string(result->widestHeaderLine) +
                    (result->widestHeaderLine == 1 ? " column" : " columns") + ", and column " +
                    std::to_string(options.frequencyColumn) + " was asked for";
        }
        Error error = textError(std::move(text));
        error.file = input;
        return error;
    }
    return result;
}

// Takes the batches of a reading that only counts the records.
class DroppingSink final : public TableBatchSink {
public:
    void records(std::vector<double>& /*freq*/, std::vector<double>& /*amp*/) override {}
};

// The error of a regular file whose records did not fit in memory, with
// the records of the whole file (read once more, holding none of them);
// `failure` as it is for any other input, or when that reading fails too.
Error withAllRecords(Error failure, const std::string& input, const TableOptions& options) {
    struct stat status {};
    if (input == "-" || ::stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return failure;
    }
    DroppingSink counter;
    const Result<TableRecords> counted = readNamed(
        input, options, [&](int descriptor) { return readTableInBatches(descriptor, options, counter); });
    return counted ? memoryFailure(input, counted->recordCount) : failure;
}

}  // namespace

Result<TableRecords> readTableFile(const std::string& input, const TableOptions& options, Units units) {
    Result<TableRecords> result =
        readNamed(input, options, [&](int descriptor) { return readTable(descriptor, options); });
    if (!result && result.error().systemError == ENOMEM) {
        return withAllRecords(std::move(result).error(), input, options);
    }
    if (result && convertsMagnitudes(units)) {
        const double factor = unitFactor(units);
        for (double& a : result->amp) {
            a *= factor;
        }
    }
    return result;
}

Result<TableRecords> readTableFileInBatches(const std::string& input, const TableOptions& options,
                                            TableBatchSink& sink) {
    return readNamed(input, options,
                     [&](int descriptor) { return readTableInBatches(descriptor, options, sink); });
}

}  // namespace tarnwick
