// The two example runs that the README walks through: the console lines and
// the first lines of the files that it quotes, so that a newcomer who
// follows it gets what it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program_run.hpp"

namespace tarnwick {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::runCommand;
using testing::runProgram;
using testing::TempDir;
using testing::writeFile;

const std::filesystem::path kExamples = TARNWICK_EXAMPLES;

struct Example {
    const char* spectrum;
    const char* answers;
    const char* output;
    const char* levels;        // from "Overall Input Level" to the weighted level
    const char* outputStart;   // the first records of the output file
    const char* outputEnd;     // its last bytes
    const char* weightsStart;  // the first lines of "wint.out"
};

TEST(Examples, RunAsTheReadmeShows) {
    const Example examples[] = {
        {"seat_third_octave.txt", "seat_third_octave.txt\n2\n1\nseat_wk.txt\n", "seat_wk.txt",
         "\n Overall Input Level =        1.404 (m/sec^2)RMS "
         "\n                     =       0.1431 GRMS\n\n"
         "\n apply weights \n"
         "\n Overall Weighted Output Level =       0.9496 (m/sec^2)RMS \n",
         "\r\n       0.50 \t  1.8782e-001\r\n       0.63 \t  1.9447e-001\r\n       0.80 \t  1.9171e-001\r\n",
         // 80 Hz, 0.00224 g RMS: 0.0219744 m/s² times the Wk gain of -17.56 dB, 0.13243.
         "\r\n      80.00 \t  2.9102e-003",
         "          0.5        0.4183 \r\n         0.63        0.4587 \r\n          0.8         0.477 \r\n"},
        {"fft_resonance.txt", "fft_resonance.txt 3 2 fft_wd.txt\n", "fft_wd.txt",
         "\n Overall Input Level =       0.8319 (m/sec^2)RMS "
         "\n                     =       0.0848 GRMS\n\n"
         "\n apply weights \n"
         "\n Overall Weighted Output Level =       0.4505 (m/sec^2)RMS \n",
         "\r\n       0.25 \t  2.1380e-002\r\n       0.50 \t  5.0188e-002\r\n       0.75 \t  5.8297e-002\r\n",
         "\r\n      50.00 \t  8.9063e-005",
         "         0.25        0.3652 \r\n          0.5        0.8531 \r\n         0.75        0.9788 \r\n"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.spectrum);
        TempDir dir;
        writeFile(dir / example.spectrum, readFile(kExamples / example.spectrum));

        const ProgramRun run = runProgram(dir.path(), example.answers);

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.console.find(example.levels), std::string::npos) << run.console;
        const std::string output = readFile(dir / example.output);
        EXPECT_EQ(output.substr(0, std::string(example.outputStart).size()), example.outputStart);
        const std::string end = example.outputEnd;
        EXPECT_EQ(output.substr(output.size() - end.size()), end);
        const std::string weights = readFile(dir / "wint.out");
        EXPECT_EQ(weights.substr(0, std::string(example.weightsStart).size()), example.weightsStart);
        EXPECT_EQ(readFile(dir / "wk.out").substr(0, 90),
                  "       0.0200      -90.0000 \r\n       0.0250      -90.0000 \r\n"
                  "       0.0315      -90.0000 \r\n");
    }
}

// The example spectra are what the script beside them makes.
TEST(Examples, SpectraMatchTheirScript) {
    TempDir dir;
    writeFile(dir / "make_examples.py", readFile(kExamples / "make_examples.py"));
    const std::string command = "python3 " + (dir / "make_examples.py").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"seat_third_octave.txt", "fft_resonance.txt", "seat_x.csv", "seat_y.csv",
                             "seat_z.csv", "seat_recording.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(dir / name), readFile(kExamples / name));
    }
}

// The README's worked example of a time history, to its summary.
TEST(Examples, SignalSummaryAsTheReadmeShows) {
    TempDir dir;
    writeFile(dir / "seat_recording.csv", readFile(kExamples / "seat_recording.csv"));
    const ProgramRun run =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk,wd", "seat_recording.csv"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(
        run.console,
        "input               channel  curve  units  rate_hz  samples  duration_s  from_s  to_s       aw    "
        "mtvv  mtvv_time_s     vdv    msdv    peak  crest_factor  mtvv_ratio  vdv_ratio  warnings           "
        "                output  running_rms  plot\n"
        "seat_recording.csv  ax       Wk     ms2        500    30000          60       0    60  0.08478  "
        "0.2345        48.06  0.3913  0.6567  0.6166         7.273       2.766      1.658  mtvv_ratio       "
        "                  -       -            -\n"
        "seat_recording.csv  ax       Wd     ms2        500    30000          60       0    60   0.1153  "
        "0.1834        12.77  0.3899  0.8934  0.4459         3.866       1.591      1.215  mtvv_ratio       "
        "                  -       -            -\n"
        "seat_recording.csv  ay       Wk     ms2        500    30000          60       0    60  0.05401  "
        "0.1094        47.93  0.2005  0.4184  0.2677         4.956       2.025      1.334  mtvv_ratio       "
        "                  -       -            -\n"
        "seat_recording.csv  ay       Wd     ms2        500    30000          60       0    60  0.09155  "
        "0.1043        32.62  0.2958  0.7091  0.1769         1.933        1.14      1.161  -                "
        "                  -       -            -\n"
        "seat_recording.csv  az       Wk     ms2        500    30000          60       0    60   0.2647  "
        "0.8955        48.18   1.493    2.05   2.353         8.891       3.384      2.027  mtvv_ratio,vdv_ra"
        "tio               -       -            -\n"
        "seat_recording.csv  az       Wd     ms2        500    30000          60       0    60   0.1452  "
        "0.5201        48.22  0.8954   1.124   1.543         10.63       3.583      2.216  crest_factor,mtvv"
        "_ratio,vdv_ratio  -       -            -\n");
    EXPECT_NE(
        run.errors.find("tarnwick: seat_recording.csv: az, Wd: warning: crest factor 10.63 is above 9: the "
                        "basic RMS method may underestimate this vibration; judge it by MTVV or VDV\n"),
        std::string::npos);
}

// The README's worked assessment of the recording: the whole report, as
// the README prints it.
TEST(Examples, AssessmentOfTheRecordingAsTheReadmeShows) {
    TempDir dir;
    writeFile(dir / "seat_recording.csv", readFile(kExamples / "seat_recording.csv"));
    const ProgramRun run =
        runCommand(dir.path(), {"assess", "--signal", "-u", "ms2", "--x", "seat_recording.csv:ax", "--y",
                                "seat_recording.csv:ay", "--z", "seat_recording.csv:az", "--duration", "7h",
                                "--motion-sickness"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::string readme = readFile(kExamples / ".." / "README.md");
    const std::string command =
        "$ tarnwick assess --signal -u ms2 --x seat_recording.csv:ax --y seat_recording.csv:ay \\\n"
        "      --z seat_recording.csv:az --duration 7h --motion-sickness\n";
    EXPECT_NE(readme.find(command + run.console + "```\n"), std::string::npos) << run.console;
    EXPECT_NE(
        run.errors.find("tarnwick: seat_recording.csv:az: warning: axis z: Wk: VDV/(a_w T^1/4) 2.027 is "
                        "above 1.75"),
        std::string::npos)
        << run.errors;
}

}  // namespace
}  // namespace tarnwick
