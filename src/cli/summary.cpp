/*
 * Builds the summary of a `weigh` run and holds the helpers both summaries share. For text and
 * TSV, tableOf takes the header from columnsOf and the rows from cellsOf; a `channel` column is
 * added to every row as soon as one row has a channel, so all rows keep one width. alignedText
 * pads each column to its widest cell, tsvText joins cells by tabs, and levelText rounds levels to
 * 4 significant digits. The JSON path builds one object per row and summaryDocument wraps them
 * with the version, warnings and errors; warnings reach only JSON.
 */
#include "cli/summary.hpp"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cli/diagnostics.hpp"
#include "common/notation.hpp"
#include "spectrum/units.hpp"

namespace tarnwick::cli {
namespace {

// Ten names in the order of cellsOf's ten cells; tableOf and formatSummary compare the header's
// size with this count to tell whether `channel` was inserted.
const char* const kColumns[] = {"input",   "curve",     "header",  "records",      "weighted",
                                "skipped", "input_ms2", "input_g", "weighted_ms2", "output"};

// The columns of the summary: `channel` after `input` when a row has a channel.
std::vector<std::string> columnsOf(const std::vector<SummaryRow>& rows) {
    std::vector<std::string> columns(std::begin(kColumns), std::end(kColumns));
    if (std::any_of(rows.begin(), rows.end(),
                    [](const SummaryRow& row) { return row.channel.has_value(); })) {
        columns.insert(columns.begin() + 1, "channel");
    }
    return columns;
}

// input_g is the same level divided by the m/s² per g; with `channels`, a row that has no channel
// still gets an empty cell at index 1, matching where columnsOf put the header.
std::vector<std::string> cellsOf(const SummaryRow& row, bool channels) {
    // File names with their tabs, line feeds and other control bytes
    // escaped, so that a name never splits a row or a column.
    std::vector<std::string> cells = {
        printableText(row.input),           std::string(curveName(row.curve)),
        std::to_string(row.headerLines),    std::to_string(row.records),
        std::to_string(row.weightedPoints), std::to_string(row.skippedPoints),
        levelText(row.inputLevel),          levelText(row.inputLevel / kMetresPerSecondSquaredPerG),
        levelText(row.weightedLevel),       printableText(row.output)};
    if (channels) {
        cells.insert(cells.begin() + 1, printableText(row.channel.value_or("")));
    }
    return cells;
}

// The header row and one row of cells per summary row.
std::vector<std::vector<std::string>> tableOf(const std::vector<SummaryRow>& rows) {
    std::vector<std::vector<std::string>> table;
    table.push_back(columnsOf(rows));
    // Eleven header cells instead of ten mean columnsOf added `channel`.
    const bool channels = table.front().size() > std::size(kColumns);
    for (const SummaryRow& row : rows) {
        table.push_back(cellsOf(row, channels));
    }
    return table;
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// A list of inputs and messages, as the JSON document holds errors and warnings.
nlohmann::ordered_json messagesJson(const std::vector<SummaryError>& messages) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SummaryError& message : messages) {
        list.push_back({{"input", message.input}, {"message", message.message}});
    }
    return list;
}

// Keys differ from the table's column names (header_lines for header, input_level_ms2 for
// input_ms2); `curves` is "exact" or "table" from the row's mode, and `channel` is null when the
// row has none.
std::string json(const std::vector<SummaryRow>& rows, const std::vector<SummaryError>& errors,
                 const std::vector<SummaryWarning>& warnings) {
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const SummaryRow& row : rows) {
        nlohmann::ordered_json result;
        result["input"] = row.input;
        result["channel"] = optionalText(row.channel);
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
    return summaryDocument(std::move(results), errors, &warnings);
}

}  // namespace

std::string levelText(double value) {
    return notation::generalString(value, 4);
}

std::string alignedText(const std::vector<std::vector<std::string>>& table,
                        const std::function<bool(std::size_t)>& numberColumn) {
    // First pass: widths grows to the longest row and keeps each column's widest cell, counted in
    // bytes.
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
            // The first pass makes widths[c] at least the cell's size, so this never underflows:
            // width 5 and cell "ab" give 3 blanks.
            const std::string padding(widths[c] - cells[c].size(), ' ');
            if (c > 0) {
                line += "  ";
            }
            // Numbers take their padding in front; texts take it after, except the last cell of a
            // row, so no line ends in blanks. With widths {5, 3}, column 1 numeric, row {"ab",
            // "7"} becomes "ab" + 3 blanks + 2 blanks + "  7".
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
            // Cells go in as they are; both cellsOf pass file names through printableText so a tab
            // inside a name cannot add a column.
            text += (c > 0 ? "\t" : "") + cells[c];
        }
        text += "\n";
    }
    return text;
}

// ordered_json keeps insertion order: version, results, warnings only when a list is given (weigh
// passes one, signal does not), then errors. The dump indents by 2, writes non-ASCII as is, and
// replaces invalid UTF-8 in names instead of throwing.
std::string summaryDocument(nlohmann::ordered_json results, const std::vector<SummaryError>& errors,
                            const std::vector<SummaryWarning>* warnings) {
    nlohmann::ordered_json document;
    document["version"] = TARNWICK_VERSION;
    document["results"] = std::move(results);
    if (warnings != nullptr) {
        document["warnings"] = messagesJson(*warnings);
    }
    document["errors"] = messagesJson(errors);
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string formatSummary(SummaryFormat format, const std::vector<SummaryRow>& rows,
                          const std::vector<SummaryError>& errors,
                          const std::vector<SummaryWarning>& warnings) {
    switch (format) {
        case SummaryFormat::tsv:
            return tsvText(tableOf(rows));
        case SummaryFormat::json:
            return json(rows, errors, warnings);
        case SummaryFormat::text:
            break;
    }
    // Numbers right-aligned, texts left-aligned.
    const std::vector<std::vector<std::string>> table = tableOf(rows);
    const std::size_t columns = table.front().size();
    // With `channel` the texts are input, channel and curve, so numbers start at 3, else at 2; the
    // lambda also leaves the last column, output, left-aligned. With ten columns, indexes 2 to 8
    // (header to weighted_ms2) are right-aligned.
    const std::size_t firstNumber = columns > std::size(kColumns) ? 3 : 2;  // after input (channel), curve
    return alignedText(table, [&](std::size_t c) { return c >= firstNumber && c + 1 < columns; });
}

}  // namespace tarnwick::cli
