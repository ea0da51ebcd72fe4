// `tarnwick curves`: the curve listings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/plot_options.hpp"
#include "curves/curve_id.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::cli {

struct CurvesOptions {
    std::vector<CurveId> curves;
    CurveMode mode = CurveMode::table;
    bool csv = false;
    std::optional<std::string> output;  // one file, or "-" for standard output
    std::string outputDirectory = ".";
    std::optional<PlotFile> plot;  // a plot of the chosen curves
    // With exact curves and csv: the rate of the filters `signal` runs,
    // whose gain and deviation from the curve are added at each band centre
    // below half of it (the other bands are left out).
    std::optional<double> rateHz;
};

// Writes the listings: legacy, one file per curve (DIR/wk.out ..., or for
// exact curves DIR/wk.exact.out ...); csv, one table curves.csv with the
// header curve,frequency_hz,gain,gain_db (with a rate also
// digital_gain,deviation_db). With an output, the one legacy
// listing or the table goes there. Returns the exit status (2 for a usage
// error, 1 when a file cannot be written).
int runCurves(const CurvesOptions& options);

}  // namespace tarnwick::cli
