/*
 * Builds the CLI11 parser for the four commands (weigh, curves, assess and signal). Each command's
 * Arguments struct takes the raw option texts, and the parse helpers then turn those texts into
 * the command's options. Any bad value becomes a usage error (status 2) before the command runs.
 * runCommandLine deals with `help`, help and version requests, and parse errors (with a
 * nearest-command hint), then installs removal of outputs on signals and runs the one subcommand
 * given. manualPage renders a roff page from the same parser's descriptions, options and footers,
 * and CommandLine keeps the parser together with the structs it writes into, so they outlive the
 * parse.
 */
#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/assess_command.hpp"
#include "cli/curves_command.hpp"
#include "cli/diagnostics.hpp"
#include "cli/option_checks.hpp"
#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "cli/plot_options.hpp"
#include "cli/signal_command.hpp"
#include "cli/weigh_command.hpp"
#include "spectrum/magnitudes.hpp"

namespace tarnwick::cli {
namespace {

// This is the program's --help text and the first DESCRIPTION paragraph of the manual page. Its
// lines are broken for a terminal; paragraphs() hands them to roff, whose fill mode joins them.
constexpr const char* kDescription =
    "tarnwick weights a vibration spectrum (a linear amplitude spectrum, RMS or peak, or a PSD) by the\n"
    "frequency weightings of ISO 2631 (whole body) and ISO 5349-1 (hand-arm). With no arguments it asks\n"
    "its four questions on the console; with a command it works from the command line.";

// The dialogue's version, as its banner names it.
constexpr const char* kDialogueVersion = "version 1.0, December 28, 2004";

// The lines indented by two blanks are examples, which paragraphs() keeps unfilled on the manual
// page. The leading "\n" sets the footer apart from the options in --help and is skipped by
// paragraphs().
constexpr const char* kMainFooter =
    "\nExamples:\n"
    "  tarnwick weigh -u g-rms -w wk seat.csv          weighted spectrum in seat.wk.csv\n"
    "  tarnwick weigh -u ms2-rms -w all -d out *.csv   every curve, every file, into out/\n"
    "  tarnwick curves -d listings                     the curve listings wk.out ... wb.out\n"
    "  tarnwick signal -u g -w wk,wd seat.csv          a_w, MTVV and VDV of a recorded time history\n"
    "Run 'tarnwick help COMMAND' (or 'tarnwick COMMAND --help') for the options of a command.";

// Single newlines only wrap lines. A paragraph break would need an empty line, which paragraphs()
// turns into .PP.
constexpr const char* kWeighFooter =
    "\nOutputs: input path/seat.csv with curve Wk gives DIR/seat.wk.csv (csv) or DIR/seat.wk.txt\n"
    "(legacy); with --weights also DIR/seat.wk.weights.csv or .txt; with --channels x,z\n"
    "DIR/seat.x.wk.csv and DIR/seat.z.wk.csv. --name PATTERN names them from {stem}, {dir} (the\n"
    "input's folder), {channel} and {curve}: --name {dir}.{stem}.{curve} tells apart a/spectrum.csv\n"
    "and b/spectrum.csv. Input '-' (standard input) has the stem and folder 'stdin'. -o names the one\n"
    "weighted spectrum, and the other outputs go beside it; '-o -' writes it to standard output and\n"
    "prints no summary. Every file is written under a temporary name and renamed when complete, so a\n"
    "failure leaves no partial file.\n"
    "Input: numbers separated by blanks, tabs, commas or semicolons, quoted or not; lines before the\n"
    "first numeric line are a header; empty lines and lines starting with # are skipped; a byte-order\n"
    "mark, UTF-16 with its mark and CR LF or CR line ends are read. A data line where a comma\n"
    "separates columns beside a semicolon, tab or blank (decimal commas: '1,5;0,002') is an error;\n"
    "read such a file with --decimal-comma. A magnitude below zero is weighed as read, with a warning.\n"
    "Exit status: 0 done, 1 an input or output failed (the others were still done), 2 usage error.";

// The help footer of `tarnwick curves`, also printed under that command on the manual page.
constexpr const char* kCurvesFooter =
    "\nWithout -w every curve is listed. Legacy listings go to DIR/wk.out ... DIR/wb.out (exact\n"
    "curves: DIR/wk.exact.out ... DIR/wm.exact.out); '--format csv' writes one table, curves.csv.\n"
    "'-o -' writes the listing of the one chosen curve, or the csv table, to standard output.";

// On success the value is copied into `into`. On failure only `problem` is set and `into` keeps
// its old value, so a chain of take calls joined by || stops at the first bad option with that
// option's message.
template <typename Value>
bool take(const Result<Value>& parsed, Value& into, std::string& problem) {
    if (!parsed) {
        problem = parsed.error().text;
        return false;
    }
    into = *parsed;
    return true;
}

// Shared by weigh and assess; assess appends the sample units that --signal takes.
constexpr const char* kUnitsHelp =
    "Units of the magnitudes: g-peak, g-rms, ms2-peak or ms2-rms (or 1 to 4), or a PSD: g-psd (g^2/Hz) "
    "or ms2-psd ((m/s^2)^2/Hz). Required.";

// How an input is read beyond its columns: the options weigh and assess share.
struct ReadingArguments {
    // Kept as text so an empty string means "not given"; takeReading parses them after CLI11 is
    // done.
    std::string dbReference;
    std::string scale;
    std::string bandwidth;
    std::string skipLines;
    std::string skipFooter;
};

// Both weigh and assess get the same five options, unchecked by CLI11; takeReading reports a bad
// value as a usage error.
void addReadingOptions(CLI::App* command, ReadingArguments& arguments) {
    command->add_option("--db-ref", arguments.dbReference,
                        "Magnitudes are levels in dB re X (X in the units of -u): X*10^(L/20), for a PSD "
                        "X*10^(L/10).");
    command->add_option("--scale", arguments.scale,
                        "Multiply every magnitude by X: 0.001 for mm/s^2 with ms2 units, or a sensitivity.");
    command->add_option("--bandwidth", arguments.bandwidth,
                        "Line spacing of a PSD in Hz; default: the step between the first two lines, which "
                        "must stay the same (to 0.1 %) down the file.");
    command->add_option("--skip-lines", arguments.skipLines, "Skip the first N lines, whatever they hold.");
    command->add_option("--skip-footer", arguments.skipFooter,
                        "Ignore the last N lines that are not empty (totals rows, an end mark).");
}

// The number of an option read by `parse` into `into` (a double or an
// optional one); an empty text leaves `into` as it is. False with
// `problem` set when the text is bad.
template <typename Into>
bool takeNumber(Result<double> (*parse)(std::string_view, std::string_view), const char* option,
                const std::string& text, Into& into, std::string& problem) {
    // An option not given leaves `into` at its default, such as a scale of 1.0 or an empty
    // optional.
    if (text.empty()) {
        return true;
    }
    double value = 0.0;
    if (!take(parse(option, text), value, problem)) {
        return false;
    }
    // `into` may be a double or an optional<double>; the same assignment sets either.
    into = value;
    return true;
}

// Takes the reading options into `table` and `magnitudes` for magnitudes in
// `units`; false with `problem` set when one is bad.
bool takeReading(const ReadingArguments& arguments, Units units, TableOptions& table,
                 MagnitudeOptions& magnitudes, std::string& problem) {
    // The PSD flag is set first because the --bandwidth check below depends on it.
    magnitudes.psd = isPsd(units);
    // Both lambdas write into the one `problem`, so whichever option fails first names itself.
    const auto positive = [&problem](const char* option, const std::string& text, auto& into) {
        return takeNumber(parsePositive, option, text, into, problem);
    };
    // An empty text passes without touching the count.
    const auto count = [&problem](const char* option, const std::string& text, std::uint64_t& into) {
        return text.empty() || take(parseCount(option, text), into, problem);
    };
    // Options are parsed in this order, so a bad number is reported before the PSD check on
    // --bandwidth is made.
    if (!positive("--db-ref", arguments.dbReference, magnitudes.dbReference) ||
        !positive("--scale", arguments.scale, magnitudes.scale) ||
        !positive("--bandwidth", arguments.bandwidth, magnitudes.bandwidth) ||
        !count("--skip-lines", arguments.skipLines, table.skipLines) ||
        !count("--skip-footer", arguments.skipFooter, table.skipFooter)) {
        return false;
    }
    // Refused when it is not a PSD, after parsing, so that "--bandwidth x" reports the bad number
    // rather than this.
    if (magnitudes.bandwidth && !magnitudes.psd) {
        problem = "--bandwidth is the line spacing of a PSD: give it with -u g-psd or ms2-psd";
        return false;
    }
    return true;
}

// The initial values stand whenever the option is not given: SVG plots, table curves, csv format
// and a text summary.
struct WeighArguments {
    std::string units;
    std::string plotFormat = "svg";
    std::string plotSize;
    std::vector<std::string> weightings;
    std::string curves = "table";
    std::string output;
    std::string format = "csv";
    std::string columns;
    std::string channels;
    std::string name;
    std::string summary = "text";
    ReadingArguments reading;
    WeighOptions options;
};

void addWeigh(CLI::App& app, WeighArguments& arguments) {
    CLI::App* weigh = app.add_subcommand("weigh", "Weigh spectra from files by one or more curves.");
    WeighOptions& options = arguments.options;
    // The defaults are set before parsing so that an option given on the command line overwrites
    // them.
    options.outputDirectory = ".";
    // hardware_concurrency may return 0 when unknown, so at least one job is kept.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    weigh->add_option("-u,--units", arguments.units, kUnitsHelp)->required();
    // Each -w takes one text and every repetition is kept (take_all). allow_extra_args(false)
    // stops -w from swallowing the INPUT files after it, and comma lists are left whole for
    // parseCurves.
    weigh
        ->add_option("-w,--weighting", arguments.weightings,
                     "Curves: wk wd wf wc we wj wb (any case, or 1 to 7), wh and wm with --curves exact, "
                     "or all. A comma list, or repeat the option. Required.")
        ->required()
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    weigh
        ->add_option(
            "--curves", arguments.curves,
            "table: the program's band table, interpolated (default); exact: the standards' filters.")
        ->check(CLI::IsMember({"table", "exact"}));
    weigh
        ->add_option("-o,--output", arguments.output,
                     "The weighted spectrum of one input and one curve; '-' writes it to standard output.")
        ->check(namesAFile());
    weigh
        ->add_option("-d,--output-dir", options.outputDirectory,
                     "Folder for the outputs (default: the working directory); created if missing.")
        ->check(namesAFile());
    weigh->add_flag("--weights", options.weights, "Also write the weight of every point.");
    weigh->add_flag(
        "--plot", options.plot,
        "Also draw the spectrum, the weighted spectrum and the curve: STEM.CURVE.svg beside the output.");
    addPlotOptions(*weigh, arguments.plotFormat, options.title, arguments.plotSize);
    weigh->add_flag("--bands", options.bands,
                    "Also write the one-third-octave band levels (0.02 Hz to 4 kHz): STEM.CURVE.bands.csv.");
    weigh
        ->add_option("--format", arguments.format,
                     "csv (default: header line, shortest exact numbers, LF) or legacy (the dialogue's "
                     "file formats, byte for byte).")
        ->check(CLI::IsMember({"csv", "legacy"}));
    weigh->add_option("--columns", arguments.columns,
                      "1-based columns of frequency and magnitude, as F,A (default 1,2); with --channels "
                      "the frequency column F alone.");
    weigh->add_option("--channels", arguments.channels,
                      "Magnitude columns to weigh, each a channel: by 1-based number or header name, as 2,4 "
                      "or x,z.");
    weigh->add_option("--name", arguments.name,
                      "Output names from {stem}, {dir}, {channel} and {curve} (default {stem}.{curve}, with "
                      "channels {stem}.{channel}.{curve}).");
    weigh->add_flag("--decimal-comma", options.table.decimalComma,
                    "Read 0,5 as 0.5; columns are then separated by semicolons, tabs, blanks, or commas "
                    "after a quoted field.");
    addReadingOptions(weigh, arguments.reading);
    weigh
        ->add_option("--summary", arguments.summary,
                     "What goes to standard output: text (an aligned table, default), tsv or json.")
        ->check(CLI::IsMember({"text", "tsv", "json"}));
    // Jobs are limited to the range 1 to 1024.
    weigh->add_option("-j,--jobs", options.jobs, "Inputs weighed in parallel (default: the number of cores).")
        ->check(CLI::Range(1u, 1024u));
    weigh->add_flag("-q,--quiet", options.quiet, "No summary.");
    // INPUT is positional, one or more; '-' names standard input.
    weigh->add_option("INPUT", options.inputs, "Spectrum files; '-' reads standard input.")
        ->required()
        ->check(namesAFile());
    weigh->footer(kWeighFooter);
}

// The checks CLI11 cannot make; a usage error when one fails.
int runWeighCommand(WeighArguments& arguments) {
    WeighOptions& options = arguments.options;
    std::string problem;
    // The mode is set before parseCurves, because which curves exist depends on it (wh and wm only
    // as exact).
    options.mode = arguments.curves == "exact" ? CurveMode::exact : CurveMode::table;
    // Columns 1 and 2 unless --columns says otherwise.
    Columns columns{1, 2};
    const bool channels = !arguments.channels.empty();
    if (!take(parseUnits(arguments.units), options.units, problem) ||
        !take(parseCurves(arguments.weightings, options.mode), options.curves, problem) ||
        !takeReading(arguments.reading, options.units, options.table, options.magnitudes, problem) ||
        (channels && !take(parseChannels(arguments.channels), options.channels, problem))) {
        return usageError("weigh", problem);
    }
    // With --channels, --columns names only the frequency column and the magnitudes come from each
    // channel; without them it gives both columns as F,A.
    if (channels && !arguments.columns.empty() &&
        !take(parseFrequencyColumn(arguments.columns), columns.frequency, problem)) {
        return usageError("weigh", problem);
    }
    if (!channels && !arguments.columns.empty() && !take(parseColumns(arguments.columns), columns, problem)) {
        return usageError("weigh", problem);
    }
    // parseNamePattern is told whether channels were given, since a pattern is checked against the
    // names it may use.
    if (!arguments.name.empty()) {
        std::string pattern;
        if (!take(parseNamePattern(arguments.name, channels), pattern, problem)) {
            return usageError("weigh", problem);
        }
        options.namePattern = pattern;
    }
    // Copied after both branches so the table always gets the chosen or the default columns.
    options.table.frequencyColumn = columns.frequency;
    options.table.magnitudeColumn = columns.magnitude;
    if (!arguments.plotSize.empty() && !take(parsePlotSize(arguments.plotSize), options.plotSize, problem)) {
        return usageError("weigh", problem);
    }
    // The --plot-format text falls back to SVG when it names no known format.
    options.plotFormat = plot::plotFormatNamed(arguments.plotFormat).value_or(plot::PlotFormat::Svg);
    options.format = arguments.format == "legacy" ? LineFormat::legacy : LineFormat::csv;
    options.summary = arguments.summary == "json"  ? SummaryFormat::json
                      : arguments.summary == "tsv" ? SummaryFormat::tsv
                                                   : SummaryFormat::text;
    // An empty -o leaves options.output unset, so each output is named from its input.
    if (!arguments.output.empty()) {
        options.output = arguments.output;
    }
    return runWeigh(options);
}

// Takes --plot FILE with --title and --plot-size into `plot`; false with
// `problem` set when the file's extension or the size is not one a plot has.
bool takePlotFile(const std::string& path, const std::string& title, const std::string& size,
                  std::optional<PlotFile>& plot, std::string& problem) {
    // With no --plot, `plot` stays empty and --title and --plot-size are ignored.
    if (path.empty()) {
        return true;
    }
    // The format comes from the file's extension, and the size is the default unless --plot-size
    // parses.
    PlotFile file{path, plot::PlotFormat::Svg, title, plot::kDefaultPlotSize};
    if (!take(plotFormatOfFile(path), file.format, problem) ||
        (!size.empty() && !take(parsePlotSize(size), file.size, problem))) {
        return false;
    }
    plot = std::move(file);
    return true;
}

// A rate of 0 means --rate was not given; CLI::PositiveNumber refuses 0 when it is given.
struct CurvesArguments {
    std::string plot;
    std::string title;
    std::string plotSize;
    double rate = 0;
    std::vector<std::string> weightings;
    std::string curves = "table";
    std::string format = "legacy";
    std::string output;
    CurvesOptions options;
};

void addCurves(CLI::App& app, CurvesArguments& arguments) {
    CLI::App* curves = app.add_subcommand("curves", "Write the curve listings.");
    // Set before parsing so that -d overwrites it.
    arguments.options.outputDirectory = ".";
    // Unlike weigh, -w is optional here; runCurvesCommand lists every curve without it.
    curves
        ->add_option("-w,--weighting", arguments.weightings,
                     "Curves to list (as for weigh); default: all of the chosen kind.")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    curves
        ->add_option("--curves", arguments.curves,
                     "table: the program's band table (default); exact: the standards' filters at the "
                     "band centres 10^(n/10) Hz, 0.02 Hz to 4 kHz.")
        ->check(CLI::IsMember({"table", "exact"}));
    curves
        ->add_option("-d,--output-dir", arguments.options.outputDirectory,
                     "Folder for the listings (default: the working directory); created if missing.")
        ->check(namesAFile());
    curves
        ->add_option("-o,--output", arguments.output,
                     "One file for the listing of one curve or the csv table; '-' is standard output.")
        ->check(namesAFile());
    curves
        ->add_option("--format", arguments.format,
                     "legacy (default: one listing file per curve) or csv (one table of every curve).")
        ->check(CLI::IsMember({"csv", "legacy"}));
    curves
        ->add_option(
            "--plot", arguments.plot,
            "Also draw the chosen curves in dB; the format follows the extension: .svg, .png or .pdf.")
        ->check(namesAFile());
    addPlotTitleAndSize(*curves, arguments.title, arguments.plotSize);
    curves
        ->add_option("--rate", arguments.rate,
                     "With --curves exact --format csv: add the gain of the filters signal runs at this rate "
                     "(Hz) and their deviation in dB, at each band centre below half the rate.")
        ->check(CLI::PositiveNumber);
    curves->footer(kCurvesFooter);
}

// The curves command is built as for weigh, except that no -w means "all" of the chosen mode.
int runCurvesCommand(CurvesArguments& arguments) {
    CurvesOptions& options = arguments.options;
    options.mode = arguments.curves == "exact" ? CurveMode::exact : CurveMode::table;
    options.csv = arguments.format == "csv";
    std::vector<std::string> weightings = arguments.weightings;
    if (weightings.empty()) {
        weightings.emplace_back("all");
    }
    std::string problem;
    if (!take(parseCurves(weightings, options.mode), options.curves, problem)) {
        return usageError("curves", problem);
    }
    if (!arguments.output.empty()) {
        options.output = arguments.output;
    }
    if (!takePlotFile(arguments.plot, arguments.title, arguments.plotSize, options.plot, problem)) {
        return usageError("curves", problem);
    }
    // Only a given rate (above 0) is passed on, leaving options.rateHz unset otherwise.
    if (arguments.rate > 0) {
        options.rateHz = arguments.rate;
    }
    return runCurves(options);
}

// The raw texts of assess; `axis` follows the order of kEveryAxis, so axis[2] is --z.
struct AssessArguments {
    std::string units;
    std::string axis[std::size(kEveryAxis)];
    std::string posture = "seated";
    std::string duration;
    std::string curves;
    std::string summary = "text";
    // The text default "1,2" is what runAssessCommand compares against to tell whether --columns
    // was changed under --signal.
    std::string columns = "1,2";
    std::string plot;
    std::string title;
    std::string plotSize;
    std::string report;
    std::vector<std::string> meta;
    std::string commandLine;  // the arguments as run, for the report
    std::string rate;
    std::string from;
    std::string to;
    std::string missingAxesFactor;
    // These flags, like posture and duration, are copied into AssessOptions only after every check
    // has passed.
    bool rail = false;
    bool handArm = false;
    bool signal = false;
    bool motionSickness = false;
    ReadingArguments reading;
    AssessCommandOptions options;
};

// The help of each axis option, in the order of Axis.
constexpr const char* kAxisHelp[] = {
    "x axis: FILE or FILE:CHANNEL (a column number or header name); Wd, health k 1.4.",
    "y axis: FILE or FILE:CHANNEL; Wd, health k 1.4.",
    "z axis: FILE or FILE:CHANNEL; Wk (Wb for comfort with --rail), health k 1; Wf for motion sickness.",
    "Comfort only: rotation about x in rad/s^2 (-u ms2-...), We, k 0.63.",
    "Comfort only: rotation about y in rad/s^2, We, k 0.4.",
    "Comfort only: rotation about z in rad/s^2, We, k 0.2.",
    "Comfort only: seat back x, Wc, k 0.8.",
    "Comfort only: seat back y, Wd, k 0.5.",
    "Comfort only: seat back z, Wd, k 0.4.",
    "Comfort only: feet x (seated), Wk, k 0.25.",
    "Comfort only: feet y (seated), Wk, k 0.25.",
    "Comfort only: feet z (seated), Wk, k 0.4.",
};

// The assess command takes one option per axis, plus the reading, posture, exposure and output
// options.
void addAssess(CLI::App& app, AssessArguments& arguments) {
    CLI::App* assess =
        app.add_subcommand("assess",
                           "Judge the axes of a spectrum or time history by ISO 2631-1 (comfort, "
                           "health, motion sickness), Directive 2002/44/EC, ISO 2631-4 (rail) or "
                           "ISO 5349-1 (hand-arm).");
    assess
        ->add_option("-u,--units", arguments.units,
                     std::string(kUnitsHelp) + " With --signal: g or ms2, the units of the samples.")
        ->required();
    // Each axis option is "--" plus the axis name and writes into arguments.axis[a]. kAxisHelp
    // must list as many entries as kEveryAxis, in the same order.
    for (std::size_t a = 0; a < std::size(kEveryAxis); ++a) {
        assess->add_option("--" + std::string(axisName(kEveryAxis[a])), arguments.axis[a], kAxisHelp[a])
            ->check(namesAFile());
    }
    assess->add_flag("--signal", arguments.signal,
                     "The axes are time histories, read and weighted as 'tarnwick signal' does: adds the "
                     "crest factor, MTVV, VDV and the VDV route of the Directive.");
    assess->add_option("--rate", arguments.rate,
                       "With --signal: the sample rate in Hz of tables without a time column.");
    assess->add_option("--from", arguments.from,
                       "With --signal: start of the measured part, in seconds from the first sample.");
    assess->add_option("--to", arguments.to, "With --signal: end of the measured part, in seconds.");
    assess->add_option("--posture", arguments.posture, "seated (default) or standing.")
        ->check(CLI::IsMember({"seated", "standing"}));
    assess->add_flag("--rail", arguments.rail, "A rail vehicle: z weighted by Wb for comfort (ISO 2631-4).");
    // Hand-arm by itself does not choose exact curves; runAssessCommand does, refusing an explicit
    // --curves table.
    assess->add_flag(
        "--hand-arm", arguments.handArm,
        "Hand-arm vibration (ISO 5349-1): Wh on x, y and z. Wh exists only as an exact curve, so "
        "--curves is exact by default and --curves table is refused.");
    assess->add_option("--missing-axes-factor", arguments.missingAxesFactor,
                       "With --hand-arm and fewer than three axes: the factor, 1 to 1.7, that estimates a_hv "
                       "from the axes measured (ISO 5349-1); it is reported.");
    assess->add_flag("--motion-sickness", arguments.motionSickness,
                     "With --signal and --z: z weighted by Wf, MSDV and the percentage who may vomit (ISO "
                     "2631-1 Annex D).");
    assess->add_option("--duration", arguments.duration,
                       "Daily exposure time, as 8h, 90min, 4.5h or 3600s: for A(8), the daily VDV and the "
                       "motion sickness dose.");
    // Left empty by default, so runAssessCommand can tell "not given" from an explicit "table".
    assess->add_option("--curves", arguments.curves, "table (default) or exact, for spectra.")
        ->check(CLI::IsMember({"table", "exact"}));
    assess->add_option("--summary", arguments.summary, "text (default: a report to read) or json.")
        ->check(CLI::IsMember({"text", "json"}));
    assess->add_option("--columns", arguments.columns,
                       "Spectra: 1-based columns of frequency and magnitude (default 1,2); an axis given as "
                       "FILE:CHANNEL takes its magnitude from CHANNEL.");
    assess->add_flag("--decimal-comma", arguments.options.table.decimalComma, "Read 0,5 as 0.5.");
    addReadingOptions(assess, arguments.reading);
    assess
        ->add_option("--plot", arguments.plot,
                     "Also draw the verdict; the format follows the extension: .svg, .png or .pdf.")
        ->check(namesAFile());
    addPlotTitleAndSize(*assess, arguments.title, arguments.plotSize);
    assess
        ->add_option("--report", arguments.report,
                     "Also write the report as one HTML page (inline plots and styles), to read or print.")
        ->check(namesAFile());
    // allow_extra_args(false) makes each --meta take one KEY=VALUE, so a value with spaces must be
    // quoted as one argument.
    assess
        ->add_option("--meta", arguments.meta,
                     "KEY=VALUE for the report's metadata table (site, date, operator, instrument, ...); "
                     "repeat it for each.")
        ->allow_extra_args(false);
    assess->footer(
        "\nAt least one axis is needed; each may come from its own file or a column of a shared one\n"
        "(--x rec.csv:ax --y rec.csv:ay --z rec.csv:az). The report gives a_w, k and k*a_w per axis, the\n"
        "vibration total value a_v against the comfort scale of ISO 2631-1 Annex C, and the daily exposure\n"
        "A(8) of Directive 2002/44/EC (0.5 and 1.15 m/s^2; hand-arm 2.5 and 5), seated or standing. With\n"
        "--signal also the VDV route (9.1 and 21 m/s^1.75) and the checks of ISO 2631-1 6.2-6.3; a spectrum\n"
        "cannot show the crest factor. An axis with a magnitude below zero, or with no point inside its\n"
        "weighting's range, is not assessed.");
}

int runAssessCommand(AssessArguments& arguments) {
    AssessCommandOptions& options = arguments.options;
    std::string problem;
    Columns columns{1, 2};
    options.signal = arguments.signal;
    // The sample units are compared lowercased, so "G" and "MS2" pass; the spectrum units of -u
    // are not accepted here.
    if (arguments.signal) {
        const std::string units = lowerCase(arguments.units);
        if (units != "g" && units != "ms2") {
            return usageError("assess", "with --signal the units are those of the samples: g or ms2, not '" +
                                            arguments.units + "'");
        }
        options.unitsG = units == "g";
    } else if (!take(parseUnits(arguments.units), options.units, problem)) {
        return usageError("assess", problem);
    }
    // --columns is parsed even with --signal, so a malformed one is a usage error either way. With
    // --signal the magnitude options are read as for ms2-rms, a non-PSD unit.
    if (!take(parseColumns(arguments.columns), columns, problem) ||
        !takeReading(arguments.reading, arguments.signal ? Units::ms2Rms : options.units, options.table,
                     options.magnitudes, problem)) {
        return usageError("assess", problem);
    }
    if (arguments.signal) {
        const ReadingArguments& reading = arguments.reading;
        // With --signal only --scale of the reading options applies. Any other reading option, or
        // --columns other than the text "1,2", is refused.
        if (!reading.dbReference.empty() || !reading.bandwidth.empty() || !reading.skipLines.empty() ||
            !reading.skipFooter.empty() || arguments.columns != "1,2") {
            return usageError(
                "assess",
                "--columns, --db-ref, --bandwidth, --skip-lines and --skip-footer are for spectra; "
                "with --signal name a column as FILE:CHANNEL");
        }
        // The sample scale is the --scale already parsed into the magnitude options.
        options.scale = options.magnitudes.scale;
        // An empty --from, --to or --rate leaves its default: the start, the end (infinity) or the
        // table's time column.
        if (!takeNumber(parseNonNegative, "--from", arguments.from, options.fromS, problem) ||
            !takeNumber(parseNonNegative, "--to", arguments.to, options.toS, problem) ||
            !takeNumber(parsePositive, "--rate", arguments.rate, options.rateHz, problem)) {
            return usageError("assess", problem);
        }
        // An empty or backward span is refused. For example, --from 5 --to 5 is an error, while
        // --from 5 alone passes against the infinite end.
        if (options.fromS >= options.toS) {
            return usageError("assess", "--from must be before --to");
        }
    } else if (!arguments.rate.empty() || !arguments.from.empty() || !arguments.to.empty()) {
        return usageError("assess", "--rate, --from and --to are for time histories: give --signal");
    }
    options.table.frequencyColumn = columns.frequency;
    options.table.magnitudeColumn = columns.magnitude;
    bool anyAxis = false;
    // Each given axis is parsed as FILE or FILE:CHANNEL, and the error names the axis option.
    for (std::size_t a = 0; a < std::size(kEveryAxis); ++a) {
        if (arguments.axis[a].empty()) {
            continue;
        }
        AxisSource source;
        if (!take(parseAxisSource(arguments.axis[a]), source, problem)) {
            return usageError("assess", "--" + std::string(axisName(kEveryAxis[a])) + ": " + problem);
        }
        // Units in g have a factor above 1 (9.81 times RMS or peak).
        if (isRotationalAxis(kEveryAxis[a]) &&
            (arguments.signal ? options.unitsG : unitFactor(options.units) > 1.0)) {
            return usageError("assess", "--" + std::string(axisName(kEveryAxis[a])) +
                                            " is a rotation in rad/s^2: give its magnitudes with ms2 units");
        }
        options.axisInput[a] = source;
        anyAxis = true;
    }
    // At least one axis of any kind must be given.
    if (!anyAxis) {
        return usageError("assess", "give at least one axis: --x, --y or --z");
    }
    if (arguments.rail && arguments.handArm) {
        return usageError("assess", "--rail and --hand-arm exclude each other");
    }
    // Only an explicit --curves table is refused. When --curves is not given, hand-arm chooses
    // exact below.
    if (arguments.handArm && arguments.curves == "table") {
        return usageError(
            "assess", "--hand-arm weighs by Wh, which exists only as an exact curve: drop --curves table");
    }
    // axis[2] is z in the order of Axis; motion sickness needs a z time history.
    if (arguments.motionSickness && (!arguments.signal || arguments.axis[2].empty() || arguments.handArm)) {
        return usageError("assess",
                          "--motion-sickness needs --signal and the z axis (--z), and not --hand-arm");
    }
    AssessOptions& assessment = options.assessment;
    assessment.posture = arguments.posture == "standing" ? Posture::Standing : Posture::Seated;
    assessment.rail = arguments.rail;
    assessment.handArm = arguments.handArm;
    assessment.motionSickness = arguments.motionSickness;
    // The factor is parsed first, then hand-arm is required, then the range. A bad number is
    // therefore reported before a missing --hand-arm.
    if (!arguments.missingAxesFactor.empty()) {
        double factor = 0.0;
        if (!takeNumber(parsePositive, "--missing-axes-factor", arguments.missingAxesFactor, factor,
                        problem)) {
            return usageError("assess", problem);
        }
        if (!arguments.handArm) {
            return usageError("assess", "--missing-axes-factor is for --hand-arm");
        }
        // The bounds are inclusive. The negated form also refuses a value that is not a number,
        // for which both comparisons are false.
        if (!(factor >= kMissingAxesFactorLowest && factor <= kMissingAxesFactorHighest)) {
            return usageError("assess",
                              "--missing-axes-factor takes a factor from 1 to 1.7 (ISO 5349-1), not '" +
                                  arguments.missingAxesFactor + "'");
        }
        assessment.missingAxesFactor = factor;
    }
    // The seconds go to the assessment; the text as typed is kept for the plot.
    if (!arguments.duration.empty()) {
        const Result<double> duration = parseDuration(arguments.duration);
        if (!duration) {
            return usageError("assess", duration.error().text);
        }
        assessment.durationSeconds = *duration;
        options.durationText = arguments.duration;
    }
    // Hand-arm always uses exact curves. Otherwise the mode is exact only for --curves exact, and
    // table when --curves is table or not given.
    options.mode = arguments.handArm || arguments.curves == "exact" ? CurveMode::exact : CurveMode::table;
    options.json = arguments.summary == "json";
    if (!takePlotFile(arguments.plot, arguments.title, arguments.plotSize, options.plot, problem)) {
        return usageError("assess", problem);
    }
    // The title is kept apart from the plot's copy because the HTML report uses it too.
    options.title = arguments.title;
    // --meta has nowhere to go without a report, so it is refused instead of ignored.
    if (!arguments.meta.empty() && arguments.report.empty()) {
        return usageError("assess", "--meta fills the report's metadata table: give --report FILE.html too");
    }
    // The command line was set by runCommandLine before this call; the --meta entries keep their
    // order.
    if (!arguments.report.empty()) {
        ReportRequest request{arguments.report, {}, arguments.commandLine};
        for (const std::string& meta : arguments.meta) {
            report::MetaEntry entry;
            if (!take(parseMeta(meta), entry, problem)) {
                return usageError("assess", problem);
            }
            request.meta.push_back(std::move(entry));
        }
        options.report = std::move(request);
    }
    return runAssess(options);
}

// The names of the commands.
std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// The subcommand the arguments name, for the hint of a usage error.
std::string subcommandOf(const CLI::App& app, int argc, char** argv) {
    const std::vector<std::string> names = commandNames(app);
    for (int i = 1; i < argc; ++i) {
        if (std::find(names.begin(), names.end(), argv[i]) != names.end()) {
            return argv[i];
        }
    }
    return "";
}

// `tarnwick help [COMMAND]`: the help of the program or of one command.
int runHelp(const CLI::App& app, int argc, char** argv) {
    // "tarnwick help" alone prints the program's help; a failed write to standard output gives
    // status 1.
    if (argc == 2) {
        return succeeded(writeStandardOutput(app.help())) ? 0 : 1;
    }
    // Refused with more than one command name after help.
    if (argc > 3) {
        return usageError("", "help shows one command at a time, as in 'tarnwick help weigh'");
    }
    const std::string command = argv[2];
    // An empty filter selects every subcommand; the name must match exactly, in any case.
    for (const CLI::App* subcommand : app.get_subcommands({})) {
        if (subcommand->get_name() == command) {
            return succeeded(writeStandardOutput(subcommand->help("tarnwick"))) ? 0 : 1;
        }
    }
    return usageError("", "no command '" + command + "' to help with; 'tarnwick help' lists the commands");
}

// The command line: the parser with every command, and the values its
// options are read into.
struct CommandLine {
    // The parser, named "tarnwick", with the program's description.
    CLI::App app{kDescription, "tarnwick"};
    WeighArguments weigh;
    CurvesArguments curves;
    AssessArguments assess;
    SignalArguments signal;

