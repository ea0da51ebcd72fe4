/*
 * Turns the rows of a `signal` run into its summary in one of three formats. For text and TSV,
 * tableOf puts the kColumns header over one row of cells per summary row, built by cellsOf, and
 * the shared alignedText or tsvText lays them out; a missing value is "-" in text and an empty
 * cell in TSV. For JSON, json builds one object per row with the same keys in the same order,
 * numbers unrounded and warnings as sentences, and summaryDocument wraps them with the errors. The
 * errors reach only the JSON document; text and TSV show only rows.
 */
#include "cli/signal_summary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "cli/diagnostics.hpp"
#include "common/shortest.hpp"

namespace tarnwick::cli {
namespace {

// The order here must match the 22 cells cellsOf returns and the keys json writes; isNumberColumn
// counts its indexes 4 to 17 (rate_hz to vdv_ratio) into this list.
constexpr std::array<const char*, 22> kColumns{
    "input",      "channel", "curve",       "units",        "rate_hz",    "samples",
    "duration_s", "from_s",  "to_s",        "aw",           "mtvv",       "mtvv_time_s",
    "vdv",        "msdv",    "peak",        "crest_factor", "mtvv_ratio", "vdv_ratio",
    "warnings",   "output",  "running_rms", "plot"};

// Columns 4 to 17 hold numbers, right-aligned in text.
bool isNumberColumn(std::size_t c) {
    // Inserting or moving a column in kColumns shifts these bounds; warnings and the file names
    // after vdv_ratio stay left-aligned.
    return c >= 4 && c <= 17;
}

// Rates and times are shown as the shortest text that reads back to the same double, so they are
// not rounded to 4 digits as levelText rounds the figures.
std::string exactText(double value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// Builds the 22 cells in kColumns order; an absent MTVV empties both its value and its time, and
// the optional figures and files fall back to `none`.
std::vector<std::string> cellsOf(const SignalSummaryRow& row, const std::string& none) {
    const SignalFigures& f = row.figures;
    const auto optional = [&none](const std::optional<double>& value) {
        return value ? levelText(*value) : none;
    };
    // A comma only between keys, e.g. three warnings give "k1,k2,k3"; no warnings leave `keys`
    // empty, shown as `none`.
    std::string keys;
    for (const SignalWarning& warning : row.warnings) {
        keys += (keys.empty() ? "" : ",") + warning.key;
    }
    // File and channel names shown by printableText, so that a name never
    // splits a row or a column.
    return {printableText(row.input),
            printableText(row.channel),
            std::string(curveName(row.curve)),
            row.units,
            exactText(row.rateHz),
            std::to_string(f.samples),
            exactText(f.durationS),
            exactText(row.fromS),
            exactText(row.toS),
            levelText(f.aw),
            f.mtvv ? levelText(f.mtvv->value) : none,
            f.mtvv ? levelText(f.mtvv->timeS) : none,
            levelText(f.vdv),
            levelText(f.msdv),
            levelText(f.peak),
            optional(f.crestFactor),
            optional(f.mtvvRatio),
            optional(f.vdvRatio),
            keys.empty() ? none : keys,
            printableText(row.output.value_or(none)),
            printableText(row.runningRms.value_or(none)),
            printableText(row.plot.value_or(none))};
}

// The header row and one row of cells per summary row; `none` for a value
// that is missing.
std::vector<std::vector<std::string>> tableOf(const std::vector<SignalSummaryRow>& rows,
                                              const std::string& none) {
    std::vector<std::vector<std::string>> table;
    // The header comes from kColumns itself, so it has the same width as every row of cellsOf.
    table.emplace_back(kColumns.begin(), kColumns.end());
    for (const SignalSummaryRow& row : rows) {
        table.push_back(cellsOf(row, none));
    }
    return table;
}

// A rate or a time as JSON: a whole number without a decimal point
// ("rate_hz": 1000), any other at full precision.
nlohmann::ordered_json plainNumber(double value) {
    // Below 2^53 every whole double is an exact integer, so the cast loses nothing: 1000.0 is
    // written as 1000, 0.5 stays 0.5. Negatives, fractions, 2^53 and above, infinity and NaN fail
    // the test and are written as doubles.
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (value >= 0 && value < kExactIntegers && value == std::floor(value)) {
        return nlohmann::ordered_json(static_cast<std::uint64_t>(value));
    }
    return nlohmann::ordered_json(value);
}

nlohmann::ordered_json optionalNumber(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Unlike the table, names go in raw (JSON escapes them) and each warning as its full text; no
// warnings list is passed to summaryDocument, so each row carries its own.
std::string json(const std::vector<SignalSummaryRow>& rows, const std::vector<SummaryError>& errors) {
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const SignalSummaryRow& row : rows) {
        const SignalFigures& f = row.figures;
        nlohmann::ordered_json result;
        result["input"] = row.input;
        result["channel"] = row.channel;
        result["curve"] = std::string(curveName(row.curve));
        result["units"] = row.units;
        result["rate_hz"] = plainNumber(row.rateHz);
        result["samples"] = f.samples;
        result["duration_s"] = plainNumber(f.durationS);
        result["from_s"] = plainNumber(row.fromS);
        result["to_s"] = plainNumber(row.toS);
        result["aw"] = f.aw;
        result["mtvv"] = f.mtvv ? nlohmann::ordered_json(f.mtvv->value) : nlohmann::ordered_json(nullptr);
        result["mtvv_time_s"] =
            f.mtvv ? nlohmann::ordered_json(f.mtvv->timeS) : nlohmann::ordered_json(nullptr);
        result["vdv"] = f.vdv;
        result["msdv"] = f.msdv;
        result["peak"] = f.peak;
        result["crest_factor"] = optionalNumber(f.crestFactor);
        result["mtvv_ratio"] = optionalNumber(f.mtvvRatio);
        result["vdv_ratio"] = optionalNumber(f.vdvRatio);
        nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
        for (const SignalWarning& warning : row.warnings) {
            warnings.push_back(warning.text);
        }
        result["warnings"] = std::move(warnings);
        result["output"] = optionalText(row.output);
        result["running_rms"] = optionalText(row.runningRms);
        result["plot"] = optionalText(row.plot);
        results.push_back(std::move(result));
    }
    return summaryDocument(std::move(results), errors);
}

}  // namespace

// Text is left out of the switch's returns, so the aligned table is also what any value past the
// listed ones gets.
std::string formatSignalSummary(SummaryFormat format, const std::vector<SignalSummaryRow>& rows,
                                const std::vector<SummaryError>& errors) {
    switch (format) {
        case SummaryFormat::tsv:
            return tsvText(tableOf(rows, ""));
        case SummaryFormat::json:
            return json(rows, errors);
        case SummaryFormat::text:
            break;
    }
    return alignedText(tableOf(rows, "-"), isNumberColumn);
}

}  // namespace tarnwick::cli
