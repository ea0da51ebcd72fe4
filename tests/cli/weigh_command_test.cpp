// `tarnwick weigh` driven as a user drives it: the real executable with
// arguments, in a new session, every file compared byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/notation.hpp"
#include "common/record_format.hpp"
#include "spectrum/units.hpp"
#include "support/program_run.hpp"
#include "support/sanitizer.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// Root of the checked-in expected files, given by the build as a macro, so the tests do not depend
// on the directory they run from.
const fs::path kData = TARNWICK_TEST_DATA;
// The order matches the curve numbers 1 to 7 that `-w` and the dialogue accept, as the usage error
// lists them, so `kCurveNames[choice - 1]` names the curve that dialogue choice `choice` weighs.
const char* const kCurveNames[] = {"wk", "wd", "wf", "wc", "we", "wj", "wb"};

// Points at band centres, within 1 % above and below them, below and above
// the band limits of every curve, and a frequency that falls.
const char* const kSmallSpectrum =
    "0.0197 1\n0.02 1.5\n0.05 2\n0.1 2.5\n0.125 3\n0.995 -3.5\n1 4\n1.0099 4.5\n12.625 5\n"
    "250 5.5\n315 6\n350 6.5\n0.5 7\n400 7.5\n450 8\n";

// Formats a level the way the dialogue's console prints its overall levels, so that a value taken
// from the JSON summary can be searched for as text in the dialogue's output.
std::string general(double value) {
    char text[notation::kMaxNumberLength];
    return std::string(text, notation::writeGeneral(text, value, 12, 4));
}

// Directory listing used to check which files a run left behind, compared against exact vectors of
// names.
std::vector<std::string> filesIn(const fs::path& dir) {
    return namesIn(dir);
}

// For each of the four unit codes, one batch run weighs all three inputs with every curve, and
// then the interactive dialogue is run once per input and curve, 3 × 7 = 21 times, for comparison.
TEST(WeighLegacy, WritesTheDialoguesFilesByteForByteForEveryCurveAndUnit) {
    const std::pair<const char*, std::string> inputs[] = {
        {"third.txt", readFile(kData / "weighting" / "third_octave" / "in.txt")},
        {"constant.txt", readFile(kData / "weighting" / "constant_bandwidth" / "in.txt")},
        {"small.txt", kSmallSpectrum},
    };
    // Units are given by code 1 to 4 both here and in the dialogue, so the two runs read the
    // magnitudes in the same units.
    for (int units = 1; units <= 4; ++units) {
        // A fresh folder for each unit code, so the `out` files of one code are never compared
        // against those of another.
        TempDir batch;
        std::vector<std::string> arguments = {
            "weigh",  "-u",        std::to_string(units), "-w",   "all", "--format",
            "legacy", "--weights", "--summary",           "json", "-d",  "out"};
        // Each input is written into the batch folder and named as a positional argument, in the
        // same order that the summary's results are read back below.
        for (const auto& [name, text] : inputs) {
            writeFile(batch / name, text);
            arguments.emplace_back(name);
        }
        const ProgramRun cli = runCommand(batch.path(), arguments);
        ASSERT_EQ(cli.exitStatus, 0) << cli.errors;
        EXPECT_EQ(
            cli.errors,
            "tarnwick: small.txt:13: warning: the frequency falls below the line before; points are weighed "
            "in file order, and with the table the pass ends at the first frequency above the curve's upper "
            "limit\ntarnwick: small.txt:6:7: warning: a magnitude below zero (-3.5): no spectrum has one; it "
            "is "
            "weighed as read\n");
        // With `--summary json`, standard output holds only the JSON document, so it parses as a
        // whole.
        const nlohmann::json summary = nlohmann::json::parse(cli.console);
        ASSERT_EQ(summary["results"].size(), 3u * 7u);

        // `row` walks the results input by input and, within an input, curve by curve; the loops
        // below must keep that order to meet the right entry.
        std::size_t row = 0;
        for (const auto& [name, text] : inputs) {
            for (int choice = 1; choice <= 7; ++choice, ++row) {
                SCOPED_TRACE(std::string(name) + " units " + std::to_string(units) + " curve " +
                             kCurveNames[choice - 1]);
                // Each dialogue run gets its own folder, because the dialogue always names its
                // weights file `wint.out`.
                TempDir dialogue;
                writeFile(dialogue / "in.txt", text);
                // The dialogue reads the input name, unit code, curve number and output name, one
                // answer after another, from standard input.
                const ProgramRun run = runProgram(dialogue.path(), "in.txt " + std::to_string(units) + " " +
                                                                       std::to_string(choice) + " out.txt\n");
                ASSERT_EQ(run.exitStatus, 0);
                // Batch outputs are named `<stem>.<curve>.txt` in legacy format. For example,
                // `third.txt` with curve 2 gives `third.wd.txt` and `third.wd.weights.txt`.
                const std::string stem = fs::path(name).stem().string() + "." + kCurveNames[choice - 1];
                EXPECT_EQ(readFile(batch / "out" / (stem + ".txt")), readFile(dialogue / "out.txt"));
                EXPECT_EQ(readFile(batch / "out" / (stem + ".weights.txt")), readFile(dialogue / "wint.out"));

                const nlohmann::json& result = summary["results"][row];
                EXPECT_EQ(result["input"], name);
                // The two positions are equal only if the whole two-line block, with both the m/s²
                // and the g level, starts where the console first shows "Overall Input Level". The
                // block therefore has to appear at that point, not just somewhere in the output.
                EXPECT_EQ(run.console.find(
                              "\n Overall Input Level = " + general(result["input_level_ms2"].get<double>()) +
                              " (m/sec^2)RMS " + "\n                     = " +
                              general(result["input_level_g"].get<double>()) + " GRMS\n"),
                          run.console.find("\n Overall Input Level = "));
                EXPECT_NE(run.console.find("\n Overall Weighted Output Level = " +
                                           general(result["weighted_level_ms2"].get<double>()) +
                                           " (m/sec^2)RMS \n"),
                          std::string::npos);
            }
        }
    }
}

// The same four records as bare pairs and as analysers write them.
TEST(WeighInput, AnalysersExportsGiveTheSameRecordsAsBarePairs) {
    // The reference spectrum in the plain whitespace-separated form. Every fixture below holds the
    // same four frequency and magnitude pairs, so each must produce the same legacy output.
    const std::string pairs = "0.5 0.0123\n1 0.25\n4 1.5e-1\n12.5 0.075\n";
    struct Fixture {
        const char* what;
        const char* name;
        std::string text;
        std::vector<std::string> options;
    };
    const Fixture fixtures[] = {
        {"CSV with a header",
         "header.csv",
         "Frequency [Hz],Acceleration [m/s^2]\n0.5,0.0123\n1,0.25\n4,1.5e-1\n12.5,0.075\n",
         {}},
        {"semicolons and decimal commas",
         "comma.csv",
         "Frequenz;Beschleunigung\n0,5;0,0123\n1;0,25\n4;1,5e-1\n12,5;0,075\n",
         {"--decimal-comma"}},
        {"tab file of four columns",
         "four.tsv",
         "f\tx\ta\ty\n0.5\t9\t0.0123\t9\n1\t9\t0.25\t9\n4\t9\t1.5e-1\t9\n12.5\t9\t0.075\t9\n",
         {"--columns", "1,3"}},
        {"CR LF line ends", "crlf.csv", "0.5,0.0123\r\n1,0.25\r\n4,1.5e-1\r\n12.5,0.075\r\n", {}},
        {"byte-order mark, comments and empty lines",
         "bom.csv",
         "\xEF\xBB\xBF# exported\n\n0.5,0.0123\n1,0.25\n# middle\n4,1.5e-1\n\n12.5,0.075\n",
         {}},
    };
    TempDir dir;
    writeFile(dir / "pairs.txt", pairs);
    // The reference output is made once, from the plain pairs; every fixture's `got.txt` is then
    // compared with it byte for byte.
    const ProgramRun expected = runCommand(dir.path(), {"weigh", "-u", "g-rms", "-w", "wk", "--format",
                                                        "legacy", "-o", "expected.txt", "pairs.txt"});
    ASSERT_EQ(expected.exitStatus, 0) << expected.errors;
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.what);
        writeFile(dir / fixture.name, fixture.text);
        std::vector<std::string> arguments = {"weigh",    "-u",     "g-rms", "-w",     "wk",
                                              "--format", "legacy", "-o",    "got.txt"};
        // Fixture options such as `--decimal-comma` or `--columns 1,3` go before the input name,
        // after the shared options.
        arguments.insert(arguments.end(), fixture.options.begin(), fixture.options.end());
        arguments.emplace_back(fixture.name);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(readFile(dir / "got.txt"), readFile(dir / "expected.txt"));
    }
}

