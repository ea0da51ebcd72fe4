// `tarnwick assess`: the verdict of ISO 2631-1 (comfort, health, motion
// sickness), Directive 2002/44/EC (daily exposure, by A(8) and by VDV) or
// ISO 5349-1 (hand-arm) on the weighted levels of the axes given, from
// spectra or (with --signal) from time histories.
#pragma once

#include <cstddef>
#include <limits>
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

// One axis's input: a file ("-": standard input) and, when given as
// FILE:CHANNEL, the column of its channel.
struct AxisSource {
    std::string file;
    std::optional<ColumnChoice> channel;
};

// "FILE" or "FILE:CHANNEL": split at the last ':' unless the whole text
// names an existing file (or is "-"); CHANNEL is a 1-based column number
// when it is all digits, else a header name. An empty CHANNEL or column 0
// is an error naming the text.
Result<AxisSource> parseAxisSource(const std::string& text);

struct AssessCommandOptions {
    Units units = Units::ms2Rms;
    std::optional<AxisSource> axisInput[std::size(kEveryAxis)];  // in the order of Axis
    AssessOptions assessment;
    CurveMode mode = CurveMode::table;
    bool json = false;
    std::optional<PlotFile> plot;  // a plot of the verdict
    std::optional<ReportRequest> report;
    std::string title;         // --title: of the plot and the report; empty: their own
    std::string durationText;  // the duration as given, for the plot
    TableOptions table;        // its columns: frequency, and the magnitude of a FILE axis
    MagnitudeOptions magnitudes;
    // Time histories (--signal): samples in g (else m/s²) times `scale`,
    // a table's rate (else its time column), the part from fromS to toS.
    bool signal = false;
    bool unitsG = false;
    double scale = 1.0;
    std::optional<double> rateHz;
    double fromS = 0;
    double toS = std::numeric_limits<double>::infinity();
};

// Checks the files (checkRunFiles: a plot or report that would replace an
// axis input, two outputs that are one file, standard input named for two
// axes, ...: a usage error), reads and weighs every given axis, assesses
// them and prints the report (text or JSON) on standard output; warnings
// (a falling frequency, the warnings of a time history, hand-arm from
// fewer than three axes) go to standard error and into the JSON. A file
// that cannot be read (or held in memory), that holds a magnitude below
// zero (no spectrum has one; a time history is named as such), or that has
// no point inside its weighting's range is named on standard error and no
// verdict is printed (with JSON the document is still printed, its errors
// listed). A plot or an HTML report (--report) that cannot be written is
// told after the report on standard output. Returns the exit status: 0
// done, 1 an input, the plot or the HTML report failed, 2 a usage error.
int runAssess(const AssessCommandOptions& options);

// The verdict drawn: one bar per axis (a_w and k·a_w of health, or of
// comfort when standing; a_hw for hand-arm), a_v or a_hv, and A(8); the
// title `title` (empty: the kind of vibration and the inputs), every id
// after `idPrefix`.
std::string verdictSvg(const Assessment& assessment, const std::string& durationText,
                       const std::string& title, plot::PlotSize size, const std::string& idPrefix = {});

// An input's message as the JSON lists it.
struct InputMessage {
    std::string input;
    std::string message;
};

// The assessment as one JSON document, every number at full precision:
// version, axes, comfort, health, motion_sickness, hand_arm, warnings and
// errors. Without an assessment (an input failed) every verdict is null and
// the axes are empty.
std::string assessmentJson(const Assessment* assessment, const std::vector<InputMessage>& warnings,
                           const std::vector<InputMessage>& errors);

}  // namespace tarnwick::cli
