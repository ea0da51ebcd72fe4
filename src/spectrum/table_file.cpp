#include "spectrum/table_file.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace tarnwick {
namespace {

// Reads the table of `input` by `read` (a reading of one descriptor),
// names the input in an error, and fails a table without a record.
template <typename Read>
Result<TableRecords> readNamed(const std::string& input, Read read) {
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
        Error error = textError("no record: " + std::to_string(result->headerLines) +
                                " header line(s) and no line of numbers");
        error.file = input;
        return error;
    }
    return result;
}

}  // namespace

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

Result<TableRecords> readTableFile(const std::string& input, const TableOptions& options, Units units) {
    Result<TableRecords> result =
        readNamed(input, [&](int descriptor) { return readTable(descriptor, options); });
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
    return readNamed(input, [&](int descriptor) { return readTableInBatches(descriptor, options, sink); });
}

}  // namespace tarnwick
