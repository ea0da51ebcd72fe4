// The signal run over recorded inputs: the same figures from a table with
// a time column, a table at a given rate and a WAV file of each sample
// format; the errors of an input with their places; the rows the running
// RMS file keeps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "signal/signal_inputs.hpp"
#include "signal/signal_run.hpp"
#include "support/program_run.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;
using testing::writeFile;
using namespace testing_signal;

constexpr int kRate = 1024;  // times i/1024 are exact, so is the rate of the time column
constexpr int kChannels = 3;

// Three channels of sines with a shock on the third, as fractions of full scale.
std::vector<double> seatSignal(std::size_t frames) {
    std::vector<double> values;
    for (std::size_t t = 0; t < frames; ++t) {
        const double time = static_cast<double>(t) / kRate;
        values.push_back(0.3 * std::sin(2 * std::numbers::pi * 3.0 * time));
        values.push_back(0.2 * std::sin(2 * std::numbers::pi * 7.5 * time + 0.4));
        const double shock =
            time > 1.5 && time < 1.6 ? 0.6 * std::sin(2 * std::numbers::pi * 20.0 * time) : 0.0;
        values.push_back(0.1 * std::sin(2 * std::numbers::pi * 1.0 * time) + shock);
    }
    return values;
}

SignalRequest requestOf(std::optional<double> rate = std::nullopt) {
    SignalRequest request;
    request.curves = {CurveId::Wk, CurveId::Wd};
    request.record.rateHz = rate;
    request.tauS = 0.5;
    return request;
}

std::vector<std::uint64_t> bitsOfFigures(const SignalReport& report) {
    std::vector<std::uint64_t> bits;
    for (const SignalResult& result : report.results) {
        const SignalFigures& f = result.figures;
        for (const double value : {f.aw, f.vdv, f.msdv, f.peak, f.mtvv ? f.mtvv->value : -1.0,
                                   f.mtvv ? f.mtvv->timeS : -1.0, f.durationS}) {
            bits.push_back(std::bit_cast<std::uint64_t>(value));
        }
        bits.push_back(f.samples);
    }
    return bits;
}

