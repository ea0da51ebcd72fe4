/*
 * Parses and runs the `signal` command: runSignalCommand turns the option texts into
 * SignalOptions, and runSignal names every output, rejects clashing stems and clashing files,
 * spools standard input and hands the inputs to the signal library's runSignal together with a
 * CommandOutputs. That object is the command's side of the run: open creates the OutputFiles of
 * one input, close renders its plots and commits or discards its files, and deliver turns its
 * results into summary rows or error entries and prints warnings. The summary is written to
 * standard output only after the library's run has returned.
 */
#include "cli/signal_command.hpp"

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "cli/diagnostics.hpp"
#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "cli/output_plan.hpp"
#include "cli/plot_options.hpp"
#include "cli/signal_summary.hpp"
#include "signal/signal_run.hpp"
#include "spectrum/units.hpp"

namespace tarnwick::cli {
namespace {

// Printed after the option list in the command's help.
constexpr const char* kSignalFooter =
    "\nInputs: a text table whose first column is the time in seconds (the rate is (n-1)/(t_last-t_first);\n"
    "each time must lie within half a sample period of t_first + i/rate), a text table of channels only\n"
    "with --rate, or a sound file (WAV PCM 16/24/32 bit, float 32/64, WAVE_FORMAT_EXTENSIBLE, FLAC, AIFF,\n"
    "... recognised by its content; channels named 1, 2, ...; samples read as fractions of full scale, so\n"
    "--scale gives full scale in the units of -u). Tables are read as for weigh. '-' reads standard input\n"
    "(copied to a temporary file first).\n"
    "Outputs: DIR/STEM.CURVE.csv (--weighted), DIR/STEM.CURVE.running.csv (--running-rms),\n"
    "DIR/STEM.CURVE.svg (--plot; .png or .pdf with --plot-format), each written under a temporary name and\n"
    "renamed when complete.\n"
    "Figures over the part from --from to --to, in m/s^2: aw (RMS), mtvv (largest running RMS over --tau),\n"
    "vdv (m/s^1.75), msdv (m/s^1.5), peak, crest_factor, mtvv_ratio, vdv_ratio; a crest factor above 9,\n"
    "an MTVV ratio above 1.5 or a VDV ratio above 1.75 is warned of (ISO 2631-1 6.2, 6.3.3).\n"
    "Exit status: 0 done, 1 an input or output failed (the others were still done), 2 usage error.";

// A finite number in full.
std::optional<double> numberOf(const std::string& text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    // The whole text must be read: "1.5s" stops at 's' and fails, "inf" and "nan" parse but are
    // not finite, and std::from_chars also refuses a leading '+' or blank.
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

Result<double> positiveNumber(const std::string& option, const std::string& text) {
    const std::optional<double> value = numberOf(text);
    // Zero is refused along with negatives: "0" and "-1" fail, "0.001" passes.
    if (!value || *value <= 0) {
        return textError(option + " takes a number above 0, not '" + text + "'");
    }
    return *value;
}

Result<double> seconds(const std::string& option, const std::string& text) {
    const std::optional<double> value = numberOf(text);
    // Zero is allowed here, as the first sample itself; only negatives fail.
    if (!value || *value < 0) {
        return textError(option + " takes seconds from the first sample (0 or more), not '" + text + "'");
    }
    return *value;
}

// "2,4" or "ax,az": numbers where an item is all digits, names otherwise.
Result<std::vector<ColumnChoice>> parseChannels(const std::string& text, bool timeColumn) {
    // Items are cut at each comma in turn; a number becomes {number, ""} and a name {0, name}, so
    // "2,ax" gives {2, ""} then {0, "ax"}.
    std::vector<ColumnChoice> channels;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty item, as in "2,,4", a leading or a trailing comma, rejects the whole list.
        if (item.empty()) {
            return textError("--channels takes a comma list of column numbers or names, not '" + text + "'");
        }
        const bool digits =
            std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            int number = 0;
            const auto read = std::from_chars(item.data(), item.data() + item.size(), number);
            // The item holds digits only, so there is no sign; "0" fails number < 1 and a number
            // too long for int sets ec.
            if (read.ec != std::errc() || number < 1) {
                return textError("--channels: columns are numbered from 1, not '" + item + "'");
            }
            // Column 1 is refused only when the table has a time column, that is, when --rate was
            // not given; with --rate every column is a channel.
            if (number == 1 && timeColumn) {
                return textError(
                    "--channels: column 1 is the time column (give --rate for a table without one)");
            }
            channels.push_back({number, {}});
        } else {
            channels.push_back({0, item});
        }
        // Checked after each item, so a list stops at the first item past kMaxTableColumns; names
        // are not matched against any header here.
        if (channels.size() > kMaxTableColumns) {
            return textError("--channels: at most " + std::to_string(kMaxTableColumns) + " channels");
        }
        if (comma == std::string::npos) {
            return channels;
        }
        start = comma + 1;
    }
}

// The outputs of one input and one curve.
struct CurvePaths {
    std::optional<std::string> weighted;
    std::optional<std::string> runningRms;
    std::optional<std::string> plot;
};

std::vector<std::vector<CurvePaths>> nameOutputs(const SignalOptions& options) {
    std::vector<std::vector<CurvePaths>> names;
    for (const std::string& input : options.inputs) {
        std::vector<CurvePaths>& curves = names.emplace_back();
        for (const CurveId curve : options.curves) {
            const std::string base = stemOf(input) + "." + lowerCase(curveName(curve));
            CurvePaths& paths = curves.emplace_back();
            if (options.weighted) {
                paths.weighted = inDirectory(options.outputDirectory, base + ".csv");
            }
            if (options.runningRms) {
                paths.runningRms = inDirectory(options.outputDirectory, base + ".running.csv");
            }
            if (options.plot) {
                paths.plot = inDirectory(options.outputDirectory,
                                         base + "." + std::string(plot::plotFormatName(options.plotFormat)));
            }
        }
    }
    return names;
}

// Every path of `names`, in order.
std::vector<std::string> everyPath(const std::vector<std::vector<CurvePaths>>& names) {
    // Lists weighted, running RMS and plot within each curve, curves within each input and inputs
    // in order, the same order in which open opens the files of an input.
    std::vector<std::string> paths;
    for (const auto& curves : names) {
        for (const CurvePaths& curve : curves) {
            for (const auto* path : {&curve.weighted, &curve.runningRms, &curve.plot}) {
                if (*path) {
                    paths.push_back(**path);
                }
            }
        }
    }
    return paths;
}

// The files of one input while it is weighed.
struct InputFiles {
    // files owns the open OutputFiles; curveFiles and plots hold one entry per curve, pointing
    // into files, or null where that output was not asked for.
    std::vector<std::unique_ptr<OutputFile>> files;               // in the order of everyPath for the input
    std::vector<std::pair<OutputFile*, OutputFile*>> curveFiles;  // weighted, running RMS
    std::vector<OutputFile*> plots;
};

// Implements the library's SignalOutputs for this command; it keeps references to the options and
// the names, so both must outlive it, as the locals of runSignal do.
class CommandOutputs final : public SignalOutputs {
public:
    CommandOutputs(const SignalOptions& options, const std::vector<std::vector<CurvePaths>>& names,
                   std::optional<Error> standardInputError)
        : options_(options),
          names_(names),
          files_(names.size()),
          standardInputError_(std::move(standardInputError)) {}

    // A standard input that could not be spooled fails only the inputs named "-", before any of
    // their files is opened; the other inputs still run.
    Result<std::vector<SignalCurveSinks>> open(std::size_t index) override {
        if (standardInputError_ && options_.inputs[index] == "-") {
            return *standardInputError_;
        }
        InputFiles& files = files_[index];
        std::vector<SignalCurveSinks> sinks;
        // A path that is not wanted gives a null pointer rather than an error; an opened file is
        // kept in files.files, so it can later be committed or discarded with the rest.
        const auto opened = [&files](const std::optional<std::string>& path) -> Result<OutputFile*> {
            if (!path) {
                return static_cast<OutputFile*>(nullptr);
            }
            auto file = std::make_unique<OutputFile>();
            if (Result<void> done = file->open(*path); !done) {
                return std::move(done).error();
            }
            files.files.push_back(std::move(file));
            return files.files.back().get();
        };
        for (const CurvePaths& paths : names_[index]) {
            Result<OutputFile*> weighted = opened(paths.weighted);
            // Each Result is passed along once an earlier one has failed, so no further file is
            // opened after the first failure and a single check of plot catches any of the three.
            Result<OutputFile*> running = weighted ? opened(paths.runningRms) : weighted;
            Result<OutputFile*> plot = running ? opened(paths.plot) : running;
            if (!plot) {
                // All the files opened so far for this input, earlier curves' included, are
                // discarded before the error is returned.
                discard(index);
                return std::move(plot).error();
            }
            files.curveFiles.emplace_back(*weighted, *running);
            files.plots.push_back(*plot);
            // The plot entry is only a flag: the plot's SVG is not streamed but comes back in
            // report.plots and is rendered in close.
            sinks.push_back({*weighted != nullptr ? &(*weighted)->sink() : nullptr,
                             *running != nullptr ? &(*running)->sink() : nullptr, *plot != nullptr});
        }
        return sinks;
    }

    // Only a successful record gets its files finished: each wanted plot is rendered (report.plots
    // and files.plots are both indexed by curve) and then every file is committed in opening
    // order. The first failure replaces report.record with its error and stops; a failed record,
    // here or earlier, has all the input's files discarded, and the input's entry is then reset,
    // releasing its OutputFiles.
    void close(std::size_t index, SignalReport& report) override {
        InputFiles& files = files_[index];
        if (report.record) {
            for (std::size_t k = 0; k < files.plots.size() && report.record; ++k) {
                if (files.plots[k] == nullptr) {
                    continue;
                }
                plot::RenderResult rendered =
                    plot::renderSvg(report.plots[k], options_.plotFormat, options_.plotSize);
                if (auto* failure = std::get_if<plot::RenderError>(&rendered)) {
                    Error error = textError(failure->message);
                    error.file = files.plots[k]->path();
                    report.record = std::move(error);
                    break;
                }
                // The rendered plot goes into the file's sink and reaches its final name only when
                // the file is committed below.
                files.plots[k]->sink().write(std::get<std::string>(rendered));
            }
            for (const auto& file : files.files) {
                if (!report.record) {
                    break;
                }
                if (Result<void> committed = file->commit(); !committed) {
                    report.record = std::move(committed).error();
                }
            }
        }
        if (!report.record) {
            discard(index);
        }
        files_[index] = InputFiles{};
    }

    // A failed input gives one "tarnwick: message" line and an entry in errors; a successful one
    // gives one row per result, with the channel named from the record's layout and the curve and
    // paths taken by the result's curve index. Warnings print as "tarnwick: INPUT: CHANNEL, CURVE:
    // warning: TEXT". All the lines of one input are gathered and passed to writeError in a single
    // call.
    void deliver(std::size_t index, SignalReport& report) override {
        const std::string& input = options_.inputs[index];
        std::string diagnostics;
        if (!report.record) {
            const std::string message = errorText(report.record.error());
            diagnostics += "tarnwick: " + message + "\n";
            errors.push_back({input, message});
        } else {
            const RecordLayout& layout = *report.record;
            for (SignalResult& result : report.results) {
                const CurvePaths& paths = names_[index][result.curve];
                SignalSummaryRow row;
                row.input = input;
                row.channel = layout.channels[result.channel];
                row.curve = options_.curves[result.curve];
                row.units = options_.unitsG ? "g" : "ms2";
                row.rateHz = layout.rateHz;
                row.fromS = report.fromS;
                row.toS = report.toS;
                row.figures = result.figures;
                row.output = paths.weighted;
                row.runningRms = paths.runningRms;
                row.plot = paths.plot;
                for (const SignalWarning& warning : result.warnings) {
                    diagnostics += "tarnwick: " + input + ": " + row.channel + ", " +
                                   std::string(curveName(row.curve)) + ": warning: " + warning.text + "\n";
                }
                row.warnings = std::move(result.warnings);
                rows.push_back(std::move(row));
            }
        }
        if (!diagnostics.empty()) {
            writeError(diagnostics);
        }
    }

    // Filled by deliver and read by runSignal after the run, for the summary and the exit status.
    std::vector<SignalSummaryRow> rows;
    std::vector<SummaryError> errors;

private:
    void discard(std::size_t index) {
        for (const auto& file : files_[index].files) {
            file->discard();
        }
    }

    const SignalOptions& options_;
    const std::vector<std::vector<CurvePaths>>& names_;
    std::vector<InputFiles> files_;
    std::optional<Error> standardInputError_;
};

}  // namespace

