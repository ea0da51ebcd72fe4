// The options of a command's plots, the same for every command that draws
// one: --plot-format, --title and --plot-size.
#pragma once

#include <string>

#include "common/result.hpp"
#include "plot/plot_size.hpp"

namespace CLI {
class App;
}

namespace tarnwick::cli {

// Adds --plot-format (svg, png or pdf, any case; into `format`), --title
// (into `title`) and --plot-size (into `size`, checked by parsePlotSize) to
// `command`.
void addPlotOptions(CLI::App& command, std::string& format, std::string& title, std::string& size);

// "WIDTHxHEIGHT" in pixels, each a whole number above 0 ("1600x900"); the
// plot is drawn at that size brought within the limits of plot/plot_size.hpp.
Result<plot::PlotSize> parsePlotSize(const std::string& text);

}  // namespace tarnwick::cli