// Reads a two-column CSV back into exact doubles. The first line must equal `header`. Each later
// line is split at its first comma, and `from_chars` has to consume each field to its end, so any
// trailing text or rounding shows up as a failed expectation or an unequal value.
std::vector<std::pair<double, double>> csvRows(const std::string& text, const std::string& header) {
    std::vector<std::pair<double, double>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, header);
    while (std::getline(lines, line)) {
        const std::size_t comma = line.find(',');
        double first = 0;
        double second = 0;
        // Parsing with `from_chars` rather than a stream keeps the check exact: the written text
        // must read back to the same double bit for bit.
        EXPECT_EQ(std::from_chars(line.data(), line.data() + comma, first).ptr, line.data() + comma) << line;
        EXPECT_EQ(std::from_chars(line.data() + comma + 1, line.data() + line.size(), second).ptr,
                  line.data() + line.size())
            << line;
        rows.emplace_back(first, second);
    }
    return rows;
}

// Visitor of the core's pass that keeps what the files should hold.
class Kept {
public:
    // The index argument is ignored; pairs are kept in the order the pass calls back, which is the
    // order their rows should have in the files.
    void weighted(std::size_t, double freq, double weight) { weights.emplace_back(freq, weight); }
    void written(std::size_t, double freq, double magnitude) { records.emplace_back(freq, magnitude); }
    std::vector<std::pair<double, double>> weights;
    std::vector<std::pair<double, double>> records;
};

// The program's CSV output and the core's own pass over the same numbers must agree exactly. This
// ties the text formatting of the output to shortest round-trip doubles.
TEST(WeighCsv, ReadsBackToTheSameDoublesAsTheCoreComputes) {
    TempDir dir;
    writeFile(dir / "seat.csv", kSmallSpectrum);
    const ProgramRun run =
        runCommand(dir.path(), {"weigh", "-u", "g-peak", "-w", "wd", "--weights", "seat.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;

    std::vector<double> freq;
    std::vector<double> amp;
    std::istringstream numbers(kSmallSpectrum);
    // Reads the same pairs the program read and applies the g-peak conversion the same way, so
    // that `weighPoints` gets the program's inputs exactly.
    for (double f = 0, a = 0; numbers >> f >> a;) {
        freq.push_back(f);
        amp.push_back(a * kGPeakFactor);
    }
    Kept kept;
    weighPoints(freq, amp, preparedTableCurve(CurveId::Wd), kept);
    const auto records = csvRows(readFile(dir / "seat.wd.csv"), "frequency_hz,weighted_ms2_rms");
    const auto weights = csvRows(readFile(dir / "seat.wd.weights.csv"), "frequency_hz,weight");
    // Guards against a vacuous pass: two empty vectors would compare equal.
    ASSERT_FALSE(kept.records.empty());
    EXPECT_EQ(records, kept.records);
    EXPECT_EQ(weights, kept.weights);
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string error;
};

// Each case must exit with status 2, print nothing on standard output and leave the prepared files
// exactly as they were. Cases with an empty `error` are rejected by the option parser itself, so
// only the shape of their message is checked.
TEST(WeighUsage, ErrorsExitWithStatusTwoOneLineAndNothingWritten) {
    // Every usage error ends with this hint, both the program's own messages and the parser's.
    const std::string hint = " Try 'tarnwick weigh --help'.\n";
    const UsageCase cases[] = {
        {"unknown option", {"weigh", "-u", "1", "-w", "wk", "--colour", "a.csv"}, ""},
        {"units missing", {"weigh", "-w", "wk", "a.csv"}, ""},
        {"weighting missing", {"weigh", "-u", "g-rms", "a.csv"}, ""},
        {"no input", {"weigh", "-u", "g-rms", "-w", "wk"}, ""},
        {"unknown units",
         {"weigh", "-u", "furlongs", "-w", "wk", "a.csv"},
         "tarnwick weigh: unknown units 'furlongs': use g-peak, g-rms, ms2-peak, ms2-rms (or 1 to 4), g-psd "
         "or "
         "ms2-psd." +
             hint},
        {"units code out of range",
         {"weigh", "-u", "5", "-w", "wk", "a.csv"},
         "tarnwick weigh: unknown units '5': use g-peak, g-rms, ms2-peak, ms2-rms (or 1 to 4), g-psd or "
         "ms2-psd." +
             hint},
        {"unknown curve",
         {"weigh", "-u", "1", "-w", "wk,wz", "a.csv"},
         "tarnwick weigh: unknown weighting 'wz': use wk, wd, wf, wc, we, wj, wb (or 1 to 7) or all." + hint},
        {"curve number out of range",
         {"weigh", "-u", "1", "-w", "8", "a.csv"},
         "tarnwick weigh: unknown weighting '8': use wk, wd, wf, wc, we, wj, wb (or 1 to 7) or all." + hint},
        {"Wh with the table",
         {"weigh", "-u", "1", "-w", "WH", "a.csv"},
         "tarnwick weigh: Wh exists only as the standards' filter, not in the band table: add --curves "
         "exact." +
             hint},
        {"-o with two inputs",
         {"weigh", "-u", "1", "-w", "wk", "-o", "x.csv", "a.csv", "b.csv"},
         "tarnwick weigh: -o/--output names one output, but 2 input(s) and 1 curve(s) give more; use "
         "-d/--output-dir." +
             hint},
        {"-o with two curves",
         {"weigh", "-u", "1", "-w", "wk", "-w", "wd", "-o", "x.csv", "a.csv"},
         "tarnwick weigh: -o/--output names one output, but 1 input(s) and 2 curve(s) give more; use "
         "-d/--output-dir." +
             hint},
        {"stems that clash",
         {"weigh", "-u", "1", "-w", "wk", "a.csv", "sub/a.txt"},
         "tarnwick weigh: the inputs a.csv and sub/a.txt have the same stem 'a', so their outputs would have "
         "the same names; tell them apart with --name, as in --name {dir}.{stem}.{curve}." +
             hint},
        {"output that is an input",
         {"weigh", "-u", "1", "-w", "wk", "-o", "sub/../a.csv", "a.csv"},
         "tarnwick weigh: the output sub/../a.csv is the input a.csv; it would be overwritten." + hint},
        {"output named like an input's output",
         {"weigh", "-u", "1", "-w", "wk", "-d", "sub", "a.csv", "sub/a.wk.csv"},
         "tarnwick weigh: the output sub/a.wk.csv is the input sub/a.wk.csv; it would be overwritten." +
             hint},
        {"columns without a comma",
         {"weigh", "-u", "1", "-w", "wk", "--columns", "2", "a.csv"},
         "tarnwick weigh: bad columns '2': give two column numbers from 1 up, as in 1,2." + hint},
        {"the same column twice",
         {"weigh", "-u", "1", "-w", "wk", "--columns", "2,2", "a.csv"},
         "tarnwick weigh: bad columns '2,2': frequency and magnitude need two different columns." + hint},
        {"channels by a number below 1",
         {"weigh", "-u", "1", "-w", "wk", "--channels", "2,0", "a.csv"},
         "tarnwick weigh: bad channels '2,0': give columns by number from 1 up or by header name, as in 2,4 "
         "or "
         "x,z." +
             hint},
        {"a channel twice",
         {"weigh", "-u", "1", "-w", "wk", "--channels", "x,2,x", "a.csv"},
         "tarnwick weigh: bad channels 'x,2,x': channel x is given twice." + hint},
        {"both columns with channels",
         {"weigh", "-u", "1", "-w", "wk", "--channels", "2", "--columns", "1,2", "a.csv"},
         "tarnwick weigh: bad columns '1,2': with --channels, give the frequency column alone, as in 1." +
             hint},
        {"-o with two channels",
         {"weigh", "-u", "1", "-w", "wk", "--channels", "1,2", "-o", "x.csv", "a.csv"},
         "tarnwick weigh: -o/--output names one output, but 1 input(s), 2 channel(s) and 1 curve(s) give "
         "more; "
         "use -d/--output-dir." +
             hint},
        {"a name with a folder",
         {"weigh", "-u", "1", "-w", "wk", "--name", "{dir}/{stem}.{curve}", "a.csv"},
         "tarnwick weigh: bad --name '{dir}/{stem}.{curve}': outputs go to the output folder (-d), so a name "
         "holds no '/'." +
             hint},
        {"an unknown field",
         {"weigh", "-u", "1", "-w", "wk", "--name", "{stem}.{axis}", "a.csv"},
         "tarnwick weigh: bad --name '{stem}.{axis}': unknown field {axis}; use {stem}, {dir}, {channel} and "
         "{curve}." +
             hint},
        {"a channel field without channels",
         {"weigh", "-u", "1", "-w", "wk", "--name", "{channel}", "a.csv"},
         "tarnwick weigh: bad --name '{channel}': {channel} names a channel of --channels, which is not "
         "given." +
             hint},
        {"names without the curve for two curves",
         {"weigh", "-u", "1", "-w", "wk,wd", "--name", "{stem}", "a.csv"},
         "tarnwick weigh: two outputs of a.csv would have the same name a.csv; with several curves, --name "
         "needs {curve}." +
             hint},
        {"names without the stem for two inputs",
         {"weigh", "-u", "1", "-w", "wk", "--name", "{dir}.{curve}", "sub/a.txt", "sub/a.wk.csv"},
         "tarnwick weigh: two outputs of sub/a.txt and of sub/a.wk.csv would have the same name sub.wk.csv; "
         "tell "
         "them apart with --name, as in --name {dir}.{stem}.{curve}." +
             hint},
        {"a bandwidth without a PSD",
         {"weigh", "-u", "g-rms", "-w", "wk", "--bandwidth", "0.25", "a.csv"},
         "tarnwick weigh: --bandwidth is the line spacing of a PSD: give it with -u g-psd or ms2-psd." +
             hint},
        {"a scale of zero",
         {"weigh", "-u", "1", "-w", "wk", "--scale", "0", "a.csv"},
         "tarnwick weigh: bad --scale '0': give a number above zero." + hint},
        {"a reference in dB that is no number",
         {"weigh", "-u", "1", "-w", "wk", "--db-ref", "1uPa", "a.csv"},
         "tarnwick weigh: bad --db-ref '1uPa': give a number above zero." + hint},
        {"lines to skip below zero",
         {"weigh", "-u", "1", "-w", "wk", "--skip-footer", "-1", "a.csv"},
         "tarnwick weigh: bad --skip-footer '-1': give a number of lines from 0 up." + hint},
        {"unknown format", {"weigh", "-u", "1", "-w", "wk", "--format", "xml", "a.csv"}, ""},
        {"no jobs", {"weigh", "-u", "1", "-w", "wk", "-j", "0", "a.csv"}, ""},
    };
    // A fresh folder per case, so that nothing one case wrote could hide the next case writing
    // nothing.
    for (const UsageCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        // Both `a.csv` and `sub/a.txt` exist, so the stem-clash case is reached. `sub/a.wk.csv`
        // exists so that it can be an input whose name equals `a.csv`'s output under `-d sub`.
        writeFile(dir / "a.csv", "1,1\n");
        writeFile(dir / "b.csv", "1,1\n");
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub" / "a.txt", "1,1\n");
        writeFile(dir / "sub" / "a.wk.csv", "1,1\n");
        const ProgramRun run = runCommand(dir.path(), row.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.console, "");
        if (row.error.empty()) {
            // CLI11's own texts: one line that names the program and ends with the hint.
            EXPECT_EQ(run.errors.rfind("tarnwick weigh: ", 0), 0u) << run.errors;
            // The first newline must be the last character, so the message is exactly one line.
            EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
            EXPECT_EQ(run.errors.substr(run.errors.size() - hint.size()), hint);
        } else {
            EXPECT_EQ(run.errors, row.error);
        }
        // The listings must be unchanged, showing that validation happens before any output or
        // folder is created.
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "b.csv", "sub"}));
        EXPECT_EQ(filesIn(dir / "sub"), (std::vector<std::string>{"a.txt", "a.wk.csv"}));
    }
}

