// What the command line tells, through the real executable: messages
// whose file names and contents hold control bytes, summary rows of names
// with tabs and line feeds, an unknown command, and inputs whose fault the
// message must name.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// No byte of a name or of a file's contents reaches the terminal as a
// control sequence: control bytes, C1 controls and bytes that are not
// UTF-8 are shown as \xHH (tab, line feed, CR as \t, \n, \r); well-formed
// UTF-8 stays. The JSON summary keeps the message as it is (JSON escapes
// it).
TEST(Messages, ControlBytesOfNamesAndContentsAreEscaped) {
    struct Row {
        const char* what;
        std::string name;
        std::string contents;
        std::string message;
    };
    const Row rows[] = {
        {"an escape sequence in the contents", "a.csv", "1,1\n2,\x1b[31mred\x07\n",
         "a.csv:2:3: expected a number in column 2, found '\\x1b[31mred\\x07'"},
        {"a NUL in the contents", "a.csv", std::string("1,1\n2,4\0x\n", 9),
         "a.csv:2:3: expected a number in column 2, found '4\\x00x'"},
        {"a form feed line", "a.csv", "1,1\n\f\n",
         "a.csv:2:1: expected a number in column 1, found '\\x0c'; if this last line is a total or an end "
         "mark, "
         "--skip-footer 1 ignores it"},
        {"a Ctrl-Z line", "a.csv", "1,1\n\x1a\n",
         "a.csv:2:1: expected a number in column 1, found '\\x1a'; if this last line is a total or an end "
         "mark, "
         "--skip-footer 1 ignores it"},
        {"a C1 control and a byte that is not UTF-8", "a.csv",
         "1,1\n2,\xc2\x9b"
         "2J\xff\n",
         "a.csv:2:3: expected a number in column 2, found '\\xc2\\x9b2J\\xff'"},
        {"control bytes in the name, UTF-8 kept", "\xc3\xa9t\xc3\xa9\x1b]0;x\x07.csv", "1,1\n2,x\n",
         "\xc3\xa9t\xc3\xa9\\x1b]0;x\\x07.csv:2:3: expected a number in column 2, found 'x'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / row.name, row.contents);
        const ProgramRun run =
            runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "--summary", "json", row.name});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "tarnwick: " + row.message + "\n");
        const nlohmann::json summary = nlohmann::json::parse(run.console);
        ASSERT_EQ(summary["errors"].size(), 1u);
        EXPECT_EQ(summary["errors"][0]["input"], row.name);
    }
    TempDir dir;
    const ProgramRun usage = runCommand(dir.path(), {"weigh", "-u", "\x1b[2J", "-w", "wk", "a.csv"});
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_EQ(usage.errors,
              "tarnwick weigh: unknown units '\\x1b[2J': use g-peak, g-rms, ms2-peak, ms2-rms (or 1 to 4), "
              "g-psd or ms2-psd. Try "
              "'tarnwick weigh --help'.\n");
}

// A tab or line feed in a file name would split a summary row: the text
// and TSV summaries show them as \t and \n.
TEST(Summaries, TabsAndLineFeedsInNamesStayInTheirCell) {
    TempDir dir;
    const std::string name = "t\tab\nn.csv";
    writeFile(dir / name, "1,1\n");
    const ProgramRun tsv = runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "--summary", "tsv", name});
    EXPECT_EQ(tsv.exitStatus, 0) << tsv.errors;
    EXPECT_EQ(tsv.console,
              "input\tcurve\theader\trecords\tweighted\tskipped\tinput_ms2\tinput_g\tweighted_ms2\toutput\n"
              "t\\tab\\nn.csv\tWk\t0\t1\t1\t0\t1\t0.1019\t0.4825\tt\\tab\\nn.wk.csv\n");
    const ProgramRun text = runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", name});
    EXPECT_EQ(text.exitStatus, 0) << text.errors;
    EXPECT_EQ(
        text.console,
        "input         curve  header  records  weighted  skipped  input_ms2  input_g  weighted_ms2  output\n"
        "t\\tab\\nn.csv  Wk          0        1         1        0          1   0.1019        0.4825  "
        "t\\tab\\nn.wk.csv\n");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{name, "t\tab\nn.wk.csv"}));
}

// The assessment's text report names its files the same way; its JSON
// keeps them as they are.
TEST(Summaries, TheAssessmentReportEscapesItsFileNames) {
    TempDir dir;
    const std::string name = "z\x1b[2J\t.csv";
    writeFile(dir / name, "1,1\n");
    const ProgramRun text = runCommand(dir.path(), {"assess", "-u", "4", "--z", name});
    EXPECT_EQ(text.exitStatus, 0) << text.errors;
    EXPECT_NE(text.console.find("  z\\x1b[2J\\t.csv  Wk"), std::string::npos) << text.console;
    EXPECT_EQ(text.console.find('\x1b'), std::string::npos);
    const ProgramRun json = runCommand(dir.path(), {"assess", "-u", "4", "--z", name, "--summary", "json"});
    EXPECT_EQ(json.exitStatus, 0) << json.errors;
    EXPECT_EQ(nlohmann::json::parse(json.console)["axes"][0]["input"], name);
}

TEST(CommandLine, AnUnknownCommandIsNamedWithTheNearestOne) {
    const std::pair<const char*, const char*> rows[] = {
        {"wiegh", "weigh"}, {"asess", "assess"}, {"curve", "curves"}, {"Weigh", "weigh"}, {"plot", "weigh"}};
    TempDir dir;
    for (const auto& [typed, nearest] : rows) {
        SCOPED_TRACE(typed);
        const ProgramRun run = runCommand(dir.path(), {typed, "-u", "4", "x.csv"});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(run.errors, std::string("tarnwick: unknown command '") + typed + "'; the nearest is '" +
                                  nearest + "'. Try 'tarnwick --help'.\n");
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Inputs whose fault a bare "no record" would hide: the message says what
// is wrong.
TEST(Messages, AnInputWithNoRecordSaysWhy) {
    TempDir dir;
    writeFile(dir / "two.csv", "1,1\n2,2\n3,3\n");
    const ProgramRun columns =
        runCommand(dir.path(), {"weigh", "-u", "4", "-w", "wk", "-q", "--columns", "99,1", "two.csv"});
    EXPECT_EQ(columns.exitStatus, 1);
    EXPECT_EQ(
        columns.errors,
        "tarnwick: two.csv: no record: 3 header line(s) and no line of numbers; the lines have at most 2 "
        "columns, and column 99 was asked for\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"two.csv"});
}

}  // namespace
}  // namespace tarnwick::testing
