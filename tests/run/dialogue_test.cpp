// Scripted dialogues with the real executable: the whole console of each
// run is compared as one string. Every run reads an empty spectrum, whose
// levels all read 0, so that the console depends on the dialogue alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "run/run_texts.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

std::string outputRefused(std::string_view name, std::string_view reason) {
    return "\n The output file " + std::string(name) + " " + std::string(reason) + "; enter another name. \n";
}

std::string listingClash(std::string_view listing) {
    return "is the listing file " + std::string(listing) + ", which the run writes itself";
}

TEST(Dialogue, WholeRunOnEmptySpectrumShowsEveryTextAndLeavesEmptyOutputFiles) {
    TempDir dir;
    writeFile(dir / "in.txt", "");
    writeFile(dir / "out.txt", "old records\n");
    writeFile(dir / "wint.out", "old weights\n");

    const ProgramRun run = runProgram(dir.path(), "in.txt\n4\n1\nout.txt\n");

    EXPECT_EQ(run.console,
              "\n  tarnwick - version 1.0, December 28, 2004 "
              "\n  Frequency weighting of vibration spectra, ISO 2631-1 and ISO 2631-4"
              "\n  Questions and reports: see the README of this program"
              "\n This program converts a Fourier transform magnitude to a weighted format per ISO 2631. \n"
              "\n The Fourier magnitude may have either a constant bandwidth or one-third octave format. \n"
              "\n Enter filename for input Fourier transform magnitude \n"
              "\n\n File: in.txt opened. \n"
              "\n\n Enter input units:\n  1=Gpeak  2=GRMS  3=(m/sec^2)peak  4=(m/sec^2)RMS \n"
              "\n\n Enter weighting by choice number: \n"
              "\n  1= Wk  z-axis,      seat surface"
              "\n  2= Wd  x or y-axis, seat surface"
              "\n  3= Wf"
              "\n  4= Wc"
              "\n  5= We"
              "\n  6= Wj"
              "\n  7= Wb    \n\n"
              "\n Enter filename for output Fourier transform \n"
              "\n reading input data\n"
              " Warning: the file holds no number; no record was read. \n"
              "\n calculate weights \n"
              "\n integrate input Fourier transform \n"
              "\n Overall Input Level =            0 (m/sec^2)RMS "
              "\n                     =            0 GRMS\n\n"
              "\n apply weights \n"
              "\n Overall Weighted Output Level =            0 (m/sec^2)RMS \n"
              "\n\n Output File: out.txt  "
              "\n\n Format: freq (Hz)   Weighted FT (m/sec^2)     \n"
              "\n\n Calculation complete. \n Press any key to exit.");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readFile(dir / "out.txt"), "");
    EXPECT_EQ(readFile(dir / "wint.out"), "");
}

struct LoopCase {
    const char* what;
    const char* answers;  // after the input name "in"
    int unitsPrompts;
    int menus;
};

TEST(Dialogue, PromptLoopsAskAgainUntilAnAnswerIsInRange) {
    const LoopCase cases[] = {
        {"units 0, 5 and -1 bring the units prompt back", "0\n5\n-1\n4\n1\nout\n", 4, 1},
        {"units +2 accepted as 2", "+2\n1\nout\n", 1, 1},
        {"units 002 accepted as 2", "002\n1\nout\n", 1, 1},
        {"2.5 gives 2 and leaves .5, which the menu skips", "2.5\n1\nout\n", 1, 2},
        {"weighting 0, 8 and -3 bring the menu back", "4\n0\n8\n-3\n7\nout\n", 1, 4},
        {"all four answers on one line", "4 1 out\n", 1, 1},
        {"every kind of white space separates answers", "\t4\r\n\v1\f out", 1, 1},
        {"no digit: the token is skipped whole", "x4\n4\n1\nout\n", 2, 1},
        {"a sign alone is no number", "+ 4 1 out\n", 2, 1},
        {"a number past 32 bits is out of range, not wrapped to 2", "4294967298 -4294967294 4 1 out\n", 3, 1},
    };
    for (const LoopCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in", "");
        const ProgramRun run = runProgram(dir.path(), std::string("in ") + row.answers);
        EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") +
                                   repeated(kUnitsPrompt, row.unitsPrompts) +
                                   repeated(kWeightingMenu, row.menus) + acceptedOutputAndRest("out"));
        EXPECT_EQ(run.exitStatus, 0);
    }
}