// Each help or version request must exit 0, write nothing to standard error, and show its marker
// text on standard output.
TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, "weigh"},
        {{"weigh", "--help"}, "--units"},
        {{"curves", "--help"}, "--format"},
        {{"--version"}, "tarnwick " TARNWICK_VERSION "\n"},
        {{"help"}, "Run 'tarnwick help COMMAND'"},
        {{"help", "weigh"}, "Usage: tarnwick weigh [OPTIONS] INPUT..."},
        {{"help", "weigh"}, "--skip-footer"},
        {{"help", "assess"}, "--db-ref"},
        {{"help", "curves"}, "Usage: tarnwick curves"},
    };
    TempDir dir;
    for (const auto& [arguments, shown] : cases) {
        // Only the first argument is traced, so the two `help weigh` rows share one trace label.
        SCOPED_TRACE(arguments.front());
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_NE(run.console.find(shown), std::string::npos) << run.console;
    }
    // --version says which dialogue the program serves, as its banner names it.
    const ProgramRun dialogue = runProgram(dir.path(), "");
    const std::string banner = "tarnwick - version 1.0, December 28, 2004 ";
    EXPECT_NE(dialogue.console.find(banner), std::string::npos) << dialogue.console;
    // The banner begins with "tarnwick - ", 11 characters, and ends with a space, so `substr(11,
    // size - 12)` keeps the text between them. This way `--version` quotes the dialogue's banner
    // without its leading program name or its trailing space.
    EXPECT_EQ(runCommand(dir.path(), {"--version"}).console,
              "tarnwick " TARNWICK_VERSION
              "\nThe console dialogue (tarnwick with no arguments) is that of its " +
                  banner.substr(11, banner.size() - 12) + ", byte for byte.\n");
    // `help` takes at most one known command; an unknown command or two commands is a usage error
    // with status 2.
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"help", "frob"}, std::vector<std::string>{"help", "weigh", "assess"}}) {
        const ProgramRun wrong = runCommand(dir.path(), help);
        EXPECT_EQ(wrong.exitStatus, 2);
        EXPECT_EQ(wrong.console, "");
    }
    const ProgramRun unknown = runCommand(dir.path(), {"frobnicate"});
    EXPECT_EQ(unknown.exitStatus, 2);
    const std::string hint = " Try 'tarnwick --help'.\n";
    ASSERT_GT(unknown.errors.size(), hint.size());
    EXPECT_EQ(unknown.errors.substr(unknown.errors.size() - hint.size()), hint);
    // None of these requests may create a file in the folder.
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

