// The HTML report built from plain data: every outside text escaped, the
// page standing alone (no script, no address, plots inline with ids of
// their own), and each block's figures beside their clauses, written as
// the text report writes them.
#include "report/html_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "plot/assessment_plot.hpp"

namespace tarnwick::report {
namespace {

constexpr double kHour = 3600.0;
constexpr std::string_view kHostile = "<script>alert('x')</script> & \"q\"";
constexpr std::string_view kHostileEscaped =
    "&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp; &quot;q&quot;";

// The assessment of `levels` (a_w by axis); with `vdv` each axis a time
// history of 60 s with that VDV, crest factor 3 and MTVV 1.5·a_w, and z its
// motion sickness dose 0.5 m/s^1.5.
Assessment assessed(const std::vector<std::pair<Axis, double>>& levels, const AssessOptions& options,
                    const std::string& name, std::optional<double> vdv = std::nullopt) {
    std::vector<AxisInput> axes;
    for (const auto& [axis, aw] : levels) {
        const AxisCurves curves = assessmentCurves(axis, options);
        AxisInput& input =
            axes.emplace_back(AxisInput{axis, name, {curves.comfort, aw}, {curves.health, aw}});
        if (vdv) {
            input.timeHistory = TimeHistoryFigures{60.0, *vdv, 1.5 * aw, 3.0, {}};
            if (axis == Axis::Z) {
                input.motionSicknessDose = 0.5;
            }
        }
    }
    const Result<Assessment> outcome = assess(axes, options);
    if (!outcome) {
        ADD_FAILURE() << outcome.error().text;
    }
    return outcome ? *outcome : Assessment{};
}

// A page of x 0.3 and z 0.5 m/s² over 8 h (a_v 0.5831, A(8) 0.5 exactly,
// the action value), with two assessment plots of their own ids.
ReportData seatPage(const std::string& outside) {
    ReportData data;
    data.title = outside;
    data.meta = {{outside, outside}, {"site", "Quarry 3"}};
    data.version = "1.1.0";
    data.commandLine = outside;
    data.runTime = "2026-12-13 09:41:07 +0100";
    const AssessOptions options{.durationSeconds = 8 * kHour};
    data.assessment = assessed({{Axis::X, 0.3}, {Axis::Z, 0.5}}, options, outside);
    data.inputs = {{Axis::X, outside, outside, 4797, std::string(64, 'a'), outside},
                   {Axis::Z, outside, outside, 4797, std::string(64, 'b'), outside}};
    data.reading = {CurveMode::table, false, "m/s² RMS", 1.0, std::nullopt, "8h"};
    data.warnings = {outside, "second warning"};
    for (const char* prefix : {"one-", "two-"}) {
        plot::AssessmentPlotData plotData;
        plotData.title = outside;
        plotData.axes = {{"x", 0.3, 1.4}, {"z", 0.5, 1.0}};
        plotData.idPrefix = prefix;
        data.plots.push_back({outside, plot::assessmentPlotSvg(plotData)});
    }
    return data;
}

TEST(HtmlReport, EveryOutsideTextIsEscaped) {
    const std::string page = htmlReport(seatPage(std::string(kHostile)));
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("alert('x')"), std::string::npos);
    // The title (twice), meta key and value, command line, three file-name
    // cells and two axis rows... each escaped in place.
    std::size_t escaped = 0;
    for (std::size_t at = page.find(kHostileEscaped); at != std::string::npos;
         at = page.find(kHostileEscaped, at + 1)) {
        ++escaped;
    }
    EXPECT_GE(escaped, 12u);
}

TEST(HtmlReport, StandsAloneWithItsPlotsInlineAndTheirIdsApart) {
    const std::string page = htmlReport(seatPage("seat.csv"));
    for (const char* outside : {"http:", "https:", "<script", "<link", "<img", "src=", "@import",
                                "@font-face", "<?xml", "xmlns="}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    const std::regex reference("url\\((.)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator();
         ++it) {
        EXPECT_EQ((*it)[1].str(), "#") << "a url() outside the page";
    }
    EXPECT_EQ(std::count(page.begin(), page.end(), '\0'), 0);
    std::set<std::string> ids;
    const std::regex id(" id=\"([^\"]+)\"");
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it) {
        ids.insert((*it)[1].str());
        ++count;
    }
    EXPECT_GT(count, 0u);
    EXPECT_EQ(ids.size(), count) << "an id used twice";
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n') > 0 && page.starts_with("<!DOCTYPE html>"), true);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("@page { size: A4;"), std::string::npos);
    EXPECT_EQ(
        inlineSvg("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                  "width=\"1\"><g/></svg>\n"),
        "<svg width=\"1\"><g/></svg>\n");
}

// The figures of each kind of assessment with their clauses, to the digits
// of the text report; every warning in a box of its own.
TEST(HtmlReport, BlocksGiveEachFigureWithItsSource) {
    struct Row {
        const char* name;
        std::vector<std::pair<Axis, double>> levels;
        AssessOptions options;
        std::optional<double> vdv;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const std::string directive = "<td class=\"src\">Directive 2002/44/EC Annex, Part B, point 1</td>";
    const Row rows[] = {
        {"spectra, seated, 8 h",
         {{Axis::X, 0.3}, {Axis::Z, 0.5}},
         {.durationSeconds = 8 * kHour},
         std::nullopt,
         {"<td>0.5831 m/s²</td><td class=\"src\">ISO 2631-1 clause 6.5</td>",
          "<td>x 1, z 1</td><td class=\"src\">ISO 2631-1 clause 8.2</td>",
          "a little uncomfortable; fairly uncomfortable</td><td class=\"src\">ISO 2631-1 Annex C</td>",
          "<td>x 1.4, z 1</td>" + directive, "<td>0.5 m/s²</td>" + directive,
          "<td>1.15 m/s²</td><td class=\"src\">Directive 2002/44/EC Article 3(2)</td>",
          "<td>at or above the action value</td>", "A(8) = 0.5 m/s², at or above the action value</p>",
          "<p>Not assessed: the VDV route needs the time history", "cannot show the crest factor"},
         {"Hand-arm", "Motion sickness", "<th>MTVV"}},
        {"spectra, no duration",
         {{Axis::Z, 0.5}},
         {},
         std::nullopt,
         {"<td>not computed: no exposure duration given</td>", "A(8) not computed"},
         {"exposure limit value"}},
        // VDV 4 on each axis over 60 s, 8 h: 1.4 · 4 on x, times 480^(1/4):
        // 26.21 m/s^1.75, above the limit value 21; MSDV 0.5 · 480^(1/2) =
        // 10.95 m/s^1.5, a third of it 3.651 %.
        {"time histories, seated, 8 h",
         {{Axis::X, 0.2}, {Axis::Z, 0.4}},
         {.durationSeconds = 8 * kHour, .motionSickness = true},
         4.0,
         {"<th>crest factor</th><th>MTVV (m/s²)</th><th>VDV (m/s<sup>1.75</sup>)</th>",
          "<td class=\"n\">3</td><td class=\"n\">0.6</td><td class=\"n\">4</td>",
          "<td>26.21 m/s^1.75</td>" + directive, "<td>9.1 m/s^1.75</td>", "<td>21 m/s^1.75</td>",
          "by VDV: daily VDV = 26.21 m/s<sup>1.75</sup>, at or above the limit value",
          "<td>10.95 m/s^1.5</td><td class=\"src\">ISO 2631-1 clause 9, Annex D</td>", "<td>3.651 %</td>",
          "<b>Motion sickness:</b> 3.651 % may vomit"},
         {"cannot show the crest factor"}},
        {"a comfort channel alone",
         {{Axis::BackZ, 0.5}},
         {},
         std::nullopt,
         {"<td>0.2 m/s²</td><td class=\"src\">ISO 2631-1 clause 6.5</td>",
          "<p>Not assessed: the daily exposure takes the x, y and z axes, and none of them was given.</p>"},
         {"A(8) route"}},
        {"hand-arm, two axes, 2 h",
         {{Axis::X, 3.0}, {Axis::Y, 4.0}},
         {.handArm = true, .durationSeconds = 2 * kHour, .missingAxesFactor = 1.2},
         std::nullopt,
         {"<td>2 of 3</td>", "<td>5 m/s²</td><td class=\"src\">ISO 5349-1 clause 4</td>", "<td>1.2</td>",
          "<td>6 m/s²</td><td class=\"src\">ISO 5349-1 clause 4</td>",
          "<td>3 m/s²</td><td class=\"src\">ISO 5349-1 clause 5</td>",
          "<td>at or above the action value</td><td class=\"src\">Directive 2002/44/EC Article 3(1)</td>"},
         {"<h2>Comfort", "<h2>Health"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReportData data = seatPage("seat.csv");
        data.assessment = assessed(row.levels, row.options, "seat.csv", row.vdv);
        data.reading.timeHistories = row.vdv.has_value();
        const std::string page = htmlReport(data);
        for (const std::string& text : row.expected) {
            EXPECT_NE(page.find(text), std::string::npos) << text;
        }
        for (const std::string& text : row.absent) {
            EXPECT_EQ(page.find(text), std::string::npos) << text;
        }
        EXPECT_NE(page.find("<div class=\"warning\"><b>Warning:</b> seat.csv</div>\n"
                            "<div class=\"warning\"><b>Warning:</b> second warning</div>"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwick::report
