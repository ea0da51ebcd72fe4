// The reader of analysers' exports (a first, whole-file version).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>
namespace tarnwick {
struct TableOptions {
    int frequencyColumn = 1;
    int magnitudeColumn = 2;
    bool decimalComma = false;
};
struct TableError {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string found;
    std::string message;
    int systemError = 0;
};
struct TableRecords {
    std::vector<double> freq;
    std::vector<double> amp;
    std::uint64_t headerLines = 0;
    std::uint64_t firstFallingLine = 0;
};
class TableResult {
public:
    std::variant<TableRecords, TableError> value;
    const TableError* error() const { return std::get_if<TableError>(&value); }
    TableRecords* records() { return std::get_if<TableRecords>(&value); }
};
TableResult readTable(int fileDescriptor, const TableOptions& options);
}  // namespace tarnwick