// `-` as input reads standard input and `-o -` writes standard output. The folder must stay empty.
TEST(WeighPipe, ReadsStandardInputAndWritesStandardOutput) {
    TempDir dir;
    const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "-o", "-", "-"},
                                      "frequency,amplitude\n1,1\n1.25,2\n");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // `gain[17]` and `gain[18]` are the table's 1 Hz and 1.25 Hz bands. The table starts at 0.02
    // Hz in third-octave steps, so 1 Hz is the eighteenth band. Each input point lies on a band
    // centre and takes that band's gain.
    const WeightingCurve wk = preparedTableCurve(CurveId::Wk);
    char line[kMaxRecordLength];
    EXPECT_EQ(run.console, "frequency_hz,weighted_ms2_rms\n" +
                               std::string(line, formatCsvPair(line, 1.0, 1.0 * wk.gain[17])) +
                               std::string(line, formatCsvPair(line, 1.25, 2.0 * wk.gain[18])));
    EXPECT_TRUE(filesIn(dir.path()).empty());

    // Unit code 4 and curve 1 name ms2-rms and Wk by number, in the order the usage messages list
    // them. In legacy format to standard output, the single record has no trailing line end.
    const ProgramRun legacy = runCommand(
        dir.path(), {"weigh", "-u", "4", "-w", "1", "--format", "legacy", "-o", "-", "-"}, "1 1\n");
    EXPECT_EQ(legacy.console, "\r\n       1.00 \t  4.8250e-001");  // 1 m/s² at 1 Hz times 0.48250
}

// The band levels of a small spectrum, whole files in both formats. The
// expected texts were made with Python's floats, whose pow, sqrt and
// shortest repr are those of the C library: band n spans 10^((2n - 1)/20)
// to 10^((2n + 1)/20) Hz; every point lies within 1 % above a band centre
// of the table, so its weight is the band's Wk gain 10^(dB/20) (-6.43,
// -6.33 and -6.29 dB at 0.8, 1 and 1.25 Hz); a level is the square root of
// the sum of the squared magnitudes of the band's lines, in file order.
TEST(WeighBands, WritesEachBandWithItsEdgesLinesAndLevels) {
    // Worked example for the 1.25 Hz band: 1.25 Hz and 1.26 Hz both lie in it, because 1.26 is
    // within 1 % above 1.25. Its level is sqrt(2² + 0.5²) = sqrt(4.25) ≈ 2.0616, and its weighted
    // level is that times 10^(-6.29/20) ≈ 0.4847, giving ≈ 0.9993.
    TempDir dir;
    writeFile(dir / "seat.csv", "f,a\n0.8,3\n1,1\n1.25,2\n1.26,0.5\n");
    const std::pair<const char*, std::string> formats[] = {
        {"csv",
         "centre_hz,lower_hz,upper_hz,lines,rms_ms2,weighted_rms_ms2\n"
         "0.8,0.7079457843841379,0.8912509381337456,1,3,1.4309394423576645\n"
         "1,0.8912509381337456,1.1220184543019633,1,1,0.4825029800597099\n"
         "1.25,1.1220184543019633,1.4125375446227544,2,2.0615528128088303,0.9992967271339032\n"},
        {"legacy",
         "          0.8        0.7079        0.8913         1   3.0000e+000   1.4309e+000 \r\n"
         "            1        0.8913         1.122         1   1.0000e+000   4.8250e-001 \r\n"
         "         1.25         1.122         1.413         2   2.0616e+000   9.9930e-001 \r\n"},
    };
    for (const auto& [format, expected] : formats) {
        SCOPED_TRACE(format);
        // `-d` names a folder after the format, so the two runs write to different places. `-q`
        // suppresses the console summary.
        const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "--bands",
                                                       "--format", format, "-q", "-d", format, "seat.csv"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        // Band files take `.csv` in csv format and `.txt` in legacy format, as with the other
        // outputs.
        const std::string name =
            std::string("seat.wk.bands.") + (format == std::string("csv") ? "csv" : "txt");
        EXPECT_EQ(readFile(dir / format / name), expected);
    }
}

// One good and one missing input with two curves give two results and one error. Any failed input
// makes the exit status 1, while the good input is still weighed.
TEST(WeighSummary, JsonNamesEveryResultAndEveryFailedInput) {
    TempDir dir;
    writeFile(dir / "seat.csv", "f,a\n1,1\n2,1\n");
    const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "--summary",
                                                   "json", "-j", "2", "seat.csv", "gone.csv"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "tarnwick: gone.csv: cannot open: No such file or directory\n");
    const nlohmann::json summary = nlohmann::json::parse(run.console);
    EXPECT_EQ(summary["version"], TARNWICK_VERSION);
    ASSERT_EQ(summary["results"].size(), 2u);
    const nlohmann::json& wk = summary["results"][0];
    EXPECT_EQ(wk["input"], "seat.csv");
    EXPECT_EQ(wk["curve"], "Wk");
    EXPECT_EQ(wk["units"], "ms2-rms");
    EXPECT_EQ(wk["header_lines"], 1);
    EXPECT_EQ(wk["records"], 2);
    EXPECT_EQ(wk["weighted_points"], 2);
    // Two lines of magnitude 1 give an input level of sqrt(1² + 1²) = sqrt(2), compared exactly.
    EXPECT_EQ(wk["input_level_ms2"].get<double>(), std::sqrt(2.0));
    EXPECT_EQ(wk["output"], "seat.wk.csv");
    // Without `--weights` no weights file is written, and the key is null rather than absent.
    EXPECT_TRUE(wk["weights"].is_null());
    EXPECT_EQ(summary["results"][1]["curve"], "Wd");
    ASSERT_EQ(summary["errors"].size(), 1u);
    EXPECT_EQ(summary["errors"][0]["input"], "gone.csv");
    EXPECT_EQ(summary["errors"][0]["message"], "gone.csv: cannot open: No such file or directory");
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

struct BadInputCase {
    const char* what;
    std::string text;
    std::string error;
};

// Each bad input is reported with its file, line and character column, while `good.csv` in the
// same run is still weighed and written. Only `good.wk.csv` is added, so the bad input leaves no
// output.
TEST(WeighBadInput, IsNamedWithItsPlaceWhileTheOtherInputsAreDone) {
    const BadInputCase cases[] = {
        {"text after the data has begun", "f,a\n1,1\n2,2\nend of data\n",
         "bad.csv:4:1: expected a number in column 1, found 'end'; if this last line is a total or an end "
         "mark, "
         "--skip-footer 1 ignores it"},
        {"a line with too few columns", "1,1\n2\n", "bad.csv:2:2: line has 1 column, column 2 was asked for"},
        {"infinity", "1,1\n2,inf\n", "bad.csv:2:3: inf is not a measurement: 'inf'"},
        {"not a number", "1,1\nnan,2\n", "bad.csv:2:1: nan is not a measurement: 'nan'"},
        {"beyond the range of a double", "1,1\n2,1e999\n", "bad.csv:2:3: value out of range: '1e999'"},
        {"a workbook", std::string("PK\x03\x04\x14\x00", 6),
         "bad.csv: this is a zip archive, such as a workbook (.xlsx or .ods), not text: open it in its "
         "spreadsheet program and save the sheet as CSV"},
        {"an empty file", "", "bad.csv: no record: 0 header line(s) and no line of numbers"},
    };
    for (const BadInputCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "bad.csv", row.text);
        writeFile(dir / "good.csv", "1,1\n2,2\n");
        const ProgramRun run = runCommand(
            dir.path(), {"weigh", "-u", "4", "-w", "wk", "--summary", "json", "bad.csv", "good.csv"});
        EXPECT_EQ(run.exitStatus, 1);
        // Standard error holds just this one line, prefixed with the program name; the summary
        // repeats the same text without the prefix.
        EXPECT_EQ(run.errors, "tarnwick: " + row.error + "\n");
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bad.csv", "good.csv", "good.wk.csv"}));
        const nlohmann::json summary = nlohmann::json::parse(run.console);
        EXPECT_EQ(summary["results"].size(), 1u);
        EXPECT_EQ(summary["errors"][0]["message"], row.error);
    }
}

