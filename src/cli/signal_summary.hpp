// The summary of a `signal` run on standard output: one row per input,
// channel and curve (in input order, then channel order, then curve order),
// and the inputs that failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/summary.hpp"
#include "curves/curve_id.hpp"
#include "signal/signal_run.hpp"

namespace tarnwick::cli {

struct SignalSummaryRow {
    std::string input;
    std::string channel;
    CurveId curve = CurveId::Wk;
    std::string units;  // "g" or "ms2", as read
    double rateHz = 0;
    double fromS = 0;  // the part, from the record's first sample
    double toS = 0;
    SignalFigures figures;  // m/s², m/s^1.75, m/s^1.5
    std::vector<SignalWarning> warnings;
    std::optional<std::string> output;      // the weighted time history
    std::optional<std::string> runningRms;  // the running RMS
    std::optional<std::string> plot;
};

// The summary text: an aligned table or TSV with a header line (the figures
// to 4 significant digits, the rate and times as the shortest numbers that
// read back to them, a figure that has no value "-" in text and empty in
// TSV, the warnings by their short names), or one JSON document with the
// keys in the order of the README, every number at full precision, the
// warnings as sentences and a missing figure null.
std::string formatSignalSummary(SummaryFormat format, const std::vector<SignalSummaryRow>& rows,
                                const std::vector<SummaryError>& errors);

}  // namespace tarnwick::cli
