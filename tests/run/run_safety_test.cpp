// Whole runs of the real executable where a run could lose or corrupt data:
// closed standard descriptors, inputs that are listing files, numbers run
// together, files with no record or too many, a byte-order mark, two runs
// in one folder, long chains of symbolic links, standard input that fails
// or is non-blocking, and old Mac line ends. Each test compares the whole
// console, the exit status and every file of the working folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "run/run_texts.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCurves = fs::path(TARNWICK_TEST_DATA) / "curves";
const char* const kListings[] = {"wk.out", "wd.out", "wf.out", "wc.out", "we.out", "wj.out", "wb.out"};

// Every entry of a folder: a file by its bytes, a symbolic link by its
// target, a folder or a FIFO by a mark.
std::map<std::string, std::string> folderContents(const fs::path& dir) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            contents[name] = "(folder)";
        } else if (entry.is_fifo()) {
            contents[name] = "(fifo)";
        } else {
            contents[name] = readFile(entry.path());
        }
    }
    return contents;
}

// The folder after a run on the input file "in" holding `input`, with the
// output file "out": the seven listings as tabulated, and the two files
// of an empty spectrum.
std::map<std::string, std::string> emptySpectrumFiles(const std::string& input = "") {
    std::map<std::string, std::string> contents{{"in", input}, {"out", ""}, {"wint.out", ""}};
    for (const char* listing : kListings) {
        contents[listing] = readFile(kCurves / listing);
    }
    return contents;
}

// The program started in `dir` by startChild, with what it has written so
// far.
struct StartedProgram : StartedChild {
    ProgramRun run;
};

StartedProgram startProgram(const fs::path& dir, const std::function<void()>& setup) {
    StartedProgram program;
    static_cast<StartedChild&>(program) = startChild(dir, {}, setup);
    return program;
}

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// Collects the program's standard output and standard error until the
// console holds `text` (an empty text: until both end). False when 30
// seconds pass first.
bool collectUntil(StartedProgram& program, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::array<char, 65536> chunk{};
    for (;;) {
        if (!text.empty() && program.run.console.find(text) != std::string::npos) {
            return true;
        }
        if (program.output < 0 && program.errors < 0) {
            return text.empty();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watch[2] = {{program.output, POLLIN, 0}, {program.errors, POLLIN, 0}};
        if (::poll(watch, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return false;
        }
        for (int k = 0; k < 2; ++k) {
            int& descriptor = k == 0 ? program.output : program.errors;
            if (descriptor >= 0 && (watch[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
                if (got > 0) {
                    (k == 0 ? program.run.console : program.run.errors)
                        .append(chunk.data(), static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    closeDescriptor(descriptor);
                }
            }
        }
    }
}

void sendAnswers(StartedProgram& program, std::string_view answers) {
    if (::write(program.input, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
        throw std::runtime_error("cannot send the answers");
    }
    closeDescriptor(program.input);
}

// Closes standard input, collects the rest of the output and waits for the
// program to end (killing it after 30 seconds).
ProgramRun finishProgram(StartedProgram& program) {
    closeDescriptor(program.input);
    if (!collectUntil(program, "")) {
        ::kill(program.pid, SIGKILL);
    }
    closeDescriptor(program.output);
    closeDescriptor(program.errors);
    int status = 0;
    while (::waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
    }
    program.run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return program.run;
}

ProgramRun runWith(const fs::path& dir, std::string_view answers, const std::function<void()>& setup) {
    StartedProgram program = startProgram(dir, setup);
    sendAnswers(program, answers);
    return finishProgram(program);
}

// The console from the first prompt on, for the input "in" accepted at
// once with the output "out".
std::string plainDialogue() {
    return kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu + kOutputPrompt;
}

// Two runs of the same spectrum, spelt two ways: the files of the run on
// `spelt` must equal those of the run on `clean` byte for byte, and its
// console must be the other's with `warnings` put first after "reading
// input data".
void expectSameRunWithWarnings(const std::string& spelt, const std::string& clean,
                               const std::string& warnings) {
    TempDir spelled;
    TempDir plain;
    writeFile(spelled / "in", spelt);
    writeFile(plain / "in", clean);
    const ProgramRun run = runProgram(spelled.path(), "in 2 1 out\n");
    const ProgramRun reference = runProgram(plain.path(), "in 2 1 out\n");

    const std::string stage = "\n reading input data\n";
    std::string expected = reference.console;
    const std::size_t at = expected.find(stage);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.insert(at + stage.size(), warnings);
    EXPECT_EQ(run.console, expected);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(reference.exitStatus, 0);
    std::map<std::string, std::string> files = folderContents(spelled.path());
    std::map<std::string, std::string> referenceFiles = folderContents(plain.path());
    EXPECT_EQ(files["in"], spelt);
    files.erase("in");
    referenceFiles.erase("in");
    EXPECT_EQ(files, referenceFiles);
}

TEST(RunSafety, ClosedStandardDescriptorsAreNeverTakenByTheRunsFiles) {
    struct Row {
        const char* what;
        std::function<void()> setup;
    };
    const Row rows[] = {
        {"standard output closed", [] { ::close(1); }},
        {"standard output and standard error closed",
         [] {
             ::close(1);
             ::close(2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in", "1.0 0.5\n");
        const ProgramRun run = runWith(dir.path(), "in 2 1 out\n", row.setup);
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.exitStatus, 0);
        std::map<std::string, std::string> expected = emptySpectrumFiles("1.0 0.5\n");
        expected["out"] = "\r\n       1.00 \t  2.3667e+000";
        expected["wint.out"] = "            1        0.4825 \r\n";
        EXPECT_EQ(folderContents(dir.path()), expected);
    }
}

TEST(RunSafety, InputThatIsAListingFileIsRefusedAndAskedForAgain) {
    TempDir dir;
    writeFile(dir / "in", "");
    writeFile(dir / "wk.out", "1 2\n");
    writeFile(dir / "wb.out", "3 4\n");
    writeFile(dir / "wf.out", "5 6\n");
    fs::create_hard_link(dir / "wb.out", dir / "linked");
    fs::create_symlink("wd.out", dir / "pointer");
    writeFile(dir / "wd.out", "7 8\n");

    const ProgramRun run = runProgram(dir.path(), "wk.out linked pointer ./wf.out in 4 1 out\n");

    const auto refused = [](const char* name, const char* listing) {
        return "\n The input file " + std::string(name) + " is the listing file " + listing +
               ", which the run overwrites; enter another name. \n" + kInputPrompt;
    };
    EXPECT_EQ(run.console, kBanner + kInputPrompt + refused("wk.out", "wk.out") +
                               refused("linked", "wb.out") + refused("pointer", "wd.out") +
                               refused("./wf.out", "wf.out") + opened("in") + kUnitsPrompt + kWeightingMenu +
                               acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
    std::map<std::string, std::string> expected = emptySpectrumFiles();
    expected["linked"] = expected["wb.out"];
    expected["pointer"] = "-> wd.out";
    EXPECT_EQ(folderContents(dir.path()), expected);
}

TEST(RunSafety, NumbersRunTogetherAreReadAsTodayWithOneWarningOfEachKind) {
    // The point alone stands for a whole record (0, 0), the sign alone for
    // a magnitude 0; every pair after "0.043.22" is shifted.
    expectSameRunWithWarnings(
        "0.5 0.04\n0.8 0.043.22 1.0E+00-2.5E+00\n1.25 .\n2 +\n3-4\n",
        "0.5 0.04\n0.8 0.043 .22 1.0E+00 -2.5E+00\n1.25 0 0\n2 0\n3 -4\n",
        " Warning: line 2: numbers run together in '0.043.22'; each is read as a number "
        "of its own. \n"
        " Warning: line 3: a sign or point without a digit in '.'; it is read as 0. \n");
}

TEST(RunSafety, FileWithNoRecordWarnsOnce) {
    for (const char* input : {"", " \r\n\t\n"}) {
        SCOPED_TRACE(input);
        TempDir dir;
        writeFile(dir / "in", input);
        const ProgramRun run = runProgram(dir.path(), "in 4 1 out\n");
        EXPECT_EQ(kNoRecord, " Warning: the file holds no number; no record was read. \n");
        EXPECT_EQ(run.console, plainDialogue() + kStagesOnEmptySpectrum + closingReport("out"));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(folderContents(dir.path()), emptySpectrumFiles(input));
    }
}

TEST(RunSafety, FileLongerThan100000RecordsWarnsWhereTheReadingStopped) {
    std::string taken;
    for (int k = 1; k <= 100000; ++k) {
        taken += std::to_string(k % 500) + ".25 " + std::to_string(k % 7) + "e-3\n";
    }
    taken.pop_back();
    expectSameRunWithWarnings(
        taken + " 7 8\n9 10\n", taken + "\n",
        " Warning: line 100000: the file holds more than 100000 records; the rest of the "
        "file was not read. \n");
    // Exactly 100000 records, then white space: nothing is left unread.
    expectSameRunWithWarnings(taken + " \n\n", taken + "\n", "");
}

TEST(RunSafety, ByteOrderMarkAtTheStartIsSkipped) {
    expectSameRunWithWarnings(
        "\xEF\xBB\xBF"
        "0.5 0.04\r\n1 0.05\r\n",
        "0.5 0.04\r\n1 0.05\r\n", "");
}

TEST(RunSafety, SecondRunInTheSameFolderWaitsForTheFirst) {
    TempDir dir;
    writeFile(dir / "in", "");
    // The test holds the folder's lock as another run would.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);

    StartedProgram program = startProgram(dir.path(), [] {});
    sendAnswers(program, "in 4 1 out\n");
    const std::string waiting =
        "\n Another run of tarnwick is writing its files in this folder; waiting for it to end. \n";
    const bool waited = collectUntil(program, waiting);
    // While it waits it has emptied none of the listing files.
    EXPECT_FALSE(fs::exists(dir / "wint.out"));
    EXPECT_FALSE(fs::exists(dir / "wk.out"));
    ::close(folder);
    const ProgramRun run = finishProgram(program);

    EXPECT_TRUE(waited);
    EXPECT_EQ(run.console, plainDialogue() + waiting + kStagesOnEmptySpectrum + closingReport("out"));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(folderContents(dir.path()), emptySpectrumFiles());
}

TEST(RunSafety, RunHoldsTheFolderLockWhileItWritesItsFiles) {
    TempDir dir;
    // A FIFO as the input holds the run in its reading stage, after
    // "wint.out" has been opened.
    ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
    StartedProgram program = startProgram(dir.path(), [] {});
    sendAnswers(program, "in 4 1 out\n");
    const int feed = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    // "wint.out" is opened once the lock is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir / "wint.out") && std::chrono::steady_clock::now() < deadline) {
        ::usleep(1000);
    }
    ASSERT_TRUE(fs::exists(dir / "wint.out"));

    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int locked = ::flock(folder, LOCK_EX | LOCK_NB);
    const int lockError = errno;
    ::close(folder);
    ::close(feed);
    const ProgramRun run = finishProgram(program);

    EXPECT_EQ(locked, -1);
    EXPECT_EQ(lockError, EWOULDBLOCK);
    EXPECT_EQ(run.console, plainDialogue() + kStagesOnEmptySpectrum + closingReport("out"));
    EXPECT_EQ(run.exitStatus, 0);
    std::map<std::string, std::string> expected = emptySpectrumFiles();
    expected["in"] = "(fifo)";
    EXPECT_EQ(folderContents(dir.path()), expected);
}

TEST(RunSafety, OutputCheckFollowsSymbolicLinksAsFarAsTheSystem) {
    TempDir dir;
    writeFile(dir / "in", "");
    // link1 -> wint.out, link2 -> link1, ... : linkN is a chain of N links.
    for (int k = 1; k <= 41; ++k) {
        fs::create_symlink(k == 1 ? std::string("wint.out") : "link" + std::to_string(k - 1),
                           dir / ("link" + std::to_string(k)));
    }
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");

    const ProgramRun run = runProgram(dir.path(), "in 4 1 link9 link40 link41 loop1 out\n");

    const std::string tooMany = ": Too many levels of symbolic links \n";
    EXPECT_EQ(
        run.console,
        kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu + kOutputPrompt +
            "\n The output file link9 is the listing file wint.out, which the run writes itself; enter "
            "another name. \n" +
            kOutputPrompt +
            "\n The output file link40 is the listing file wint.out, which the run writes itself; enter "
            "another name. \n" +
            kOutputPrompt + "\n Failed to open output file link41" + tooMany + kOutputPrompt +
            "\n Failed to open output file loop1" + tooMany + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
    std::map<std::string, std::string> expected = emptySpectrumFiles();
    for (int k = 1; k <= 41; ++k) {
        expected["link" + std::to_string(k)] =
            "-> " + (k == 1 ? std::string("wint.out") : "link" + std::to_string(k - 1));
    }
    expected["loop1"] = "-> loop2";
    expected["loop2"] = "-> loop1";
    EXPECT_EQ(folderContents(dir.path()), expected);
}

TEST(RunSafety, StandardInputThatIsAFolderIsNamedWithTheReason) {
    TempDir dir;
    writeFile(dir / "in", "");
    const ProgramRun run = runWith(dir.path(), "", [] {
        const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
        ::dup2(folder, 0);
    });
    EXPECT_EQ(run.console,
              kBanner + kInputPrompt + "\n Error: could not read standard input: Is a directory \n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(folderContents(dir.path()), (std::map<std::string, std::string>{{"in", ""}}));
}

TEST(RunSafety, NonBlockingStandardInputWaitsForTheAnswers) {
    TempDir dir;
    writeFile(dir / "in", "");
    StartedProgram program = startProgram(dir.path(), [] { ::fcntl(0, F_SETFL, O_NONBLOCK); });
    // The answers come only once the program asks for them.
    const bool asked = collectUntil(program, kInputPrompt);
    sendAnswers(program, "in 4 1 out\n");
    const ProgramRun run = finishProgram(program);
    EXPECT_TRUE(asked);
    EXPECT_EQ(run.console, plainDialogue() + kStagesOnEmptySpectrum + closingReport("out"));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(folderContents(dir.path()), emptySpectrumFiles());
}

TEST(RunSafety, CarriageReturnAloneEndsALineForTheWarnings) {
    // The same warning, on line 3, as for the file with line feeds.
    expectSameRunWithWarnings("1 2\r3 4\r5 x\r", "1 2\n3 4\n5 x\n", "");
}

}  // namespace
}  // namespace tarnwick::testing
