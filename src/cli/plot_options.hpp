// The options of a command's plots, the same for every command that draws
// one: --title and --plot-size, and --plot-format for the commands whose
// plots are named for them (weigh, signal); assess and curves take the
// format from the extension of the file --plot names.
#pragma once

#include <string>

#include "common/result.hpp"
#include "plot/plot_size.hpp"
#include "plot/render.hpp"

namespace CLI {
class App;
}

namespace tarnwick::cli {

// Adds --plot-format (svg, png or pdf, any case; into `format`), --title
// (into `title`) and --plot-size (into `size`, checked by parsePlotSize) to
// `command`.
void addPlotOptions(CLI::App& command, std::string& format, std::string& title, std::string& size);

// Adds --title and --plot-size alone, as addPlotOptions does.
void addPlotTitleAndSize(CLI::App& command, std::string& title, std::string& size);

// The format of the plot file `path` by its extension: .svg, .png or .pdf
// in any case; "-" (standard output) takes SVG, text as the other outputs
// written there; any other name gives the usage error's text, naming the
// three.
Result<plot::PlotFormat> plotFormatOfFile(const std::string& path);

// A plot the command writes to a file of its own: where, and how.
struct PlotFile {
    std::string path;
    plot::PlotFormat format = plot::PlotFormat::Svg;
    std::string title;  // empty: the plot's own
    plot::PlotSize size = plot::kDefaultPlotSize;
};

// Writes the SVG document `svg` to `file.path` in `file.format` at
// `file.size` (an OutputFile: complete or not at all). The error names the
// file: the renderer's libraries missing, or the file not written. Prints
// nothing.
Result<void> writePlotFile(const PlotFile& file, std::string_view svg);

// "WIDTHxHEIGHT" in pixels, each a whole number above 0 ("1600x900"); the
// plot is drawn at that size brought within the limits of plot/plot_size.hpp.
Result<plot::PlotSize> parsePlotSize(const std::string& text);

}  // namespace tarnwick::cli
