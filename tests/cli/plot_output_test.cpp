// The plots of the command line: each drawn from a real run, parsed as XML
// and rendered, with the data's colours inside its plot area; assess and
// curves in the format of their file's extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plot/chart.hpp"
#include "plot/plot_size.hpp"
#include "plot/svg_check.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
namespace colour = plot::colour;

// Folder of the example inputs, given by the TARNWICK_EXAMPLES definition. Each test copies what
// it needs into its own folder, so runs write nowhere else.
const fs::path kExamples = TARNWICK_EXAMPLES;

// The SVG text of a plot and its rendering. image stays empty when rendering fails, and pixels
// then counts 0.
struct DrawnPlot {
    std::string svg;
    std::optional<plot::testing::Image> image;
};

// Reads the plot, checks that it is well-formed and renders it.
DrawnPlot drawn(const fs::path& file) {
    DrawnPlot plot{readFile(file), std::nullopt};
    const TempDir scratch;
    // xmlProblems takes a path in the scratch folder along with the text, and "" means a
    // well-formed document. EXPECT rather than ASSERT lets the colour checks still run and report.
    EXPECT_EQ(plot::testing::xmlProblems(scratch / "plot.svg", plot.svg), "");
    // The rendering reads the plot from disk, not from the text in hand.
    plot.image = plot::testing::renderPng(file, scratch / "plot.png");
    EXPECT_TRUE(plot.image.has_value()) << file;
    return plot;
}

// Counts the pixels of one colour inside the clip box the SVG gives the named area, so colour
// drawn outside that area does not count. A missing box is recorded as a failure and gives 0.
int pixels(const DrawnPlot& plot, std::string_view area, std::string_view colour) {
    const std::optional<plot::testing::Box> box = plot::testing::clipBox(plot.svg, area);
    EXPECT_TRUE(box.has_value()) << area;
    return plot.image && box ? plot::testing::countColour(*plot.image, *box, colour) : 0;
}

TEST(CommandLinePlots, WeighAssessAndCurvesDrawWhatTheyComputed) {
    // Both tools are run as outside programs; without either, the test is skipped rather than
    // failed.
    if (!plot::testing::toolAvailable("xmllint") || !plot::testing::toolAvailable("rsvg-convert")) {
        GTEST_SKIP() << "xmllint or rsvg-convert is missing";
    }
    TempDir dir;
    for (const char* name : {"seat_third_octave.txt", "seat_x.csv", "seat_y.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
    // With -d out and -w wk, the plot of seat_third_octave.txt is written as
    // out/seat_third_octave.wk.svg: the input's stem, the curve, then the extension.
    const ProgramRun weigh = runCommand(dir.path(), {"weigh", "-u", "g-rms", "-w", "wk", "--bands", "--plot",
                                                     "-d", "out", "seat_third_octave.txt"});
    ASSERT_EQ(weigh.exitStatus, 0) << weigh.errors;
    const DrawnPlot spectrum = drawn(dir / "out" / "seat_third_octave.wk.svg");
    // The plot's labels must carry the same rounded levels the summary prints, not figures of
    // their own.
    EXPECT_NE(spectrum.svg.find("1.404"), std::string::npos) << "the input level as the summary prints it";
    EXPECT_NE(spectrum.svg.find("0.9496"), std::string::npos)
        << "the weighted level as the summary prints it";
    // The spectra go in the clip area top and the table values in bottom. 100 pixels only asks
    // that each is visibly drawn there.
    EXPECT_GT(pixels(spectrum, "top", colour::kOrange), 100) << "input spectrum";
    EXPECT_GT(pixels(spectrum, "top", colour::kBlue), 100) << "weighted spectrum";
    EXPECT_GT(pixels(spectrum, "bottom", colour::kVermillion), 100) << "table values";

    const ProgramRun assess =
        runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--y", "seat_y.csv", "--z",
                                "seat_z.csv", "--duration", "6h", "--plot", "verdict.svg"});
    ASSERT_EQ(assess.exitStatus, 0) << assess.errors;
    const DrawnPlot verdict = drawn(dir / "verdict.svg");
    // Each kind of bar and the A(8) mark must fill over 1000 pixels of the area box, each in its
    // own colour.
    EXPECT_GT(pixels(verdict, "area", colour::kBlue), 1000) << "a_w bars";
    EXPECT_GT(pixels(verdict, "area", colour::kSkyBlue), 1000) << "k·a_w bars";
    EXPECT_GT(pixels(verdict, "area", colour::kOrange), 1000) << "A(8)";

    // -d sends the listings into lists, so only curves.svg is written in the folder itself.
    const ProgramRun curves =
        runCommand(dir.path(), {"curves", "--curves", "exact", "-d", "lists", "--plot", "curves.svg"});
    ASSERT_EQ(curves.exitStatus, 0) << curves.errors;
    const DrawnPlot lines = drawn(dir / "curves.svg");
    EXPECT_GT(pixels(lines, "area", colour::kBlue), 200) << "Wk";
    EXPECT_GT(pixels(lines, "area", colour::kVermillion), 200) << "Wd";
}

