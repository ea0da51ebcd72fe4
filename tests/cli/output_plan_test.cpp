// The files of a run checked before anything is written (cli/output_plan.hpp),
// through the real executable: outputs that are one file, an output or
// standard output that is an input, standard input named twice, empty
// names, and standard streams closed at start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// One refused run: a label for the failure trace, the arguments after the program name, and the
// core of the expected message. The loop wraps that core as "tarnwick COMMAND: core. Try 'tarnwick
// COMMAND --help'.", taking COMMAND from the first argument.
struct UsageRow {
    const char* what;
    std::vector<std::string> arguments;
    std::string error;  // the message, without "tarnwick COMMAND: " and the hint
};

// A folder with the inputs s.csv and z.csv, a folder sub, and the link
// alias.svg to wk.out, which does not exist yet.
void makeInputs(const TempDir& dir) {
    writeFile(dir / "s.csv", "1,1\n2,2\n");
    writeFile(dir / "z.csv", "1,1\n2,2\n");
    fs::create_directory(dir / "sub");
    // The link's target is relative to the folder and does not exist, so the run can only tell
    // that --plot alias.svg lands on wk.out by following the link's text. The curves row's
    // expected message shows that wk.out is where curves puts its listing when no -o is given.
    fs::create_symlink("wk.out", dir / "alias.svg");
}

// The text is not symmetric in its two names. Each row passes them in the order the program prints
// them: the -o or listing name first in the curves rows.
std::string sameFile(const std::string& first, const std::string& second) {
    return "the outputs " + first + " and " + second +
           " are the same file; the one written later would replace the other";
}

TEST(RunFiles, OutputsThatAreOneFileOrAnInputAreUsageErrorsFoundBeforeAnyWrite) {
    // Outputs count as one file even when spelt differently (./, sub/.., lists/./) or when their
    // folder is not made yet, so the check cannot rest on files already on disk. For example,
    // weigh -w wk --weights on s.csv derives s.wk.weights.csv, and -o names that file a second
    // time.
    const UsageRow rows[] = {
        {"assess: the report onto an axis input",
         {"assess", "-u", "4", "--z", "z.csv", "--report", "z.csv"},
         "the output z.csv is the input z.csv; it would be overwritten"},
        {"assess: the report onto an axis input spelt otherwise",
         {"assess", "-u", "4", "--x", "s.csv", "--z", "z.csv", "--report", "sub/../z.csv"},
         "the output sub/../z.csv is the input z.csv; it would be overwritten"},
        {"assess: the plot and the report one file",
         {"assess", "-u", "4", "--z", "z.csv", "--plot", "v.svg", "--report", "./v.svg"},
         sameFile("v.svg", "./v.svg")},
        {"weigh: -o names the weights",
         {"weigh", "-u", "4", "-w", "wk", "--weights", "-o", "s.wk.weights.csv", "s.csv"},
         sameFile("s.wk.weights.csv", "s.wk.weights.csv")},
        {"weigh: -o names the band levels, spelt otherwise",
         {"weigh", "-u", "4", "-w", "wk", "--bands", "-o", "./s.wk.bands.csv", "s.csv"},
         sameFile("./s.wk.bands.csv", "s.wk.bands.csv")},
        {"weigh: -o names the plot in a folder still to be made",
         {"weigh", "-u", "4", "-w", "wk", "--plot", "-o", "new/s.wk.svg", "s.csv"},
         sameFile("new/s.wk.svg", "new/s.wk.svg")},
        {"curves: the plot onto a listing",
         {"curves", "-w", "wk", "-o", "wk.svg", "--plot", "./wk.svg"},
         sameFile("wk.svg", "./wk.svg")},
        {"curves: the plot onto the table",
         {"curves", "--format", "csv", "-o", "table.pdf", "--plot", "table.pdf"},
         sameFile("table.pdf", "table.pdf")},
        {"curves: the plot through a link onto a listing",
         {"curves", "--plot", "alias.svg"},
         sameFile("wk.out", "alias.svg")},
        {"curves: the plot onto a listing in a folder still to be made",
         {"curves", "-w", "wd", "-o", "lists/new/wd.png", "--plot", "lists/./new/wd.png"},
         sameFile("lists/new/wd.png", "lists/./new/wd.png")},
        {"curves: two outputs to standard output",
         {"curves", "-w", "wk", "-o", "-", "--plot", "-"},
         "the outputs - and - both go to standard output"},
        {"assess: standard input for two axes",
         {"assess", "-u", "4", "--z", "-", "--x", "-"},
         "standard input ('-') is named 2 times as an input; it can be read only once"},
        {"weigh: an empty -o",
         {"weigh", "-u", "4", "-w", "wk", "-o", "", "s.csv"},
         "--output: the name is empty"},
        {"weigh: an empty -d",
         {"weigh", "-u", "4", "-w", "wk", "-d", "", "s.csv"},
         "--output-dir: the name is empty"},
        {"curves: an empty plot", {"curves", "--plot", ""}, "--plot: the name is empty"},
        {"assess: an empty axis", {"assess", "-u", "4", "--z", ""}, "--z: the name is empty"},
    };
    // Each row gets a fresh folder, so anything a refused run leaves behind shows up only in that
    // row's checks.
    for (const UsageRow& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        makeInputs(dir);
        // Standard input carries a line so that rows naming '-' have something to read; the
        // refusal must still come before any read or write.
        const ProgramRun run = runCommand(dir.path(), row.arguments, "1,1\n");
        // Exit 2 marks a usage error, as against 1 for the closed-stream failures further down.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.console, "");
        const std::string program = "tarnwick " + row.arguments.front();
        EXPECT_EQ(run.errors, program + ": " + row.error + ". Try '" + program + " --help'.\n");
        // Exactly the four entries of makeInputs remain: no output, no new/ or lists/ folder, and
        // wk.out still absent behind the link.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"alias.svg", "s.csv", "sub", "z.csv"}));
        // z.csv, the target of the overwrite rows, keeps its two lines.
        EXPECT_EQ(readFile(dir / "z.csv"), "1,1\n2,2\n");
        // Nothing was made inside sub, which the sub/../z.csv row passes through.
        EXPECT_TRUE(namesIn(dir / "sub").empty());
    }
}

