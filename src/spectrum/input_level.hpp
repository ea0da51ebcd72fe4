// The overall level of a spectrum.
#pragma once

#include <span>

namespace tarnwick {

// The square root of the sum of the squares of all magnitudes (RMS m/s²),
// summed in record order; 0 for no magnitude. Not a mean. A sum that
// overflows gives infinity.
double overallLevel(std::span<const double> amp);

}  // namespace tarnwick
