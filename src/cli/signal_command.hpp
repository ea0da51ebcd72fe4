// `tarnwick signal`: weighs recorded time histories by one or more curves
// and gives the figures of ISO 2631-1 (a_w, MTVV, VDV, MSDV, peak, crest
// factor and the ratios) per input, channel and curve.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/summary.hpp"
#include "curves/curve_id.hpp"
#include "plot/plot_size.hpp"
#include "plot/render.hpp"
#include "spectrum/table_reader.hpp"

namespace CLI {
class App;
}

namespace tarnwick::cli {

// The parsed options of `signal`; every value is already checked.
struct SignalOptions {
    bool unitsG = false;  // -u g; else m/s²
    double scale = 1.0;
    std::vector<CurveId> curves;
    std::optional<double> rateHz;
    std::vector<ColumnChoice> channels;
    double fromS = 0;
    double toS = std::numeric_limits<double>::infinity();
    double tauS = 1.0;
    std::string outputDirectory = ".";
    bool weighted = false;
    bool runningRms = false;
    bool plot = false;
    plot::PlotFormat plotFormat = plot::PlotFormat::Svg;
    std::string title;
    plot::PlotSize plotSize = plot::kDefaultPlotSize;
    SummaryFormat summary = SummaryFormat::text;
    unsigned jobs = 1;
    bool quiet = false;
    bool decimalComma = false;
    std::vector<std::string> inputs;  // "-": standard input
};

// Checks what only the whole set of options and the inputs can tell
// (--rate with a sound file, outputs of the same name, an output that is an
// input), then weighs every input and prints the summary. Returns the exit
// status: 0 done, 1 an input or output failed (the others were still done),
// 2 a usage error (nothing written; its one line printed, with the hint).
int runSignal(const SignalOptions& options);

// The options of `signal` as given, before they are checked.
struct SignalArguments {
    std::string units;
    std::string scale = "1";
    std::vector<std::string> weightings;
    std::string rate;
    std::string channels;
    std::string from;
    std::string to;
    std::string tau = "1";
    std::string plotFormat = "svg";
    std::string plotSize;
    std::string summary = "text";
    SignalOptions options;
};

// Adds the subcommand `signal` to `app`, its values going to `arguments`.
void addSignal(CLI::App& app, SignalArguments& arguments);

// Checks the arguments (a usage error when one is wrong) and runs.
int runSignalCommand(SignalArguments& arguments);

}  // namespace tarnwick::cli
