// Analysers' exports as engineers meet them, one fixture of each kind
// (tests/data/exports, made by make_exports.py there), weighed or assessed
// by the real executable: each gives the weighted spectrum of its reference
// file byte for byte, levels within 1e-12 of it where the arithmetic of
// PSD, dB or a scale cannot keep every bit, or its message.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// The fixtures are copied from here into a temporary folder before any run, so no output is ever
// written beside them.
const fs::path kExports = fs::path(TARNWICK_TEST_DATA) / "exports";

// What a run of a fixture gives.
enum class Outcome {
    Same,     // exit 0, no message; each output is the reference's output, byte for byte
    Close,    // exit 0, no message; each output's numbers within 1e-12 of the reference's
    Warning,  // exit 0, the message on standard error; outputs the same as Same
    Error,    // exit 1, the message on standard error, no output
};

// One row of the table. `message` and `command` have defaults, so most rows leave them out; a row
// whose command is not "weigh" must name its own inputs in `options`, since only weigh gets its
// file added by the test.
struct ExportCase {
    const char* kind;  // the export, as its row of the table of exports names it
    const char* file;
    // Appended after everything the test builds, so they come after the file name. A "-u" element
    // anywhere in them stops the test from adding "-u ms2-rms".
    std::vector<std::string> options;  // besides -w wk; -u ms2-rms unless given
    Outcome outcome;
    // Each output (STEM.CURVE.csv or STEM.CHANNEL.CURVE.csv) with the
    // reference whose output it equals (Same, Close, Warning).
    std::vector<std::pair<std::string, std::string>> outputs;
    // Left empty for Same and Close, whose standard error must then be empty.
    std::string message = {};  // the whole of standard error, "tarnwick: " and all
    std::string command = "weigh";
};

// The numbers of a weighted spectrum in CSV.
std::vector<double> numbersOf(const std::string& csv) {
    std::vector<double> numbers;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // The bound is `<=` so that the field after the last comma, or a line's only field, is
        // read too. The loop stops once `at` passes the end.
        for (std::size_t at = 0; at <= line.size();) {
            std::size_t end = line.find(',', at);
            // With no comma left, the field runs to the end of the line.
            end = end == std::string::npos ? line.size() : end;
            double value = 0.0;
            // The parse must use the whole field. A field with text after its number fails this
            // expectation, and the line is printed with the failure.
            EXPECT_EQ(std::from_chars(line.data() + at, line.data() + end, value).ptr, line.data() + end)
                << line;
            numbers.push_back(value);
            at = end + 1;
        }
    }
    return numbers;
}

