// `tarnwick assess` driven as a user drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "common/shortest.hpp"
#include "signal/analog_weighting.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// A macro naming the directory of example recordings; the README test copies seat_x, seat_y and
// seat_z from it.
const fs::path kExamples = TARNWICK_EXAMPLES;

// writeShortest fills the buffer with the shortest text that reads back to the same double.
// Samples written this way parse back to exactly the values generated.
std::string shortest(double value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// A table of `seconds` at `rate` Hz: a time column, then one column per
// function of the time, headed by `names` ("time_s,ax,..."); each sample
// written in the shortest text that reads back to it.
std::string recording(double rate, double seconds, const std::vector<std::string>& names,
                      const std::vector<std::function<double(double)>>& channels) {
    std::string text = "time_s";
    for (const std::string& name : names) {
        text += "," + name;
    }
    text += "\n";
    // The count truncates rate·seconds, so samples run from t = 0 to just under seconds: 500 Hz
    // over 20 s gives 10000 rows.
    const auto count = static_cast<long>(rate * seconds);
    for (long i = 0; i < count; ++i) {
        // Each time is computed as i/rate rather than by adding a step, so every time has a single
        // rounding.
        const double t = static_cast<double>(i) / rate;
        text += shortest(t);
        for (const auto& channel : channels) {
            text += "," + shortest(channel(t));
        }
        text += "\n";
    }
    return text;
}

std::function<double(double)> sine(double amplitude, double frequency) {
    return [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * frequency * t); };
}

// Appends --summary json and parses stdout. Arguments are taken by value, so the inserted "assess"
// and summary flags do not reach the caller's vector. A status mismatch prints stderr.
nlohmann::json assessJson(const fs::path& dir, std::vector<std::string> arguments, int status = 0) {
    arguments.insert(arguments.begin(), "assess");
    arguments.insert(arguments.end(), {"--summary", "json"});
    const ProgramRun run = runCommand(dir, arguments);
    EXPECT_EQ(run.exitStatus, status) << run.errors;
    return nlohmann::json::parse(run.console);
}

// The three example axes of the README: x dominates the health value
// through its factor 1.4.
TEST(Assess, ReportsTheExampleSeatAsTheReadmeShows) {
    TempDir dir;
    for (const char* name : {"seat_x.csv", "seat_y.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
    // The text run has a 6 h duration, which gives A(8) and its verdict.
    const ProgramRun run = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--y",
                                                   "seat_y.csv", "--z", "seat_z.csv", "--duration", "6h"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.console.find("  highest k*a_w = 0.5785 m/s^2 on x\n"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("  verdict: at or above the action value"), std::string::npos) << run.console;

    // The JSON run omits --duration, so a8 and verdict come out null while the figures stay the
    // same.
    const ProgramRun json = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--y",
                                                    "seat_y.csv", "--z", "seat_z.csv", "--summary", "json"});
    EXPECT_EQ(json.exitStatus, 0) << json.errors;
    const nlohmann::json document = nlohmann::json::parse(json.console);
    ASSERT_EQ(document["axes"].size(), 3u);
    EXPECT_EQ(document["axes"][0]["axis"], "x");
    EXPECT_EQ(document["axes"][0]["curve_health"], "Wd");
    EXPECT_EQ(document["axes"][0]["k_health"].get<double>(), 1.4);
    EXPECT_EQ(document["axes"][2]["curve_comfort"], "Wk");
    EXPECT_EQ(document["comfort"]["reactions"],
              nlohmann::json::array({"a little uncomfortable", "fairly uncomfortable"}));
    EXPECT_EQ(document["health"]["dominant_axis"], "x");
    // Exact equality: the health value is 1.4 times x's a_w as written in the JSON.
    EXPECT_EQ(document["health"]["value"].get<double>(),
              1.4 * document["axes"][0]["aw_health"].get<double>());
    EXPECT_TRUE(document["health"]["a8"].is_null());
    EXPECT_TRUE(document["health"]["verdict"].is_null());
    EXPECT_TRUE(document["hand_arm"].is_null());
}

