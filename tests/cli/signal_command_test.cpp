// `tarnwick signal` driven as a user drives it: the real executable with
// arguments, in a new session; summaries compared as whole texts, figures
// against closed forms and against the core fed the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/shortest.hpp"
#include "signal/analog_weighting.hpp"
#include "signal/signal_inputs.hpp"
#include "signal/signal_pass.hpp"
#include "signal/weighting_plan.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// The value as the program's summaries print it. writeShortest's return value is taken as the
// number of characters it put in the 32-character buffer.
std::string shortest(double value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// A seat recording at 500 Hz for 20 s: x a 2 Hz sine of 0.3 m/s², z a
// 4 Hz sine of 0.55 m/s², both steady from the first sample.
constexpr double kRate = 500;
// At 500 Hz, 20 s gives 10000 frames, the count the weighted-output and WAV checks expect.
constexpr double kSeconds = 20;

// frames lets the core be fed directly with what the executable reads from the text.
struct Recording {
    std::string text;
    std::vector<double> frames;  // x, z interleaved, as the text holds them
};

// With withShock, a 10 Hz burst of amplitude 4.0 is added to x for 12 ≤ t < 12.1: 50 samples, one
// cycle. The tests below find that it raises a warning on x only.
Recording seatRecording(bool withShock = false) {
    Recording recording{"time_s, ax, az\n", {}};
    const auto count = static_cast<std::size_t>(kRate * kSeconds);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double x = 0.3 * std::sin(2 * std::numbers::pi * 2 * t);
        const double z = 0.55 * std::sin(2 * std::numbers::pi * 4 * t);
        if (withShock && t >= 12 && t < 12.1) {
            x += 4.0 * std::sin(2 * std::numbers::pi * 10 * t);
        }
        // x is passed through its printed text so the frames hold the very values the program
        // parses from the file. Without this, the core and the executable would be fed different
        // numbers and the bit-for-bit comparison could fail.
        x = std::stod(shortest(x));
        recording.frames.push_back(x);
        recording.frames.push_back(std::stod(shortest(z)));
        // Rows are "t, x, z" with a space after each comma, under a header naming the time and the
        // two channels.
        recording.text += shortest(t) + ", " + shortest(x) + ", " + shortest(z) + "\n";
    }
    return recording;
}

