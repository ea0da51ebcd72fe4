// `tarnwick assess` driven as a user drives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = TARNWICK_EXAMPLES;

// The three example axes of the README: x dominates the health value
// through its factor 1.4.
TEST(Assess, ReportsTheExampleSeatAsTheReadmeShows) {
    TempDir dir;
    for (const char* name : {"seat_x.csv", "seat_y.csv", "seat_z.csv"}) {
        writeFile(dir / name, readFile(kExamples / name));
    }
    const ProgramRun run = runCommand(dir.path(), {"assess", "-u", "ms2-rms", "--x", "seat_x.csv", "--y",
                                                   "seat_y.csv", "--z", "seat_z.csv", "--duration", "6h"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.console.find("  highest k*a_w = 0.5785 m/s^2 on x (ISO 2631-1 clause 7)\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("  verdict: at or above the action value"), std::string::npos) << run.console;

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
    EXPECT_EQ(document["health"]["value"].get<double>(),
              1.4 * document["axes"][0]["aw_health"].get<double>());
    EXPECT_TRUE(document["health"]["a8"].is_null());
    EXPECT_TRUE(document["health"]["verdict"].is_null());
    EXPECT_TRUE(document["hand_arm"].is_null());
}

// One z line of 1 m/s² at 1 Hz: Wk's band gain there (-6.33 dB) is a_w.
TEST(Assess, RailHandArmAndStandingChangeCurvesAndBlocks) {
    TempDir dir;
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

    const nlohmann::json hand = parsed({"--hand-arm", "--duration", "2h"});
    EXPECT_TRUE(hand["comfort"].is_null());
    EXPECT_TRUE(hand["health"].is_null());
    EXPECT_EQ(hand["axes"][0]["curve_health"], "Wh");
    EXPECT_EQ(hand["hand_arm"]["duration_s"].get<double>(), 7200.0);
    EXPECT_EQ(hand["hand_arm"]["a8"].get<double>(), hand["hand_arm"]["ahv"].get<double>() * 0.5);
    EXPECT_EQ(hand["hand_arm"]["verdict"], "below the action value");

    const nlohmann::json standing = parsed({"--posture", "standing"});
    EXPECT_TRUE(standing["health"].is_null());
    EXPECT_FALSE(standing["comfort"].is_null());
}

TEST(Assess, UsageErrorsAndBadFilesPrintNoVerdict) {
    TempDir dir;
    writeFile(dir / "z.csv", "1,1\n");
    writeFile(dir / "bad.csv", "1,1\n2,x\n");
    const std::string hint = " Try 'tarnwick assess --help'.\n";
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"assess", "-u", "1"}, "tarnwick assess: give at least one axis: --x, --y or --z." + hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--rail", "--hand-arm"},
         "tarnwick assess: --rail and --hand-arm exclude each other." + hint},
        {{"assess", "-u", "1", "--z", "z.csv", "--hand-arm", "--curves", "table"},
         "tarnwick assess: --hand-arm weighs by Wh, which exists only as an exact curve: drop --curves "
         "table." +
             hint},
    };
    for (const auto& [arguments, error] : usage) {
        SCOPED_TRACE(error);
        const ProgramRun run = runCommand(dir.path(), arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.errors, error);
        EXPECT_EQ(run.console, "");
    }
    const ProgramRun duration =
        runCommand(dir.path(), {"assess", "-u", "1", "--z", "z.csv", "--duration", "8 hours"});
    EXPECT_EQ(duration.exitStatus, 2);
    EXPECT_EQ(duration.errors.rfind("tarnwick assess: ", 0), 0u);

    const ProgramRun bad = runCommand(dir.path(), {"assess", "-u", "1", "--x", "bad.csv", "--z", "z.csv"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_EQ(bad.console, "");
    EXPECT_EQ(bad.errors.rfind("tarnwick: bad.csv:2:", 0), 0u) << bad.errors;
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
    std::filesystem::create_directory(dir / "plots");
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        const ProgramRun report =
            runCommand(dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--summary", format});
        ASSERT_EQ(report.exitStatus, 0) << report.errors;
        const ProgramRun run = runCommand(
            dir.path(), {"assess", "-u", "4", "--z", "z.csv", "--summary", format, "--plot", "plots"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.console, report.console);
        EXPECT_EQ(run.errors, "tarnwick: plots: cannot create: Is a directory\n");
        EXPECT_TRUE(namesIn(dir / "plots").empty());
    }
}

// Levels that overflow name the input, and no verdict is given.
TEST(Assess, ALevelBeyondTheRangeOfDoublesIsAnErrorOfItsInput) {
    TempDir dir;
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