// An unopenable file and a directory are both reported with the system's reason. `-j 1` fixes the
// order of the two messages on standard error to the order of the inputs.
TEST(WeighBadInput, FilesThatCannotBeReadAreNamedWithTheSystemsReason) {
    TempDir dir;
    fs::create_directory(dir / "folder.csv");
    writeFile(dir / "good.csv", "1,1\n");
    const ProgramRun run = runCommand(
        dir.path(), {"weigh", "-u", "4", "-w", "wk", "-j", "1", "missing.csv", "folder.csv", "good.csv"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "tarnwick: missing.csv: cannot open: No such file or directory\n"
              "tarnwick: folder.csv: cannot read: Is a directory\n");
    // The good input after the failing ones is still written, and the directory input leaves no
    // output.
    EXPECT_TRUE(fs::exists(dir / "good.wk.csv"));
    EXPECT_FALSE(fs::exists(dir / "folder.wk.csv"));
}

// The input is 2000 lines, well over 4 KiB of output, so the write fails part-way. The earlier
// `seat.wk.csv` must survive whole, and no partly written or temporary file may remain.
TEST(WeighOutput, AWriteFailureLeavesNoPartialFileAndTheEarlierOneSurvives) {
    TempDir dir;
    std::string spectrum;
    for (int i = 1; i <= 2000; ++i) {
        spectrum += std::to_string(i * 0.1) + ",1\n";
    }
    writeFile(dir / "seat.csv", spectrum);
    writeFile(dir / "seat.wk.csv", "an earlier result\n");
    // Files may not grow beyond 4 KiB: the new output fails part-way.
    const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "seat.csv"}, {}, 4096);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "tarnwick: seat.wk.csv: cannot write: File too large\n");
    EXPECT_EQ(readFile(dir / "seat.wk.csv"), "an earlier result\n");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"seat.csv", "seat.wk.csv"}));

    // `/dev/full` exists only on some systems. Where it does, every write fails with ENOSPC, and
    // the program must report that as a write error with status 1.
    if (fs::exists("/dev/full")) {
        const ProgramRun full =
            runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "-o", "/dev/full", "seat.csv"});
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_EQ(full.errors, "tarnwick: /dev/full: cannot write: No space left on device\n");
    }
}

// Checks `curves` in two ways: the listing of every curve against the checked-in files, and the
// CSV table for two chosen curves.
TEST(Curves, WritesTheDialoguesListingsAndOneCsvTable) {
    const fs::path expected = kData / "curves";
    TempDir dir;
    const ProgramRun all = runCommand(dir.path(), {"curves", "-d", "listings"});
    EXPECT_EQ(all.exitStatus, 0) << all.errors;
    for (const char* curve : kCurveNames) {
        SCOPED_TRACE(curve);
        const std::string name = std::string(curve) + ".out";
        EXPECT_EQ(readFile(dir / "listings" / name), readFile(expected / name));
    }
    // Curve names are accepted in any case, so `WB` selects Wb, and a single curve may go to
    // standard output.
    const ProgramRun one = runCommand(dir.path(), {"curves", "-w", "WB", "-o", "-"});
    EXPECT_EQ(one.console, readFile(expected / "wb.out"));

    const ProgramRun csv = runCommand(dir.path(), {"curves", "--format", "csv", "-w", "wk,wf", "-o", "-"});
    EXPECT_EQ(csv.exitStatus, 0) << csv.errors;
    // One header line plus one row per band, with 44 bands from 0.02 Hz to 400 Hz for each of the
    // two curves.
    EXPECT_EQ(std::count(csv.console.begin(), csv.console.end(), '\n'), 1 + 2 * 44);
    EXPECT_EQ(csv.console.rfind("curve,frequency_hz,gain,gain_db\nWk,0.02,", 0), 0u);
    char row[64];
    // The 1 Hz row of Wk carries its dB value as listed and the gain 10^(-6.33/20) in shortest
    // form, about 0.4825.
    const std::string band17 =
        "\nWk,1," + std::string(row, formatShortest(row, std::pow(10.0, -6.33 / 20.0))) + ",-6.33\n";
    EXPECT_NE(csv.console.find(band17), std::string::npos);
    EXPECT_NE(csv.console.find("\nWf,400,"), std::string::npos);

    // In the default listing format, two curves cannot go to one named output, so this is a usage
    // error. The CSV format above puts both curves into one table.
    const ProgramRun two = runCommand(dir.path(), {"curves", "-w", "wk,wd", "-o", "-"});
    EXPECT_EQ(two.exitStatus, 2);
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// A spectrum large enough to be weighed in parts (one input, two threads)
// gives exactly the files and levels of one pass, also where the frequency
// falls and where the pass ends above the upper limit.
TEST(WeighInParts, WritesTheSameFilesAndLevelsAsOnePass) {
    // The run with `-j 1` and the run with `-j 2` must give the same files byte for byte and the
    // same summary apart from the folder name.
    TempDir dir;
    std::string text = "f,a\n";
    for (int i = 0; i < 300000; ++i) {
        // Worked numbers: i = 0 gives 0.001 Hz and i = 299999 gives 330.0 Hz. At i = 150000 the
        // frequency drops from about 165 Hz to 0.05 Hz.
        const double f = i == 150000 ? 0.05 : 0.001 + i * 0.0011;  // one fall; ends near 330 Hz
        text += std::to_string(f) + "," + std::to_string(0.001 * (1 + i % 97)) + "\n";
    }
    writeFile(dir / "big.csv", text);
    for (const char* format : {"csv", "legacy"}) {
        SCOPED_TRACE(format);
        std::string summaries[2];
        for (int jobs = 1; jobs <= 2; ++jobs) {
            const ProgramRun run =
                runCommand(dir.path(), {"weigh", "-u", "g-rms", "-w", "wk,wd", "--weights", "--bands",
                                        "--format", format, "--summary", "json", "-j", std::to_string(jobs),
                                        "-d", std::string(format) + std::to_string(jobs), "big.csv"});
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
            summaries[jobs - 1] = run.console;
        }
        // The same summary but for the folder of the outputs.
        const std::string one = std::string(format) + "1";
        const std::string two = std::string(format) + "2";
        std::string oneThread = summaries[0];
        // Every quoted path that starts with `csv1/` (or `legacy1/`) is rewritten to start with
        // the other folder's name. The search resumes at the replaced spot, which no longer
        // matches, so the loop ends.
        for (std::size_t at = oneThread.find('"' + one + '/'); at != std::string::npos;
             at = oneThread.find('"' + one + '/', at)) {
            oneThread.replace(at + 1, one.size(), two);
        }
        EXPECT_EQ(summaries[1], oneThread);
        // Two curves, each with a spectrum, a weights and a bands file, make six files. `--summary
        // json` alone writes nothing to the folder.
        EXPECT_EQ(filesIn(dir / one).size(), 6u);  // spectrum, weights and bands of two curves
        for (const auto& entry : fs::directory_iterator(dir / one)) {
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_EQ(readFile(dir / two / entry.path().filename()), readFile(entry.path()));
        }
    }
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// A run ended by a signal while it writes leaves no temporary file, and an
// earlier output of the same name stays as it was. The run is held in the
// middle of its writing: its weighted spectrum goes to a FIFO that the test
// opens but never reads, so the run blocks once the pipe is full, with the
// temporary weights file open.
TEST(WeighOutput, ARunEndedByASignalLeavesNoTemporaryFile) {
    // The spectrum of 20000 lines makes a weighted output far larger than the pipe can buffer, so
    // the writer must block before it is done.
    TempDir dir;
    std::string spectrum;
    for (int i = 1; i <= 20000; ++i) {
        spectrum += std::to_string(i * 0.01) + ",1\n";
    }
    writeFile(dir / "seat.csv", spectrum);
    writeFile(dir / "seat.wk.weights.csv", "an earlier result\n");
    const fs::path fifo = dir / "spectrum.fifo";
    // The FIFO takes the place of the `-o` output. Opening it for reading first, without blocking,
    // lets the child open it for writing without waiting for a reader.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    // The program is started by hand rather than through the helpers, so that the test holds its
    // process id and can signal it while it is still running.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        if (::chdir(dir.path().c_str()) != 0) {
            ::_exit(126);
        }
        // All three standard streams go to `/dev/null`, so the child cannot block on, or write
        // into, the test's own terminal.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(TARNWICK_EXECUTABLE, "tarnwick", "weigh", "-u", "4", "-w", "wk", "--weights", "-o",
                "spectrum.fifo", "seat.csv", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Lists the files in the test folder whose names end in `.tmp`, which is how a temporary
    // output shows up.
    const auto temporaryFiles = [&] {
        std::vector<std::string> found;
        for (const std::string& name : filesIn(dir.path())) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
                found.push_back(name);
            }
        }
        return found;
    };
    // Polls for up to about three seconds, in 1 ms steps, until the run has created its temporary
    // file.
    for (int wait = 0; wait < 3000 && temporaryFiles().empty(); ++wait) {
        ::usleep(1000);
    }
    // Exactly one temporary file must exist while the run is held.
    EXPECT_EQ(temporaryFiles().size(), 1u);
    ::usleep(20000);  // the run is now blocked on the full pipe
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(reader);
    // The child must have died from SIGTERM itself, not exited. The temporary file must then be
    // gone and the earlier weights file unchanged.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(readFile(dir / "seat.wk.weights.csv"), "an earlier result\n");
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// A spectrum of several reads of the file (the reader reads 1 MiB at a
// time), with a fall and points above the upper limit of Wd and Wf: their
// passes end in a later block and in the first one.
std::string severalBlocks() {
    std::string text = "f,a\n";
    for (int i = 0; i < 300000; ++i) {
        const double f = i == 150000 ? 0.05 : 0.001 + i * 0.0011;
        text += std::to_string(f) + "," + std::to_string(0.001 * (1 + i % 97)) + "\n";
    }
    return text;
}

