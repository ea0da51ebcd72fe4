#include "curves/third_octave_bands.hpp"

#include <cmath>

namespace tarnwick {
namespace {

// The nominal centres of bands -17 to 36.
// clang-format off
constexpr double kNominalCentres[kThirdOctaveBandCount] = {
    0.02, 0.025, 0.0315, 0.04, 0.05, 0.063, 0.08,
    0.1,  0.125, 0.16,   0.2,  0.25, 0.315, 0.4,  0.5,  0.63, 0.8,
    1,    1.25,  1.6,    2,    2.5,  3.15,  4,    5,    6.3,  8,
    10,   12.5,  16,     20,   25,   31.5,  40,   50,   63,   80,
    100,  125,   160,    200,  250,  315,   400,  500,  630,  800,
    1000, 1250,  1600,   2000, 2500, 3150,  4000,
};
// clang-format on

}  // namespace

double exactBandCentre(int bandNumber) {
    return std::pow(10.0, bandNumber / 10.0);
}

double bandLowerEdge(int bandNumber) {
    return std::pow(10.0, (2 * bandNumber - 1) / 20.0);
}

double nominalBandCentre(int bandNumber) {
    return kNominalCentres[bandNumber - kFirstBandNumber];
}

}  // namespace tarnwick
