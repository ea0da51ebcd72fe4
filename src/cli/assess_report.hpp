// `tarnwick assess --report FILE`: the assessment as one HTML page (see
// report/html_report.hpp), with what only the command line knows: the
// command as run, the date and time, the inputs' sizes and SHA-256, and the
// plots of the verdict and of each axis's weighted spectrum or time history.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "assess/assessment.hpp"
#include "report/html_report.hpp"
#include "signal/signal_run.hpp"

namespace tarnwick::cli {

struct AssessCommandOptions;
struct InputMessage;

// What --report asks for.
struct ReportRequest {
    std::string path;
    std::vector<report::MetaEntry> meta;  // --meta KEY=VALUE, in the order given
    std::string commandLine;              // the arguments as run, quoted for a shell
};

// One axis's part of the report, gathered as the axis is read.
struct ReportAxis {
    Axis axis = Axis::X;
    std::string file;     // as given
    std::string channel;  // "column 2", or the channel's name
    std::string extent;   // what was read: "320 lines, 0.25 to 80 Hz"
    std::vector<report::ReportPlot> plots;
};

// "KEY=VALUE" as a metadata entry: the key before the first '=' (not
// empty), the value after it (may be empty); else the usage error's text.
Result<report::MetaEntry> parseMeta(const std::string& text);

// The arguments as one line a shell runs again: "tarnwick" and each
// argument after argv[0], quoted in '' where it holds anything but
// letters, digits and -_./=:,+@%.
std::string commandLineText(int argc, char** argv);

// A spectrum axis (frequencies in Hz, magnitudes in RMS m/s²): its extent
// and its plots, weighted by each of the axis's curves.
ReportAxis spectrumReport(Axis axis, const std::string& file, const std::string& channel,
                          std::span<const double> freq, std::span<const double> amp,
                          const AssessCommandOptions& options);

// A time-history axis weighed by `curves`: its extent (the rate and the
// part used) and the plots `report` drew, one per curve.
ReportAxis timeHistoryReport(Axis axis, const std::string& file, const std::string& channel,
                             std::span<const CurveId> curves, const SignalReport& report);

// Writes the page of `assessment` to options.report->path (an OutputFile:
// complete or not at all) with the axes' parts and every warning of the
// run; the error names the file. Prints nothing.
Result<void> writeAssessReport(const AssessCommandOptions& options, const Assessment& assessment,
                               std::span<const ReportAxis> axes, const std::vector<InputMessage>& warnings);

}  // namespace tarnwick::cli
