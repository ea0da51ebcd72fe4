// The report of an assessment as one HTML page (`tarnwick assess --report`):
// a file to hand to a client or an inspector, readable on screen and
// printed to A4 from a browser. It stands alone: its styles are in the
// page, its plots are inline SVG, and it names no script, font, picture or
// address outside itself.
//
// The page holds, in this order: the title; the verdicts in a box; the
// metadata (the user's KEY=VALUE pairs, then the program's version, the
// command line as run and the date and time of the run); the inputs with
// their sizes and SHA-256; the per-axis table; the comfort, health and
// hand-arm blocks, every figure beside the clause, table or article it
// comes from (the texts of assess/assessment_report.hpp); every warning in
// a box of its own; the plots; the assumptions and the limits of the
// method in plain words. Every text that comes from outside the program
// (file names, metadata, the title, warnings) is escaped for HTML as the
// plots escape theirs (plot::escapeXml: & < > " ' escaped, bytes that are
// not UTF-8 made U+FFFD).
//
// Numbers are written as the text report writes them: 4 significant digits
// by notation::generalString (0.58309519 -> "0.5831").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assess/assessment.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::report {

// One line of the metadata table, as the user gave it (--meta KEY=VALUE).
struct MetaEntry {
    std::string key;
    std::string value;
};

// One input of the assessment, as it was read.
struct ReportInput {
    Axis axis = Axis::X;
    std::string path;         // as given on the command line
    std::string channel;      // where the values were read, e.g. "column 2"
    std::uint64_t bytes = 0;  // the file's size
    std::string sha256;       // 64 hexadecimal digits (or why there are none)
    std::string extent;       // what was used: "320 lines, 0.25 to 80 Hz", "0 to 60 s at 1000 Hz"
};

// One plot of the page: an SVG document (its XML declaration and SVG
// namespace are dropped when it is put inline) and the caption under it.
// Plots on one page need ids of their own (the plots' idPrefix).
struct ReportPlot {
    std::string caption;
    std::string svg;
};

// How the inputs were read and weighed: the page's assumptions.
struct ReadingAssumptions {
    CurveMode curves = CurveMode::table;
    bool timeHistories = false;  // time histories weighed in the time domain, not spectra
    std::string units;           // the units the values were read in, e.g. "m/s² RMS", "g"
    double scale = 1.0;
    std::optional<double> dbReference;  // levels in dB re this, in `units`
    std::string durationText;           // the exposure duration as given; empty: none
};

struct ReportData {
    std::string title;
    std::vector<MetaEntry> meta;
    std::string version;      // "1.4.0"
    std::string commandLine;  // as run, quoted for a shell
    std::string runTime;      // the date and time of the run, e.g. "2026-12-13 09:41:07 +0100"
    std::vector<ReportInput> inputs;
    Assessment assessment;
    ReadingAssumptions reading;
    std::vector<std::string> warnings;  // every warning of the run, each one line
    std::vector<ReportPlot> plots;
};

// The SVG document `svg` as an element of an HTML page: without its XML
// declaration and without its SVG namespace (implied in HTML).
std::string inlineSvg(std::string_view svg);

// The page of `data`. Allocates its string; never fails, never throws for
// any text it is given.
std::string htmlReport(const ReportData& data);

}  // namespace tarnwick::report