TEST(SignalCommand, SummariesInEveryFormat) {
    const TempDir dir;
    writeFile(dir / "seat.csv", seatRecording().text);
    // --from 10 --to 20 keeps the second half: 5000 samples over 10 s. missing.csv shows that a
    // failing input is reported on standard error and makes exit 1, while the other input is still
    // summarised.
    const std::vector<std::string> common{"signal", "-u",   "ms2", "-w",       "wk,wd",      "--from",
                                          "10",     "--to", "20",  "seat.csv", "missing.csv"};
    std::vector<std::string> text = common;
    // The ratio columns follow from a sine: crest factor √2 = 1.414, mtvv_ratio 1, and vdv_ratio =
    // VDV / (aw·T^¼) = √2·(3/8)^¼ = 1.107. For az Wk: 0.3761 × 10^¼ = 0.6688, and 0.7402 / 0.6688
    // = 1.107; msdv is 0.3761 × √10 = 1.189.
    const ProgramRun textRun = runCommand(dir.path(), text);
    EXPECT_EQ(textRun.exitStatus, 1);
    EXPECT_EQ(textRun.errors, "tarnwick: missing.csv: cannot open: No such file or directory\n");
    // The figures: see FiguresOfSteadySinesAreTheirClosedForms. x's running
    // RMS over 1 s (two whole cycles) is the same at every window but for
    // its last bits: its MTVV may stand anywhere.
    EXPECT_EQ(
        textRun.console,
        "input     channel  curve  units  rate_hz  samples  duration_s  from_s  to_s      aw    mtvv  "
        "mtvv_time_s     vdv    msdv    peak  crest_factor  mtvv_ratio  vdv_ratio  warnings  output  "
        "running_rms  plot\n"
        "seat.csv  ax       Wk     ms2        500     5000          10      10    20  0.1127  0.1127         "
        "11.2  0.2219  0.3565  0.1594         1.414           1      1.107  -         -       -            "
        "-\n"
        "seat.csv  ax       Wd     ms2        500     5000          10      10    20  0.1889  0.1889         "
        "  "
        "20  0.3717  0.5972  0.2671         1.414           1      1.107  -         -       -            -\n"
        "seat.csv  az       Wk     ms2        500     5000          10      10    20  0.3761  0.3761        "
        "19.99  0.7402   1.189  0.5319         1.414           1      1.107  -         -       -            "
        "-\n"
        "seat.csv  az       Wd     ms2        500     5000          10      10    20  0.1991  0.1991         "
        "  "
        "20  0.3918  0.6296  0.2815         1.414           1      1.107  -         -       -            "
        "-\n");

    std::vector<std::string> tsv = common;
    // --summary tsv goes right after signal. --weighted fills the output column with seat.wk.csv
    // and seat.wd.csv, one file per curve holding both channels. Empty cells stand where the text
    // table prints "-".
    tsv.insert(tsv.begin() + 1, {"--summary", "tsv", "--weighted"});
    const ProgramRun tsvRun = runCommand(dir.path(), tsv);
    EXPECT_EQ(
        tsvRun.console,
        "input\tchannel\tcurve\tunits\trate_hz\tsamples\tduration_s\tfrom_s\tto_s\taw\tmtvv\tmtvv_time_"
        "s\tvdv\t"
        "msdv\tpeak\tcrest_factor\tmtvv_ratio\tvdv_ratio\twarnings\toutput\trunning_rms\tplot\n"
        "seat.csv\tax\tWk\tms2\t500\t5000\t10\t10\t20\t0.1127\t0.1127\t11.2\t0.2219\t0.3565\t0.1594\t1."
        "414\t1\t"
        "1.107\t\tseat.wk.csv\t\t\n"
        "seat.csv\tax\tWd\tms2\t500\t5000\t10\t10\t20\t0.1889\t0.1889\t20\t0.3717\t0.5972\t0.2671\t1.414\t1\t"
        "1.107\t\tseat.wd.csv\t\t\n"
        "seat.csv\taz\tWk\tms2\t500\t5000\t10\t10\t20\t0.3761\t0.3761\t19.99\t0.7402\t1.189\t0.5319\t1."
        "414\t1\t"
        "1.107\t\tseat.wk.csv\t\t\n"
        "seat.csv\taz\tWd\tms2\t500\t5000\t10\t10\t20\t0.1991\t0.1991\t20\t0.3918\t0.6296\t0.2815\t1.414\t1\t"
        "1.107\t\tseat.wd.csv\t\t\n");

    // The JSON holds full-precision numbers and the version from the TARNWICK_VERSION definition.
    // It has null for outputs not made, and an errors list whose messages drop the "tarnwick: "
    // prefix.
    const ProgramRun jsonRun =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "--channels", "az", "--from", "10", "--to",
                                "20", "--summary", "json", "seat.csv", "missing.csv"});
    EXPECT_EQ(jsonRun.exitStatus, 1);
    EXPECT_EQ(jsonRun.console, R"({
  "version": ")" TARNWICK_VERSION R"(",
  "results": [
    {
      "input": "seat.csv",
      "channel": "az",
      "curve": "Wk",
      "units": "ms2",
      "rate_hz": 500,
      "samples": 5000,
      "duration_s": 10,
      "from_s": 10,
      "to_s": 20,
      "aw": 0.3761359960562195,
      "mtvv": 0.37613600358352345,
      "mtvv_time_s": 19.986,
      "vdv": 0.740231754950733,
      "msdv": 1.1894464575137647,
      "peak": 0.5319062504899501,
      "crest_factor": 1.4141328032067642,
      "mtvv_ratio": 1.0000000200121872,
      "vdv_ratio": 1.106681919283141,
      "warnings": [],
      "output": null,
      "running_rms": null,
      "plot": null
    }
  ],
  "errors": [
    {
      "input": "missing.csv",
      "message": "missing.csv: cannot open: No such file or directory"
    }
  ]
}
)");
}

