// `tarnwick assess`: the verdict of ISO 2631-1 (comfort, health) or
// ISO 5349-1 (hand-arm) on the weighted levels of up to three axes.
#pragma once

#include <optional>
#include <string>

#include "assess/assessment.hpp"
#include "cli/assess_report.hpp"
#include "cli/plot_options.hpp"
#include "spectrum/magnitudes.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick::cli {

struct AssessCommandOptions {
    Units units = Units::ms2Rms;
    std::optional<std::string> axisInput[3];  // x, y, z
    AssessOptions assessment;
    CurveMode mode = CurveMode::table;
    bool json = false;
    std::optional<PlotFile> plot;  // a plot of the verdict
    std::optional<ReportRequest> report;
    std::string title;         // --title: of the plot and the report; empty: their own
    std::string durationText;  // the duration as given, for the plot
    TableOptions table;
    MagnitudeOptions magnitudes;
};

// Reads and weighs every given axis, assesses them and prints the report
// (text or JSON) on standard output. A file that cannot be read, or that
// holds a magnitude below zero (no spectrum has one; a time history is
// named as such), is named on standard error and no verdict is printed. Returns the exit status: 0
// done, 1 an input failed, 2 a usage error.
int runAssess(const AssessCommandOptions& options);

// The verdict drawn: one bar per axis (a_w and k·a_w of health, or of
// comfort when standing; a_hw for hand-arm), a_v or a_hv, and A(8); the
// title `title` (empty: the kind of vibration and the inputs), every id
// after `idPrefix`.
std::string verdictSvg(const Assessment& assessment, const std::string& durationText,
                       const std::string& title, plot::PlotSize size, const std::string& idPrefix = {});

// The assessment as one JSON document, every number at full precision.
std::string assessmentJson(const Assessment& assessment);

}  // namespace tarnwick::cli