int runSignal(const SignalOptions& options) {
    // Two outputs of one name, or an output that is an input: nothing is written.
    const std::vector<std::vector<CurvePaths>> names = nameOutputs(options);
    const std::vector<std::string> paths = everyPath(names);
    // Stems matter only when something is written: inputs a/seat.csv and b/seat.wav both have the
    // stem "seat" and would both write seat.wk.csv in the same folder, whereas with no output
    // flags the same stem is allowed.
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        const auto [at, added] = seen.emplace(stemOf(options.inputs[i]), i);
        if (!added && !paths.empty()) {
            return usageError("signal", "the inputs " + options.inputs[at->second] + " and " +
                                            options.inputs[i] + " have the same stem '" + at->first +
                                            "', so their outputs would have the same names");
        }
    }
    RunFiles files;
    files.inputs = options.inputs;
    files.outputs = paths;
    // Unless -q, the summary goes to standard output, so a standard output that is one of the
    // inputs is rejected here, before any file is touched.
    files.reportToStandardOutput = !options.quiet;
    if (Result<void> checked = checkRunFiles(files); !checked) {
        return usageError("signal", checked.error().text);
    }
    // A standard stream closed at start is an error of the run rather than a usage error, hence
    // status 1 instead of a usage error.
    if (!succeeded(checkStandardStreams(files))) {
        return 1;
    }

    RecordOptions record;
    record.rateHz = options.rateHz;
    record.channels = options.channels;
    record.decimalComma = options.decimalComma;
    std::optional<Error> standardInputError;
    const bool readsStandardInput =
        std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end();
    // Standard input is read once into a descriptor kept in record.standardInput; a spooling
    // failure does not end the run but is kept for open to report on the "-" input alone.
    if (readsStandardInput) {
        Result<int> spooled = spoolStandardInput();
        if (spooled) {
            record.standardInput = *spooled;
        } else {
            standardInputError = spooled.error();
        }
    }
    if (options.rateHz) {
        for (const std::string& input : options.inputs) {
            // The descriptor of the spooled standard input is passed, so an input "-" is judged by
            // its content.
            if (recordKindOf(input, record.standardInput) == RecordKind::Sound) {
                return usageError("signal", "--rate is for text tables, and " + input +
                                                " is a sound file, whose rate is in its header");
            }
        }
    }
    // The output folder is created only when some output will be written.
    if (!paths.empty() && !succeeded(makeDirectories(options.outputDirectory))) {
        return 1;
    }

    SignalRequest request;
    request.curves = options.curves;
    // The samples are multiplied by --scale and, for -u g, also converted from g to m/s²; with -u
    // ms2 and --scale 2 the factor is 2.
    request.factor = options.scale * (options.unitsG ? kMetresPerSecondSquaredPerG : 1.0);
    request.record = record;
    request.fromS = options.fromS;
    request.toS = options.toS;
    request.tauS = options.tauS;
    request.unitsText = options.unitsG ? "g" : "m/s²";
    request.plotTitle = options.title;
    request.plotSize = options.plotSize;
    // outputs refers to options and names, both of which stay alive through the run below.
    CommandOutputs outputs(options, names, standardInputError);
    // The library receives outputs as its SignalOutputs and runs every input with at most
    // options.jobs at once, as -j sets.
    runSignal(request, options.inputs, options.jobs, outputs);
    // The spooled descriptor is closed only after the run, because the inputs named "-" read from
    // it.
    if (record.standardInput >= 0) {
        ::close(record.standardInput);
    }

    // The summary holds both the rows and the failed inputs; failing to write it gives 1 even when
    // every input succeeded, and otherwise 1 means at least one input failed.
    if (!options.quiet &&
        !succeeded(writeStandardOutput(formatSignalSummary(options.summary, outputs.rows, outputs.errors)))) {
        return 1;
    }
    return outputs.errors.empty() ? 0 : 1;
}