// One z line of 1 m/s² at 1 Hz: Wk's band gain there (-6.33 dB) is a_w.
TEST(Assess, RailHandArmAndStandingChangeCurvesAndBlocks) {
    TempDir dir;
    // One spectral line, 1 m/s² RMS at 1 Hz; 0.4825 is 10^(-6.33/20), the Wk gain there.
    writeFile(dir / "z.csv", "1,1\n");
    const auto parsed = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"assess", "-u", "ms2-rms", "--z", "z.csv", "--summary", "json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        return nlohmann::json::parse(run.console);
    };
    const nlohmann::json rail = parsed({"--rail"});
    EXPECT_EQ(rail["axes"][0]["curve_comfort"], "Wb");
    EXPECT_EQ(rail["axes"][0]["curve_health"], "Wk");
    EXPECT_NEAR(rail["axes"][0]["aw_health"].get<double>(), 0.4825, 5e-5);

    // Over 2 h, A(8) = a_hv·sqrt(2/8) = a_hv·0.5; halving is exact, so the equality is exact.
    const nlohmann::json hand = parsed({"--hand-arm", "--duration", "2h"});
    EXPECT_TRUE(hand["comfort"].is_null());
    EXPECT_TRUE(hand["health"].is_null());
    EXPECT_EQ(hand["axes"][0]["curve_health"], "Wh");
    EXPECT_EQ(hand["hand_arm"]["duration_s"].get<double>(), 7200.0);
    EXPECT_EQ(hand["hand_arm"]["a8"].get<double>(), hand["hand_arm"]["ahv"].get<double>() * 0.5);
    EXPECT_EQ(hand["hand_arm"]["verdict"], "below the action value");

    // The Directive's A(8) holds for a standing worker too.
    const nlohmann::json standing = parsed({"--posture", "standing", "--duration", "8h"});
    // Over 8 h, A(8) is the z health a_w itself.
    EXPECT_EQ(standing["health"]["a8"].get<double>(), standing["axes"][0]["aw_health"].get<double>());
    EXPECT_FALSE(standing["comfort"].is_null());
}

