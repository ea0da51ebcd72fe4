#include "spectrum/input_level.hpp"

#include <cmath>

namespace tarnwick {

double overallLevel(std::span<const double> amp) {
    double sum = 0.0;
    for (const double a : amp) {
        sum += a * a;
    }
    return std::sqrt(sum);
}

}  // namespace tarnwick
