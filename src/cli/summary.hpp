// The summary of a `weigh` run on standard output: one row per input and
// curve, and the inputs that failed.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The summary text: an aligned table with levels to 4 significant digits,
// TSV with a header line and the same figures, or one JSON document with
// every number at full precision (the shortest text that reads back to the
// same double). In the table and TSV, file names are shown by printableText
// (a tab as \t, a line feed as \n, ...), so every row is one line and
// every cell one column; JSON escapes them itself.
std::string formatSummary(SummaryFormat format, const std::vector<SummaryRow>& rows,
                          const std::vector<SummaryError>& errors);

// A level as the summary shows it in text and TSV: 4 significant digits.
std::string levelText(double value);

}  // namespace tarnwick::cli
