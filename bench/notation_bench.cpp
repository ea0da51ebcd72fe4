// Nanoseconds per number for each conversion of the program's texts, on a
// million random doubles of mixed magnitudes, and on the hard cases (exact
// ties, carries, zeros, subnormals, the largest doubles).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/notation.hpp"
#include "random_doubles.hpp"

namespace {

using tarnwick::notation::writeExponent;
using tarnwick::notation::writeFixed;
using tarnwick::notation::writeGeneral;

const std::vector<double>& hardCases() {
    static const std::vector<double> values = [] {
        const double base[] = {0.125,
                               1.0625,
                               0.105,
                               1.0065,
                               0.0,
                               -0.0,
                               0.99999999999999994,
                               9.9995,
                               99995.0,
                               2251799813685246.25,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               1e23,
                               -2.5};
        std::vector<double> result;
        while (result.size() < 1000000) {
            result.insert(result.end(), std::begin(base), std::end(base));
        }
        return result;
    }();
    return values;
}

template <typename Write>
void run(benchmark::State& state, const std::vector<double>& values, Write write) {
    char text[tarnwick::notation::kMaxNumberLength];
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(text, values[next]));
        next = next + 1 == values.size() ? 0 : next + 1;
    }
    state.counters["ns_per_number"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

#define TARNWICK_CONVERSION_BENCHMARKS(name, call)                                   \
    void name##Mixed(benchmark::State& state) {                                      \
        run(state, mixedMagnitudes(), [](char* out, double value) { return call; }); \
    }                                                                                \
    void name##Hard(benchmark::State& state) {                                       \
        run(state, hardCases(), [](char* out, double value) { return call; });       \
    }                                                                                \
    BENCHMARK(name##Mixed);                                                          \
    BENCHMARK(name##Hard);

TARNWICK_CONVERSION_BENCHMARKS(General12_4, writeGeneral(out, value, 12, 4))
TARNWICK_CONVERSION_BENCHMARKS(Fixed12_4, writeFixed(out, value, 12, 4))
TARNWICK_CONVERSION_BENCHMARKS(Exponent12_4, writeExponent(out, value, 12, 4))
TARNWICK_CONVERSION_BENCHMARKS(Fixed10_2, writeFixed(out, value, 10, 2))
TARNWICK_CONVERSION_BENCHMARKS(General8_4, writeGeneral(out, value, 8, 4))

}  // namespace
