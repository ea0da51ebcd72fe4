// Speed of the "reading input data" stage on a constant-bandwidth spectrum
// of 100000 records (about 2.5 MB of text in mixed notations and line
// ends), in MB of input text per second, and the number of heap
// allocations made while the stage runs (counted through replaced
// operator new and malloc; it should be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "run/run_state.hpp"
#include "run/stages.hpp"
#include "spectrum/spectrum_reader.hpp"
#include "support/program_run.hpp"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

// Every allocation of the process passes through these while the stage runs.
extern "C" void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
    noteAllocation();
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) {
    __libc_free(block);
}

void* operator new(std::size_t size) {
    noteAllocation();
    if (void* block = __libc_malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    __libc_free(block);
}
void operator delete[](void* block) noexcept {
    __libc_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    __libc_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    __libc_free(block);
}

namespace {

using tarnwick::RunState;

void append(std::string& text, double value, std::chars_format format, int precision) {
    char number[64];
    const auto result = std::to_chars(number, number + sizeof number, value, format, precision);
    text.append(number, result.ptr);
}

// Frequencies 0.05 Hz apart, magnitudes between 1e-6 and 10, written four
// ways in turn: fixed and exponent with LF; general with CR LF; upper-case
// exponent with explicit signs; a leading point and tabs. Every 10000th
// magnitude has a thousand digits, so that the allocation count covers the
// conversion of very long numbers too.
std::string constantBandwidthSpectrum() {
    std::mt19937_64 generator(31415);
    std::uniform_real_distribution<double> decade(-6.0, 1.0);
    std::string text;
    for (int k = 1; k <= tarnwick::kMaxRecords; ++k) {
        const double frequency = 0.05 * k;
        const double magnitude = std::pow(10.0, decade(generator));
        switch (k % 4) {
            case 0:
                append(text, frequency, std::chars_format::fixed, 2);
                text += ' ';
                append(text, magnitude, std::chars_format::scientific, 9);
                text += '\n';
                break;
            case 1:
                append(text, frequency, std::chars_format::general, 8);
                text += "  ";
                append(text, magnitude, std::chars_format::general, 12);
                text += "\r\n";
                break;
            case 2: {
                text += '+';
                append(text, frequency, std::chars_format::fixed, 3);
                text += ' ';
                std::string exponent;
                append(exponent, magnitude, std::chars_format::scientific, 10);
                for (char& c : exponent) {
                    c = c == 'e' ? 'E' : c;
                }
                text += exponent + '\n';
                break;
            }
            default:
                append(text, frequency, std::chars_format::fixed, 2);
                text += "\t.";
                text += std::to_string(static_cast<long>(magnitude * 1e9) + 1);
                if (k % 10000 == 3) {
                    text += std::string(1000, '3') + "e-1000";
                }
                text += "\n";
                break;
        }
    }
    return text;
}

void readSpectrumOfConstantBandwidth(benchmark::State& benchState) {
    const tarnwick::testing::TempDir dir;
    const std::string text = constantBandwidthSpectrum();
    tarnwick::testing::writeFile(dir / "spectrum.txt", text);
    const std::string name = (dir / "spectrum.txt").string();
    auto state = std::make_unique<RunState>();

    // The counter must see an allocation, or its 0 means nothing.
    allocations = 0;
    counting = true;
    {
        auto owned = std::make_unique<char[]>(16);
        benchmark::DoNotOptimize(owned.get());
        void* block = std::malloc(16);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    counting = false;
    if (allocations.load() != 2) {
        benchState.SkipWithError("the allocation counter does not see allocations");
        return;
    }

    long stageAllocations = 0;
    for (auto _ : benchState) {
        benchState.PauseTiming();
        state->spectrum.count = 0;
        state->UnitsCode = 1;
        state->units = tarnwick::Units::gPeak;
        if (!tarnwick::openForReading(state->stream[tarnwick::kInputSlot], name.c_str())) {
            benchState.SkipWithError("cannot open the spectrum");
            break;
        }
        allocations = 0;
        counting = true;
        benchState.ResumeTiming();

        tarnwick::readSpectrum(*state);

        benchState.PauseTiming();
        counting = false;
        stageAllocations += allocations.load();
        if (state->spectrum.count != tarnwick::kMaxRecords) {
            benchState.SkipWithError("not every record was read");
            break;
        }
        benchState.ResumeTiming();
    }
    benchState.SetBytesProcessed(static_cast<std::int64_t>(benchState.iterations()) *
                                 static_cast<std::int64_t>(text.size()));
    benchState.counters["input_bytes"] = static_cast<double>(text.size());
    benchState.counters["allocations_per_run"] =
        benchState.iterations() == 0
            ? 0.0
            : static_cast<double>(stageAllocations) / static_cast<double>(benchState.iterations());
}

BENCHMARK(readSpectrumOfConstantBandwidth)->Unit(benchmark::kMillisecond);

}  // namespace