// Eight curves on two channels, from 10 s on, give 16 rows.
TEST(SignalCommand, FiguresOfSteadySinesAreTheirClosedForms) {
    const TempDir dir;
    writeFile(dir / "seat.csv", seatRecording().text);
    const ProgramRun run = runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk,wd,wc,we,wj,wb,wh,wm",
                                                   "--from", "10", "--summary", "json", "seat.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const nlohmann::json document = nlohmann::json::parse(run.console);
    // Wf's poles at 0.08 Hz take far longer than 10 s to settle.
    ASSERT_EQ(document["results"].size(), 16u);
    for (const auto& row : document["results"]) {
        SCOPED_TRACE(row["channel"].get<std::string>() + " " + row["curve"].get<std::string>());
        const bool x = row["channel"] == "ax";
        const double amplitude = x ? 0.3 : 0.55;
        const double frequency = x ? 2 : 4;
        const CurveId curve = *curveByName(row["curve"].get<std::string>());
        // steady is the amplitude of the weighted sine: the input amplitude times the analog
        // curve's gain at its frequency. The table's x Wk peak of 0.1594 over 0.3 puts |Wk(2 Hz)|
        // near 0.531.
        const double steady = amplitude * std::abs(analogResponse(curve, frequency));
        const double seconds = 10;  // 20 or 40 whole cycles
        // Closed forms for a sine of amplitude A over T seconds: aw = A/√2, VDV = A·(3T/8)^¼ since
        // sin⁴ averages 3/8, and MSDV = aw·√T. 0.5 % of A leaves room for the digital filter's
        // departure from the analog curve.
        EXPECT_NEAR(row["aw"].get<double>(), steady / std::sqrt(2.0), 0.005 * steady);
        EXPECT_NEAR(row["vdv"].get<double>(), steady * std::pow(3 * seconds / 8, 0.25), 0.005 * steady);
        EXPECT_NEAR(row["msdv"].get<double>(), steady / std::sqrt(2.0) * std::sqrt(seconds), 0.005 * steady);
        // The samples may miss the crest, so peak and crest factor get 1 %.
        EXPECT_NEAR(row["peak"].get<double>(), steady, 0.01 * steady);
        EXPECT_NEAR(row["crest_factor"].get<double>(), std::sqrt(2.0), 0.01);
        // The running RMS of a steady sine equals its overall RMS, so MTVV equals aw.
        EXPECT_NEAR(row["mtvv_ratio"].get<double>(), 1.0, 0.01);
    }
}

// The summary of the executable is the core's figures of the same samples,
// to the last bit, whatever blocks the file was read in.
TEST(SignalCommand, FileToSummaryGivesTheFiguresOfTheCore) {
    const TempDir dir;
    const Recording recording = seatRecording(true);
    writeFile(dir / "seat.csv", recording.text);
    const ProgramRun run =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "--summary", "json", "seat.csv"});
    const nlohmann::json document = nlohmann::json::parse(run.console);

    // The core set up as the run with -w wk should be: two interleaved channels, one Wk plan at
    // 500 Hz, and a 1 s running-RMS window.
    SignalPassSetup setup;
    setup.channelCount = 2;
    setup.plans = {*designWeighting(CurveId::Wk, kRate)};
    setup.windowSamples = runningRmsWindow(1.0, kRate);
    auto made = SignalPass::make(setup);
    // std::get throws if make returned anything but a pass, which ends the test with an exception.
    SignalPass& pass = std::get<SignalPass>(made);
    // All frames go in one feed, while the executable reads the file in blocks. The equalities
    // below hold only if the blocking changes no bit of the result.
    pass.feed(recording.frames);
    pass.finish();
    for (std::size_t c = 0; c < 2; ++c) {
        // figures(c, 0) is channel c under plan 0, the only plan; the JSON results come in the
        // same channel order.
        const SignalFigures figures = *pass.figures(c, 0);
        const auto& row = document["results"][c];
        // Exact equality is asked: the JSON carries doubles at full precision, and the core was
        // fed the same parsed values.
        EXPECT_EQ(row["aw"].get<double>(), figures.aw);
        EXPECT_EQ(row["vdv"].get<double>(), figures.vdv);
        EXPECT_EQ(row["peak"].get<double>(), figures.peak);
        // mtvv is dereferenced outright: 20 s holds many 1 s windows, so it must be present.
        EXPECT_EQ(row["mtvv"].get<double>(), figures.mtvv->value);
        EXPECT_EQ(row["mtvv_time_s"].get<double>(), figures.mtvv->timeS);
    }
    // The shock on x: its warnings in the row and on standard error.
    const auto& warnings = document["results"][0]["warnings"];
    // The shock raises x's crest factor enough to warn. The warning also goes to standard error,
    // naming the input, channel and curve.
    ASSERT_GE(warnings.size(), 1u);
    EXPECT_NE(run.errors.find("tarnwick: seat.csv: ax, Wk: warning: crest factor "), std::string::npos);
    EXPECT_NE(run.errors.find("judge it by MTVV or VDV\n"), std::string::npos);
    // z carries no shock and so no warning.
    EXPECT_TRUE(document["results"][1]["warnings"].empty());
}

TEST(SignalCommand, WarnsOfARateTooLowAndAPartTooShort) {
    const TempDir dir;
    std::string text;
    // 100 samples in one column with no time: --rate 160 gives the rate, and the channel is named
    // "1" after its column.
    for (int i = 0; i < 100; ++i) {
        text += shortest(std::sin(0.3 * i)) + "\n";
    }
    writeFile(dir / "short.txt", text);
    const ProgramRun run = runCommand(
        dir.path(), {"signal", "-u", "g", "-w", "wk", "--rate", "160", "--summary", "json", "short.txt"});
    // Warnings leave the exit status at 0.
    EXPECT_EQ(run.exitStatus, 0);
    const nlohmann::json row = nlohmann::json::parse(run.console)["results"][0];
    // 1 s at 160 Hz is 160 samples, more than the part's 100, so no running-RMS window fits and
    // MTVV and its time are null.
    EXPECT_TRUE(row["mtvv"].is_null());
    EXPECT_TRUE(row["mtvv_time_s"].is_null());
    EXPECT_EQ(
        row["warnings"].dump(),
        R"(["the rate 160 Hz is below the 200 Hz that Wk needs (twice its upper band-limiting frequency): )"
        R"(vibration above 80 Hz is not in the record","the part is too short for one window of the running )"
        R"(RMS (1 s, 160 samples; the part has 100): no MTVV"])");
    EXPECT_EQ(
        run.errors,
        "tarnwick: short.txt: 1, Wk: warning: the rate 160 Hz is below the 200 Hz that Wk needs (twice its "
        "upper band-limiting frequency): vibration above 80 Hz is not in the record\n"
        "tarnwick: short.txt: 1, Wk: warning: the part is too short for one window of the running RMS (1 s, "
        "160 samples; the part has 100): no MTVV\n");
}

// -q silences the summary. -d out collects the weighted series, the running RMS and the PNG plot,
// each named after the stem and the curve.
TEST(SignalCommand, OutputsAndStandardInput) {
    const TempDir dir;
    const Recording recording = seatRecording(true);
    writeFile(dir / "seat.csv", recording.text);
    const ProgramRun run =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "-d", "out", "--weighted", "--running-rms",
                                "--plot", "--plot-format", "png", "-q", "seat.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.console, "");
    const std::string weighted = readFile(dir / "out" / "seat.wk.csv");
    EXPECT_EQ(weighted.substr(0, weighted.find('\n')), "time_s,ax,az");
    // A header plus one line per frame: the whole 10000-frame record, since no --from is given.
    EXPECT_EQ(std::count(weighted.begin(), weighted.end(), '\n'), 1 + 10000);
    // The first data row starts at time 0.
    EXPECT_EQ(weighted.substr(weighted.find('\n') + 1, 2), "0,");
    const std::string running = readFile(dir / "out" / "seat.wk.running.csv");
    EXPECT_EQ(running.substr(0, running.find('\n')), "time_s,ax,az");
    EXPECT_EQ(readFile(dir / "out" / "seat.wk.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"seat.wk.csv", "seat.wk.png", "seat.wk.running.csv"}));

    // The same record on standard input, as a table and as a WAV file.
    const ProgramRun file =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "--summary", "tsv", "seat.csv"});
    const ProgramRun piped =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "--summary", "tsv", "-"}, recording.text);
    ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
    // The piped run must print the same table with '-' as the input name. Each "seat.csv\t" loses
    // its 8 name characters and keeps the tab.
    std::string expected = file.console;
    for (std::size_t at = expected.find("seat.csv\t"); at != std::string::npos;
         at = expected.find("seat.csv\t")) {
        expected.replace(at, 8, "-");
    }
    EXPECT_EQ(piped.console, expected);
    std::vector<double> frames;
    // The frames are divided by 8 and put through the 24-bit PCM storage, so each holds what the
    // WAV file will. --scale 8 brings them back to the record's level.
    for (const double value : recording.frames) {
        frames.push_back(testing_signal::stored(testing_signal::WavSamples::Pcm24, value / 8));
    }
    // A two-channel, 500 Hz WAV. The named and piped runs must agree, with the rate taken from the
    // header, not from --rate.
    const std::string wav = testing_signal::wavFile(testing_signal::WavSamples::Pcm24, 2, 500, frames);
    writeFile(dir / "seat.wav", wav);
    const std::vector<std::string> scaled{"signal", "-u", "ms2",       "--scale", "8",
                                          "-w",     "wk", "--summary", "tsv"};
    std::vector<std::string> named = scaled;
    named.push_back("seat.wav");
    std::vector<std::string> standard = scaled;
    standard.push_back("-");
    const ProgramRun wavFile = runCommand(dir.path(), named);
    const ProgramRun wavPiped = runCommand(dir.path(), standard, wav);
    ASSERT_EQ(wavPiped.exitStatus, 0) << wavPiped.errors;
    std::string wavExpected = wavFile.console;
    for (std::size_t at = wavExpected.find("seat.wav\t"); at != std::string::npos;
         at = wavExpected.find("seat.wav\t")) {
        wavExpected.replace(at, 8, "-");
    }
    EXPECT_EQ(wavPiped.console, wavExpected);
    // The WAV's first channel is named "1", and all 10000 frames are read.
    EXPECT_NE(wavPiped.console.find("-\t1\tWk\tms2\t500\t10000\t"), std::string::npos);
}

TEST(SignalCommand, UsageErrorsWriteNothing) {
    const TempDir dir;
    writeFile(dir / "seat.csv", seatRecording().text);
    writeFile(dir / "s.wk", "1\n2\n3\n");
    writeFile(dir / "s.wk.csv", "1\n2\n3\n");
    fs::create_directory(dir / "other");
    writeFile(dir / "other" / "seat.txt", "1\n2\n3\n");
    // Bytes that begin like a WAV header, enough for signal to take the file as a sound file and
    // refuse --rate for it.
    writeFile(dir / "sound.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0'));
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // s.wk has stem s, so --weighted with Wk names its output s.wk.csv, which is the second input.
    // seat.csv and other/seat.txt share the stem seat, so both would write seat.wk.csv.
    const Row rows[] = {
        {{"--rate", "500", "sound.wav"},
         "--rate is for text tables, and sound.wav is a sound file, whose rate is in its header"},
        {{"--weighted", "seat.csv", "other/seat.txt"},
         "the inputs seat.csv and other/seat.txt have the same stem 'seat', so their outputs would have the "
         "same names"},
        {{"--rate", "500", "--weighted", "s.wk", "s.wk.csv"},
         "the output s.wk.csv is the input s.wk.csv; it would be overwritten"},
        {{"--from", "5", "--to", "5", "seat.csv"}, "--from must be before --to"},
        {{"--tau", "0", "seat.csv"}, "--tau takes a number above 0, not '0'"},
        {{"--channels", "1,3", "seat.csv"},
         "--channels: column 1 is the time column (give --rate for a table without one)"},
        {{"--channels", "ax,,az", "seat.csv"},
         "--channels takes a comma list of column numbers or names, not 'ax,,az'"},
        {{"--scale", "0", "seat.csv"}, "--scale takes a number other than 0, not '0'"},
        {{"--plot-size", "big", "seat.csv"},
         "--plot-size takes WIDTHxHEIGHT in pixels, such as 1600x900, not 'big'"},
        {{"-d", "", "--weighted", "seat.csv"}, "--output-dir: the name is empty"},
        {{"-", "-"}, "standard input ('-') is named 2 times as an input; it can be read only once"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments{"signal", "-u", "ms2", "-w", "wk"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        SCOPED_TRACE(row.message);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.errors, "tarnwick signal: " + row.message + ". Try 'tarnwick signal --help'.\n");
        EXPECT_EQ(run.console, "");
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
            ++files;
        }
        // The five entries made above (seat.csv, s.wk, s.wk.csv, other, sound.wav); no refused run
        // added one.
        EXPECT_EQ(files, 5u);
    }
}

// The fidelity table: the gain of the very filters signal runs at a rate,
// at each band centre below half of it, and their deviation from the curve.
TEST(CurvesFidelity, ShowsTheFiltersOfSignalAtARate) {
    const TempDir dir;
    // Two rates, so each table shows the filters designed for that rate.
    for (const double rate : {1000.0, 5000.0}) {
        SCOPED_TRACE("at " + shortest(rate) + " Hz");
        const ProgramRun run = runCommand(dir.path(), {"curves", "--curves", "exact", "--format", "csv",
                                                       "--rate", shortest(rate), "-o", "-"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        std::istringstream lines(run.console);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, "curve,frequency_hz,gain,gain_db,digital_gain,deviation_db");
        std::size_t rows = 0;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> cells;
            for (std::string cell; std::getline(fields, cell, ',');) {
                cells.push_back(cell);
            }
            ASSERT_EQ(cells.size(), 6u) << line;
            const CurveId curve = *curveByName(cells[0]);
            const double f = std::stod(cells[1]);
            const double gain = std::stod(cells[2]);
            const double digital = std::stod(cells[4]);
            const double deviation = std::stod(cells[5]);
            // Band centres stop below half the rate, beyond which a digital filter has no response
            // to show.
            EXPECT_LT(f, rate / 2);
            // digital_gain must equal exactly the response of designWeighting at this rate, the
            // design signal runs.
            EXPECT_EQ(digital, std::abs(digitalResponse(*designWeighting(curve, rate), f))) << line;
            // deviation_db is the digital gain over the curve's gain in decibels.
            EXPECT_NEAR(deviation, 20 * std::log10(digital / gain), 1e-9) << line;
            // Up to a tenth of the rate, the filter must match the curve within 0.5 %: up to 100
            // Hz at 1000 Hz, up to 500 Hz at 5000 Hz.
            if (f <= rate / 10) {
                EXPECT_LT(std::fabs(digital / gain - 1), 0.005) << line;
            }
            ++rows;
        }
        EXPECT_GT(rows, 9u * 30u);
    }
    // --rate without --curves exact --format csv is refused as a usage error.
    const ProgramRun table = runCommand(dir.path(), {"curves", "--rate", "1000", "--format", "csv"});
    EXPECT_EQ(table.exitStatus, 2);
    EXPECT_EQ(table.errors,
              "tarnwick curves: --rate shows the filters of signal beside the exact curves: give "
              "--curves exact --format csv. Try 'tarnwick curves --help'.\n");
}

// The width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const std::string& png) {
    // word reads four bytes from an offset as an unsigned big-endian number. A PNG holds its width
    // at byte 16 and its height at byte 20, after the 8-byte signature and the IHDR chunk's length
    // and type.
    const auto word = [&png](std::size_t at) {
        int value = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            value = value * 256 + static_cast<unsigned char>(png[at + b]);
        }
        return value;
    };
    return {word(16), word(20)};
}

// weigh reads a spectrum and signal a time record; both take the same plot options.
TEST(PlotOptions, WeighAndSignalDrawInTheFormatSizeAndTitleAsked) {
    const TempDir dir;
    writeFile(dir / "seat.csv", seatRecording().text);
    writeFile(dir / "spectrum.txt", "1 0.1\n2 0.2\n4 0.3\n8 0.1\n");
    for (const std::string command : {"weigh", "signal"}) {
        SCOPED_TRACE(command);
        const std::string input = command == "weigh" ? "spectrum.txt" : "seat.csv";
        const std::string units = command == "weigh" ? "ms2-rms" : "ms2";
        // --plot-format is given in upper case, and the plot is named after the stem and the curve
        // as stem.wk.png.
        const ProgramRun png =
            runCommand(dir.path(), {command, "-u", units, "-w", "wk", "--plot", "--plot-format", "PNG",
                                    "--plot-size", "900x600", "-q", input});
        ASSERT_EQ(png.exitStatus, 0) << png.errors;
        const std::string stem = command == "weigh" ? "spectrum" : "seat";
        const std::string picture = readFile(dir / (stem + ".wk.png"));
        EXPECT_EQ(picture.substr(0, 4), "\x89PNG");
        EXPECT_EQ(pngSize(picture), std::make_pair(900, 600));
        // Without --plot-format, the plot is SVG, and the title lands in a text element.
        const ProgramRun svg =
            runCommand(dir.path(), {command, "-u", units, "-w", "wk", "--plot", "--title",
                                    "Cab floor, idling", "--plot-size", "1600x900", "-q", input});
        ASSERT_EQ(svg.exitStatus, 0) << svg.errors;
        const std::string document = readFile(dir / (stem + ".wk.svg"));
        EXPECT_NE(document.find("width=\"1600\" height=\"900\""), std::string::npos);
        EXPECT_NE(document.find(">Cab floor, idling</text>"), std::string::npos);
        const ProgramRun bad =
            runCommand(dir.path(), {command, "-u", units, "-w", "wk", "--plot-size", "0x10", input});
        EXPECT_EQ(bad.exitStatus, 2);
    }
}

}  // namespace
}  // namespace tarnwick::testing