// assess and curves write --plot in the format of its extension, at the
// asked size and with the asked title: each file starts with its format's
// signature, the PNG shows the blue bars or Wk line inside the plot area
// (placed by the SVG of the same run), and the PDF's text holds the title.
TEST(CommandLinePlots, AssessAndCurvesTakeTheFormatFromTheExtension) {
    if (!plot::testing::toolAvailable("pdftotext")) {
        GTEST_SKIP() << "pdftotext (Debian poppler-utils) is not installed";
    }
    const TempDir dir;
    for (const char* name : {"seat_x.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
    const std::vector<std::string> commands[] = {
        {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--z", "seat_z.csv", "--duration", "6h"},
        {"curves", "-w", "wk,wd", "-d", "lists"},
    };
    // The ampersand and angle brackets must be escaped in the SVG (&amp;, &lt;, &gt;), yet come
    // back unchanged in the PDF's extracted text.
    const std::string title = "Cab floor & seat <ring road>";
    // An extension and the bytes its file must begin with. "PNG" in upper case checks that the
    // extension is matched regardless of case.
    struct Row {
        std::string extension;
        std::string_view signature;
    };
    const Row rows[] = {{"svg", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "},
                        {"PNG", "\x89PNG\r\n\x1A\n"},
                        {"pdf", "%PDF-"}};
    // area is set by the svg row and read by the PNG row, so the svg row must come first. A failed
    // ASSERT there ends the test before area could be read empty.
    for (const std::vector<std::string>& command : commands) {
        std::optional<plot::testing::Box> area;
        for (const Row& row : rows) {
            SCOPED_TRACE(command.front() + " ." + row.extension);
            std::vector<std::string> arguments = command;
            const std::string file = "plot." + row.extension;
            arguments.insert(arguments.end(), {"--plot", file, "--title", title, "--plot-size", "900x600"});
            const ProgramRun run = runCommand(dir.path(), arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
            const std::string bytes = readFile(dir / file);
            // A wrong signature means a wrong format, after which the format-specific checks would
            // mean nothing.
            ASSERT_EQ(bytes.substr(0, row.signature.size()), row.signature);
            if (row.extension == "svg") {
                EXPECT_NE(bytes.find("width=\"900\" height=\"600\""), std::string::npos);
                EXPECT_NE(bytes.find(">Cab floor &amp; seat &lt;ring road&gt;</text>"), std::string::npos);
                area = plot::testing::clipBox(bytes, "area");
                ASSERT_TRUE(area.has_value());
            } else if (row.extension == "PNG") {
                const std::optional<plot::testing::Image> image = plot::testing::decodePng(bytes);
                ASSERT_TRUE(image.has_value());
                EXPECT_EQ(image->width, 900);
                EXPECT_EQ(image->height, 600);
                // The SVG places the area in layout units, kLayoutWidth across. Multiplying by 900
                // / kLayoutWidth moves it into pixels of the 900-wide PNG.
                const double scale = 900 / plot::kLayoutWidth;
                const plot::testing::Box inside{area->x * scale, area->y * scale, area->width * scale,
                                                area->height * scale};
                EXPECT_GT(plot::testing::countColour(*image, inside, colour::kBlue), 200);
                // The strip from the left edge to half of the area's left edge, over the full
                // 600-pixel height, must hold no blue: bars or the Wk line stay inside the area.
                const plot::testing::Box margin{0.0, 0.0, inside.x / 2.0, 600.0};
                EXPECT_EQ(plot::testing::countColour(*image, margin, colour::kBlue), 0);
            } else {
                // pdfText gives the text extracted from the PDF, or nothing when extraction fails.
                const std::optional<std::string> text = plot::testing::pdfText(dir / file);
                ASSERT_TRUE(text.has_value());
                EXPECT_NE(text->find(title), std::string::npos) << *text;
            }
        }
    }
}

// A --plot file of another extension, or a size that is not WxH, is a
// usage error naming what is taken, and nothing is written.
TEST(CommandLinePlots, AnotherExtensionIsAUsageErrorNamingTheFormats) {
    const TempDir dir;
    writeFile(dir / "x.csv", "1 0.1\n2 0.2\n4 0.3\n8 0.1\n");
    const std::vector<std::string> assess = {"assess", "-u", "ms2-rms", "--x", "x.csv"};
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each message is matched as a part of standard error; the second row checks just the tail
    // naming the rejected file.
    const Row rows[] = {
        {{"--plot", "verdict.jpg"},
         "--plot takes a file ending in .svg, .png or .pdf (the plot's format), not 'verdict.jpg'"},
        {{"--plot", "verdict"}, "not 'verdict'"},
        {{"--plot", "v.svg", "--plot-size", "800"}, "--plot-size takes WIDTHxHEIGHT"},
    };
    // Both commands must refuse all three rows: assess with one axis input, and curves with its
    // listings sent to lists.
    for (const bool curves : {false, true}) {
        for (const Row& row : rows) {
            std::vector<std::string> arguments =
                curves ? std::vector<std::string>{"curves", "-d", "lists"} : assess;
            arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
            SCOPED_TRACE(arguments.front() + " " + row.arguments[1]);
            const ProgramRun run = runCommand(dir.path(), arguments);
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(run.console, "");
            EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
        }
    }
    // After all six refused runs, the folder still holds only x.csv.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "x.csv alone";
}

}  // namespace
}  // namespace tarnwick::testing