// The summary without its plots, with `folder` standing for the outputs' folder.
nlohmann::json comparableSummary(const std::string& console, const std::string& folder) {
    // Only the whole-table run has `--plot`, so the `plot` key is dropped before the comparison.
    nlohmann::json summary = nlohmann::json::parse(console);
    for (nlohmann::json& row : summary["results"]) {
        row.erase("plot");
        // Each of these paths must start with `folder/`, and that prefix is replaced by `OUT`. For
        // example, `csv-table/big.wk.csv` becomes `OUT/big.wk.csv`.
        for (const char* key : {"output", "weights", "bands"}) {
            const std::string path = row[key].get<std::string>();
            EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
            row[key] = "OUT" + path.substr(folder.size());
        }
    }
    return summary;
}

// An input weighed while it is read, block by block, with and without
// threads, gives the files and levels of the pass over the whole table that
// a plot needs.
TEST(WeighWhileReading, GivesTheFilesAndLevelsOfTheWholeTable) {
    TempDir dir;
    writeFile(dir / "big.csv", severalBlocks());
    for (const char* format : {"csv", "legacy"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> common = {"weigh",    "-u",        "g-peak",  "-w",
                                                 "wk,wd,wf", "--weights", "--bands", "--format",
                                                 format,     "--summary", "json"};
        // `--plot` makes the program hold the whole table. Its run is the reference for the
        // block-by-block runs with one and two jobs.
        const std::string table = std::string(format) + "-table";
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--plot", "-j", "1", "-d", table, "big.csv"});
        const ProgramRun whole = runCommand(dir.path(), arguments);
        ASSERT_EQ(whole.exitStatus, 0) << whole.errors;
        EXPECT_EQ(whole.errors,
                  "tarnwick: big.csv:150002: warning: the frequency falls below the line before; points are "
                  "weighed in file order, and with the table the pass ends at the first frequency above the "
                  "curve's upper limit\n");
        const nlohmann::json expected = comparableSummary(whole.console, table);
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(jobs);
            const std::string streamed = std::string(format) + "-j" + jobs;
            arguments = common;
            arguments.insert(arguments.end(), {"-j", jobs, "-d", streamed, "big.csv"});
            const ProgramRun run = runCommand(dir.path(), arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
            EXPECT_EQ(run.errors, whole.errors);
            EXPECT_EQ(comparableSummary(run.console, streamed), expected);
            // Three curves, each with spectrum, weights and bands files, make nine. The reference
            // folder also holds the plots, so the comparison goes by the names in the streamed
            // folder.
            EXPECT_EQ(filesIn(dir / streamed).size(), 9u);  // spectrum, weights and bands of three curves
            for (const std::string& name : filesIn(dir / streamed)) {
                SCOPED_TRACE(name);
                EXPECT_EQ(readFile(dir / streamed / name), readFile(dir / table / name));
            }
        }
    }
}

// A fault found after blocks of the input were weighed and written leaves
// no file of that input, not even a temporary one, and an earlier output of
// the same name stays; the other inputs are done.
TEST(WeighWhileReading, AFaultLateInTheInputLeavesNoOutputOfIt) {
    TempDir dir;
    writeFile(dir / "big.csv", severalBlocks() + "1,1\n2,oops\n");
    writeFile(dir / "big.wk.csv", "an earlier result\n");
    writeFile(dir / "good.csv", "1,1\n2,2\n");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const ProgramRun run = runCommand(
            dir.path(), {"weigh", "-u", "4", "-w", "wk", "--weights", "-j", jobs, "big.csv", "good.csv"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "tarnwick: big.csv:300003:3: expected a number in column 2, found 'oops'\n");
        EXPECT_EQ(readFile(dir / "big.wk.csv"), "an earlier result\n");
        // `big.csv` leaves neither a spectrum nor a weights file, and the earlier `big.wk.csv`
        // keeps its text; `good.csv` gets both of its files.
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"big.csv", "big.wk.csv", "good.csv",
                                                                 "good.wk.csv", "good.wk.weights.csv"}));
    }
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// An output that is a link to an input is found before anything is written,
// whether the output folder is read as a listing of names or each output is
// looked at on its own (a folder of many entries, or of a name beyond ASCII).
TEST(WeighUsage, AnOutputLinkedToAnInputIsFoundInAnyFolder) {
    struct Row {
        const char* what;
        std::vector<std::string> otherFiles;
    };
    // One hundred extra entries, so the output folder holds many more names than there are
    // outputs.
    std::vector<std::string> many;
    for (int k = 0; k < 100; ++k) {
        many.push_back("other" + std::to_string(k) + ".csv");
    }
    const Row rows[] = {
        {"a few entries", {"x.csv"}},
        {"many more entries than outputs", many},
        {"a name beyond ASCII", {"\xC3\xA9t\xC3\xA9.csv"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "b.csv", "1,1\n");
        fs::create_directory(dir / "sub");
        for (const std::string& name : row.otherFiles) {
            writeFile(dir / "sub" / name, "1,1\n");
        }
        // `sub/b.wk.csv` is a relative link back to `b.csv`, so writing `b.csv`'s Wk output under
        // `-d sub` would overwrite its own input through the link.
        fs::create_symlink("../b.csv", dir / "sub" / "b.wk.csv");
        const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "-d", "sub", "b.csv"});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.errors,
                  "tarnwick weigh: the output sub/b.wk.csv is the input b.csv; it would be overwritten. Try "
                  "'tarnwick weigh --help'.\n");
        // The input keeps its content, and `sub` still holds the extra files plus the link and
        // nothing more.
        EXPECT_EQ(readFile(dir / "b.csv"), "1,1\n");
        EXPECT_EQ(filesIn(dir / "sub").size(), row.otherFiles.size() + 1);
    }
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

