// Nanoseconds per number of the CSV output's shortest text: writeShortest
// beside std::to_chars (what it replaces, byte for byte), on a million
// random doubles of mixed magnitudes, on a million random bit patterns and
// on a million values like those of a measured spectrum.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "common/shortest.hpp"
#include "random_doubles.hpp"

namespace {

const std::vector<double>& bitPatterns() {
    static const std::vector<double> values = [] {
        std::mt19937_64 generator(20261213);
        std::vector<double> result(1000000);
        for (double& value : result) {
            do {
                value = std::bit_cast<double>(generator());
            } while (!std::isfinite(value));
        }
        return result;
    }();
    return values;
}

// Half computed magnitudes of full precision between 10^-5 and 10^-3
// (0.00016861404993605663), half values read from text of eight digits
// between 1 and 100 (12.345678), in random order.
const std::vector<double>& measuredValues() {
    static const std::vector<double> values = [] {
        std::mt19937_64 generator(20261214);
        std::uniform_real_distribution<double> small(1e-5, 1e-3);
        std::vector<double> result(1000000);
        for (double& value : result) {
            if (generator() % 2 == 0) {
                value = small(generator);
            } else {
                char text[32];
                const int length = std::snprintf(text, sizeof text, "%llu.%06llu",
                                                 static_cast<unsigned long long>(1 + generator() % 99),
                                                 static_cast<unsigned long long>(generator() % 1000000));
                std::from_chars(text, text + length, value);
            }
        }
        return result;
    }();
    return values;
}

template <typename Write>
void run(benchmark::State& state, const std::vector<double>& values, Write write) {
    char out[64];
    std::size_t total = 0;
    for (auto _ : state) {
        for (const double value : values) {
            total += write(out, value);
            benchmark::DoNotOptimize(out);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
    state.counters["ns_per_number"] =
        benchmark::Counter(static_cast<double>(state.iterations() * values.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::size_t viaToChars(char* out, double value) {
    return static_cast<std::size_t>(std::to_chars(out, out + 64, value).ptr - out);
}

void BM_WriteShortestMixed(benchmark::State& state) {
    run(state, mixedMagnitudes(), tarnwick::writeShortest);
}
void BM_ToCharsMixed(benchmark::State& state) {
    run(state, mixedMagnitudes(), viaToChars);
}
void BM_WriteShortestBits(benchmark::State& state) {
    run(state, bitPatterns(), tarnwick::writeShortest);
}
void BM_ToCharsBits(benchmark::State& state) {
    run(state, bitPatterns(), viaToChars);
}

void BM_WriteShortestMeasured(benchmark::State& state) {
    run(state, measuredValues(), tarnwick::writeShortest);
}
void BM_ToCharsMeasured(benchmark::State& state) {
    run(state, measuredValues(), viaToChars);
}

}  // namespace

BENCHMARK(BM_WriteShortestMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteShortestBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteShortestMeasured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsMeasured)->Unit(benchmark::kMillisecond);