    // The parser and every option's target are set up here, so constructing a CommandLine is all
    // that is needed before parse() or manualPage().
    CommandLine() {
        app.set_version_flag("--version",
                             std::string("tarnwick ") + TARNWICK_VERSION +
                                 "\nThe console dialogue (tarnwick with no arguments) is that of its " +
                                 kDialogueVersion + ", byte for byte.");
        // Exactly one command must be given; a second one, or none, is a parse error.
        app.require_subcommand(1);
        app.footer(kMainFooter);
        // The order of these calls is the order of the commands in --help and on the manual page.
        addWeigh(app, weigh);
        addCurves(app, curves);
        addAssess(app, assess);
        addSignal(app, signal);
    }
};

// Text for a manual page: backslashes escaped, and a line that would start
// with a request ('.' or '\'') kept as text.
std::string roff(const std::string& text) {
    // lineStart is true at the start of the text and after each newline.
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // A line starting with '.' or '\'' would be read as a roff request, so "\&" (a zero-width
        // character) goes before it. For example, ".PP" becomes "\&.PP".
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        // A backslash becomes "\e", so it prints instead of starting an escape. '-' becomes "\-",
        // so options such as --x print with real hyphens: "\-\-x".
        out += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
        lineStart = c == '\n';
    }
    return out;
}

// A help text of lines made for a terminal as paragraphs of a manual page:
// its lines joined, an empty line between paragraphs; lines indented by
// blanks (examples) kept as they stand.
std::string paragraphs(const std::string& text) {
    // The text always starts as a paragraph.
    std::string out = ".PP\n";
    bool kept = false;  // inside lines kept as they stand
    // Leading newlines, such as the one that opens each footer, are skipped.
    std::size_t start = text.find_first_not_of('\n');
    while (start != std::string::npos) {
        const std::size_t end = text.find('\n', start);
        // When there is no further newline, npos is passed as the count, and substr takes the rest
        // of the text.
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        // A line starting with two blanks is an example line.
        const bool indented = line.rfind("  ", 0) == 0;
        // Switching between example and text lines turns no-fill (.nf) on or off, so a run of
        // examples keeps its line breaks while other lines are filled by roff.
        if (indented != kept) {
            out += indented ? ".nf\n" : ".fi\n";
            kept = indented;
        }
        out += roff(line) + "\n";
        // An empty line after this one (two newlines in a row) starts a new paragraph, closing any
        // open no-fill first.
        if (end != std::string::npos && end + 1 < text.size() && text[end + 1] == '\n') {
            out += kept ? ".fi\n.PP\n" : ".PP\n";
            kept = false;
        }
        // Any further newlines are skipped, so several empty lines give one paragraph break.
        start = end == std::string::npos ? end : text.find_first_not_of('\n', end);
    }
    // A text ending in example lines gets its no-fill closed.
    return kept ? out + ".fi\n" : out;
}

// The options of one command, each a tagged paragraph.
std::string optionsOf(const CLI::App& command) {
    std::string out;
    // These are the options of the command itself, including its --help flag.
    for (const CLI::Option* option : command.get_options()) {
        // These are all the option's names joined by commas, such as "-u,--units".
        std::string name = option->get_name(true, true);
        std::string tag;
        // The names are split at each comma and each is set in bold, so "-u,--units" becomes
        // "\fB\-u\fR, \fB\-\-units\fR". `<=` lets the last name, after the final comma, be taken.
        for (std::size_t at = 0; at <= name.size();) {
            std::size_t end = name.find(',', at);
            end = end == std::string::npos ? name.size() : end;
            tag += (tag.empty() ? "" : ", ") + std::string("\\fB") + roff(name.substr(at, end - at)) + "\\fR";
            at = end + 1;
        }
        // A flag has a type size of 0 and gets no italic value name.
        if (option->get_type_size() != 0 && !option->get_type_name().empty()) {
            tag += " \\fI" + roff(option->get_type_name()) + "\\fR";
        }
        out += ".TP\n" + tag + "\n" + roff(option->get_description()) + "\n";
    }
    return out;
}

// The edit distance of two words: insertions, deletions, substitutions and
// swaps of two neighbours ("wiegh" is one from "weigh").
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Turning a prefix into the empty word costs one deletion per letter, and the empty word into
    // a prefix one insertion per letter.
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring letters swapped count as one step from d[i-2][j-2]. For example,
            // "wiegh" against "weigh" gives 1 instead of the 2 two substitutions would cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// "unknown command 'X'; the nearest is 'Y'" when the first argument that
// is not an option names no command; empty otherwise.
std::string unknownCommand(const CLI::App& app, int argc, char** argv) {
    const std::vector<std::string> names = commandNames(app);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Options are passed over; the first argument that is not an option decides the result.
        if (!argument.empty() && argument.front() == '-') {
            continue;
        }
        // A known command means the parse error lies elsewhere, so no hint is given.
        if (std::find(names.begin(), names.end(), argument) != names.end()) {
            return "";
        }
        std::string nearest;
        std::size_t distance = SIZE_MAX;
        for (const std::string& name : names) {
            // The argument is lowercased before comparing. Ties keep the first command found, and
            // a nearest command is always named, however far it is.
            if (const std::size_t d = editDistance(lowerCase(argument), name); d < distance) {
                distance = d;
                nearest = name;
            }
        }
        std::string message = "unknown command '" + argument + "'; the nearest is '";
        message += nearest;
        message += "'";
        return message;
    }
    return "";
}

}  // namespace