// `weigh -o - seat.csv >> seat.csv` and the like: standard output that is
// an input is refused whenever something goes there.
TEST(RunFiles, StandardOutputThatIsAnInputIsAUsageError) {
    // The first run sends the result to standard output with -o -; the other two send something
    // there without -o. In all three, seat.csv is the input.
    const std::vector<std::string> runs[] = {
        {"weigh", "-u", "4", "-w", "wk", "-o", "-", "seat.csv"},
        {"weigh", "-u", "4", "-w", "wk", "seat.csv"},
        {"assess", "-u", "4", "--z", "seat.csv"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        // arguments[size - 2] is "-", "wk" and "--z" in the three runs, which is enough to tell
        // them apart in a failure.
        SCOPED_TRACE(arguments[0] + " " + arguments[arguments.size() - 2]);
        TempDir dir;
        writeFile(dir / "seat.csv", "1,1\n2,2\n");
        // The set-up points the run's standard output at seat.csv in append mode, as `>> seat.csv`
        // does in a shell. The program must see that its standard output and its input are one
        // file.
        const ProgramRun run = runCommandSetUp(dir.path(), arguments, [&dir] {
            const int out = ::open((dir / "seat.csv").c_str(), O_WRONLY | O_APPEND);
            ::dup2(out, STDOUT_FILENO);
        });
        EXPECT_EQ(run.exitStatus, 2);
        const std::string program = "tarnwick " + arguments.front();
        EXPECT_EQ(run.errors,
                  program + ": standard output is the input seat.csv; writing there would change it. Try '" +
                      program + " --help'.\n");
        // Any write through the appended stream would have grown the file, yet it holds only its
        // two lines.
        EXPECT_EQ(readFile(dir / "seat.csv"), "1,1\n2,2\n");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"seat.csv"});
    }
}

// A standard stream the run needs that was closed when it started (main
// opens /dev/null in its place for the dialogue's sake) is told, exit 1,
// before anything is written; a run that does not need it goes on.
TEST(RunFiles, AClosedStandardStreamThatARunNeedsIsAnError) {
    // closing(d) gives a set-up that closes descriptor d before the run: 1 for standard output, 0
    // for standard input.
    const auto closing = [](int descriptor) { return [descriptor] { ::close(descriptor); }; };
    // One run: its arguments, the descriptor closed, the expected exit status, the whole of
    // standard error, and the names in the folder afterwards.
    struct Row {
        std::vector<std::string> arguments;
        int closed;
        int exitStatus;
        std::string errors;
        std::vector<std::string> files;
    };
    // Unlike the usage errors, this message carries no command and no --help hint, and it comes
    // with exit 1.
    const std::string closedOutput =
        "tarnwick: standard output: cannot write: it was closed when tarnwick started\n";
    // The first five runs would print to standard output (a -o - result, a JSON summary, the
    // assess summary, a curves listing, --version) and are refused. weigh -q writing s.wk.csv
    // needs no standard output and exits 0. The last run closes standard input and names '-'.
    const Row rows[] = {
        {{"weigh", "-u", "4", "-w", "wk", "-o", "-", "s.csv"}, 1, 1, closedOutput, {"s.csv"}},
        {{"weigh", "-u", "4", "-w", "wk", "--summary", "json", "s.csv"}, 1, 1, closedOutput, {"s.csv"}},
        {{"assess", "-u", "4", "--z", "s.csv"}, 1, 1, closedOutput, {"s.csv"}},
        {{"curves", "-w", "wk", "-o", "-"}, 1, 1, closedOutput, {"s.csv"}},
        {{"--version"}, 1, 1, closedOutput, {"s.csv"}},
        {{"weigh", "-u", "4", "-w", "wk", "-q", "s.csv"}, 1, 0, "", {"s.csv", "s.wk.csv"}},
        {{"weigh", "-u", "4", "-w", "wk", "-q", "-"},
         0,
         1,
         "tarnwick: standard input: cannot read: it was closed when tarnwick started\n",
         {"s.csv"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0] + " " + row.arguments.back() + " closed " + std::to_string(row.closed));
        TempDir dir;
        writeFile(dir / "s.csv", "1,1\n2,2\n");
        const ProgramRun run = runCommandSetUp(dir.path(), row.arguments, closing(row.closed));
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        EXPECT_EQ(run.errors, row.errors);
        // s.wk.csv appears only in the run that goes on, so every refusal came before any write.
        EXPECT_EQ(namesIn(dir.path()), row.files);
    }
}

}  // namespace
}  // namespace tarnwick::testing