// Several files appear in two or more rows. The first row shows the message for the file as it is;
// the later rows show that the option named in that message reads the file as its reference.
std::vector<ExportCase> exportCases() {
    // This prefix and `timeHint` are shared by the time-history rows. The assessed row builds its
    // own first part, because its value and its ending differ.
    const std::string time = "warning: a magnitude below zero (-0.049009): no spectrum has one; ";
    const std::string timeHint =
        "; the file looks like a time history (its first column rises in even steps, its values have both "
        "signs): weigh it with 'tarnwick signal'";
    return {
        {"1 header and units row, x/y/z side by side",
         "01_xyz_units_row.csv",
         {"--channels", "x,y,z"},
         Outcome::Same,
         {{"01_xyz_units_row.x.wk.csv", "reference_fft"},
          {"01_xyz_units_row.y.wk.csv", "reference_fft_x2"},
          {"01_xyz_units_row.z.wk.csv", "reference_fft_x4"}}},
        {"1 the same channels by number",
         "01_xyz_units_row.csv",
         {"--channels", "2,4"},
         Outcome::Same,
         {{"01_xyz_units_row.x.wk.csv", "reference_fft"}, {"01_xyz_units_row.z.wk.csv", "reference_fft_x4"}}},
        {"2 Key: value block, blank line, header, units row",
         "02_metadata_block.csv",
         {},
         Outcome::Same,
         {{"02_metadata_block.wk.csv", "reference_fft"}}},
        {"3 every field quoted",
         "03_every_field_quoted.csv",
         {},
         Outcome::Same,
         {{"03_every_field_quoted.wk.csv", "reference_fft"}}},
        {"4 a trailing comma on every line",
         "04_trailing_comma.csv",
         {},
         Outcome::Same,
         {{"04_trailing_comma.wk.csv", "reference_fft"}}},
        {"5 BOM, sep=;, semicolons, decimal commas, CR LF",
         "05_bom_sep_semicolon_decimal_comma.csv",
         {"--decimal-comma"},
         Outcome::Same,
         {{"05_bom_sep_semicolon_decimal_comma.wk.csv", "reference_fft"}}},
        {"6 tabs, decimal points, metadata",
         "06_tabs_metadata.txt",
         {},
         Outcome::Same,
         {{"06_tabs_metadata.wk.csv", "reference_fft"}}},
        {"7 tabs and decimal commas",
         "07_tabs_decimal_comma.txt",
         {"--decimal-comma"},
         Outcome::Same,
         {{"07_tabs_decimal_comma.wk.csv", "reference_fft"}}},
        {"8 UTF-8 BOM and CR LF",
         "08_bom_crlf.csv",
         {},
         Outcome::Same,
         {{"08_bom_crlf.wk.csv", "reference_fft"}}},
        {"9 CR-only line ends",
         "09_cr_only.csv",
         {},
         Outcome::Same,
         {{"09_cr_only.wk.csv", "reference_fft"}}},
        {"10 UTF-16 LE with BOM, tabs",
         "10_utf16le_tabs.txt",
         {},
         Outcome::Same,
         {{"10_utf16le_tabs.wk.csv", "reference_fft"}}},
        {"10 UTF-16 LE without a mark",
         "10b_utf16le_without_mark.txt",
         {},
         Outcome::Error,
         {},
         "tarnwick: 10b_utf16le_without_mark.txt: this looks like UTF-16 text without a byte-order mark "
         "(every "
         "other byte is zero): save it again as CSV in UTF-8, or as Unicode text with its byte-order mark\n"},
        {"11 Key;value;unit header, a Trace 1;; label, trailing ;",
         "11_key_value_unit.csv",
         {},
         Outcome::Same,
         {{"11_key_value_unit.wk.csv", "reference_fft"}}},
        {"12 a [Data] block with an O.A. total row",
         "12_data_block_total.csv",
         {},
         Outcome::Error,
         {},
         "tarnwick: 12_data_block_total.csv:11:1: expected a number in column 1, found 'O.A.'; if this last "
         "line "
         "is a total or an end mark, --skip-footer 1 ignores it\n"},
        {"12 the same with --skip-footer",
         "12_data_block_total.csv",
         {"--skip-footer", "1"},
         Outcome::Same,
         {{"12_data_block_total.wk.csv", "reference_fft"}}},
        {"13 an EOF row",
         "13_eof_row.csv",
         {},
         Outcome::Error,
         {},
         "tarnwick: 13_eof_row.csv:8:1: expected a number in column 1, found 'EOF'; if this last line is a "
         "total "
         "or an end mark, --skip-footer 1 ignores it\n"},
        {"13 the same with --skip-footer",
         "13_eof_row.csv",
         {"--skip-footer", "1"},
         Outcome::Same,
         {{"13_eof_row.wk.csv", "reference_fft"}}},
        {"14 x, y, z as consecutive blocks",
         "14_xyz_blocks.csv",
         {},
         Outcome::Error,
         {},
         "tarnwick: 14_xyz_blocks.csv:9:1: expected a number in column 1, found 'Axis'; another table seems "
         "to "
         "begin here (data again at line 11): --skip-footer 16 reads the lines before it, --skip-lines 8 "
         "those "
         "from it on\n"},
        {"14 the first block",
         "14_xyz_blocks.csv",
         {"--skip-footer", "16"},
         Outcome::Same,
         {{"14_xyz_blocks.wk.csv", "reference_fft"}}},
        {"14 the second block",
         "14_xyz_blocks.csv",
         {"--skip-lines", "8", "--skip-footer", "8"},
         Outcome::Same,
         {{"14_xyz_blocks.wk.csv", "reference_fft_x2"}}},
        {"15 index, frequency, dB, linear columns",
         "15_index_frequency_db_linear.csv",
         {"--columns", "2,4"},
         Outcome::Same,
         {{"15_index_frequency_db_linear.wk.csv", "reference_fft"}}},
        {"15 the dB column",
         "15_index_frequency_db_linear.csv",
         {"--columns", "2,3", "--db-ref", "1e-6"},
         Outcome::Close,
         {{"15_index_frequency_db_linear.wk.csv", "reference_fft"}}},
        {"16 dB re 1 µm/s² only",
         "16_db_re_1um.csv",
         {"--db-ref", "1e-6"},
         Outcome::Close,
         {{"16_db_re_1um.wk.csv", "reference_fft"}}},
        {"17 #N/A in an unused column",
         "17_na_in_unused_column.csv",
         {},
         Outcome::Same,
         {{"17_na_in_unused_column.wk.csv", "reference_fft"}}},
        {"18 Latin-1 m/s² in the header",
         "18_latin1_header.csv",
         {},
         Outcome::Same,
         {{"18_latin1_header.wk.csv", "reference_fft"}}},
        {"19 a 0 Hz line first (no weight; it counts in the input level)",
         "19_zero_hz_first.csv",
         {},
         Outcome::Same,
         {{"19_zero_hz_first.wk.csv", "reference_fft"}}},
        {"20 a time history, weighed",
         "20_time_history.csv",
         {},
         Outcome::Warning,
         {},
         "tarnwick: 20_time_history.csv:35:12: " + time + "it is weighed as read" + timeHint + "\n"},
        {"20 a time history, assessed",
         "20_time_history.csv",
         {"--z", "20_time_history.csv", "--columns", "1,4"},
         Outcome::Error,
         {},
         "tarnwick: 20_time_history.csv:8:29: a magnitude below zero (-0.043796): no spectrum has one; the "
         "axis "
         "is not assessed" +
             timeHint + "\n",
         "assess"},
        {"21 decimal comma with exponent",
         "21_decimal_comma_exponent.txt",
         {"--decimal-comma"},
         Outcome::Same,
         {{"21_decimal_comma_exponent.wk.csv", "reference_fft"}}},
        {"22 % comment lines before the data",
         "22_percent_comments.txt",
         {},
         Outcome::Same,
         {{"22_percent_comments.wk.csv", "reference_fft"}}},
        {"23 a line of notes that starts with a number",
         "23_notes_line_with_a_number.csv",
         {},
         Outcome::Error,
         {},
         "tarnwick: 23_notes_line_with_a_number.csv:1:6: expected a number in column 2, found 'Hz'; if line "
         "1 is "
         "no data line, --skip-lines 1 skips it\n"},
        {"23 the same with --skip-lines",
         "23_notes_line_with_a_number.csv",
         {"--skip-lines", "1"},
         Outcome::Same,
         {{"23_notes_line_with_a_number.wk.csv", "reference_fft"}}},
        {"24 third octaves with Lin and Wk totals",
         "24_third_octave_totals.csv",
         {},
         Outcome::Error,
         {},
         "tarnwick: 24_third_octave_totals.csv:8:1: expected a number in column 1, found 'Lin'; if these 2 "
         "lines "
         "up to the end are totals or an end mark, --skip-footer 2 ignores them\n"},
        {"24 the same with --skip-footer",
         "24_third_octave_totals.csv",
         {"--skip-footer", "2"},
         Outcome::Same,
         {{"24_third_octave_totals.wk.csv", "reference_third"}}},
        {"25 mm/s²",
         "25_mm_per_s2.csv",
         {"--scale", "0.001"},
         Outcome::Close,
         {{"25_mm_per_s2.wk.csv", "reference_fft"}}},
        {"26 semicolons, decimal points, quoted header, trailing ;, CR LF",
         "26_semicolon_quoted_header_crlf.csv",
         {},
         Outcome::Same,
         {{"26_semicolon_quoted_header_crlf.wk.csv", "reference_fft"}}},
        {"27 quoted decimal commas, comma separator",
         "27_quoted_decimal_comma.csv",
         {"--decimal-comma"},
         Outcome::Same,
         {{"27_quoted_decimal_comma.wk.csv", "reference_fft"}}},
        {"28 PSD in (m/s²)²/Hz",
         "28_psd.csv",
         {"-u", "ms2-psd"},
         Outcome::Close,
         {{"28_psd.wk.csv", "reference_fft"}}},
        {"29 band labels like 0.5 Hz;0.0458",
         "29_band_labels.csv",
         {"--columns", "1,3"},
         Outcome::Same,
         {{"29_band_labels.wk.csv", "reference_third"}}},
        {"30 an .xlsx workbook",
         "30_workbook.xlsx",
         {},
         Outcome::Error,
         {},
         "tarnwick: 30_workbook.xlsx: this is a zip archive, such as a workbook (.xlsx or .ods), not text: "
         "open it "
         "in its spreadsheet program and save the sheet as CSV\n"},
    };
}

