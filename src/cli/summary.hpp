// The summary of a `weigh` run on standard output: one row per input and
// curve, and the inputs that failed; and the shapes every summary shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "curves/curve_id.hpp"
#include "spectrum/units.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::cli {

enum class SummaryFormat : std::uint8_t { text, tsv, json };

struct SummaryRow {
    std::string input;
    std::optional<std::string> channel;  // with --channels: the channel's name
    CurveId curve;
    CurveMode mode;
    Units units;
    std::uint64_t headerLines;
    std::size_t records;
    std::size_t weightedPoints;  // points that received a weight
    std::size_t skippedPoints;   // records that did not (no band, f <= 0, after the pass ended)
    double inputLevel;           // RMS m/s²
    double weightedLevel;        // RMS m/s²
    std::string output;          // the weighted spectrum ("-": standard output)
    std::optional<std::string> weights;
    std::optional<std::string> bands;
    std::optional<std::string> plot;
};

struct SummaryError {
    std::string input;
    std::string message;
};

// A warning of an input that was still weighed (the message as standard
// error shows it after "tarnwick: ").
using SummaryWarning = SummaryError;

// The summary text: an aligned table with levels to 4 significant digits,
// TSV with a header line and the same figures (both with a column
// `channel` after `input` when a row has a channel), or one JSON document
// with every number at full precision (the shortest text that reads back
// to the same double), `channel` null without --channels, the warnings
// under `warnings` and the failed inputs under `errors`. In the table and
// TSV, file names are shown by printableText (a tab as \t, a line feed as
// \n, ...), so every row is one line and every cell one column; JSON
// escapes them itself.
std::string formatSummary(SummaryFormat format, const std::vector<SummaryRow>& rows,
                          const std::vector<SummaryError>& errors,
                          const std::vector<SummaryWarning>& warnings = {});

// A level as the summary shows it in text and TSV: 4 significant digits.
std::string levelText(double value);

// A table of cells (the header row first) as the text summary shows it:
// columns two blanks apart, those for which numberColumn(c) is true
// right-aligned, the others left-aligned, the last one not padded.
std::string alignedText(const std::vector<std::vector<std::string>>& table,
                        const std::function<bool(std::size_t)>& numberColumn);

// The same table as TSV: tabs between the cells, a line per row.
std::string tsvText(const std::vector<std::vector<std::string>>& table);

// The JSON summary: "version", then `results` (an array), then "warnings"
// when given (each input and its message; a signal row holds its own),
// then "errors" (likewise), indented by 2, with a line end.
std::string summaryDocument(nlohmann::ordered_json results, const std::vector<SummaryError>& errors,
                            const std::vector<SummaryWarning>* warnings = nullptr);

}  // namespace tarnwick::cli
