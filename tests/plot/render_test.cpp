// The plot formats: the SVG document as it is, and PNG and PDF rendered
// from it by librsvg and cairo loaded at run time; a file of each format is
// recognised by its signature and shows the plot (PNG decoded by libpng,
// PDF read back by pdftotext and pdfinfo from poppler-utils).
#include "plot/render.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "plot/assessment_plot.hpp"
#include "plot/chart.hpp"
#include "plot/svg_check.hpp"
#include "support/program_run.hpp"

namespace tarnwick::plot {
namespace {

using tarnwick::testing::readFile;
using tarnwick::testing::TempDir;
using tarnwick::testing::writeFile;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kTitle = "Seat of bus 12, ring road";

// An assessment plot of `size` whose title is kTitle.
std::string assessmentSvg(PlotSize size) {
    AssessmentPlotData data;
    data.title = std::string(kTitle);
    data.axes = {{"x", 0.413, 1.4}, {"y", 0.131, 1.4}, {"z", 0.406, 1.0}};
    data.vectorSum = 0.594;
    data.a8 = 0.501;
    data.durationText = "6h";
    data.size = size;
    return assessmentPlotSvg(data);
}

// The output of `command`, run by the shell, or nothing when it fails.
std::optional<std::string> commandOutput(const std::string& command, const TempDir& dir) {
    const std::filesystem::path out = dir / "command.out";
    if (std::system((command + " > '" + out.string() + "' 2>/dev/null").c_str()) != 0) {
        return std::nullopt;
    }
    return readFile(out);
}

std::string renderedOrFailure(const RenderResult& result) {
    if (const auto* error = std::get_if<RenderError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<std::string>(result);
}

TEST(PlotFormats, EachFormatHasItsSignatureAndShowsThePlot) {
    if (!testing::toolAvailable("pdftotext") || !testing::toolAvailable("pdfinfo")) {
        GTEST_SKIP() << "pdftotext or pdfinfo (Debian poppler-utils) is not installed";
    }
    struct Row {
        PlotFormat format;
        PlotSize size;
        std::string_view signature;
    };
    const Row rows[] = {
        {PlotFormat::Svg, kDefaultPlotSize, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "},
        {PlotFormat::Png, kDefaultPlotSize, kPngSignature},
        {PlotFormat::Png, {1500, 1000}, kPngSignature},
        {PlotFormat::Png, {600, 900}, kPngSignature},
        {PlotFormat::Pdf, kDefaultPlotSize, "%PDF-"},
        {PlotFormat::Pdf, {600, 900}, "%PDF-"},
    };
    const TempDir dir;
    for (const Row& row : rows) {
        const std::string name = std::string(plotFormatName(row.format)) + " " +
                                 std::to_string(row.size.width) + "x" + std::to_string(row.size.height);
        SCOPED_TRACE(name);
        const std::string svg = assessmentSvg(row.size);
        const std::string bytes = renderedOrFailure(renderSvg(svg, row.format, row.size));
        ASSERT_EQ(bytes.substr(0, row.signature.size()), row.signature);
        if (row.format == PlotFormat::Svg) {
            EXPECT_EQ(bytes, svg);
        }
        if (row.format == PlotFormat::Png) {
            const std::optional<testing::Image> image = testing::decodePng(bytes);
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->width, row.size.width);
            EXPECT_EQ(image->height, row.size.height);
            // The plot area, from the document's units to the picture's
            // pixels, holds the bars in their colours; the margin outside
            // the frame is white but for texts.
            const std::optional<testing::Box> area = testing::clipBox(svg, "area");
            ASSERT_TRUE(area.has_value());
            const double scale = row.size.width / kLayoutWidth;
            const testing::Box pixels{area->x * scale, area->y * scale, area->width * scale,
                                      area->height * scale};
            const int barPixels = static_cast<int>(pixels.width * pixels.height / 100.0);
            EXPECT_GT(testing::countColour(*image, pixels, colour::kBlue), barPixels) << "a_w bars";
            EXPECT_GT(testing::countColour(*image, pixels, colour::kSkyBlue), barPixels) << "k·a_w bars";
            EXPECT_GT(testing::countColour(*image, pixels, colour::kOrange), barPixels / 2) << "A(8) bar";
            const testing::Box corner{0.0, 0.0, pixels.x / 2.0, static_cast<double>(image->height)};
            EXPECT_EQ(testing::countColour(*image, corner, colour::kBlue), 0);
        }
        if (row.format == PlotFormat::Pdf) {
            const std::filesystem::path pdf = dir / "plot.pdf";
            writeFile(pdf, bytes);
            const std::optional<std::string> text = testing::pdfText(pdf);
            ASSERT_TRUE(text.has_value());
            for (std::string_view expected :
                 {kTitle, std::string_view("EU limit value 1.15 m/s²"), std::string_view("0.501")}) {
                EXPECT_NE(text->find(expected), std::string::npos) << expected << " in\n" << *text;
            }
            // One page of 0.75 point per pixel.
            const std::optional<std::string> info = commandOutput("pdfinfo '" + pdf.string() + "'", dir);
            ASSERT_TRUE(info.has_value());
            EXPECT_TRUE(std::regex_search(*info, std::regex("\nPages: +1\n"))) << *info;
            const std::string pageSize = "\nPage size: +" + std::to_string(row.size.width * 3 / 4) + " x " +
                                         std::to_string(row.size.height * 3 / 4) + " pts";
            EXPECT_TRUE(std::regex_search(*info, std::regex(pageSize))) << *info;
        }
    }
}

TEST(PlotFormats, NamesAreTakenInAnyCaseAndOthersRefused) {
    for (const PlotFormat format : {PlotFormat::Svg, PlotFormat::Png, PlotFormat::Pdf}) {
        EXPECT_EQ(plotFormatNamed(plotFormatName(format)), format);
    }
    EXPECT_EQ(plotFormatNamed("PNG"), PlotFormat::Png);
    EXPECT_EQ(plotFormatNamed("Pdf"), PlotFormat::Pdf);
    for (const char* other : {"", "jpeg", "svgz", ".png", "png "}) {
        EXPECT_FALSE(plotFormatNamed(other).has_value()) << other;
    }
}

TEST(Renderer, AMissingLibraryIsAnErrorNamingTheDebianPackages) {
    const std::string svg = assessmentSvg(kDefaultPlotSize);
    for (std::size_t missing : {std::size_t{0}, std::size_t{3}}) {
        std::array<RenderLibrary, kRenderLibraries.size()> libraries = kRenderLibraries;
        libraries[missing].soname = "libtarnwick-absent.so.7";
        SCOPED_TRACE(kRenderLibraries[missing].soname);
        const RenderResult result = renderSvg(svg, PlotFormat::Pdf, kDefaultPlotSize, libraries);
        ASSERT_TRUE(std::holds_alternative<RenderError>(result));
        const std::string& message = std::get<RenderError>(result).message;
        EXPECT_EQ(
            message.rfind("PDF plots need librsvg and cairo (Debian packages librsvg2-2, libglib2.0-0 and "
                          "libcairo2): libtarnwick-absent.so.7: ",
                          0),
            0u)
            << message;
    }
    // The libraries that are there still serve the next call.
    const std::string png = renderedOrFailure(renderSvg(svg, PlotFormat::Png, {600, 400}));
    EXPECT_EQ(png.substr(0, kPngSignature.size()), kPngSignature);
}

TEST(Renderer, ADocumentLibrsvgCannotReadIsAnError) {
    for (const char* svg : {"", "<svg xmlns=\"http://www.w3.org/2000/svg\"", "not XML at all"}) {
        SCOPED_TRACE(svg);
        const RenderResult result = renderSvg(svg, PlotFormat::Png, kDefaultPlotSize);
        ASSERT_TRUE(std::holds_alternative<RenderError>(result));
        EXPECT_EQ(
            std::get<RenderError>(result).message.rfind("librsvg cannot read the plot's SVG document: ", 0),
            0u)
            << std::get<RenderError>(result).message;
    }
}

// The probe is linked as the tarnwick executable is: the C++ runtime in, the
// C library shared. Loading librsvg into such a process must work to its
// very end (a statically linked one rendered, then crashed at exit).
TEST(Renderer, RendersInAProcessLinkedAsTheProgramAndExitsCleanly) {
    const TempDir dir;
    const std::filesystem::path svg = dir / "plot.svg";
    writeFile(svg, assessmentSvg({900, 600}));
    struct Row {
        const char* arguments;
        int exitStatus;
        std::string_view start;  // of standard output, or of standard error on a failure
    };
    const Row rows[] = {
        {"png 900 600", 0, kPngSignature},
        {"pdf 900 600", 0, "%PDF-"},
        {"png 900 600 libtarnwick-absent.so.7", 1, "PNG plots need librsvg and cairo (Debian packages "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const std::string command = std::string(TARNWICK_RENDER_PROBE) + " " + row.arguments + " < '" +
                                    svg.string() + "' > '" + (dir / "out").string() + "' 2> '" +
                                    (dir / "err").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), row.exitStatus);
        const std::string output = readFile(dir / (row.exitStatus == 0 ? "out" : "err"));
        EXPECT_EQ(output.substr(0, row.start.size()), row.start) << readFile(dir / "err");
    }
}

}  // namespace
}  // namespace tarnwick::plot
