#include "cli/summary.hpp"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/notation.hpp"
#include "spectrum/units.hpp"

namespace tarnwick::cli {
namespace {

const char* const kColumns[] = {"input",   "curve",     "header",  "records",      "weighted",
                                "skipped", "input_ms2", "input_g", "weighted_ms2", "output"};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

std::vector<std::string> cellsOf(const SummaryRow& row) {
    return {row.input,
            std::string(curveName(row.curve)),
            std::to_string(row.headerLines),
            std::to_string(row.records),
            std::to_string(row.weightedPoints),
            std::to_string(row.skippedPoints),
            levelText(row.inputLevel),
            levelText(row.inputLevel / kMetresPerSecondSquaredPerG),
            levelText(row.weightedLevel),
            row.output};
}

// The header row and one row of cells per summary row.
std::vector<std::vector<std::string>> tableOf(const std::vector<SummaryRow>& rows) {
    std::vector<std::vector<std::string>> table;
    table.emplace_back(std::begin(kColumns), std::end(kColumns));
    for (const SummaryRow& row : rows) {
        table.push_back(cellsOf(row));
    }
    return table;
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

std::string json(const std::vector<SummaryRow>& rows, const std::vector<SummaryError>& errors) {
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
    return summaryDocument(std::move(results), errors);
}

}  // namespace

std::string levelText(double value) {
    return notation::generalString(value, 4);
}

std::string alignedText(const std::vector<std::vector<std::string>>& table,
                        const std::function<bool(std::size_t)>& numberColumn) {
    std::vector<std::size_t> widths;
    for (const auto& cells : table) {
        widths.resize(std::max(widths.size(), cells.size()), 0);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            widths[c] = std::max(widths[c], cells[c].size());
        }
    }
    std::string text;
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string padding(widths[c] - cells[c].size(), ' ');
            if (c > 0) {
                line += "  ";
            }
            line += numberColumn(c) ? padding + cells[c] : cells[c] + (c + 1 < cells.size() ? padding : "");
        }
        text += line + "\n";
    }
    return text;
}

std::string tsvText(const std::vector<std::vector<std::string>>& table) {
    std::string text;
    for (const auto& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            text += (c > 0 ? "\t" : "") + cells[c];
        }
        text += "\n";
    }
    return text;
}

std::string summaryDocument(nlohmann::ordered_json results, const std::vector<SummaryError>& errors) {
    nlohmann::ordered_json document;
    document["version"] = TARNWICK_VERSION;
    document["results"] = std::move(results);
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    for (const SummaryError& error : errors) {
        failed.push_back({{"input", error.input}, {"message", error.message}});
    }
    document["errors"] = std::move(failed);
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string formatSummary(SummaryFormat format, const std::vector<SummaryRow>& rows,
                          const std::vector<SummaryError>& errors) {
    switch (format) {
        case SummaryFormat::tsv:
            return tsvText(tableOf(rows));
        case SummaryFormat::json:
            return json(rows, errors);
        case SummaryFormat::text:
            break;
    }
    // Numbers right-aligned, texts left-aligned.
    return alignedText(tableOf(rows), [](std::size_t c) { return c >= 2 && c + 1 < kColumnCount; });
}

}  // namespace tarnwick::cli
