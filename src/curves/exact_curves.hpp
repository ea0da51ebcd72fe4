// The weighting curves as the standards define them: the magnitude of the
// product of the band-limiting, acceleration-velocity transition, upward-step
// and gain filters (collected in ISO 8041-1) at any frequency, for all nine
// curves, Wk to Wm. The band table (band_table.hpp) holds seven of them at
// the 44 nominal band centres, rounded to a hundredth of a decibel; these
// functions compute the curves themselves.
#pragma once

#include <array>
#include <string_view>

#include "curves/curve_id.hpp"
#include "curves/third_octave_bands.hpp"

namespace tarnwick {

// The filter parameters of one curve. Frequencies in Hz; 0 stands for a
// "-" of the standard:
//  * band limiting, always present:
//      Hh = 1 / (1 + sqrt2·w1/s + (w1/s)²), Hl = 1 / (1 + sqrt2·s/w2 + (s/w2)²);
//  * transition Ht = (1 + s/w3) / (1 + s/(Q4·w4) + (s/w4)²); f3 0: the
//    numerator is 1; f4 0: no transition at all;
//  * upward step Hs = (s² + s·w5/Q5 + w5²) / (s² + s·w6/Q6 + w6²); f5 0: none;
//  * the gain K multiplies the whole;
// with s = j2πf and w_i = 2πf_i.
struct WeightingFilter {
    CurveId curve;
    std::string_view source;  // the standard that defines the curve, and its use
    double f1, f2;            // band limiting: high-pass and low-pass corners
    double f3, f4, q4;        // acceleration-velocity transition
    double f5, q5, f6, q6;    // upward step
    double gain;              // K
};

// The parameters of `curve`, from the one table of the nine curves.
const WeightingFilter& weightingFilter(CurveId curve);

// The gain of `curve` at `frequencyHz`: |K·Hh·Hl·Ht·Hs| at s = j2πf, a
// finite value >= 0 for every finite f > 0. For f <= 0, an infinite f or a
// NaN it returns 0 (no weight; callers skip such frequencies anyway). Does
// not allocate and does not fail.
double exactGain(CurveId curve, double frequencyHz);

// One line of an exact curve listing.
struct ExactCurvePoint {
    double frequencyHz;  // the exact band centre 10^(n/10)
    double gain;         // exactGain at that frequency
    double decibels;     // 20·log10(gain)
};

// `curve` at the exact centres of the one-third-octave bands n = -17 to 36
// (0.02 Hz to 4 kHz, see third_octave_bands.hpp), in rising order.
std::array<ExactCurvePoint, kThirdOctaveBandCount> exactCurveListing(CurveId curve);

}  // namespace tarnwick