std::string manualPage() {
    // A fresh parser is built only to read its texts; nothing is parsed.
    const CommandLine line;
    // TARNWICK_VERSION is joined to the literal at compile time, so it must be a string literal;
    // the date field is left empty.
    std::string page = ".TH TARNWICK 1 \"\" \"tarnwick " TARNWICK_VERSION "\" \"User Commands\"\n";
    page +=
        ".SH NAME\ntarnwick \\- weights vibration spectra and time histories by the frequency weightings of "
        "ISO 2631 and ISO 5349-1\n";
    page +=
        ".SH SYNOPSIS\n.B tarnwick\n.br\n.B tarnwick\n.I COMMAND\n[\\fIOPTIONS\\fR]\n.br\n.B tarnwick help\n"
        "[\\fICOMMAND\\fR]\n";
    page +=
        ".SH DESCRIPTION\n" + paragraphs(line.app.get_description()) +
        ".PP\nWith no arguments, tarnwick holds its console dialogue: four questions (the input file, the "
        "units, the curve, the output file), then the files of the run.\n" +
        paragraphs(line.app.get_footer());
    // These are the options of the program itself, such as --help and --version.
    page += ".SH OPTIONS\n" + optionsOf(line.app);
    page += ".SH COMMANDS\n";
    // Each command becomes a subsection holding its description, its options and its footer.
    for (const CLI::App* command : line.app.get_subcommands({})) {
        page += ".SS \"tarnwick " + command->get_name() + "\"\n" + paragraphs(command->get_description()) +
                optionsOf(*command) + paragraphs(command->get_footer());
    }
    page +=
        ".SH EXIT STATUS\n0 done; 1 an input or an output failed (the others were still done); 2 a usage "
        "error (nothing written).\n";
    page += ".SH SEE ALSO\nThe README of tarnwick, for its inputs, outputs, curves, accuracy and messages.\n";
    return page;
}

