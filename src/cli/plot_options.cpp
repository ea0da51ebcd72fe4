/*
 * Registers the plot options shared by the commands that draw, turns a plot file's extension and a
 * WIDTHxHEIGHT text into a format and a size, and renders an SVG document into a plot file.
 * writePlotFile renders first and opens the output only once rendering has succeeded, so a
 * renderer failure leaves no file behind. The rendered bytes then go through an OutputFile that is
 * committed in one step.
 */
#include "cli/plot_options.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <variant>

#include "cli/output_file.hpp"

namespace tarnwick::cli {

void addPlotOptions(CLI::App& command, std::string& format, std::string& title, std::string& size) {
    command.add_option("--plot-format", format, "The plot's format: svg (default), png or pdf.")
        ->check(CLI::IsMember({"svg", "png", "pdf"}, CLI::ignore_case));
    addPlotTitleAndSize(command, title, size);
}

void addPlotTitleAndSize(CLI::App& command, std::string& title, std::string& size) {
    command.add_option("--title", title, "The plot's title (the input and curve then stand under it).");
    command.add_option("--plot-size", size, "The plot's size in pixels, WIDTHxHEIGHT (default 1200x800).");
}

Result<plot::PlotFormat> plotFormatOfFile(const std::string& path) {
    if (path == "-") {
        return plot::PlotFormat::Svg;
    }
    // The extension keeps its dot (".svg"), so substr(1) drops it before the lookup; a name
    // without an extension ("plot") skips the lookup and gives the error.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (const std::optional<plot::PlotFormat> format =
            extension.empty() ? std::nullopt : plot::plotFormatNamed(std::string_view(extension).substr(1))) {
        return *format;
    }
    return textError("--plot takes a file ending in .svg, .png or .pdf (the plot's format), not '" + path +
                     "'");
}

Result<plot::PlotSize> parsePlotSize(const std::string& text) {
    // Only the first 'x' or 'X' splits the text: "16x9x2" leaves "9x2" as the height, which the
    // whole-number check below rejects.
    const std::size_t x = text.find_first_of("xX");
    int width = 0;
    int height = 0;
    const auto whole = [](std::string_view part, int& value) {
        const auto read = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be read: "1600px" stops at 'p' and fails, "0" fails value > 0, and
        // too many digits set ec.
        return read.ec == std::errc() && read.ptr == part.data() + part.size() && value > 0;
    };
    if (x == std::string::npos || !whole(std::string_view(text).substr(0, x), width) ||
        !whole(std::string_view(text).substr(x + 1), height)) {
        return textError("--plot-size takes WIDTHxHEIGHT in pixels, such as 1600x900, not '" + text + "'");
    }
    return plot::PlotSize{width, height};
}

Result<void> writePlotFile(const PlotFile& file, std::string_view svg) {
    plot::RenderResult rendered = plot::renderSvg(svg, file.format, file.size);
    if (const auto* failure = std::get_if<plot::RenderError>(&rendered)) {
        Error error = textError(failure->message);
        error.file = file.path;
        return error;
    }
    OutputFile output;
    // When the file cannot be opened, the rendered data is dropped and the open error is returned.
    if (Result<void> opened = output.open(file.path); !opened) {
        return opened;
    }
    output.sink().write(std::get<std::string>(rendered));
    return output.commit();
}

}  // namespace tarnwick::cli
