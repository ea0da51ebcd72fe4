#include "curves/exact_curves.hpp"

#include <cmath>
#include <numbers>

namespace tarnwick {
namespace {

// The nine curves in the order of CurveId; 0 for a "-" of the standard.
// Wh: f1 = 10^0.8, f2 = 10^3.1, f3 = f4 = 100/2π; Wm: f1 = 10^-0.1.
// clang-format off
constexpr WeightingFilter kWeightingFilters[kAllCurveCount] = {
    //                                                       f1       f2                        f3                        f4     Q4      f5    Q5    f6    Q6      K
    {CurveId::Wk, "ISO 2631-1, z seat",                     0.4,     100,                     12.5,                     12.5, 0.63,   2.37, 0.91, 3.35, 0.91,     1},
    {CurveId::Wd, "ISO 2631-1, x and y seat",               0.4,     100,                        2,                        2, 0.63,      0,    0,    0,    0,     1},
    {CurveId::Wf, "ISO 2631-1, motion sickness",           0.08,    0.63,                        0,                     0.25, 0.86, 0.0625, 0.80, 0.10, 0.80,     1},
    {CurveId::Wc, "ISO 2631-1, seat back x",                0.4,     100,                        8,                        8, 0.63,      0,    0,    0,    0,     1},
    {CurveId::We, "ISO 2631-1, rotational",                 0.4,     100,                        1,                        1, 0.63,      0,    0,    0,    0,     1},
    {CurveId::Wj, "ISO 2631-1, head, recumbent",            0.4,     100,                        0,                        0,    0,   3.75, 0.91, 5.32, 0.91,     1},
    {CurveId::Wb, "ISO 2631-4, z, rail vehicles",           0.4,     100,                       16,                       16, 0.55,    2.5, 0.90,    4, 0.95, 1.024},
    {CurveId::Wh, "ISO 5349-1, hand-arm", 6.309573444801933, 1258.9254117941675, 15.915494309189533, 15.915494309189533, 0.64, 0, 0, 0, 0, 1},
    {CurveId::Wm, "ISO 2631-2, buildings", 0.7943282347242815, 100,                     5.684,                    5.684, 0.50,      0,    0,    0,    0,     1},
};
// clang-format on

}  // namespace

const WeightingFilter& weightingFilter(CurveId curve) {
    return kWeightingFilters[curveIndex(curve)];
}

double exactGain(CurveId curve, double frequencyHz) {
    if (!(frequencyHz > 0.0) || std::isinf(frequencyHz)) {
        return 0.0;
    }
    const WeightingFilter& w = weightingFilter(curve);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double omega = kTwoPi * frequencyHz;
    if (std::isinf(omega)) {
        // Above about 2.9e307 Hz, where 2π·f is beyond the range of
        // doubles: the gain there falls as (f2/f)² at least, far below the
        // smallest double, so 0 is its nearest value (and the terms below
        // would give inf/inf, a NaN).
        return 0.0;
    }
    // Each factor's magnitude at s = jω in real terms, every second-order
    // term written as the hypotenuse of its real and imaginary parts:
    // |1 + sqrt2·(w1/s) + (w1/s)²| = hypot(1 - x², sqrt2·x) with x = w1/ω.
    // Ratios near 1 keep every term finite below that frequency: a term
    // that overflows makes its factor 0, never a NaN.
    const double x = kTwoPi * w.f1 / omega;
    const double y = omega / (kTwoPi * w.f2);
    double gain = w.gain / std::hypot(1.0 - x * x, std::numbers::sqrt2 * x);
    gain /= std::hypot(1.0 - y * y, std::numbers::sqrt2 * y);
    if (w.f4 > 0.0) {
        const double r4 = omega / (kTwoPi * w.f4);
        const double numerator = w.f3 > 0.0 ? std::hypot(1.0, omega / (kTwoPi * w.f3)) : 1.0;
        gain *= numerator / std::hypot(1.0 - r4 * r4, r4 / w.q4);
    }
    if (w.f5 > 0.0) {
        const double w5 = kTwoPi * w.f5;
        const double w6 = kTwoPi * w.f6;
        if (omega <= w6) {
            // |w5² - ω² + jω·w5/Q5| / |w6² - ω² + jω·w6/Q6|
            gain *= std::hypot(w5 * w5 - omega * omega, omega * w5 / w.q5) /
                    std::hypot(w6 * w6 - omega * omega, omega * w6 / w.q6);
        } else {
            // The same divided by ω², for frequencies above the step.
            const double u5 = w5 / omega;
            const double u6 = w6 / omega;
            gain *= std::hypot(u5 * u5 - 1.0, u5 / w.q5) / std::hypot(u6 * u6 - 1.0, u6 / w.q6);
        }
    }
    return gain;
}

std::array<ExactCurvePoint, kThirdOctaveBandCount> exactCurveListing(CurveId curve) {
    std::array<ExactCurvePoint, kThirdOctaveBandCount> listing{};
    for (int i = 0; i < kThirdOctaveBandCount; ++i) {
        const double f = exactBandCentre(kFirstBandNumber + i);
        const double gain = exactGain(curve, f);
        listing[static_cast<std::size_t>(i)] = {f, gain, 20.0 * std::log10(gain)};
    }
    return listing;
}

}  // namespace tarnwick