TEST(Assess, UsageErrorsAndBadFilesPrintNoVerdict) {
    TempDir dir;
    writeFile(dir / "z.csv", "1,1\n");
    writeFile(dir / "bad.csv", "1,1\n2,x\n");
    const std::string hint = " Try 'tarnwick assess --help'.\n";
    // Every usage error exits with 2, prints the whole message with the help hint on stderr, and
    // prints nothing on stdout.
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"assess", "-u", "1"}, "tarnwick assess: give at least one axis: --x, --y or --z." + hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--rail", "--hand-arm"},
         "tarnwick assess: --rail and --hand-arm exclude each other." + hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--hand-arm", "--curves", "table"},
         "tarnwick assess: --hand-arm weighs by Wh, which exists only as an exact curve: drop --curves "
         "table." +
             hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--hand-arm", "--missing-axes-factor", "1.8"},
         "tarnwick assess: --missing-axes-factor takes a factor from 1 to 1.7 (ISO 5349-1), not '1.8'." +
             hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--motion-sickness"},
         "tarnwick assess: --motion-sickness needs --signal and the z axis (--z), and not --hand-arm." +
             hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--rate", "100"},
         "tarnwick assess: --rate, --from and --to are for time histories: give --signal." + hint},
        {{"assess", "-u", "1", "--z", "missing.csv:"},
         "tarnwick assess: --z: 'missing.csv:' is not FILE or FILE:CHANNEL (a column number or a header "
         "name)." +
             hint},
        {{"assess", "-u", "g-rms", "--rx", "z.csv"},
         "tarnwick assess: --rx is a rotation in rad/s^2: give its magnitudes with ms2 units." + hint},
        {{"assess", "--signal", "-u", "ms2-rms", "--z", "z.csv"},
         "tarnwick assess: with --signal the units are those of the samples: g or ms2, not 'ms2-rms'." +
             hint},
    };
    for (const auto& [arguments, error] : usage) {
        SCOPED_TRACE(error);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.errors, error);
        EXPECT_EQ(run.console, "");
    }
    // Only the prefix is checked here; the full duration messages are covered by the test on
    // durations.
    const ProgramRun duration =
        runCommand(dir.path(), {"assess", "-u", "1", "--z", "z.csv", "--duration", "8 hours"});
    EXPECT_EQ(duration.exitStatus, 2);
    EXPECT_EQ(duration.errors.rfind("tarnwick assess: ", 0), 0u);

    const ProgramRun bad = runCommand(dir.path(), {"assess", "-u", "1", "--x", "bad.csv", "--z", "z.csv"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_EQ(bad.console, "");
    EXPECT_EQ(bad.errors.rfind("tarnwick: bad.csv:2:", 0), 0u) << bad.errors;
}

// Three steady sines at 500 Hz, judged over the 10 s from 10 s on (the
// filters long settled): a sine of amplitude A at f weighted by W has
// a_w = A|W|/sqrt(2) and VDV = A|W|(3T/8)^(1/4). z dominates the VDV route
// (1.4·VDV_x and 1.4·VDV_y stay below it), and the daily VDV
// value·(T/T_meas)^(1/4) crosses 9.1 and 21 m/s^1.75 at durations worked
// out from the closed form: 2 % either side of each value.
TEST(AssessSignal, SinesGiveTheClosedFormsAndTheVdvVerdicts) {
    TempDir dir;
    const double zPeak = 2.0;  // A|W_k(4 Hz)| in m/s²
    // az is the amplitude that Wk turns into a 2 m/s² peak at 4 Hz, so z's weighted figures are
    // known in closed form.
    const double az = zPeak / std::abs(analogResponse(CurveId::Wk, 4.0));
    writeFile(dir / "seat.csv",
              recording(500, 20, {"ax", "ay", "az"}, {sine(0.8, 2.0), sine(0.5, 1.0), sine(az, 4.0)}));
    // --from 10 drops the first 10 s of the 20 s record, so 10 s are measured.
    const std::vector<std::string> axes = {"--signal",    "-u",  "ms2",         "--from", "10",         "--x",
                                           "seat.csv:ax", "--y", "seat.csv:ay", "--z",    "seat.csv:az"};
    const double measured = 10.0;
    // 2·(3·10/8)^(1/4) = 2·3.75^(1/4), about 2.78 m/s^1.75.
    const double vdvZ = zPeak * std::pow(3 * measured / 8, 0.25);

    const nlohmann::json plain = assessJson(dir.path(), axes);
    const struct {
        double amplitude;
        double frequency;
        CurveId curve;
    } sines[] = {{0.8, 2.0, CurveId::Wd}, {0.5, 1.0, CurveId::Wd}, {az, 4.0, CurveId::Wk}};
    // Each weighted figure must lie within 0.5 % of its closed form (1 % for MTVV). For a steady
    // sine, the crest factor is sqrt 2 and MTVV equals a_w. weighted_points applies only to
    // spectra and is null here.
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        const auto& row = plain["axes"][a];
        const double peak = sines[a].amplitude * std::abs(analogResponse(sines[a].curve, sines[a].frequency));
        EXPECT_NEAR(row["aw_health"].get<double>(), peak / std::sqrt(2.0), 0.005 * peak);
        EXPECT_NEAR(row["vdv"].get<double>(), peak * std::pow(3 * measured / 8, 0.25), 0.005 * peak);
        EXPECT_NEAR(row["crest_factor"].get<double>(), std::sqrt(2.0), 0.01);
        EXPECT_NEAR(row["mtvv"].get<double>(), peak / std::sqrt(2.0), 0.01 * peak);
        EXPECT_TRUE(row["weighted_points"].is_null());
    }
    EXPECT_EQ(plain["axes"][2]["channel"], "az");
    const auto& health = plain["health"];
    EXPECT_EQ(health["measured_s"].get<double>(), measured);
    EXPECT_EQ(health["vdv_dominant_axis"], "z");
    EXPECT_EQ(health["vdv_value"].get<double>(), plain["axes"][2]["vdv"].get<double>());
    // With no duration there is no daily VDV and so no VDV verdict.
    EXPECT_TRUE(health["vdv_exposure"].is_null());
    EXPECT_TRUE(health["vdv_verdict"].is_null());
    EXPECT_TRUE(plain["warnings"].empty());

    struct Row {
        double target;  // the daily VDV the duration gives, m/s^1.75
        const char* verdict;
    };
    const Row rows[] = {{0.98 * 9.1, "below the action value"},
                        {1.02 * 9.1, "at or above the action value"},
                        {0.98 * 21, "at or above the action value"},
                        {1.02 * 21, "at or above the limit value"}};
    // The duration is found by inverting the scaling: T = T_meas·(target/VDV_z)^4. For 9.1 that is
    // about 10·(9.1/2.78)^4, near 1140 s; 0.98·21 still lies above 9.1.
    for (const Row& row : rows) {
        const double seconds = measured * std::pow(row.target / vdvZ, 4);
        SCOPED_TRACE(seconds);
        std::vector<std::string> arguments = axes;
        arguments.insert(arguments.end(), {"--duration", shortest(seconds) + "s"});
        const nlohmann::json document = assessJson(dir.path(), arguments);
        EXPECT_NEAR(document["health"]["vdv_exposure"].get<double>(), row.target, 0.005 * row.target);
        EXPECT_EQ(document["health"]["vdv_verdict"], row.verdict);
    }
}

