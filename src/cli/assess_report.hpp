// `tarnwick assess --report FILE`: the assessment as one HTML page (see
// report/html_report.hpp), with what only the command line knows: the
// command as run, the date and time, the inputs' sizes and SHA-256, and the
// plots of the verdict and of each axis's weighted spectrum.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "assess/assessment.hpp"
#include "report/html_report.hpp"

namespace tarnwick::cli {

struct AssessCommandOptions;

// What --report asks for.
struct ReportRequest {
    std::string path;
    std::vector<report::MetaEntry> meta;  // --meta KEY=VALUE, in the order given
    std::string commandLine;              // the arguments as run, quoted for a shell
};

// One axis's spectrum as read: frequencies in Hz, magnitudes in RMS m/s².
struct AxisSpectrum {
    Axis axis;
    std::string input;
    std::vector<double> freq;
    std::vector<double> amp;
};

// "KEY=VALUE" as a metadata entry: the key before the first '=' (not
// empty), the value after it (may be empty); else the usage error's text.
Result<report::MetaEntry> parseMeta(const std::string& text);

// The arguments as one line a shell runs again: "tarnwick" and each
// argument after argv[0], quoted in '' where it holds anything but
// letters, digits and -_./=:,+@%.
std::string commandLineText(int argc, char** argv);

// Writes the page of `assessment` to options.report->path (an OutputFile:
// complete or not at all), the axes' spectra drawn from `spectra`. On
// failure reports the error on standard error and gives false.
bool writeAssessReport(const AssessCommandOptions& options, const Assessment& assessment,
                       std::span<const AxisSpectrum> spectra);

}  // namespace tarnwick::cli
