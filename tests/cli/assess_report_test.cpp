// `assess --report`: the HTML page of a real run, its file checks, and the
// page opened in a real browser (headless Chromium): a screenshot with ink
// on it, and the page printed to PDF holding the title, the metadata and
// the verdict.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/sha256.hpp"
#include "plot/svg_check.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = TARNWICK_EXAMPLES;

// seat_x.csv and seat_z.csv of the examples in `dir`.
void copySeat(const TempDir& dir) {
    for (const char* name : {"seat_x.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
}

std::vector<std::string> seatReport(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"assess",     "-u",       "ms2-rms",    "--x",
                                          "seat_x.csv", "--z",      "seat_z.csv", "--duration",
                                          "6h",         "--report", "report.html"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

std::size_t count(const std::string& text, std::string_view needle) {
    return plot::testing::occurrences(text, needle);
}

TEST(AssessReport, WritesThePageOfTheRunBesideTheTextReport) {
    const TempDir dir;
    copySeat(dir);
    const ProgramRun run = runCommand(dir.path(), seatReport({"--meta", "site=Quarry 3", "--meta",
                                                              "operator=A & B's crew", "--meta", "note="}));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const ProgramRun plain = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--z",
                                                     "seat_z.csv", "--duration", "6h"});
    EXPECT_EQ(run.console, plain.console) << "the text report stays as it is";

    const std::string page = readFile(dir / "report.html");
    for (const std::string& expected : {
             std::string("<h1>Vibration assessment of seat_x.csv, seat_z.csv</h1>"),
             std::string("<tr><th>site</th><td>Quarry 3</td></tr>"),
             std::string("<tr><th>operator</th><td>A &amp; B&apos;s crew</td></tr>"),
             std::string("<tr><th>note</th><td></td></tr>"),
             std::string(
                 "<code>tarnwick assess -u ms2-rms --x seat_x.csv --z seat_z.csv --duration 6h --report "
                 "report.html --meta &apos;site=Quarry 3&apos; --meta &apos;operator=A &amp; "
                 "B&apos;\\&apos;&apos;s crew&apos; --meta note=</code>"),
             "<td class=\"hash\">" + sha256Hex(readFile(dir / "seat_x.csv")) + "</td>",
             "<td class=\"hash\">" + sha256Hex(readFile(dir / "seat_z.csv")) + "</td>",
             std::to_string(fs::file_size(dir / "seat_x.csv")) + " bytes",
             std::string(
                 "<div class=\"warning\"><b>Warning:</b> Only the axes x, z of x, y and z were measured: the "
                 "axes y count as zero"),
             std::string("<td>column 2</td><td class=\"n\">4797 bytes</td><td>320 lines, 0.25 to 80 Hz</td>"),
         }) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    EXPECT_TRUE(std::regex_search(page, std::regex("<th>run on</th><td>20\\d\\d-[01]\\d-[0-3]\\d "
                                                   "[0-2]\\d:[0-5]\\d:[0-6]\\d [+-]\\d{4}</td>")));
    // The verdict, then x by Wd and z by Wk; the figures of the text report.
    EXPECT_EQ(count(page, "<svg "), 3u);
    EXPECT_EQ(count(page, "<figcaption>Axis "), 2u);
    for (const std::string_view figure : {"0.5785", "0.406", "0.5793", "0.501"}) {
        EXPECT_NE(run.console.find(figure), std::string::npos) << figure;
        EXPECT_NE(page.find(figure), std::string::npos) << figure;
    }
}

// Time histories bring their crest factor, MTVV and VDV, the VDV route,
// motion sickness, the run's warnings each in a box, and a plot per curve
// of each axis, every id of the page its own.
TEST(AssessReport, TimeHistoriesBringTheirFiguresWarningsAndPlots) {
    const TempDir dir;
    writeFile(dir / "seat.csv", readFile(kExamples / "seat_recording.csv"));
    const ProgramRun run = runCommand(
        dir.path(), {"assess", "-u", "ms2", "--signal", "--x", "seat.csv:ax", "--y", "seat.csv:ay", "--z",
                     "seat.csv:az", "--motion-sickness", "--duration", "6h", "--report", "report.html"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string page = readFile(dir / "report.html");
    for (const std::string_view expected :
         {"<th>crest factor</th><th>MTVV (m/s²)</th><th>VDV (m/s<sup>1.75</sup>)</th>", "<h3>VDV route</h3>",
          "<h2>Motion sickness</h2>", "<td>ax</td>", "0 to 60 s of the record, at 500 Hz",
          "<b>Warning:</b> seat.csv:az: warning: axis z: Wk: MTVV/a_w"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    // The run's warnings on standard error, each in a box of its own.
    EXPECT_EQ(count(page, "<div class=\"warning\">"), count(run.errors, "warning:"));
    // The verdict, and Wd, Wd, Wk and Wf time histories.
    EXPECT_EQ(count(page, "<svg "), 5u);
    std::set<std::string> ids;
    std::size_t idCount = 0;
    const std::regex id(" id=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it) {
        ids.insert((*it)[1].str());
        ++idCount;
    }
    EXPECT_EQ(ids.size(), idCount);
}

// Files the report must never replace or share, and options it needs: each
// a usage error (2) before anything is read or written; a report that
// cannot be created is a failure (1) told after the text report.
TEST(AssessReport, RefusesToReplaceAnInputAndChecksItsOptions) {
    const TempDir dir;
    copySeat(dir);
    fs::create_directory(dir / "sub");
    const std::string seatX = readFile(dir / "seat_x.csv");
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<std::string> base = {"assess",     "-u",  "ms2-rms",   "--x",
                                           "seat_x.csv", "--z", "seat_z.csv"};
    const Row rows[] = {
        {{"--report", "seat_x.csv"}, 2, "seat_x.csv"},
        {{"--report", "./sub/../seat_z.csv"}, 2, "seat_z.csv"},
        {{"--report", "same.svg", "--plot", "same.svg"},
         2,
         "the outputs same.svg and same.svg are the same file"},
        {{"--meta", "site=Quarry 3"},
         2,
         "--meta fills the report's metadata table: give --report FILE.html too"},
        {{"--report", "r.html", "--meta", "site"},
         2,
         "--meta takes KEY=VALUE, such as 'site=Quarry 3', not 'site'"},
        {{"--report", "r.html", "--meta", "=3"}, 2, "not '=3'"},
        {{"--report", "seat_z.csv/r.html"}, 1, "seat_z.csv/r.html"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        SCOPED_TRACE(row.arguments[1]);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, row.status);
        // A usage error prints nothing; a report that cannot be written
        // leaves the text report printed.
        EXPECT_EQ(run.console.empty(), row.status == 2) << run.console;
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
    }
    EXPECT_EQ(readFile(dir / "seat_x.csv"), seatX);
    EXPECT_FALSE(fs::exists(dir / "same.svg"));
    EXPECT_FALSE(fs::exists(dir / "r.html"));
}

// Pixels that are not white (nor near it): text, lines, the plots.
std::size_t inkPixels(const plot::testing::Image& image) {
    std::size_t ink = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        if (image.rgba[i] < 200 || image.rgba[i + 1] < 200 || image.rgba[i + 2] < 200) {
            ++ink;
        }
    }
    return ink;
}

// Runs headless Chromium on `page` with `output` (--screenshot=... or
// --print-to-pdf=...) in a profile of its own, for at most two minutes.
bool runChromium(const TempDir& dir, const fs::path& page, const std::string& output) {
    const fs::path profile = dir / ("profile" + std::to_string(std::rand()));
    const std::string command =
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
        "--hide-scrollbars --user-data-dir='" +
        profile.string() + "' " + output + " 'file://" + page.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(AssessReport, ChromiumShowsThePageAndPrintsItToA4) {
    if (!plot::testing::toolAvailable("chromium") || !plot::testing::toolAvailable("pdftotext")) {
        GTEST_SKIP() << "chromium or pdftotext (Debian chromium, poppler-utils) is not installed";
    }
    const TempDir dir;
    copySeat(dir);
    const ProgramRun run =
        runCommand(dir.path(), seatReport({"--title", "Bus 12 <seat> & floor", "--meta", "serial=SN-40417"}));
    ASSERT_EQ(run.exitStatus, 0) << run.errors;

    const fs::path shot = dir / "screen.png";
    ASSERT_TRUE(runChromium(dir, dir / "report.html",
                            "--window-size=1000,1400 --screenshot='" + shot.string() + "'"));
    const std::optional<plot::testing::Image> image = plot::testing::decodePng(readFile(shot));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1000);
    const std::size_t pixels =
        static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    EXPECT_GT(inkPixels(*image), pixels / 50) << "text and tables on the first screen";
    EXPECT_GT(plot::testing::countColour(*image, {0.0, 0.0, 1000.0, 400.0}, "#0072B2"), 1000)
        << "the verdict's box";

    const fs::path pdf = dir / "printed.pdf";
    ASSERT_TRUE(runChromium(dir, dir / "report.html",
                            "--no-pdf-header-footer --print-to-pdf='" + pdf.string() + "'"));
    const std::optional<std::string> text = plot::testing::pdfText(pdf);
    ASSERT_TRUE(text.has_value());
    for (const char* expected : {"Bus 12 <seat> & floor", "SN-40417", "at or above the action value"}) {
        EXPECT_NE(text->find(expected), std::string::npos) << expected << " in\n" << *text;
    }
}

}  // namespace
}  // namespace tarnwick::testing