void addSignal(CLI::App& app, SignalArguments& arguments) {
    CLI::App* signal = app.add_subcommand(
        "signal", "Weigh recorded time histories: a_w, MTVV, VDV, MSDV, peak and crest factor per channel.");
    SignalOptions& options = arguments.options;
    // hardware_concurrency can return 0 when it is not known, so at least 1 is kept; being set
    // before parsing, this default is replaced by any -j.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    signal
        ->add_option("-u,--units", arguments.units,
                     "Units of the samples (after --scale): g or ms2. Required.")
        ->required();
    signal->add_option(
        "--scale", arguments.scale,
        "Multiply every sample by this first (a sensitivity); for a sound file, its full scale in "
        "the units of -u. Default 1.");
    // Each occurrence of -w takes one value and take_all keeps the values of every occurrence,
    // while allow_extra_args(false) leaves the words that follow for INPUT.
    signal
        ->add_option("-w,--weighting", arguments.weightings,
                     "Curves: wk wd wf wc we wj wb wh wm (any case) or all; the standards' filters. A comma "
                     "list, or repeat the option. Required.")
        ->required()
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
    signal->add_option("--rate", arguments.rate,
                       "Sample rate in Hz of a table without a time column: every column is then a channel.");
    signal->add_option("--channels", arguments.channels,
                       "Columns to weigh, by 1-based number or header name (2,4 or ax,az). Default: every "
                       "column but the time column.");
    signal->add_option("--from", arguments.from,
                       "Start of the part whose figures are given, in seconds from "
                       "the first sample (the filters run from the first sample).");
    signal->add_option("--to", arguments.to, "End of that part, in seconds from the first sample.");
    signal->add_option("--tau", arguments.tau, "Integration time of the running RMS in seconds (default 1).");
    signal->add_option("-d,--output-dir", options.outputDirectory,
                       "Folder for the outputs (default: the working directory); created if missing.");
    signal->add_flag("--weighted", options.weighted, "Write the weighted time history: STEM.CURVE.csv.");
    signal->add_flag("--running-rms", options.runningRms, "Write the running RMS: STEM.CURVE.running.csv.");
    signal->add_flag("--plot", options.plot,
                     "Draw the weighted time history with its running RMS and MTVV: STEM.CURVE.svg.");
    // The format text is checked against svg, png and pdf in any case; the size text is checked
    // later, in runSignalCommand.
    addPlotOptions(*signal, arguments.plotFormat, options.title, arguments.plotSize);
    signal
        ->add_option("--summary", arguments.summary,
                     "What goes to standard output: text (default), tsv or json.")
        ->check(CLI::IsMember({"text", "tsv", "json"}));
    signal
        ->add_option("-j,--jobs", options.jobs, "Inputs weighed in parallel (default: the number of cores).")
        ->check(CLI::Range(1u, 1024u));
    signal->add_flag("-q,--quiet", options.quiet, "No summary.");
    signal->add_flag("--decimal-comma", options.decimalComma,
                     "Read 0,5 as 0.5; columns are then separated by semicolons, tabs or blanks.");
    signal
        ->add_option("INPUT", options.inputs,
                     "Time histories: tables or sound files; '-' reads standard input.")
        ->required();
    signal->footer(kSignalFooter);
}

int runSignalCommand(SignalArguments& arguments) {
    SignalOptions& options = arguments.options;
    const std::string units = lowerCase(arguments.units);
    if (units != "g" && units != "ms2") {
        return usageError("signal", "unknown units '" + arguments.units + "': use g or ms2");
    }
    options.unitsG = units == "g";
    std::string problem;
    // Stores a parser's error text in problem and returns false, so that each chain stops at its
    // first bad option and reports that one.
    const auto take = [&problem](auto parsed, auto& into) {
        if (!parsed) {
            problem = parsed.error().text;
            return false;
        }
        into = *parsed;
        return true;
    };
    const std::optional<double> scale = numberOf(arguments.scale);
    // Any finite number other than 0 is accepted, negatives included; 0 would multiply every
    // sample to zero.
    if (!scale || *scale == 0) {
        return usageError("signal", "--scale takes a number other than 0, not '" + arguments.scale + "'");
    }
    options.scale = *scale;
    if (!take(parseCurves(arguments.weightings, CurveMode::exact), options.curves) ||
        !take(positiveNumber("--tau", arguments.tau), options.tauS)) {
        return usageError("signal", problem);
    }
    // Without --rate, rateHz stays empty and the first column is read as the time column.
    if (!arguments.rate.empty()) {
        double rate = 0;
        if (!take(positiveNumber("--rate", arguments.rate), rate)) {
            return usageError("signal", problem);
        }
        options.rateHz = rate;
    }
    // Parsed after --rate, because whether column 1 may be chosen depends on it.
    if (!arguments.channels.empty() &&
        !take(parseChannels(arguments.channels, !options.rateHz), options.channels)) {
        return usageError("signal", problem);
    }
    if ((!arguments.from.empty() && !take(seconds("--from", arguments.from), options.fromS)) ||
        (!arguments.to.empty() && !take(seconds("--to", arguments.to), options.toS))) {
        return usageError("signal", problem);
    }
    // The comparison uses the defaults of SignalOptions for whichever of --from and --to is
    // missing; with both given, --from 5 --to 5 is refused.
    if (options.fromS >= options.toS) {
        return usageError("signal", "--from must be before --to");
    }
    if (!arguments.plotSize.empty() && !take(parsePlotSize(arguments.plotSize), options.plotSize)) {
        return usageError("signal", problem);
    }
    // An unnamed format, including the empty text when the option is not given, becomes SVG
    // through value_or.
    options.plotFormat = plot::plotFormatNamed(arguments.plotFormat).value_or(plot::PlotFormat::Svg);
    // Anything other than json or tsv, the empty text of an option not given included, selects the
    // text summary.
    options.summary = arguments.summary == "json"  ? SummaryFormat::json
                      : arguments.summary == "tsv" ? SummaryFormat::tsv
                                                   : SummaryFormat::text;
    return runSignal(options);
}

}  // namespace tarnwick::cli
