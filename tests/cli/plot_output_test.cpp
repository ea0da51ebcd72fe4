// The plots of the command line: each drawn from a real run, parsed as XML
// and rendered, with the data's colours inside its plot area.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plot/chart.hpp"
#include "plot/svg_check.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
namespace colour = plot::colour;

const fs::path kExamples = TARNWICK_EXAMPLES;

struct DrawnPlot {
    std::string svg;
    std::optional<plot::testing::Image> image;
};

// Reads the plot, checks that it is well-formed and renders it.
DrawnPlot drawn(const fs::path& file) {
    DrawnPlot plot{readFile(file), std::nullopt};
    const TempDir scratch;
    EXPECT_EQ(plot::testing::xmlProblems(scratch / "plot.svg", plot.svg), "");
    plot.image = plot::testing::renderPng(file, scratch / "plot.png");
    EXPECT_TRUE(plot.image.has_value()) << file;
    return plot;
}

int pixels(const DrawnPlot& plot, std::string_view area, std::string_view colour) {
    const std::optional<plot::testing::Box> box = plot::testing::clipBox(plot.svg, area);
    EXPECT_TRUE(box.has_value()) << area;
    return plot.image && box ? plot::testing::countColour(*plot.image, *box, colour) : 0;
}

TEST(CommandLinePlots, WeighAssessAndCurvesDrawWhatTheyComputed) {
    if (!plot::testing::toolAvailable("xmllint") || !plot::testing::toolAvailable("rsvg-convert")) {
        GTEST_SKIP() << "xmllint or rsvg-convert is missing";
    }
    TempDir dir;
    for (const char* name : {"seat_third_octave.txt", "seat_x.csv", "seat_y.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
    const ProgramRun weigh = runCommand(dir.path(), {"weigh", "-u", "g-rms", "-w", "wk", "--bands", "--plot",
                                                     "-d", "out", "seat_third_octave.txt"});
    ASSERT_EQ(weigh.exitStatus, 0) << weigh.errors;
    const DrawnPlot spectrum = drawn(dir / "out" / "seat_third_octave.wk.svg");
    EXPECT_NE(spectrum.svg.find("1.404"), std::string::npos) << "the input level as the summary prints it";
    EXPECT_NE(spectrum.svg.find("0.9496"), std::string::npos)
        << "the weighted level as the summary prints it";
    EXPECT_GT(pixels(spectrum, "top", colour::kOrange), 100) << "input spectrum";
    EXPECT_GT(pixels(spectrum, "top", colour::kBlue), 100) << "weighted spectrum";
    EXPECT_GT(pixels(spectrum, "bottom", colour::kVermillion), 100) << "table values";

    const ProgramRun assess =
        runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--y", "seat_y.csv", "--z",
                                "seat_z.csv", "--duration", "6h", "--plot", "verdict.svg"});
    ASSERT_EQ(assess.exitStatus, 0) << assess.errors;
    const DrawnPlot verdict = drawn(dir / "verdict.svg");
    EXPECT_GT(pixels(verdict, "area", colour::kBlue), 1000) << "a_w bars";
    EXPECT_GT(pixels(verdict, "area", colour::kSkyBlue), 1000) << "k·a_w bars";
    EXPECT_GT(pixels(verdict, "area", colour::kOrange), 1000) << "A(8)";

    const ProgramRun curves =
        runCommand(dir.path(), {"curves", "--curves", "exact", "-d", "lists", "--plot", "curves.svg"});
    ASSERT_EQ(curves.exitStatus, 0) << curves.errors;
    const DrawnPlot lines = drawn(dir / "curves.svg");
    EXPECT_GT(pixels(lines, "area", colour::kBlue), 200) << "Wk";
    EXPECT_GT(pixels(lines, "area", colour::kVermillion), 200) << "Wd";
}

}  // namespace
}  // namespace tarnwick::testing