int runCommandLine(int argc, char** argv) {
    CommandLine line;
    CLI::App& app = line.app;
    // "help" is not a subcommand the parser knows, so it is dealt with before parsing.
    if (argc >= 2 && std::string(argv[1]) == "help") {
        return runHelp(app, argc, argv);
    }
    try {
        // CLI11 reports help, version and bad usage by throwing, and the handlers below turn each
        // into an exit status.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return succeeded(writeStandardOutput(app.help())) ? 0 : 1;
    } catch (const CLI::CallForAllHelp&) {
        return succeeded(writeStandardOutput(app.help("", CLI::AppFormatMode::All))) ? 0 : 1;
    } catch (const CLI::CallForVersion& version) {
        // The exception's text is the version string set in CommandLine.
        return succeeded(writeStandardOutput(std::string(version.what()) + "\n")) ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        // An unknown command gets the nearest-name hint; any other error gets the parser's message
        // with the command named in the arguments.
        if (const std::string unknown = unknownCommand(app, argc, argv); !unknown.empty()) {
            return usageError("", unknown);
        }
        return usageError(subcommandOf(app, argc, argv), error.what());
    }
    // Set up only after a successful parse, just before a command may start writing outputs.
    removeOutputsOnSignals();
    if (app.got_subcommand("weigh")) {
        return runWeighCommand(line.weigh);
    }
    if (app.got_subcommand("assess")) {
        // Only argv holds the command as run, so the report's command line is filled in here.
        line.assess.commandLine = commandLineText(argc, argv);
        return runAssessCommand(line.assess);
    }
    if (app.got_subcommand("signal")) {
        return runSignalCommand(line.signal);
    }
    // Exactly one command was parsed and it is none of the three above, so it is curves.
    return runCurvesCommand(line.curves);
}

}  // namespace tarnwick::cli
