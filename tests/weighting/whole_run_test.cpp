// Whole runs of the program: the dialogue answered from standard input, a
// spectrum read, weighted and written, every file compared byte for byte
// with the files that tests/data/weighting/make_expected.py worked out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.hpp"

namespace tarnwick {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::runProgram;
using testing::TempDir;
using testing::writeFile;

const std::filesystem::path kData = TARNWICK_TEST_DATA;
const char* const kListings[] = {"wk.out", "wd.out", "wf.out", "wc.out", "we.out", "wj.out", "wb.out"};
constexpr const char* kStageTail = "\n reading input data\n";

TEST(WholeRun, WeightsASpectrumAndWritesEveryFileByteForByte) {
    struct Row {
        const char* caseName;
        const char* answers;
    };
    const Row rows[] = {
        // One-third-octave bands 0.02 Hz to 400 Hz in m/s² RMS, Wk.
        {"third_octave", "in.txt 4 1 out.txt\n"},
        // Constant bandwidth 0.0625 Hz from 0 to 6 Hz in g RMS, Wf: the
        // output ends at 2.5 Hz.
        {"constant_bandwidth", "in.txt 2 3 out.txt\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caseName);
        const std::filesystem::path data = kData / "weighting" / row.caseName;
        TempDir dir;
        writeFile(dir / "in.txt", readFile(data / "in.txt"));

        const ProgramRun run = runProgram(dir.path(), row.answers);

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.errors, "");
        const std::size_t tail = run.console.find(kStageTail);
        ASSERT_NE(tail, std::string::npos) << run.console;
        EXPECT_EQ(run.console.substr(tail), readFile(data / "expected" / "console_tail.txt"));
        EXPECT_EQ(readFile(dir / "out.txt"), readFile(data / "expected" / "out.txt"));
        EXPECT_EQ(readFile(dir / "wint.out"), readFile(data / "expected" / "wint.out"));
        for (const char* listing : kListings) {
            SCOPED_TRACE(listing);
            EXPECT_EQ(readFile(dir / listing), readFile(kData / "curves" / listing));
        }
    }
}

// 1.0 Hz and 0.5 g RMS with Wk: 4.905 m/s² matched to band 17 (1 Hz,
// -6.33 dB, gain 0.48250) gives 2.3667 m/s².
TEST(WholeRun, TheRoadOfOneInputPoint) {
    TempDir dir;
    writeFile(dir / "in.txt", "1.0 0.5\n");
    const ProgramRun run = runProgram(dir.path(), "in.txt 2 1 out.txt\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(readFile(dir / "wint.out"), "            1        0.4825 \r\n");
    EXPECT_EQ(readFile(dir / "out.txt"), "\r\n       1.00 \t  2.3667e+000");
    EXPECT_NE(run.console.find("\n apply weights \n"
                               "\n Overall Weighted Output Level =        2.367 (m/sec^2)RMS \n"),
              std::string::npos)
        << run.console;
}

// A file that cannot be created or written ends the run with status 1 and
// a message naming it, instead of the closing report.
TEST(WholeRun, AFileThatCannotBeWrittenEndsTheRunWithStatus1) {
    enum class Setup { kNone, kDirectory, kFullDevice };
    struct Row {
        const char* what;
        Setup setup;
        const char* file;  // made a directory or a link to /dev/full
        const char* answers;
        const char* message;
    };
    const Row rows[] = {
        {"output file on a full device", Setup::kNone, nullptr, "in.txt 4 1 /dev/full\n",
         "\n Error: could not write file /dev/full: No space left on device \n"},
        {"wint.out on a full device", Setup::kFullDevice, "wint.out", "in.txt 4 1 out.txt\n",
         "\n Error: could not write file wint.out: No space left on device \n"},
        {"a curve listing on a full device", Setup::kFullDevice, "wb.out", "in.txt 4 1 out.txt\n",
         "\n Error: could not write file wb.out: No space left on device \n"},
        {"a curve listing that is a directory", Setup::kDirectory, "wk.out", "in.txt 4 1 out.txt\n",
         "\n Error: could not create file wk.out: Is a directory \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in.txt", "0.5 0.1\n1.0 0.2\n2.0 0.3\n");
        if (row.setup == Setup::kDirectory) {
            std::filesystem::create_directory(dir / row.file);
        } else if (row.setup == Setup::kFullDevice) {
            std::filesystem::create_symlink("/dev/full", dir / row.file);
        }

        const ProgramRun run = runProgram(dir.path(), row.answers);

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.console.find(row.message), std::string::npos) << run.console;
        EXPECT_EQ(run.console.find("Calculation complete"), std::string::npos) << run.console;
        EXPECT_EQ(run.errors, "");
    }
}

}  // namespace
}  // namespace tarnwick