TEST(SignalRun, TablesAndWavFilesOfEverySampleFormatGiveTheSameFigures) {
    const TempDir dir;
    const std::vector<double> signal = seatSignal(4 * kRate);
    for (const WavSamples samples : {WavSamples::Pcm16, WavSamples::Pcm24, WavSamples::Pcm32,
                                     WavSamples::Float32, WavSamples::Float64, WavSamples::Extensible24}) {
        SCOPED_TRACE("WAV of " + std::to_string(bitsOf(samples)) + " bits" +
                     (isFloat(samples) ? " float" : ""));
        std::vector<double> frames;
        for (const double value : signal) {
            frames.push_back(stored(samples, value));
        }
        writeFile(dir / "seat.wav", wavFile(samples, kChannels, kRate, frames));
        // A WAV file by its content, whatever its name.
        writeFile(dir / "seat.dat", wavFile(samples, kChannels, kRate, frames));
        writeFile(dir / "timed.csv", tableFile({"ax", "ay", "az"}, kChannels, kRate, frames));
        writeFile(dir / "rated.csv", tableFile({"ax", "ay", "az"}, kChannels, 0, frames));

        StringSink weighted;
        const std::vector<SignalCurveSinks> sinks{{&weighted, nullptr, false}, {}};
        const SignalReport wav = weighRecord((dir / "seat.wav").string(), requestOf(), sinks);
        ASSERT_TRUE(wav.record) << errorText(wav.record.error());
        EXPECT_EQ(wav.record->kind, RecordKind::Sound);
        EXPECT_EQ(wav.record->channels, (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(wav.record->rateHz, kRate);
        EXPECT_EQ(weighted.text.substr(0, weighted.text.find('\n')), "time_s,1,2,3");
        EXPECT_EQ(std::count(weighted.text.begin(), weighted.text.end(), '\n'), 4 * kRate + 1);

        const SignalReport named = weighRecord((dir / "seat.dat").string(), requestOf(), {});
        const SignalReport timed = weighRecord((dir / "timed.csv").string(), requestOf(), {});
        const SignalReport rated = weighRecord((dir / "rated.csv").string(), requestOf(kRate), {});
        ASSERT_TRUE(timed.record && rated.record && named.record);
        EXPECT_EQ(timed.record->channels, (std::vector<std::string>{"ax", "ay", "az"}));
        EXPECT_EQ(timed.record->rateHz, kRate);
        EXPECT_EQ(wav.results.size(), 6u);
        EXPECT_EQ(bitsOfFigures(named), bitsOfFigures(wav));
        EXPECT_EQ(bitsOfFigures(timed), bitsOfFigures(wav));
        EXPECT_EQ(bitsOfFigures(rated), bitsOfFigures(wav));
    }
}

TEST(SignalRun, ChannelsChosenByNumberAndNameInTheirOrder) {
    const TempDir dir;
    const std::vector<double> frames = seatSignal(kRate);
    writeFile(dir / "timed.csv", tableFile({"ax", "ay", "az"}, kChannels, kRate, frames));
    writeFile(dir / "seat.wav", wavFile(WavSamples::Float64, kChannels, kRate, frames));
    SignalRequest request = requestOf();
    request.record.channels = {{0, "az"}, {2, {}}};
    const SignalReport table = weighRecord((dir / "timed.csv").string(), request, {});
    ASSERT_TRUE(table.record) << errorText(table.record.error());
    EXPECT_EQ(table.record->channels, (std::vector<std::string>{"az", "ax"}));
    request.record.channels = {{0, "3"}, {1, {}}};
    const SignalReport wav = weighRecord((dir / "seat.wav").string(), request, {});
    ASSERT_TRUE(wav.record) << errorText(wav.record.error());
    EXPECT_EQ(wav.record->channels, (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(bitsOfFigures(wav), bitsOfFigures(table));
}

TEST(SignalRun, BadInputsNameTheirFileLineAndWhatIsWrong) {
    const TempDir dir;
    std::vector<double> frames(30, 0.25);
    std::string lying = wavFile(WavSamples::Pcm16, kChannels, kRate, frames);
    lying.replace(lying.find("data") + 4, 4, std::string("\x70\x17\x00\x00", 4));  // 6000 bytes
    struct Row {
        const char* label;
        std::string text;
        std::optional<double> rate;
        std::vector<ColumnChoice> channels;
        double fromS;
        std::string message;  // after "FILE"
    };
    const Row rows[] = {
        {"a time that falls",
         "t,x\n0,1\n0.002,1\n0.001,1\n",
         {},
         {},
         0,
         ":4:1: the time 0.001 does not rise above the time of the line before"},
        {"a time repeated",
         "t,x\n0,1\n0,1\n",
         {},
         {},
         0,
         ":3:1: the time 0 does not rise above the time of the line before"},
        {"a step off the rate",
         "t,x\n0,1\n0.001,1\n0.002,1\n0.0036,1\n0.004,1\n0.005,1\n",
         {},
         {},
         0,
         ":5:1: the time 0.0036 is not t_first + i/rate = 0.003 within half a sample period (rate 1000 Hz "
         "from the time column): the samples must be of one rate"},
        {"a sample that is not finite",
         "t,x\n0,1\n0.001,nan\n",
         {},
         {},
         0,
         ":3:7: nan is not a measurement: 'nan'"},
        {"a sample missing",
         "t,x,y\n0,1,2\n0.001,1\n",
         {},
         {},
         0,
         ":3:8: line has 2 columns, column 3 was asked for"},
        {"no record", "t,x\n# nothing\n", {}, {}, 0, ": no record: 1 header line(s) and no line of numbers"},
        {"one sample", "t,x\n0,1\n", {}, {}, 0, ": one sample: the time column gives no rate"},
        {"an unknown channel",
         "t,ax\n0,1\n0.001,2\n",
         {},
         {{0, "az"}},
         0,
         ":1:1: no column named 'az' in the header line"},
        {"a part past the end",
         "t,x\n0,1\n0.001,2\n",
         {},
         {},
         70,
         ": the part from 70 s starts at or after the end of the record (0.002 s)"},
        {"a WAV header that lies",
         lying,
         {},
         {},
         0,
         ": the header gives 6000 bytes of samples, the file holds 60: the file is cut short or its header "
         "is "
         "wrong"},
        {"--rate with a WAV file",
         wavFile(WavSamples::Pcm16, 1, kRate, frames),
         kRate,
         {},
         0,
         ": --rate is for text tables: this is a sound file, whose rate is in its header"},
        {"a channel a WAV file lacks",
         wavFile(WavSamples::Pcm16, kChannels, kRate, frames),
         {},
         {{5, {}}},
         0,
         ": the file has 3 channels, channel 5 was asked for"},
        {"an empty WAV file",
         wavFile(WavSamples::Pcm16, kChannels, kRate, {}),
         {},
         {},
         0,
         ": no sample: the file holds no frame"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string path = (dir / "input").string();
        writeFile(path, row.text);
        SignalRequest request = requestOf(row.rate);
        request.record.channels = row.channels;
        request.fromS = row.fromS;
        const SignalReport report = weighRecord(path, request, {});
        ASSERT_FALSE(report.record);
        EXPECT_EQ(errorText(report.record.error()), path + row.message);
    }
}

// The rows of a running-RMS file: time, then one value per channel.
std::vector<std::vector<double>> rowsOf(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) {
            row.push_back(std::stod(field));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SignalRun, RunningRmsRowsComeEveryTenthOfTauAndAtEachChannelsMtvv) {
    const TempDir dir;
    // Channel 3's shock sets its MTVV between the rows of the tenth-τ grid.
    writeFile(dir / "timed.csv", tableFile({"ax", "ay", "az"}, kChannels, kRate, seatSignal(4 * kRate)));
    SignalRequest request = requestOf();
    request.fromS = 0.25;
    StringSink running;
    const std::vector<SignalCurveSinks> sinks{{nullptr, &running, false}, {}};
    const SignalReport report = weighRecord((dir / "timed.csv").string(), request, sinks);
    ASSERT_TRUE(report.record);
    const std::vector<std::vector<double>> rows = rowsOf(running.text);
    ASSERT_GT(rows.size(), 30u);
    const std::uint64_t window = runningRmsWindow(request.tauS, kRate);
    // From the first full window of the part to its last sample.
    EXPECT_EQ(rows.front()[0], static_cast<double>(256 + window - 1) / kRate);
    EXPECT_EQ(rows.back()[0], static_cast<double>(4 * kRate - 1) / kRate);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_GT(rows[r][0], rows[r - 1][0]);
        EXPECT_LE(rows[r][0] - rows[r - 1][0], request.tauS / 10 + 1e-12);
    }
    for (const SignalResult& result : report.results) {
        if (result.curve != 0) {
            continue;
        }
        SCOPED_TRACE("channel " + std::to_string(result.channel));
        const RunningRmsPeak& mtvv = *result.figures.mtvv;
        bool found = false;
        for (const std::vector<double>& row : rows) {
            found = found || (row[0] == mtvv.timeS && row[1 + result.channel] == mtvv.value);
        }
        EXPECT_TRUE(found);
    }
}

// Weighed on a second thread while it is read, a record gives the same
// figures and the same files, whatever the size of the reader's batches.
TEST(SignalRun, ASecondThreadChangesNothing) {
    const TempDir dir;
    std::string text = tableFile({"ax", "ay", "az"}, kChannels, kRate, seatSignal(300 * kRate));
    writeFile(dir / "long.csv", text);
    std::vector<std::string> files;
    std::vector<std::vector<std::uint64_t>> figures;
    for (const unsigned threads : {1u, 2u}) {
        SignalRequest request = requestOf();
        request.threads = threads;
        StringSink weighted;
        StringSink running;
        const std::vector<SignalCurveSinks> sinks{{&weighted, &running, true}, {nullptr, nullptr, false}};
        const SignalReport report = weighRecord((dir / "long.csv").string(), request, sinks);
        ASSERT_TRUE(report.record);
        figures.push_back(bitsOfFigures(report));
        files.push_back(weighted.text + running.text + report.plots[0]);
    }
    EXPECT_EQ(figures[0], figures[1]);
    EXPECT_TRUE(files[0] == files[1]);
}

// The rate of a time column counts the rows as the reader reads them:
// comments and blank lines among the rows, every kind of line end, a last
// line without one, trailing blank lines.
TEST(SignalRun, TheRateOfATimeColumnCountsTheRowsAsTheReaderReadsThem) {
    const TempDir dir;
    const std::string plain = tableFile({"ax", "ay", "az"}, kChannels, kRate, seatSignal(2 * kRate));
    writeFile(dir / "plain.csv", plain);
    const SignalReport expected = weighRecord((dir / "plain.csv").string(), requestOf(), {});
    ASSERT_TRUE(expected.record);
    const auto variant = [&plain](const std::string& lineEnd, bool notes) {
        std::string text = notes ? "# logger 42\n\n" : "";
        std::size_t row = 0;
        for (std::size_t at = 0; at < plain.size();) {
            const std::size_t end = plain.find('\n', at);
            text += plain.substr(at, end - at);
            at = end + 1;
            text += at < plain.size() || notes ? lineEnd : "";
            if (notes && ++row % 500 == 0) {
                text += "  # a note" + lineEnd + " \t" + lineEnd;
            }
        }
        return text + (notes ? "\n\n" : "");
    };
    const std::pair<const char*, std::string> rows[] = {
        {"CR LF, notes and blank lines", variant("\r\n", true)},
        {"lone CR", variant("\r", false)},
        {"LF, no line end after the last", variant("\n", false)},
    };
    for (const auto& [label, text] : rows) {
        SCOPED_TRACE(label);
        writeFile(dir / "variant.csv", text);
        const SignalReport report = weighRecord((dir / "variant.csv").string(), requestOf(), {});
        ASSERT_TRUE(report.record) << errorText(report.record.error());
        EXPECT_EQ(report.record->rateHz, kRate);
        EXPECT_EQ(bitsOfFigures(report), bitsOfFigures(expected));
    }
}

}  // namespace
}  // namespace tarnwick