// Every kind of export is run through the real executable. Its outputs are compared with the
// weighted spectrum of a plain reference file, which this same test first weighs.
TEST(Exports, EachKindIsReadAsItsReferenceOrNamedWithItsMessage) {
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(kExports)) {
        // Only the file name is kept, so every fixture lands at the top of the temporary folder,
        // where the rows name them.
        fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    // Each reference is weighed with -d expected, giving expected/REFERENCE.wk.csv to compare
    // with. The run must succeed, since every later comparison reads these files.
    for (const char* reference :
         {"reference_fft", "reference_fft_x2", "reference_fft_x4", "reference_third"}) {
        const ProgramRun run = runCommand(dir.path(), {"weigh", "-u", "ms2-rms", "-w", "wk", "-q", "-d",
                                                       "expected", std::string(reference) + ".txt"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
    }
    for (const ExportCase& row : exportCases()) {
        SCOPED_TRACE(row.kind);
        // This clears the previous row's outputs. Without it, a row could pass on files it never
        // wrote, and the check of a failing row would see stale files.
        fs::remove_all(dir / "out");
        std::vector<std::string> arguments = {row.command};
        // This matches a whole element only. A value that merely contains "-u" does not count.
        const bool unitsGiven = std::find(row.options.begin(), row.options.end(), "-u") != row.options.end();
        if (!unitsGiven) {
            arguments.insert(arguments.end(), {"-u", "ms2-rms"});
        }
        if (row.command == "weigh") {
            // For weigh, -d out gathers the outputs in one folder. The JSON summary keeps console
            // output parseable, and it is not compared here.
            arguments.insert(arguments.end(), {"-w", "wk", "-d", "out", "--summary", "json", row.file});
        }
        // For example, the first row runs: weigh -u ms2-rms -w wk -d out --summary json
        // 01_xyz_units_row.csv --channels x,y,z.
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const ProgramRun run = runCommand(dir.path(), arguments);
        const bool fails = row.outcome == Outcome::Error;
        EXPECT_EQ(run.exitStatus, fails ? 1 : 0) << run.errors;
        // Error and Warning rows must match the whole of standard error. Same and Close rows must
        // leave it empty.
        EXPECT_EQ(run.errors,
                  row.outcome == Outcome::Error || row.outcome == Outcome::Warning ? row.message : "");
        if (fails) {
            // The out folder may exist if it is empty, but no file may be in it after a failing
            // run.
            EXPECT_FALSE(fs::exists(dir / "out") && !fs::is_empty(dir / "out"));
            // An assessment that fails must print no verdict on standard output.
            EXPECT_EQ(run.console.find("verdict"), std::string::npos);
            continue;
        }
        // Warning rows list no outputs, so only their exit status and message are checked.
        for (const auto& [output, reference] : row.outputs) {
            SCOPED_TRACE(output);
            const std::string got = readFile(dir / "out" / output);
            // The reference output is named after the reference stem, e.g. "reference_fft_x2"
            // gives expected/reference_fft_x2.wk.csv.
            const std::string expected = readFile(dir / "expected" / (reference + ".wk.csv"));
            if (row.outcome != Outcome::Close) {
                EXPECT_EQ(got, expected);
                continue;
            }
            const std::vector<double> gotNumbers = numbersOf(got);
            const std::vector<double> expectedNumbers = numbersOf(expected);
            ASSERT_EQ(gotNumbers.size(), expectedNumbers.size());
            for (std::size_t i = 0; i < gotNumbers.size(); ++i) {
                // The tolerance is relative, at 1e-12 of the expected number's size. An expected 0
                // therefore needs an exact 0.
                EXPECT_NEAR(gotNumbers[i], expectedNumbers[i], 1e-12 * std::fabs(expectedNumbers[i])) << i;
            }
        }
    }
}

// The same spectrum as amplitudes, as a PSD, as levels in dB and in other
// units gives the same weighted spectrum: to the last bit where the
// arithmetic keeps it (amplitudes of a few bits, a PSD of their squares over
// a spacing of a power of two, a scale of a power of two), within 1e-12
// where it cannot (powers of ten, a scale of 0.001).
TEST(Exports, PsdDecibelsAndScalesGiveTheLevelsOfTheAmplitudes) {
    // `value` maps an amplitude to the number written in the input's second column, in this form.
    // `exact` says whether the weighted output must equal the reference bit for bit.
    struct Form {
        const char* what;
        std::vector<std::string> options;
        double (*value)(double amplitude);
        bool exact;
    };
    // The first form writes the amplitudes unchanged, and its output becomes the reference for all
    // the others. In the PSD forms the amplitude is squared and divided by the 0.25 Hz line
    // spacing: amplitude 0.5 gives 0.25 / 0.25 = 1.
    const Form forms[] = {
        {"g RMS", {"-u", "g-rms"}, [](double a) { return a; }, true},
        {"PSD in g²/Hz", {"-u", "g-psd"}, [](double a) { return a * a / 0.25; }, true},
        {"PSD with --bandwidth",
         {"-u", "g-psd", "--bandwidth", "0.25"},
         [](double a) { return a * a / 0.25; },
         true},
        {"twice the amplitude, --scale 0.5",
         {"-u", "g-rms", "--scale", "0.5"},
         [](double a) { return 2 * a; },
         true},
        {"milli-g, --scale 0.001",
         {"-u", "g-rms", "--scale", "0.001"},
         [](double a) { return 1000 * a; },
         false},
        {"dB re 1e-6 g",
         {"-u", "g-rms", "--db-ref", "1e-6"},
         [](double a) { return 20 * std::log10(a / 1e-6); },
         false},
        {"PSD in dB re 1e-6 g²/Hz",
         {"-u", "g-psd", "--db-ref", "1e-6"},
         [](double a) { return 10 * std::log10(a * a / 0.25 / 1e-6); },
         false},
    };
    // The lines are spaced 0.25 Hz apart, a power of two. The amplitudes are fractions of few
    // bits, so the squares and the divisions by 0.25 stay exact in double.
    const double freq[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    const double amplitudes[] = {0.125, 0.375, 0.5, 1.5, 0.0625, 0.25, 0.75};
    TempDir dir;
    std::vector<double> reference;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        std::string text = "f,v\n";
        for (std::size_t i = 0; i < std::size(freq); ++i) {
            char number[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, so the file carries the value with no rounding.
            const auto end = std::to_chars(number, number + sizeof number, form.value(amplitudes[i])).ptr;
            // std::to_string writes six decimals, e.g. "0.750000". That is exact for these quarter
            // steps.
            text += std::to_string(freq[i]) + "," + std::string(number, end) + "\n";
        }
        writeFile(dir / "in.csv", text);
        // Each form writes the same in.csv and out.csv, replacing the previous form's files. The
        // form's options go last.
        std::vector<std::string> arguments = {"weigh", "-w", "wk", "-o", "out.csv", "-q", "in.csv"};
        arguments.insert(arguments.end(), form.options.begin(), form.options.end());
        const ProgramRun run = runCommand(dir.path(), arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const std::vector<double> numbers = numbersOf(readFile(dir / "out.csv"));
        // The first form fills `reference`. Its output has two numbers per line, frequency and
        // weighted level, so 7 lines give 14 numbers.
        if (reference.empty()) {
            reference = numbers;
            ASSERT_EQ(reference.size(), 2 * std::size(freq));
            continue;
        }
        ASSERT_EQ(numbers.size(), reference.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // Exact forms compare with ==; the others allow 1e-12 of the reference's size.
            if (form.exact) {
                EXPECT_EQ(numbers[i], reference[i]) << i;
            } else {
                EXPECT_NEAR(numbers[i], reference[i], 1e-12 * std::fabs(reference[i])) << i;
            }
        }
    }
}

// A PSD whose lines are not evenly spaced, of one line, or below zero.
TEST(Exports, APsdNeedsEvenLinesAndNoValueBelowZero) {
    const std::pair<std::string, std::string> rows[] = {
        {"f,p\n1,1\n1.25,1\n1.6,1\n",
         "tarnwick: in.csv:4:1: the line spacing changes here, to 0.35 Hz from 0.25 Hz (line 3); a PSD needs "
         "its "
         "lines at one spacing (to 0.1 %), or give --bandwidth HZ\n"},
        {"f,p\n1,1\n",
         "tarnwick: in.csv: a PSD of one line has no line spacing: give it with --bandwidth HZ\n"},
        {"f,p\n1,1\n1.25,-1\n",
         "tarnwick: in.csv:3:6: a magnitude below zero (-1): no spectrum has one; a power spectral density "
         "cannot "
         "be\n"},
    };
    TempDir dir;
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        writeFile(dir / "in.csv", text);
        // Each input is run three ways: a plain weigh, a weigh with a plot, and an assessment. All
        // must fail with the same message and print nothing on standard output.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"weigh", "-u", "ms2-psd", "-w", "wk", "-q", "in.csv"},
              std::vector<std::string>{"weigh", "-u", "ms2-psd", "-w", "wk", "--plot", "-q", "in.csv"},
              std::vector<std::string>{"assess", "-u", "ms2-psd", "--z", "in.csv"}}) {
            // The trace is labelled by the command plus the sixth argument when there is one. This
            // gives "weigh -q", "weigh --plot" and "assess".
            SCOPED_TRACE(arguments[0] + (arguments.size() > 5 ? " " + arguments[5] : std::string()));
            const ProgramRun run = runCommand(dir.path(), arguments);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.errors, message);
            EXPECT_EQ(run.console, "");
        }
        // None of the three runs may leave the default output in.wk.csv behind.
        EXPECT_FALSE(fs::exists(dir / "in.wk.csv"));
    }
}

}  // namespace
}  // namespace tarnwick::testing