TEST(WeighChannels, EachChannelIsWeighedAsItsOwnColumnAndNamedInTheSummary) {
    TempDir dir;
    writeFile(dir / "xyz.csv", "f,x,y,z\nHz,m/s2,m/s2,m/s2\n1,0.5,0.25,2\n1.25,1,-0.5,4\n1.6,2,1,8\n");
    // Each channel alone, as --columns reads it: the files to match.
    for (const char* column : {"2", "3", "4"}) {
        // Each channel is weighed alone through `--columns 1,N` into folder `colN`. These files
        // are what the `--channels` runs must reproduce.
        const ProgramRun alone = runCommand(
            dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "-q", "-d", std::string("col") + column,
                         "--columns", std::string("1,") + column, "xyz.csv"});
        ASSERT_EQ(alone.exitStatus, 0) << alone.errors;
    }
    const char* const names[] = {"x", "y", "z"};
    // Read as it streams, and whole (a plot), by name and from standard input by number.
    const std::vector<std::vector<std::string>> runs = {
        {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "--channels", "x,y,z", "--summary", "json", "-d", "out",
         "xyz.csv"},
        {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "--channels", "x,y,z", "--summary", "json", "-d", "out",
         "--plot", "xyz.csv"},
        {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "--channels", "2,3,4", "--summary", "json", "-d", "out",
         "--name", "{channel}.{stem}.{curve}", "-"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.back() + (arguments.size() > 13 ? " " + arguments[12] : ""));
        // All three runs write to `out`, so it is cleared first to keep one run's files from
        // satisfying another.
        fs::remove_all(dir / "out");
        const bool fromStandardInput = arguments.back() == "-";
        const ProgramRun run =
            runCommand(dir.path(), arguments, fromStandardInput ? readFile(dir / "xyz.csv") : std::string());
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        const std::string input = fromStandardInput ? "-" : "xyz.csv";
        // In "1.25,1,-0.5,4" the minus sign is character 8, and the warning names the channel it
        // was found in.
        const std::string warning = input +
                                    ":4:8: warning: a magnitude below zero (-0.5): no spectrum has one; "
                                    "it is weighed as read (channel y)";
        EXPECT_EQ(run.errors, "tarnwick: " + warning + "\n");
        const nlohmann::json summary = nlohmann::json::parse(run.console);
        ASSERT_EQ(summary["results"].size(), 6u);
        ASSERT_EQ(summary["warnings"].size(), 1u);
        EXPECT_EQ(summary["warnings"][0]["message"], warning);
        for (std::size_t c = 0; c < 3; ++c) {
            for (const char* curve : {"wk", "wd"}) {
                // Results come channel by channel and, within a channel, Wk before Wd. So channel
                // c's Wk result is at index 2c and its Wd result at 2c + 1.
                const nlohmann::json& result = summary["results"][2 * c + (curve[1] == 'k' ? 0 : 1)];
                EXPECT_EQ(result["channel"], names[c]);
                EXPECT_EQ(result["header_lines"], 2);
                // From standard input the stem is `stdin` and, with the pattern
                // `{channel}.{stem}.{curve}`, the channel is its column number. For example,
                // column 3 with Wd gives `3.stdin.wd.csv`.
                const std::string name = fromStandardInput
                                             ? std::to_string(c + 2) + ".stdin." + curve + ".csv"
                                             : std::string("xyz.") + names[c] + "." + curve + ".csv";
                EXPECT_EQ(result["output"], "out/" + name);
                EXPECT_EQ(readFile(dir / "out" / name), readFile(dir / ("col" + std::to_string(c + 2)) /
                                                                 (std::string("xyz.") + curve + ".csv")));
            }
        }
    }
    // The text summary gains a channel column; one channel by number has its header name.
    const ProgramRun text = runCommand(
        dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "--channels", "4", "-d", "one", "xyz.csv"});
    ASSERT_EQ(text.exitStatus, 0) << text.errors;
    // Only the header line of the text summary is compared; it must include the channel column.
    EXPECT_EQ(text.console.substr(0, text.console.find('\n')),
              "input    channel  curve  header  records  weighted  skipped  input_ms2  input_g  weighted_ms2 "
              " output");
    // Channel 4 given by number takes its header name `z` in the output name.
    EXPECT_TRUE(fs::exists(dir / "one" / "xyz.z.wk.csv"));
    // Without channels the key is null.
    const ProgramRun plain = runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "--summary",
                                                     "json", "-d", "plain", "--columns", "1,4", "xyz.csv"});
    // A plain `--columns` run has no channel, and its summary reports null for the key.
    EXPECT_TRUE(nlohmann::json::parse(plain.console)["results"][0]["channel"].is_null());
}

// Two inputs both named `spectrum.csv` would clash. The `{dir}` field adds their folder names, and
// the two inputs differ in value so that each output can be traced to its own input.
TEST(WeighNames, FoldersOfTheSameExportNameAreToldApartByTheirFolder) {
    TempDir dir;
    for (const char* folder : {"seat", "floor"}) {
        fs::create_directory(dir / folder);
        writeFile(dir / folder / "spectrum.csv", std::string("1,") + (folder[0] == 's' ? "1" : "2") + "\n");
    }
    const ProgramRun run =
        runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "-q", "-d", "out", "--name",
                                "{dir}.{stem}.{curve}", "seat/spectrum.csv", "floor/spectrum.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(filesIn(dir / "out"),
              (std::vector<std::string>{"floor.spectrum.wk.csv", "seat.spectrum.wk.csv"}));
    EXPECT_NE(readFile(dir / "out" / "floor.spectrum.wk.csv"),
              readFile(dir / "out" / "seat.spectrum.wk.csv"));
}

// A spectrum of `records` lines from 1 Hz up within the band limits of Wk
// (so that a plot keeps every point), made quickly.
std::string spectrumOf(std::size_t records) {
    // The longest line, "400.9998,1\n", is 11 bytes, so 12 bytes per record is enough to reserve.
    std::string text;
    text.reserve(records * 12);
    char line[32];
    for (std::size_t i = 0; i < records; ++i) {
        const int length =
            std::snprintf(line, sizeof line, "%.4f,1\n", 1.0 + static_cast<double>(i) * 0.0002);
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

// Limits the address space of the program to `bytes`.
std::function<void()> memoryLimit(rlim_t bytes) {
    // The soft and hard limits are set alike, so the limited program cannot raise its own limit
    // again.
    return [bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    };
}

// Under a memory limit, an input whose records (and plot) do not fit is an
// error of its own; the other inputs of the batch are done and summed up.
// Two million records take 32 MB as a table and over 64 MB more for the
// plot's points: within 80 MB the table fits, the plot does not. (Not
// under AddressSanitizer, which reserves terabytes of address space.)
TEST(WeighMemory, AnInputThatDoesNotFitIsAnErrorOfItsOwn) {
#ifdef TARNWICK_UNDER_SANITIZER
    GTEST_SKIP() << "an address space limit cannot hold AddressSanitizer's shadow memory";
#endif
    TempDir dir;
    // `big.csv` cannot be held under the limit below; `small.csv` is the input that must still be
    // done.
    writeFile(dir / "big.csv", spectrumOf(2'000'000));
    writeFile(dir / "small.csv", "1,1\n2,2\n");
    const ProgramRun run = runCommandSetUp(
        dir.path(),
        {"weigh", "-u", "4", "-w", "wk", "--plot", "-j", "1", "--summary", "json", "big.csv", "small.csv"},
        memoryLimit(rlim_t{80} << 20));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "tarnwick: big.csv: not enough memory to hold 2000000 records\n");
    const nlohmann::json summary = nlohmann::json::parse(run.console);
    ASSERT_EQ(summary["results"].size(), 1u);
    EXPECT_EQ(summary["results"][0]["input"], "small.csv");
    ASSERT_EQ(summary["errors"].size(), 1u);
    EXPECT_EQ(summary["errors"][0]["message"], "big.csv: not enough memory to hold 2000000 records");
    // `small.csv` gets both its spectrum and its plot. `big.csv` leaves no file at all.
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"big.csv", "small.csv", "small.wk.csv", "small.wk.svg"}));

    // Within 48 MB not even the table fits, and assess names the input.
    const ProgramRun assess =
        runCommandSetUp(dir.path(), {"assess", "-u", "4", "--z", "big.csv", "--x", "small.csv"},
                        memoryLimit(rlim_t{48} << 20));
    EXPECT_EQ(assess.exitStatus, 1);
    EXPECT_EQ(assess.errors, "tarnwick: big.csv: not enough memory to hold 2000000 records\n");
    EXPECT_EQ(assess.console, "");
}

