// The HTML report built from plain data: every outside text escaped, the
// page standing alone (no script, no address, plots inline with ids of
// their own), and each block's figures beside their clauses, written as
// the text report writes them.
#include "report/html_report.hpp"

#include <gtest/gtest.h>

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

Assessment assessed(const std::vector<std::pair<Axis, double>>& levels, const AssessOptions& options,
                    const std::string& name) {
    std::vector<AxisInput> axes;
    for (const auto& [axis, aw] : levels) {
        const AxisCurves curves = assessmentCurves(axis, options);
        axes.push_back({axis, name, {curves.comfort, aw}, {curves.health, aw}});
    }
    const Result<Assessment> outcome = assess(axes, options);
    EXPECT_TRUE(outcome);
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
    data.inputs = {{Axis::X, outside, "column 2", 4797, std::string(64, 'a'), 320, 0.25, 80.0},
                   {Axis::Z, outside, "column 2", 4797, std::string(64, 'b'), 320, 0.25, 80.0}};
    data.reading = {CurveMode::table, "m/s² RMS", 1.0, std::nullopt, "8h"};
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
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const Row rows[] = {
        {"seated, 8 h",
         {{Axis::X, 0.3}, {Axis::Z, 0.5}},
         {.durationSeconds = 8 * kHour},
         {"<td>0.5831 m/s²</td><td class=\"src\">ISO 2631-1 clause 8.2</td>",
          "a little uncomfortable; fairly uncomfortable</td><td class=\"src\">ISO 2631-1 Annex C</td>",
          "<td>x 1.4, z 1</td><td class=\"src\">ISO 2631-1 clause 7</td>",
          "<td>0.5 m/s²</td><td class=\"src\">Directive 2002/44/EC Annex B</td>",
          "<td>1.15 m/s²</td><td class=\"src\">Directive 2002/44/EC Article 3(2)</td>",
          "<td>at or above the action value</td>", "A(8) = 0.5 m/s², at or above the action value</p>"},
         {"Hand-arm"}},
        {"seated, no duration",
         {{Axis::Z, 0.5}},
         {},
         {"<td>not computed: no exposure duration given</td>", "A(8) not computed"},
         {"exposure limit value"}},
        {"standing",
         {{Axis::Z, 0.5}},
         {.posture = Posture::Standing},
         {"Not assessed: the health guidance of ISO 2631-1 (ISO 2631-1 clause 7) applies to seated persons."},
         {"exposure action value"}},
        {"hand-arm, 2 h",
         {{Axis::X, 3.0}, {Axis::Y, 4.0}},
         {.handArm = true, .durationSeconds = 2 * kHour},
         {"<td>5 m/s²</td><td class=\"src\">ISO 5349-1 clause 4</td>",
          "<td>2.5 m/s²</td><td class=\"src\">ISO 5349-1 clause 5</td>",
          "<td>at or above the action value</td><td class=\"src\">Directive 2002/44/EC Article 3(1)</td>"},
         {"Comfort", "<h2>Health"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReportData data = seatPage("seat.csv");
        data.assessment = assessed(row.levels, row.options, "seat.csv");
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
        EXPECT_NE(page.find("cannot show the crest factor"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwick::report
