// `tarnwick weigh`: weighs each input by each chosen curve.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/summary.hpp"
#include "curves/curve_id.hpp"
#include "plot/plot_size.hpp"
#include "plot/render.hpp"
#include "spectrum/magnitudes.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"
#include "weighing/line_writer.hpp"

namespace tarnwick::cli {

// The parsed options of `weigh`; every value is already checked.
struct WeighOptions {
    // Fields in order of size, so that the struct holds no more padding than it must.
    std::vector<CurveId> curves;
    std::vector<ColumnChoice> channels;      // --channels; empty: table.magnitudeColumn alone
    std::vector<std::string> inputs;         // "-": standard input
    std::optional<std::string> output;       // -o: the one weighted spectrum ("-": standard output)
    std::optional<std::string> namePattern;  // --name; none: {stem}.{curve} or {stem}.{channel}.{curve}
    std::string outputDirectory = ".";
    std::string title;   // the plot's title; empty: its own
    TableOptions table;  // the frequency column, and the magnitude column without channels
    MagnitudeOptions magnitudes;
    plot::PlotSize plotSize = plot::kDefaultPlotSize;
    Units units = Units::ms2Rms;
    CurveMode mode = CurveMode::table;
    plot::PlotFormat plotFormat = plot::PlotFormat::Svg;  // the plot's format and extension
    LineFormat format = LineFormat::csv;
    SummaryFormat summary = SummaryFormat::text;
    unsigned jobs = 1;
    bool weights = false;
    bool bands = false;
    bool plot = false;
    bool quiet = false;
};

// The reading of an input by `options`: its key column the frequency
// column, its value columns the channels (or the magnitude column).
ColumnTableOptions columnOptions(const WeighOptions& options);

// Checks what only the whole set of options can tell (an output that is
// an input, output names that clash), then weighs every input and prints the
// summary. Diagnostics go to standard error. Returns the exit status: 0
// done, 1 an input or output failed (the others were still done), 2 a
// usage error (nothing written; its one line printed, with the hint).
int runWeigh(const WeighOptions& options);

}  // namespace tarnwick::cli