// The same axes from one three-column file (by header name and by column
// number) and from three single-channel files give the same figures, to
// the last bit.
TEST(AssessSignal, ThreeAxisFileByChannelEqualsThreeSingleAxisFiles) {
    TempDir dir;
    const auto x = sine(0.8, 2.0);
    const auto y = sine(0.5, 1.0);
    const auto z = [](double t) {
        return 0.9 * std::sin(2 * std::numbers::pi * 4.0 * t) + 0.2 * std::sin(t);
    };
    writeFile(dir / "seat.csv", recording(200, 8, {"ax", "ay", "az"}, {x, y, z}));
    writeFile(dir / "x.csv", recording(200, 8, {"a"}, {x}));
    writeFile(dir / "y.csv", recording(200, 8, {"a"}, {y}));
    writeFile(dir / "z.csv", recording(200, 8, {"a"}, {z}));
    const nlohmann::json shared =
        assessJson(dir.path(), {"--signal", "-u", "ms2", "--x", "seat.csv:ax", "--y", "seat.csv:3", "--z",
                                "seat.csv:az", "--duration", "2h"});
    const nlohmann::json apart = assessJson(dir.path(), {"--signal", "-u", "ms2", "--x", "x.csv", "--y",
                                                         "y.csv", "--z", "z.csv", "--duration", "2h"});
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        for (const char* figure : {"aw_comfort", "aw_health", "crest_factor", "mtvv", "vdv"}) {
            // Compared exactly: reading a column from a shared file must not change a single bit.
            EXPECT_EQ(shared["axes"][a][figure].get<double>(), apart["axes"][a][figure].get<double>())
                << figure;
        }
    }
    EXPECT_EQ(shared["axes"][1]["channel"], "ay");
    // A single-channel file records no channel name.
    EXPECT_TRUE(apart["axes"][1]["channel"].is_null());
    EXPECT_EQ(shared["health"], apart["health"]);
    EXPECT_EQ(shared["comfort"], apart["comfort"]);

    // A file of several channels needs one named.
    const ProgramRun unnamed = runCommand(dir.path(), {"assess", "--signal", "-u", "ms2", "--z", "seat.csv"});
    EXPECT_EQ(unnamed.exitStatus, 1);
    EXPECT_EQ(
        unnamed.errors,
        "tarnwick: seat.csv: the record has 3 channels: name the one of axis z as FILE:CHANNEL (a column "
        "number or its header name)\n");
    EXPECT_EQ(unnamed.console, "");
}

