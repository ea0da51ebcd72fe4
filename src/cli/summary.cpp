#include "cli/summary.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/diagnostics.hpp"
#include "common/notation.hpp"
#include "spectrum/units.hpp"

namespace tarnwick::cli {
namespace {

const char* const kColumns[] = {"input",   "curve",     "header",  "records",      "weighted",
                                "skipped", "input_ms2", "input_g", "weighted_ms2", "output"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// The cells of a row in text and TSV: file names with their tabs, line
// feeds and other control bytes escaped (printableText), so that a name
// never splits a row or a column.
std::vector<std::string> cellsOf(const SummaryRow& row) {
    return {printableText(row.input),           std::string(curveName(row.curve)),
            std::to_string(row.headerLines),    std::to_string(row.records),
            std::to_string(row.weightedPoints), std::to_string(row.skippedPoints),
            levelText(row.inputLevel),          levelText(row.inputLevel / kMetresPerSecondSquaredPerG),
            levelText(row.weightedLevel),       printableText(row.output)};
}

// Numbers right-aligned, texts left-aligned, two blanks between columns.
std::string alignedTable(const std::vector<SummaryRow>& rows) {
    std::vector<std::vector<std::string>> table;
    table.emplace_back(std::begin(kColumns), std::end(kColumns));
    for (const SummaryRow& row : rows) {
        table.push_back(cellsOf(row));
    }
    std::size_t widths[kColumnCount] = {};
    for (const auto& cells : table) {
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            widths[c] = std::max(widths[c], cells[c].size());
        }
    }
    std::string text;
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            const bool number = c >= 2 && c + 1 < kColumnCount;
            const std::string padding(widths[c] - cells[c].size(), ' ');
            if (c > 0) {
                line += "  ";
            }
            line += number ? padding + cells[c] : cells[c] + (c + 1 < kColumnCount ? padding : "");
        }
        text += line + "\n";
    }
    return text;
}

std::string tsv(const std::vector<SummaryRow>& rows) {
    std::string text;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        text += std::string(c > 0 ? "\t" : "") + kColumns[c];
    }
    text += "\n";
    for (const SummaryRow& row : rows) {
        const std::vector<std::string> cells = cellsOf(row);
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            text += (c > 0 ? "\t" : "") + cells[c];
        }
        text += "\n";
    }
    return text;
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

std::string json(const std::vector<SummaryRow>& rows, const std::vector<SummaryError>& errors) {
    nlohmann::ordered_json document;
    document["version"] = TARNWICK_VERSION;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const SummaryRow& row : rows) {
        nlohmann::ordered_json result;
        result["input"] = row.input;
        result["curve"] = std::string(curveName(row.curve));
        result["curves"] = row.mode == CurveMode::exact ? "exact" : "table";
        result["units"] = std::string(unitsName(row.units));
        result["header_lines"] = row.headerLines;
        result["records"] = row.records;
        result["weighted_points"] = row.weightedPoints;
        result["skipped_points"] = row.skippedPoints;
        result["input_level_ms2"] = row.inputLevel;
        result["input_level_g"] = row.inputLevel / kMetresPerSecondSquaredPerG;
        result["weighted_level_ms2"] = row.weightedLevel;
        result["output"] = row.output;
        result["weights"] = optionalText(row.weights);
        result["bands"] = optionalText(row.bands);
        result["plot"] = optionalText(row.plot);
        results.push_back(std::move(result));
    }
    document["results"] = std::move(results);
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    for (const SummaryError& error : errors) {
        failed.push_back({{"input", error.input}, {"message", error.message}});
    }
    document["errors"] = std::move(failed);
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string levelText(double value) {
    return notation::generalString(value, 4);
}

std::string formatSummary(SummaryFormat format, const std::vector<SummaryRow>& rows,
                          const std::vector<SummaryError>& errors) {
    switch (format) {
        case SummaryFormat::tsv:
            return tsv(rows);
        case SummaryFormat::json:
            return json(rows, errors);
        case SummaryFormat::text:
            break;
    }
    return alignedTable(rows);
}

}  // namespace tarnwick::cli