// `-j 48` where no thread can be started (each would reserve a stack of
// 1 GiB within an address space of 512 MiB): every input is done on the
// threads there are, with the files and figures of `-j 1`. (Not under
// AddressSanitizer, as above.)
TEST(WeighThreads, MoreJobsThanThreadsThatCanStartStillDoEveryInput) {
#ifdef TARNWICK_UNDER_SANITIZER
    GTEST_SKIP() << "an address space limit cannot hold AddressSanitizer's shadow memory";
#endif
    TempDir dir;
    writeFile(dir / "big.csv", severalBlocks());
    writeFile(dir / "a.csv", "1,1\n2,2\n");
    writeFile(dir / "b.csv", "0.5,3\n4,1\n");
    // The same batch is run twice: once with `-j 1` as the reference, and once with `-j 48` under
    // limits that keep new threads from starting.
    const std::vector<std::string> common = {"weigh", "-u",        "g-rms",     "-w",
                                             "wk,wd", "--weights", "--summary", "json"};
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"-j", "1", "-d", "one", "big.csv", "a.csv", "b.csv"});
    const ProgramRun one = runCommand(dir.path(), arguments);
    ASSERT_EQ(one.exitStatus, 0) << one.errors;
    arguments = common;
    arguments.insert(arguments.end(), {"-j", "48", "-d", "many", "big.csv", "a.csv", "b.csv"});
    // The stack limit is raised before the address space is capped, so each new thread's stack
    // would need more than the whole space allowed.
    const ProgramRun many = runCommandSetUp(dir.path(), arguments, [] {
        const rlimit stack{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_STACK, &stack);
        memoryLimit(rlim_t{512} << 20)();
    });
    ASSERT_EQ(many.exitStatus, 0) << many.errors;
    EXPECT_EQ(many.errors, one.errors);
    std::string expected = one.console;
    for (std::size_t at = expected.find("\"one/"); at != std::string::npos;
         at = expected.find("\"one/", at)) {
        // Every quoted path starting `one/` is rewritten to start `many/`, replacing the three
        // characters of `one` just after the quote.
        expected.replace(at + 1, 3, "many");
    }
    EXPECT_EQ(many.console, expected);
    EXPECT_EQ(filesIn(dir / "many"), filesIn(dir / "one"));
    for (const std::string& name : filesIn(dir / "one")) {
        EXPECT_EQ(readFile(dir / "many" / name), readFile(dir / "one" / name)) << name;
    }
}

// Levels beyond the range of doubles are an error of that input, and no
// output holds inf or nan: huge magnitudes, a conversion to m/s² that
// overflows, and an exact gain at the top of the range of frequencies.
TEST(WeighOverflow, LevelsBeyondTheRangeOfDoublesAreAnErrorOfThatInput) {
    const std::string overflow =
        "the input level overflows: the sum of the squared magnitudes in RMS m/s^2 is beyond the range of a "
        "double";
    // Worked numbers: 1e200 squared is 1e400, beyond the largest double. In g-rms, 1e308 overflows
    // once it is multiplied into m/s². The third row takes the `--plot` path, which holds the
    // whole table.
    const std::pair<std::string, std::vector<std::string>> rows[] = {
        {"1,1e200\n2,1e200\n", {"weigh", "-u", "ms2-rms", "-w", "wk,wd", "--weights", "--summary", "json"}},
        {"1,1e308\n", {"weigh", "-u", "g-rms", "-w", "wk", "--curves", "exact", "--summary", "json"}},
        {"1,1e200\n2,1e200\n", {"weigh", "-u", "ms2-rms", "-w", "wk", "--plot", "--summary", "json"}},
    };
    for (const auto& [spectrum, options] : rows) {
        // The trace joins the spectrum, the units and an option near the end of the list, enough
        // to tell the three rows apart.
        SCOPED_TRACE(spectrum + options[2] + options[options.size() - 3]);
        TempDir dir;
        writeFile(dir / "huge.csv", spectrum);
        writeFile(dir / "small.csv", "1,1\n2,2\n");
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"huge.csv", "small.csv"});
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "tarnwick: huge.csv: " + overflow + "\n");
        const nlohmann::json summary = nlohmann::json::parse(run.console);
        ASSERT_EQ(summary["errors"].size(), 1u);
        EXPECT_EQ(summary["errors"][0]["message"], "huge.csv: " + overflow);
        for (const nlohmann::json& result : summary["results"]) {
            EXPECT_EQ(result["input"], "small.csv");
        }
        // Apart from the input itself, every file left must belong to `small.csv`.
        for (const std::string& name : filesIn(dir.path())) {
            EXPECT_TRUE(name == "huge.csv" || name.rfind("small.", 0) == 0) << name;
        }
        // Written in place, where nothing can be taken back: no line of it.
        const ProgramRun streamed =
            runCommand(dir.path(), {"weigh", "-u", options[2], "-w", "wk", "-o", "-", "huge.csv"});
        EXPECT_EQ(streamed.exitStatus, 1);
        EXPECT_EQ(streamed.console, "") << streamed.console;
    }

    TempDir dir;
    // 1.7e308 Hz is near the top of the double range, where the exact curves must still give
    // finite weights.
    writeFile(dir / "top.csv", "1,1\n1.7e308,1\n");
    const ProgramRun exact =
        runCommand(dir.path(), {"weigh", "-u", "4", "-w", "all", "--curves", "exact", "--weights", "--bands",
                                "--plot", "-q", "-d", "out", "top.csv"});
    EXPECT_EQ(exact.exitStatus, 0) << exact.errors;
    // `all` with `--curves exact` selects nine curves, and each has four outputs: spectrum,
    // weights, bands and plot.
    EXPECT_EQ(filesIn(dir / "out").size(), 9u * 4u);  // spectrum, weights, bands and plot of nine curves
    for (const std::string& name : filesIn(dir / "out")) {
        const std::string text = readFile(dir / "out" / name);
        EXPECT_EQ(text.find("nan"), std::string::npos) << name;
        EXPECT_EQ(text.find("inf"), std::string::npos) << name;
    }
    const std::string weights = readFile(dir / "out" / "top.wk.weights.csv");
    // The substring starting at the top point's line must be the file's last line, with a weight
    // of exactly 0.
    EXPECT_EQ(weights.substr(weights.find("\n1.7e+308,")), "\n1.7e+308,0\n");
}

}  // namespace
}  // namespace tarnwick::testing
