#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/assess_command.hpp"
#include "cli/curves_command.hpp"
#include "cli/diagnostics.hpp"
#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "cli/weigh_command.hpp"

namespace tarnwick::cli {
namespace {

constexpr const char* kDescription =
    "tarnwick weights the magnitude of a Fourier transform of a vibration signal by the frequency\n"
    "weightings of ISO 2631 (whole body) and ISO 5349-1 (hand-arm). With no arguments it asks its\n"
    "four questions on the console; with a command it works from the command line.";

constexpr const char* kMainFooter =
    "\nExamples:\n"
    "  tarnwick weigh -u g-rms -w wk seat.csv          weighted spectrum in seat.wk.csv\n"
    "  tarnwick weigh -u ms2-rms -w all -d out *.csv   every curve, every file, into out/\n"
    "  tarnwick curves -d listings                     the curve listings wk.out ... wb.out\n"
    "Run 'tarnwick COMMAND --help' for the options of a command.";

constexpr const char* kWeighFooter =
    "\nOutputs: input path/seat.csv with curve Wk gives DIR/seat.wk.csv (csv) or DIR/seat.wk.txt\n"
    "(legacy); with --weights also DIR/seat.wk.weights.csv or .txt. Input '-' (standard input) has\n"
    "the stem 'stdin'. -o names the one weighted spectrum, and the other outputs go beside it; '-o -'\n"
    "writes it to standard output and prints no summary. Every file is written under a temporary name\n"
    "and renamed when complete, so a failure leaves no partial file.\n"
    "Input: numbers separated by blanks, tabs, commas or semicolons; lines before the first numeric\n"
    "line are a header; empty lines and lines starting with # are skipped; a byte-order mark and\n"
    "CR LF line ends are read. A data line where a comma separates columns beside a semicolon, tab\n"
    "or blank (decimal commas: '1,5;0,002') is an error; read such a file with --decimal-comma.\n"
    "Exit status: 0 done, 1 an input or output failed (the others were still done), 2 usage error.";

constexpr const char* kCurvesFooter =
    "\nWithout -w every curve is listed. Legacy listings go to DIR/wk.out ... DIR/wb.out (exact\n"
    "curves: DIR/wk.exact.out ... DIR/wm.exact.out); '--format csv' writes one table, curves.csv.\n"
    "'-o -' writes the listing of the one chosen curve, or the csv table, to standard output.";

// Every option and argument that names a file or a folder: an empty name
// names none, and is a usage error rather than a name the system refuses
// later (or, for -o, one that was ignored).
const CLI::Validator kNamesAFile(
    [](const std::string& value) { return value.empty() ? std::string("the name is empty") : std::string(); },
    "", "a name");

template <typename Value>
bool take(const Result<Value>& parsed, Value& into, std::string& problem) {
    if (!parsed) {
        problem = parsed.error().text;
        return false;
    }
    into = *parsed;
    return true;
}

struct WeighArguments {
    std::string units;
    std::vector<std::string> weightings;
    std::string curves = "table";
    std::string output;
    std::string format = "csv";
    std::string columns = "1,2";
    std::string summary = "text";
    WeighOptions options;
};

void addWeigh(CLI::App& app, WeighArguments& arguments) {
    CLI::App* weigh = app.add_subcommand("weigh", "Weigh spectra from files by one or more curves.");
    WeighOptions& options = arguments.options;
    options.outputDirectory = ".";
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    weigh
        ->add_option("-u,--units", arguments.units,
                     "Units of the magnitudes: g-peak, g-rms, ms2-peak or ms2-rms (or 1 to 4). Required.")
        ->required();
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
        ->check(kNamesAFile);
    weigh
        ->add_option("-d,--output-dir", options.outputDirectory,
                     "Folder for the outputs (default: the working directory); created if missing.")
        ->check(kNamesAFile);
    weigh->add_flag("--weights", options.weights, "Also write the weight of every point.");
    weigh->add_flag(
        "--plot", options.plot,
        "Also draw the spectrum, the weighted spectrum and the curve: STEM.CURVE.svg beside the output.");
    weigh->add_flag("--bands", options.bands,
                    "Also write the one-third-octave band levels (0.02 Hz to 4 kHz): STEM.CURVE.bands.csv.");
    weigh
        ->add_option("--format", arguments.format,
                     "csv (default: header line, shortest exact numbers, LF) or legacy (the dialogue's "
                     "file formats, byte for byte).")
        ->check(CLI::IsMember({"csv", "legacy"}));
    weigh->add_option("--columns", arguments.columns,
                      "1-based columns of frequency and magnitude, as F,A (default 1,2).");
    weigh->add_flag("--decimal-comma", options.table.decimalComma,
                    "Read 0,5 as 0.5; columns are then separated by semicolons, tabs or blanks.");
    weigh
        ->add_option("--summary", arguments.summary,
                     "What goes to standard output: text (an aligned table, default), tsv or json.")
        ->check(CLI::IsMember({"text", "tsv", "json"}));
    weigh->add_option("-j,--jobs", options.jobs, "Inputs weighed in parallel (default: the number of cores).")
        ->check(CLI::Range(1u, 1024u));
    weigh->add_flag("-q,--quiet", options.quiet, "No summary.");
    weigh->add_option("INPUT", options.inputs, "Spectrum files; '-' reads standard input.")
        ->required()
        ->check(kNamesAFile);
    weigh->footer(kWeighFooter);
}

// The checks CLI11 cannot make; a usage error when one fails.
int runWeighCommand(WeighArguments& arguments) {
    WeighOptions& options = arguments.options;
    std::string problem;
    options.mode = arguments.curves == "exact" ? CurveMode::exact : CurveMode::table;
    Columns columns{1, 2};
    if (!take(parseUnits(arguments.units), options.units, problem) ||
        !take(parseCurves(arguments.weightings, options.mode), options.curves, problem) ||
        !take(parseColumns(arguments.columns), columns, problem)) {
        return usageError("weigh", problem);
    }
    options.table.frequencyColumn = columns.frequency;
    options.table.magnitudeColumn = columns.magnitude;
    options.format = arguments.format == "legacy" ? LineFormat::legacy : LineFormat::csv;
    options.summary = arguments.summary == "json"  ? SummaryFormat::json
                      : arguments.summary == "tsv" ? SummaryFormat::tsv
                                                   : SummaryFormat::text;
    if (!arguments.output.empty()) {
        options.output = arguments.output;
    }
    return runWeigh(options);
}

struct CurvesArguments {
    std::string plot;
    std::vector<std::string> weightings;
    std::string curves = "table";
    std::string format = "legacy";
    std::string output;
    CurvesOptions options;
};

void addCurves(CLI::App& app, CurvesArguments& arguments) {
    CLI::App* curves = app.add_subcommand("curves", "Write the curve listings.");
    arguments.options.outputDirectory = ".";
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
        ->check(kNamesAFile);
    curves
        ->add_option("-o,--output", arguments.output,
                     "One file for the listing of one curve or the csv table; '-' is standard output.")
        ->check(kNamesAFile);
    curves
        ->add_option("--format", arguments.format,
                     "legacy (default: one listing file per curve) or csv (one table of every curve).")
        ->check(CLI::IsMember({"csv", "legacy"}));
    curves->add_option("--plot", arguments.plot, "Also draw the chosen curves in dB as an SVG file.")
        ->check(kNamesAFile);
    curves->footer(kCurvesFooter);
}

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
    if (!arguments.plot.empty()) {
        options.plot = arguments.plot;
    }
    return runCurves(options);
}

struct AssessArguments {
    std::string units;
    std::string axis[3];
    std::string posture = "seated";
    std::string duration;
    std::string curves;
    std::string summary = "text";
    std::string columns = "1,2";
    std::string plot;
    bool rail = false;
    bool handArm = false;
    AssessCommandOptions options;
};

void addAssess(CLI::App& app, AssessArguments& arguments) {
    CLI::App* assess = app.add_subcommand("assess",
                                          "Judge up to three axes by ISO 2631-1 (comfort, health), ISO "
                                          "2631-4 (rail) or ISO 5349-1 (hand-arm).");
    assess
        ->add_option("-u,--units", arguments.units,
                     "Units of the magnitudes: g-peak, g-rms, ms2-peak or ms2-rms (or 1 to 4). Required.")
        ->required();
    assess->add_option("--x", arguments.axis[0], "Spectrum of the x axis (weighted by Wd).")
        ->check(kNamesAFile);
    assess->add_option("--y", arguments.axis[1], "Spectrum of the y axis (weighted by Wd).")
        ->check(kNamesAFile);
    assess->add_option("--z", arguments.axis[2], "Spectrum of the z axis (weighted by Wk).")
        ->check(kNamesAFile);
    assess->add_option("--posture", arguments.posture, "seated (default) or standing (no health guidance).")
        ->check(CLI::IsMember({"seated", "standing"}));
    assess->add_flag("--rail", arguments.rail, "A rail vehicle: z weighted by Wb for comfort (ISO 2631-4).");
    assess->add_flag("--hand-arm", arguments.handArm,
                     "Hand-arm vibration (ISO 5349-1): Wh on every axis; implies --curves exact.");
    assess->add_option("--duration", arguments.duration, "Daily exposure time, as 8h, 90min, 4.5h or 3600s.");
    assess->add_option("--curves", arguments.curves, "table (default) or exact.")
        ->check(CLI::IsMember({"table", "exact"}));
    assess->add_option("--summary", arguments.summary, "text (default: a report to read) or json.")
        ->check(CLI::IsMember({"text", "json"}));
    assess->add_option("--columns", arguments.columns,
                       "1-based columns of frequency and magnitude (default 1,2).");
    assess->add_flag("--decimal-comma", arguments.options.table.decimalComma, "Read 0,5 as 0.5.");
    assess->add_option("--plot", arguments.plot, "Also draw the verdict as an SVG file.")->check(kNamesAFile);
    assess->footer(
        "\nAt least one axis is needed. The report gives a_w, k and k*a_w per axis, the vibration total "
        "value\n"
        "a_v against the comfort scale of ISO 2631-1 Annex C, and the health value and A(8) against the\n"
        "exposure action and limit values of Directive 2002/44/EC (0.5 and 1.15 m/s^2; hand-arm 2.5 and 5).");
}

int runAssessCommand(AssessArguments& arguments) {
    AssessCommandOptions& options = arguments.options;
    std::string problem;
    Columns columns{1, 2};
    if (!take(parseUnits(arguments.units), options.units, problem) ||
        !take(parseColumns(arguments.columns), columns, problem)) {
        return usageError("assess", problem);
    }
    options.table.frequencyColumn = columns.frequency;
    options.table.magnitudeColumn = columns.magnitude;
    bool anyAxis = false;
    for (int a = 0; a < 3; ++a) {
        if (!arguments.axis[a].empty()) {
            options.axisInput[a] = arguments.axis[a];
            anyAxis = true;
        }
    }
    if (!anyAxis) {
        return usageError("assess", "give at least one axis: --x, --y or --z");
    }
    if (arguments.rail && arguments.handArm) {
        return usageError("assess", "--rail and --hand-arm exclude each other");
    }
    if (arguments.handArm && arguments.curves == "table") {
        return usageError(
            "assess", "--hand-arm weighs by Wh, which exists only as an exact curve: drop --curves table");
    }
    AssessOptions& assessment = options.assessment;
    assessment.posture = arguments.posture == "standing" ? Posture::Standing : Posture::Seated;
    assessment.rail = arguments.rail;
    assessment.handArm = arguments.handArm;
    if (!arguments.duration.empty()) {
        const Result<double> duration = parseDuration(arguments.duration);
        if (!duration) {
            return usageError("assess", duration.error().text);
        }
        assessment.durationSeconds = *duration;
        options.durationText = arguments.duration;
    }
    options.mode = arguments.handArm || arguments.curves == "exact" ? CurveMode::exact : CurveMode::table;
    options.json = arguments.summary == "json";
    if (!arguments.plot.empty()) {
        options.plot = arguments.plot;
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

// The edit distance of two words: insertions, deletions, substitutions and
// swaps of two neighbours ("wiegh" is one from "weigh").
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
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
        if (!argument.empty() && argument.front() == '-') {
            continue;
        }
        if (std::find(names.begin(), names.end(), argument) != names.end()) {
            return "";
        }
        std::string nearest;
        std::size_t distance = SIZE_MAX;
        for (const std::string& name : names) {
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

int runCommandLine(int argc, char** argv) {
    CLI::App app(kDescription, "tarnwick");
    app.set_version_flag("--version", std::string("tarnwick ") + TARNWICK_VERSION);
    app.require_subcommand(1);
    app.footer(kMainFooter);
    WeighArguments weigh;
    addWeigh(app, weigh);
    CurvesArguments curves;
    addCurves(app, curves);
    AssessArguments assess;
    addAssess(app, assess);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return succeeded(writeStandardOutput(app.help())) ? 0 : 1;
    } catch (const CLI::CallForAllHelp&) {
        return succeeded(writeStandardOutput(app.help("", CLI::AppFormatMode::All))) ? 0 : 1;
    } catch (const CLI::CallForVersion& version) {
        return succeeded(writeStandardOutput(std::string(version.what()) + "\n")) ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        if (const std::string unknown = unknownCommand(app, argc, argv); !unknown.empty()) {
            return usageError("", unknown);
        }
        return usageError(subcommandOf(app, argc, argv), error.what());
    }
    removeOutputsOnSignals();
    if (app.got_subcommand("weigh")) {
        return runWeighCommand(weigh);
    }
    if (app.got_subcommand("assess")) {
        return runAssessCommand(assess);
    }
    return runCurvesCommand(curves);
}

}  // namespace tarnwick::cli