// One half-sine shock of 8 m/s² lasting 50 ms in 60 s of a faint 4 Hz
// sine, the exposure of a whole day: A(8) stays far below the action value
// while the daily VDV passes its action value (about 10.7 m/s^1.75), and
// the crest factor passes 9, MTVV/a_w 1.5 and the VDV ratio 1.75, which the
// report warns of. assess's figures are signal's, to the last bit.
TEST(AssessSignal, HalfSineShockWarnsAndTheVdvRouteJudgesIt) {
    TempDir dir;
    // A half-sine from 30 s to 30.05 s, covering 25 samples at 500 Hz, on a 0.02 m/s² 4 Hz
    // background.
    const auto shocky = [](double t) {
        const double shock =
            t >= 30.0 && t < 30.05 ? 8.0 * std::sin(std::numbers::pi * (t - 30.0) / 0.05) : 0.0;
        return 0.02 * std::sin(2 * std::numbers::pi * 4.0 * t) + shock;
    };
    writeFile(dir / "z.csv", recording(500, 60, {"az"}, {shocky}));
    const ProgramRun run = runCommand(dir.path(), {"assess", "--signal", "-u", "ms2", "--z", "z.csv",
                                                   "--duration", "8h", "--summary", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const nlohmann::json document = nlohmann::json::parse(run.console);
    const auto& z = document["axes"][0];
    EXPECT_GT(z["crest_factor"].get<double>(), 9.0);
    EXPECT_EQ(document["health"]["verdict"], "below the action value");
    EXPECT_EQ(document["health"]["vdv_verdict"], "at or above the action value");
    const auto& warnings = document["warnings"];
    // The three warnings come in a fixed order: crest factor, MTVV ratio, VDV ratio. Only each
    // message's start is compared, because the figures follow it.
    ASSERT_EQ(warnings.size(), 3u);
    const char* starts[] = {"z.csv: warning: axis z: Wk: crest factor ",
                            "z.csv: warning: axis z: Wk: MTVV/a_w ",
                            "z.csv: warning: axis z: Wk: VDV/(a_w T^1/4) "};
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(warnings[w]["input"], "z.csv");
        EXPECT_EQ(warnings[w]["message"].get<std::string>().rfind(starts[w], 0), 0u) << warnings[w];
    }
    // The same warnings go to stderr with the "tarnwick: " prefix.
    EXPECT_NE(run.errors.find("tarnwick: z.csv: warning: axis z: Wk: crest factor "), std::string::npos);

    const ProgramRun signal =
        runCommand(dir.path(), {"signal", "-u", "ms2", "-w", "wk", "--summary", "json", "z.csv"});
    // signal run on the same file with -w wk; its first result is compared bit for bit with
    // assess's z row.
    const nlohmann::json figures = nlohmann::json::parse(signal.console)["results"][0];
    EXPECT_EQ(z["aw_health"].get<double>(), figures["aw"].get<double>());
    EXPECT_EQ(z["vdv"].get<double>(), figures["vdv"].get<double>());
    EXPECT_EQ(z["mtvv"].get<double>(), figures["mtvv"].get<double>());
    EXPECT_EQ(z["crest_factor"].get<double>(), figures["crest_factor"].get<double>());
    // The daily VDV is the measured one times (8 h / 60 s)^(1/4).
    EXPECT_NEAR(document["health"]["vdv_exposure"].get<double>(),
                figures["vdv"].get<double>() * std::pow(480.0, 0.25), 1e-12);
}

// z a 0.2 Hz sine at 50 Hz for 600 s, judged from 300 s on (Wf's poles
// at 0.08 Hz settled): MSDV = A|W_f|/sqrt(2)·sqrt(T_meas); over 2 h it
// grows by sqrt(7200/300), and a third of it is the percentage who may
// vomit.
TEST(AssessSignal, MotionSicknessFromTheZAxisByWf) {
    TempDir dir;
    std::string text = "az\n";
    // 30000 samples with no time column, so --rate 50 supplies the rate.
    for (int i = 0; i < 50 * 600; ++i) {
        text += shortest(0.5 * std::sin(2 * std::numbers::pi * 0.2 * i / 50.0)) + "\n";
    }
    writeFile(dir / "z.csv", text);
    const nlohmann::json document =
        assessJson(dir.path(), {"--signal", "-u", "ms2", "--rate", "50", "--from", "300", "--z", "z.csv",
                                "--motion-sickness", "--duration", "2h"});
    const auto& sickness = document["motion_sickness"];
    // The MSDV closed form is the weighted RMS A|W_f|/sqrt(2) times sqrt of the 300 s measured
    // after --from 300.
    const double msdv = 0.5 * std::abs(analogResponse(CurveId::Wf, 0.2)) / std::sqrt(2.0) * std::sqrt(300.0);
    EXPECT_NEAR(sickness["msdv"].get<double>(), msdv, 0.005 * msdv);
    EXPECT_EQ(sickness["measured_s"].get<double>(), 300.0);
    EXPECT_EQ(sickness["duration_s"].get<double>(), 7200.0);
    // Over 2 h, MSDV grows by sqrt(7200/300) = sqrt(24).
    const double exposure = sickness["msdv"].get<double>() * std::sqrt(24.0);
    EXPECT_NEAR(sickness["msdv_exposure"].get<double>(), exposure, 1e-12 * exposure);
    EXPECT_NEAR(sickness["percent_may_vomit"].get<double>(), exposure / 3, 1e-12 * exposure);
}

// Spectra: an axis with no point inside its weighting's range is an error
// naming the file, with no verdict; the JSON document still comes, with
// its errors. A falling frequency is warned of; points are counted.
TEST(AssessSpectrum, HonestInputsErrorsWarningsAndPointCounts) {
    TempDir dir;
    // far.csv's only point is at 10 kHz.
    writeFile(dir / "far.csv", "10000 1\n");
    writeFile(dir / "z.csv", "0 1\n1 1\n2 1\n10000 1\n");
    // The frequencies run 2, 1, 4, so the second line falls below the first.
    writeFile(dir / "falling.csv", "2 1\n1 1\n4 1\n");
    const ProgramRun far = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--z", "far.csv"});
    EXPECT_EQ(far.exitStatus, 1);
    EXPECT_EQ(far.console, "");
    EXPECT_EQ(far.errors.rfind("tarnwick: far.csv: no point lies inside the range of Wk (", 0), 0u)
        << far.errors;

    // One bad axis fails the run with exit 1, yet JSON still comes out: no axes at all (not even
    // the good x), null blocks, and one error naming far.csv.
    const nlohmann::json failed =
        assessJson(dir.path(), {"-u", "ms2-rms", "--x", "z.csv", "--z", "far.csv"}, 1);
    EXPECT_EQ(failed["version"], TARNWICK_VERSION);
    EXPECT_TRUE(failed["axes"].empty());
    EXPECT_TRUE(failed["health"].is_null());
    EXPECT_TRUE(failed["comfort"].is_null());
    ASSERT_EQ(failed["errors"].size(), 1u);
    EXPECT_EQ(failed["errors"][0]["input"], "far.csv");

    const nlohmann::json counted = assessJson(dir.path(), {"-u", "ms2-rms", "--z", "z.csv"});
    EXPECT_EQ(counted["axes"][0]["weighted_points"], 2);  // 1 and 2 Hz; not 0 Hz, not 10 kHz
    EXPECT_EQ(counted["axes"][0]["skipped_points"], 2);
    EXPECT_TRUE(counted["axes"][0]["vdv"].is_null());
    EXPECT_TRUE(counted["health"]["vdv_value"].is_null());
    EXPECT_TRUE(counted["warnings"].empty());
    EXPECT_TRUE(counted["errors"].empty());

    const ProgramRun text = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--z", "z.csv"});
    EXPECT_NE(text.console.find("\nSpectra: points inside the weighting's range (skipped): z 2 (2)\n"),
              std::string::npos)
        << text.console;

    const ProgramRun falling = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--z", "falling.csv"});
    EXPECT_EQ(falling.exitStatus, 0);
    EXPECT_EQ(falling.errors.rfind(
                  "tarnwick: falling.csv:2: warning: the frequency falls below the line before", 0),
              0u)
        << falling.errors;
}

// Spectra of two channels in one file: each axis reads its own column
// (not the second for every axis), as separate files would give it.
TEST(AssessSpectrum, AxesFromColumnsOfOneFileEqualSeparateFiles) {
    TempDir dir;
    // both.csv has columns f, ax and az, so column 3 is az.
    writeFile(dir / "both.csv", "f,ax,az\n1,0.1,0.5\n2,0.2,0.4\n4,0.3,0.3\n8,0.4,0.2\n");
    writeFile(dir / "x.csv", "1 0.1\n2 0.2\n4 0.3\n8 0.4\n");
    writeFile(dir / "z.csv", "1 0.5\n2 0.4\n4 0.3\n8 0.2\n");
    const nlohmann::json shared =
        assessJson(dir.path(), {"-u", "ms2-rms", "--x", "both.csv:ax", "--z", "both.csv:3"});
    const nlohmann::json apart = assessJson(dir.path(), {"-u", "ms2-rms", "--x", "x.csv", "--z", "z.csv"});
    EXPECT_EQ(shared["comfort"], apart["comfort"]);
    EXPECT_EQ(shared["health"], apart["health"]);
    EXPECT_EQ(shared["axes"][1]["channel"], "az");
}

// Comfort channels: each weighted by its own curve, entering a_v with its
// factor and staying out of health.
TEST(AssessSpectrum, ComfortChannelsJoinTheTotalValueOnly) {
    TempDir dir;
    // The same spectrum serves as z, rz and back-x, so only the curves and factors differ between
    // axes.
    writeFile(dir / "s.csv", "1,0.3\n2,0.4\n4,0.5\n8,0.2\n");
    const nlohmann::json document =
        assessJson(dir.path(), {"-u", "ms2-rms", "--z", "s.csv", "--rz", "s.csv", "--back-x", "s.csv"});
    const auto& axes = document["axes"];
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_EQ(axes[1]["axis"], "rz");
    EXPECT_EQ(axes[1]["curve_comfort"], "We");
    EXPECT_EQ(axes[1]["k_comfort"].get<double>(), 0.2);
    // A comfort channel has no health a_w.
    EXPECT_TRUE(axes[1]["aw_health"].is_null());
    EXPECT_EQ(axes[2]["axis"], "back-x");
    EXPECT_EQ(axes[2]["curve_comfort"], "Wc");
    // a_v is recomputed from the JSON as the root of the sum of (k·a_w)² over every row.
    double squares = 0;
    for (const auto& axis : axes) {
        const double weighted = axis["k_comfort"].get<double>() * axis["aw_comfort"].get<double>();
        squares += weighted * weighted;
    }
    EXPECT_NEAR(document["comfort"]["av"].get<double>(), std::sqrt(squares), 1e-15);
    EXPECT_EQ(document["health"]["value"].get<double>(), axes[0]["aw_health"].get<double>());
}

// Hand-arm from fewer than three axes: the count, the warning, the factor.
TEST(AssessHandArm, FewerAxesAreCountedWarnedOfAndEstimatedByTheFactor) {
    TempDir dir;
    // One line: 3 m/s² RMS at 100 Hz on x only.
    writeFile(dir / "x.csv", "100,3\n");
    const nlohmann::json plain = assessJson(dir.path(), {"-u", "ms2-rms", "--hand-arm", "--x", "x.csv"});
    EXPECT_EQ(plain["hand_arm"]["axes_measured"], 1);
    EXPECT_TRUE(plain["hand_arm"]["missing_axes_factor"].is_null());
    ASSERT_EQ(plain["warnings"].size(), 1u);
    const nlohmann::json factor = assessJson(
        dir.path(), {"-u", "ms2-rms", "--hand-arm", "--x", "x.csv", "--missing-axes-factor", "1.5"});
    EXPECT_EQ(factor["hand_arm"]["missing_axes_factor"].get<double>(), 1.5);
    // Exact: a_hv from one axis times 1.5.
    EXPECT_EQ(factor["hand_arm"]["ahv"].get<double>(), 1.5 * plain["hand_arm"]["ahv"].get<double>());

    // A shocky hand-arm time history: the whole-body checks of ISO 2631-1
    // (crest factor, MTVV and VDV ratios) are not hand-arm's, and are not
    // warned of.
    const auto shocky = [](double t) {
        // A 2 ms half-sine of 200 m/s² at 1 s on a 100 Hz sine, sampled at 5 kHz for 2 s.
        const double shock =
            t >= 1.0 && t < 1.002 ? 200.0 * std::sin(std::numbers::pi * (t - 1.0) / 0.002) : 0.0;
        return 2.0 * std::sin(2 * std::numbers::pi * 100.0 * t) + shock;
    };
    writeFile(dir / "tool.csv", recording(5000, 2, {"az"}, {shocky}));
    const nlohmann::json tool =
        assessJson(dir.path(), {"--signal", "-u", "ms2", "--hand-arm", "--x", "tool.csv"});
    EXPECT_GT(tool["axes"][0]["crest_factor"].get<double>(), 9.0);
    // The only warning left is the fewer-axes one, though the crest factor is above 9.
    ASSERT_EQ(tool["warnings"].size(), 1u) << tool["warnings"];
    EXPECT_NE(tool["warnings"][0]["message"].get<std::string>().find("hand-arm from 1 axis"),
              std::string::npos);

    const ProgramRun help = runCommand(dir.path(), {"assess", "--help"});
    EXPECT_NE(help.console.find("--curves table is refused"), std::string::npos) << help.console;
}

}  // namespace
}  // namespace tarnwick::testing

namespace tarnwick::testing {
namespace {

// A daily exposure lasts at most 24 h; the number is a plain decimal.
TEST(Assess, DurationsBeyondADayOrNotPlainDecimalsAreUsageErrors) {
    TempDir dir;
    writeFile(dir / "z.csv", "1,1\n");
    const std::string usage =
        " (a positive number and a unit h, min or s, as in 8h, 90min, 4.5h or 3600s). Try "
        "'tarnwick assess --help'.\n";
    // The 20-digit number is within double range, so it fails on the day limit, not as out of
    // range.
    const std::pair<const char*, const char*> rows[] = {
        {"25h", "a daily exposure lasts at most 24 h"},
        {"24.001h", "a daily exposure lasts at most 24 h"},
        {"1441min", "a daily exposure lasts at most 24 h"},
        {"99999999999999999999h", "a daily exposure lasts at most 24 h"},
        {"1e3h", "the number must be a plain decimal, such as 4.5: no sign, exponent or second point"},
        {"+8h", "the number must be a plain decimal, such as 4.5: no sign, exponent or second point"},
        {"4.5.1h", "the number must be a plain decimal, such as 4.5: no sign, exponent or second point"},
    };
    for (const auto& [duration, why] : rows) {
        SCOPED_TRACE(duration);
        const ProgramRun run =
            runCommand(dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--duration", duration});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(run.errors,
                  std::string("tarnwick assess: invalid duration '") + duration + "': " + why + usage);
    }
    // Exactly 24 h is accepted in each unit and reported as 86400 s.
    for (const char* duration : {"24h", "1440min", "86400s"}) {
        SCOPED_TRACE(duration);
        const ProgramRun run = runCommand(
            dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--duration", duration, "--summary", "json"});
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(nlohmann::json::parse(run.console)["health"]["duration_s"].get<double>(), 86400.0);
    }
}

// A plot that cannot be written does not cost the report: it is printed,
// then the plot's failure is told, exit 1.
TEST(Assess, APlotThatCannotBeWrittenKeepsTheReport) {
    TempDir dir;
    writeFile(dir / "z.csv", "1,1\n2,2\n");
    // A directory named plots.svg makes creating the plot file fail.
    std::filesystem::create_directory(dir / "plots.svg");
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        // A run without --plot gives the reference output.
        const ProgramRun report =
            runCommand(dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--summary", format});
        ASSERT_EQ(report.exitStatus, 0) << report.errors;
        const ProgramRun run = runCommand(
            dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--summary", format, "--plot", "plots.svg"});
        EXPECT_EQ(run.exitStatus, 1);
        // The report on stdout is the same as without --plot. Only the exit status and the stderr
        // line differ, and nothing is written into the directory.
        EXPECT_EQ(run.console, report.console);
        EXPECT_EQ(run.errors, "tarnwick: plots.svg: cannot create: Is a directory\n");
        EXPECT_TRUE(namesIn(dir / "plots.svg").empty());
    }
}

// Levels that overflow name the input, and no verdict is given.
TEST(Assess, ALevelBeyondTheRangeOfDoublesIsAnErrorOfItsInput) {
    TempDir dir;
    // 1e200 squared exceeds the largest double, so the sum of squares overflows.
    writeFile(dir / "z.csv", "1,1e200\n2,1e200\n");
    const ProgramRun run = runCommand(dir.path(), {"assess", "-u", "4", "--z", "z.csv"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(
        run.errors,
        "tarnwick: z.csv: the weighted level overflows: the sum of the squared weighted magnitudes in RMS "
        "m/s^2 is beyond the range of a double\n");
}

}  // namespace
}  // namespace tarnwick::testing
