// The plot of one input weighted by one curve (`tarnwick weigh --plot`),
// drawn from the very numbers the files and the summary hold.
#pragma once

#include <span>
#include <string>

#include "plot/plot_size.hpp"
#include "spectrum/units.hpp"
#include "weighing/weighing.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick {

// The SVG of `input` (a name; "-" is titled "standard input") read in
// `units`: every record (`freq`, `amp` in RMS m/s²), the points and band
// levels of `figures` (the pass kept its plot points) and the table values
// of `curve` when it has any; the levels to 4 significant digits, as the
// summary shows them; with the user's `title` (empty: its own) and `size`,
// and every id of the document after `idPrefix` (for several plots in one
// HTML page).
std::string weighingPlotSvg(const std::string& input, Units units, const WeightingCurve& curve,
                            double inputLevel, std::span<const double> freq, std::span<const double> amp,
                            const CurveFigures& figures, const std::string& title = {},
                            plot::PlotSize size = plot::kDefaultPlotSize, const std::string& idPrefix = {});

}  // namespace tarnwick
