// A whole run of the program on a 100000-record constant-bandwidth spectrum
// from 0.01 Hz to 500 Hz (Wk, m/s² RMS), and the stages that do the work,
// run in-process on one RunState:
//   WholeRun            the executable, dialogue answered from a pipe, in a
//                       temporary directory; counter peak_rss_mb is the
//                       largest peak resident memory (ru_maxrss) of the runs,
//                       child_cpu_ms the user and system time of one run.
//   ReadSpectrum        opening the file and "reading input data".
//   PrepareWeightCurves "calculate weights" with the seven listing files,
//                       created anew and closed.
//   ApplyWeights        "apply weights" with the output file and "wint.out"
//                       created anew and closed.
// Times are wall-clock times.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "curves/band_table.hpp"
#include "curves/curve_preparation.hpp"
#include "run/run_state.hpp"
#include "run/stages.hpp"
#include "spectrum/spectrum_reader.hpp"
#include "support/program_run.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {
namespace {

constexpr int kRecords = 100000;

// The spectrum file, written once: frequency and magnitude with six
// decimals, one record a line.
const testing::TempDir& spectrumDir() {
    static const std::unique_ptr<testing::TempDir> dir = [] {
        auto made = std::make_unique<testing::TempDir>();
        std::string text;
        text.reserve(static_cast<std::size_t>(kRecords) * 28);
        char number[64];
        for (int i = 0; i < kRecords; ++i) {
            const double freq = 0.01 + i * ((500.0 - 0.01) / (kRecords - 1));
            const double amp = 0.001 * (1 + i % 17) + 0.0001 * (i % 7);
            char* end = std::to_chars(number, number + sizeof number, freq, std::chars_format::fixed, 6).ptr;
            text.append(number, end).push_back(' ');
            end = std::to_chars(number, number + sizeof number, amp, std::chars_format::fixed, 6).ptr;
            text.append(number, end).push_back('\n');
        }
        testing::writeFile(*made / "in.txt", text);
        return made;
    }();
    return *dir;
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// range(0) 1: every run in a fresh directory, so the run creates its nine
// files; 0: every run in the same directory, so it replaces the files of
// the run before (ext4 then writes their blocks out as they are closed).
void WholeRun(benchmark::State& bench) {
    const bool fresh = bench.range(0) == 1;
    const testing::TempDir& dir = spectrumDir();
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    for (auto _ : bench) {
        std::unique_ptr<testing::TempDir> runDir;
        if (fresh) {
            bench.PauseTiming();
            runDir = std::make_unique<testing::TempDir>();
            std::filesystem::create_hard_link(dir / "in.txt", *runDir / "in.txt");
            bench.ResumeTiming();
        }
        const testing::ProgramRun run =
            testing::runProgram(fresh ? runDir->path() : dir.path(), "in.txt 4 1 out.txt\n");
        if (run.exitStatus != 0) {
            bench.SkipWithError("the run did not end with status 0");
            break;
        }
        if (fresh) {
            bench.PauseTiming();
            runDir.reset();
            bench.ResumeTiming();
        }
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    bench.counters["peak_rss_mb"] = static_cast<double>(children.ru_maxrss) / 1024.0;
    const double cpuSeconds = seconds(children.ru_utime) + seconds(children.ru_stime) -
                              seconds(before.ru_utime) - seconds(before.ru_stime);
    bench.counters["child_cpu_ms"] =
        benchmark::Counter(cpuSeconds * 1e3 / static_cast<double>(bench.iterations()));
    bench.counters["records"] = kRecords;
}
BENCHMARK(WholeRun)
    ->ArgName("fresh_dir")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Removes the files that a stage creates, so that every pass creates them.
void removeFiles(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::filesystem::remove(spectrumDir() / name);
    }
}

// Runs `body` with standard output sent to /dev/null and the working
// directory in the spectrum's directory.
template <typename Body>
void quietlyInSpectrumDir(Body body) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(spectrumDir().path());
    (void)std::fflush(stdout);
    const int saved = ::dup(1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    body();
    (void)std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(devNull);
    std::filesystem::current_path(previous);
}

std::unique_ptr<RunState> readState() {
    auto state = std::make_unique<RunState>();
    state->UnitsCode = 4;
    state->units = Units::ms2Rms;
    state->WeightingChoice = 1;
    openForReading(state->stream[kInputSlot], (spectrumDir() / "in.txt").c_str());
    readSpectrum(*state);
    return state;
}

void ReadSpectrum(benchmark::State& bench) {
    auto state = std::make_unique<RunState>();
    state->UnitsCode = 4;
    state->units = Units::ms2Rms;
    const std::string input = (spectrumDir() / "in.txt").string();
    for (auto _ : bench) {
        openForReading(state->stream[kInputSlot], input.c_str());
        readSpectrum(*state);
        benchmark::DoNotOptimize(state->spectrum.count);
    }
    bench.counters["records"] = state->spectrum.count;
}
BENCHMARK(ReadSpectrum)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrepareWeightCurves(benchmark::State& bench) {
    auto state = std::make_unique<RunState>();
    state->WeightingChoice = 1;
    quietlyInSpectrumDir([&] {
        for (auto _ : bench) {
            bench.PauseTiming();
            removeFiles({"wk.out", "wd.out", "wf.out", "wc.out", "we.out", "wj.out", "wb.out"});
            bench.ResumeTiming();
            fillBandTable(*state);
            prepareWeightCurves(*state);
            for (int slot = kFirstCurveSlot; slot < kFirstCurveSlot + kCurveCount; ++slot) {
                closeStream(state->stream[slot]);
            }
        }
    });
}
BENCHMARK(PrepareWeightCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

void ApplyWeights(benchmark::State& bench) {
    auto state = readState();
    fillBandTable(*state);
    convertCurvesToGains(*state);
    selectChosenCurve(*state);
    findBandLimits(*state);
    auto magnitudes = std::make_unique<double[]>(kRecords);
    std::memcpy(magnitudes.get(), state->spectrum.amp, sizeof(double) * kRecords);
    quietlyInSpectrumDir([&] {
        for (auto _ : bench) {
            bench.PauseTiming();
            std::memcpy(state->spectrum.amp, magnitudes.get(), sizeof(double) * kRecords);
            removeFiles({"out.txt", "wint.out"});
            bench.ResumeTiming();
            openForWriting(state->stream[kOutputSlot], "out.txt");
            openForWriting(state->stream[kWeightListingSlot], "wint.out");
            applyWeights(*state);
            closeStream(state->stream[kOutputSlot]);
            closeStream(state->stream[kWeightListingSlot]);
        }
    });
    bench.counters["records"] = state->spectrum.count;
}
BENCHMARK(ApplyWeights)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnwick
