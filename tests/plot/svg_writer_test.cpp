#include "plot/svg_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnwick::plot {
namespace {

TEST(SvgText, EscapeXmlKeepsValidTextAndReplacesWhatXmlCannotHold) {
    struct Row {
        const char* what;
        std::string in;
        std::string out;
    };
    const Row rows[] = {
        {"plain", "seat.txt", "seat.txt"},
        {"markup characters", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"two-byte UTF-8", "m/s\xC2\xB2", "m/s\xC2\xB2"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Latin-1 byte", "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
        {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"truncated sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong encoding of '/'", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control characters", std::string("a\x01\tb\n\x7F", 6),
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"zero byte", std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(escapeXml(row.in), row.out);
    }
}

TEST(SvgText, AppendNumberWritesFixedDecimalsAndNeverMinusZeroOrNan) {
    struct Row {
        double value;
        int decimals;
        const char* out;
    };
    const Row rows[] = {
        {12.345, 2, "12.35"},  // 12.345 is stored just above the tie
        {-3.5, 1, "-3.5"},
        {-0.001, 2, "0.00"},
        {-0.0, 0, "0"},
        {1e300, 0, "1000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "0.00"},
        {-std::numeric_limits<double>::infinity(), 1, "0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        std::string out;
        appendNumber(out, row.value, row.decimals);
        EXPECT_EQ(out, row.out);
    }
}

TEST(SvgText, FitTextWidthCutsOnCodePointsWithAnEllipsis) {
    EXPECT_EQ(fitTextWidth("short", 500.0, 13.0), "short");
    const std::string cut = fitTextWidth("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50.0, 13.0);
    EXPECT_EQ(cut, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    EXPECT_LE(textWidth(cut, 13.0), 50.0);
    EXPECT_EQ(fitTextWidth("/data/2026/seat_z.txt", 100.0, 13.0, true), "\xE2\x80\xA6/seat_z.txt");
    EXPECT_LE(textWidth("\xE2\x80\xA6/seat_z.txt", 13.0), 100.0);
    EXPECT_EQ(fitTextWidth("abc", 5.0, 13.0, true), "\xE2\x80\xA6");  // no room for any letter
    // Invalid bytes are replaced before the width is measured.
    EXPECT_EQ(fitTextWidth("a\xFF", 500.0, 13.0), "a\xEF\xBF\xBD");
}

TEST(SvgWriter, DocumentHasItsSizeAFontAndClosedElements) {
    SvgWriter svg(1200.0, 800.0);
    svg.clipRect("c", 10.0, 20.0, 30.0, 40.0);
    const Point points[] = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
    svg.polyline(points, {"#0072B2", 2.0, "4 2"}, "c");
    svg.polyline(std::span<const Point>(points, 1), {"#0072B2", 2.0, {}}, "c");  // one point: nothing
    svg.text({5.0, 6.0}, "a<b", 13.0, Anchor::End, true, -90.0);
    const std::string text = svg.finish();
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1200\" height=\"800\" "
        "viewBox=\"0 0 1200 800\" font-family=\"sans-serif\">\n"
        "<rect x=\"0\" y=\"0\" width=\"1200\" height=\"800\" fill=\"#FFFFFF\"/>\n"
        "<clipPath id=\"c\"><rect x=\"10.00\" y=\"20.00\" width=\"30.00\" height=\"40.00\"/></clipPath>\n"
        "<path d=\"M1.00 2.00L3.00 4.00 5.00 6.00\" fill=\"none\" stroke=\"#0072B2\" stroke-width=\"2.00\" "
        "stroke-dasharray=\"4 2\" stroke-linejoin=\"round\" clip-path=\"url(#c)\"/>\n"
        "<text x=\"5.00\" y=\"6.00\" font-size=\"13.0\" text-anchor=\"end\" font-weight=\"bold\" "
        "transform=\"rotate(-90.0 5.00 6.00)\">a&lt;b</text>\n"
        "</svg>\n");
}

}  // namespace
}  // namespace tarnwick::plot
