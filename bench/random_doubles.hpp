// The benchmarks' million random doubles of mixed magnitudes: 10^-8 to 10^8,
// uniform in the logarithm, a quarter of them negative, from a fixed seed.
#pragma once

#include <cmath>
#include <random>
#include <vector>

inline const std::vector<double>& mixedMagnitudes() {
    static const std::vector<double> values = [] {
        std::mt19937_64 generator(20261212);
        std::uniform_real_distribution<double> decade(-8.0, 8.0);
        std::vector<double> result(1000000);
        for (double& value : result) {
            value = std::pow(10.0, decade(generator));
            if (generator() % 4 == 0) {
                value = -value;
            }
        }
        return result;
    }();
    return values;
}