TEST(Dialogue, NameWithBlankTakesThePartBeforeTheBlank) {
    TempDir dir;
    writeFile(dir / "my", "");
    const ProgramRun run = runProgram(dir.path(), "my file\n4\n1\nout\n");
    EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("my") + repeated(kUnitsPrompt, 2) +
                               kWeightingMenu + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

struct EndCase {
    const char* answers;
    std::string consoleAfterBanner;
};

TEST(Dialogue, EndOfInputAtAnyPromptEndsTheRunWithStatusOneAndNoStage) {
    const EndCase cases[] = {
        {"", kInputPrompt},
        {"  \n\t", kInputPrompt},
        {"missing", kInputPrompt + failedToOpen("missing") + kInputPrompt},
        {"in", kInputPrompt + opened("in") + kUnitsPrompt},
        {"in x", kInputPrompt + opened("in") + kUnitsPrompt + kUnitsPrompt},
        {"in 4 -", kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu + kWeightingMenu},
        {"in 4 1", kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu + kOutputPrompt},
        {"in 4 1 in", kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu + kOutputPrompt +
                          outputRefused("in", "is the input file") + kOutputPrompt},
    };
    for (const EndCase& row : cases) {
        SCOPED_TRACE(row.answers);
        TempDir dir;
        writeFile(dir / "in", "");
        const ProgramRun run = runProgram(dir.path(), row.answers);
        EXPECT_EQ(run.console, kBanner + row.consoleAfterBanner + kEndOfInput);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        EXPECT_FALSE(fs::exists(dir / "wint.out"));
        EXPECT_FALSE(fs::exists(dir / "wk.out"));
    }
}

TEST(Dialogue, InputThatCannotBeOpenedIsReportedAndAskedForAgain) {
    TempDir dir;
    writeFile(dir / "in", "");
    fs::create_directory(dir / "folder");
    writeFile(dir / "locked", "1 1\n");
    fs::permissions(dir / "locked", fs::perms::none);
    // The superuser reads any file, so a locked file only fails for others.
    const bool lockedFails = ::geteuid() != 0;

    const ProgramRun run = runProgram(
        dir.path(), std::string("missing folder ") + (lockedFails ? "locked " : "") + "in 4 1 out\n");

    EXPECT_EQ(run.console, kBanner + kInputPrompt + failedToOpen("missing") + kInputPrompt +
                               failedToOpen("folder") + kInputPrompt +
                               (lockedFails ? failedToOpen("locked") + kInputPrompt : "") + opened("in") +
                               kUnitsPrompt + kWeightingMenu + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Dialogue, NamesLongerThan259BytesAreRefusedAndAskedForAgain) {
    TempDir dir;
    // A 259-byte name is the longest that fits: a directory of 200 bytes
    // and a file of 58 bytes, with the slash between them.
    const std::string longest = std::string(200, 'd') + "/" + std::string(58, 'f');
    ASSERT_EQ(longest.size(), 259u);
    fs::create_directory(dir / std::string(200, 'd'));
    writeFile(dir / longest, "");
    const std::string tooLong = std::string(260, 'x');
    const std::string huge = std::string(1 << 20, 'y');

    const ProgramRun run =
        runProgram(dir.path(), tooLong + " " + huge + " " + longest + " 4 1 " + tooLong + " out\n");

    EXPECT_EQ(run.console, kBanner + kInputPrompt + kNameTooLong + kInputPrompt + kNameTooLong +
                               kInputPrompt + opened(longest) + kUnitsPrompt + kWeightingMenu +
                               kOutputPrompt + kNameTooLong + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Dialogue, NameHoldingAZeroByteIsRefused) {
    TempDir dir;
    writeFile(dir / "in", "");
    const ProgramRun run = runProgram(dir.path(), std::string("in\0x in 4 1 out\n", 16));
    EXPECT_EQ(run.console, kBanner + kInputPrompt +
                               "\n The file name holds a zero byte; enter another name. \n" + kInputPrompt +
                               opened("in") + kUnitsPrompt + kWeightingMenu + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

struct ClashCase {
    const char* what;
    const char* outputName;
    std::string reason;
};

TEST(Dialogue, OutputNamingTheInputOrAListingFileIsRefusedWhateverTheSpelling) {
    const ClashCase cases[] = {
        {"the input by its name", "in", "is the input file"},
        {"the input through ./", "./in", "is the input file"},
        {"a hard link to the input", "hardlink", "is the input file"},
        {"a symbolic link to the input", "symlink", "is the input file"},
        {"wint.out before it exists", "wint.out", listingClash("wint.out")},
        {"./wint.out before it exists", "./wint.out", listingClash("wint.out")},
        {"wint.out through a subdirectory and ..", "sub/../wint.out", listingClash("wint.out")},
        {"a dangling link to wint.out", "dangling", listingClash("wint.out")},
        {"wk.out", "wk.out", listingClash("wk.out")},
        {"wd.out", "wd.out", listingClash("wd.out")},
        {"wf.out", "wf.out", listingClash("wf.out")},
        {"wc.out", "wc.out", listingClash("wc.out")},
        {"we.out", "we.out", listingClash("we.out")},
        {"wj.out", "wj.out", listingClash("wj.out")},
        {"wb.out", "wb.out", listingClash("wb.out")},
        {"wb.out through a link to the directory", "here/wb.out", listingClash("wb.out")},
    };
    for (const ClashCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in", "");
        fs::create_directory(dir / "sub");
        fs::create_hard_link(dir / "in", dir / "hardlink");
        fs::create_symlink("in", dir / "symlink");
        fs::create_symlink("wint.out", dir / "dangling");
        fs::create_directory_symlink(".", dir / "here");

        const ProgramRun run = runProgram(dir.path(), std::string("in 4 1 ") + row.outputName + " out\n");

        EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu +
                                   kOutputPrompt + outputRefused(row.outputName, row.reason) +
                                   acceptedOutputAndRest("out"));
        EXPECT_EQ(run.exitStatus, 0);
    }
}

TEST(Dialogue, ExistingListingFilesAreRecognisedByIdentity) {
    TempDir dir;
    writeFile(dir / "in", "");
    writeFile(dir / "wint.out", "");
    writeFile(dir / "wk.out", "");
    fs::create_hard_link(dir / "wk.out", dir / "alias");

    const ProgramRun run = runProgram(dir.path(), "in 4 1 wint.out ./wk.out alias out\n");

    EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu +
                               kOutputPrompt + outputRefused("wint.out", listingClash("wint.out")) +
                               kOutputPrompt + outputRefused("./wk.out", listingClash("wk.out")) +
                               kOutputPrompt + outputRefused("alias", listingClash("wk.out")) +
                               acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Dialogue, InputThatIsWintOutIsRefusedBeforeItIsEmptied) {
    TempDir dir;
    writeFile(dir / "in", "");
    writeFile(dir / "wint.out", "1 1\n");
    fs::create_hard_link(dir / "wint.out", dir / "weights");

    const ProgramRun run = runProgram(dir.path(), "wint.out weights in 4 1 out\n");

    const std::string refusedAs =
        " is the listing file wint.out, which the run empties; enter another name. \n";
    EXPECT_EQ(run.console, kBanner + kInputPrompt + "\n The input file wint.out" + refusedAs + kInputPrompt +
                               "\n The input file weights" + refusedAs + kInputPrompt + opened("in") +
                               kUnitsPrompt + kWeightingMenu + acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Dialogue, OutputThatCannotBeOpenedIsReportedWithTheReasonAndAskedForAgain) {
    TempDir dir;
    writeFile(dir / "in", "");
    fs::create_directory(dir / "folder");

    const ProgramRun run = runProgram(dir.path(), "in 4 1 folder nowhere/out out\n");

    EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu +
                               kOutputPrompt + "\n Failed to open output file folder: Is a directory \n" +
                               kOutputPrompt +
                               "\n Failed to open output file nowhere/out: No such file or directory \n" +
                               acceptedOutputAndRest("out"));
    EXPECT_EQ(run.exitStatus, 0);
}

TEST(Dialogue, WintOutThatCannotBeOpenedEndsTheRunWithStatusOne) {
    TempDir dir;
    writeFile(dir / "in", "");
    fs::create_directory(dir / "wint.out");

    const ProgramRun run = runProgram(dir.path(), "in 4 1 out\n");

    EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu +
                               kOutputPrompt + "\n Failed to open file wint.out: Is a directory \n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fs::exists(dir / "wk.out"));
}

// A file that cannot be written out is named once and the run ends with
// status 1 before the closing report. A point at 1 Hz, 0.5 m/s² RMS, with
// Wk, and a last point of magnitude 0 above 400 Hz: the input level is 0.5
// (0.5 / 9.81 = 0.050968 g), the weighted level 0.5 x 10^(-6.33/20) = 0.24125.
struct WriteFailureCase {
    const char* what;
    const char* outputName;
    bool listingOnFullDevice;
    const char* failingName;
};

TEST(RunSequence, FileThatCannotBeWrittenIsNamedOnceAndEndsTheRunWithStatusOne) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const WriteFailureCase cases[] = {
        {"output file", "/dev/full", false, "/dev/full"},
        {"wint.out", "out", true, "wint.out"},
    };
    for (const WriteFailureCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in", "1 0.5\n500 0\n");
        if (row.listingOnFullDevice) {
            fs::create_symlink("/dev/full", dir / "wint.out");
        }

        const ProgramRun run = runProgram(dir.path(), std::string("in 4 1 ") + row.outputName + "\n");

        EXPECT_EQ(run.console, kBanner + kInputPrompt + opened("in") + kUnitsPrompt + kWeightingMenu +
                                   kOutputPrompt + "\n reading input data\n" + "\n calculate weights \n" +
                                   "\n integrate input Fourier transform \n" +
                                   "\n Overall Input Level =          0.5 (m/sec^2)RMS " +
                                   "\n                     =      0.05097 GRMS\n\n" + "\n apply weights \n" +
                                   "\n Overall Weighted Output Level =       0.2413 (m/sec^2)RMS \n" +
                                   "\n Error: could not write file " + row.failingName +
                                   ": No space left on device \n");
        EXPECT_EQ(run.exitStatus, 1);
    }
}

}  // namespace
}  // namespace tarnwick::testing
