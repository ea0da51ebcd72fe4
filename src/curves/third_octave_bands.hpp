// The one-third-octave bands from 0.02 Hz to 4 kHz: band n (-17 to 36) has
// the exact centre 10^(n/10) Hz and the edges 10^((n ± 0.5)/10) Hz, and is
// labelled by its nominal centre (0.02, 0.025, 0.0315, ... 1, 1.25, 1.6, 2,
// 2.5, 3.15, 4, 5, 6.3, 8, 10, ... 4000). A frequency f belongs to band n
// when lower edge <= f < upper edge; the upper edge of a band is the very
// double that is the lower edge of the next.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarnwick {

inline constexpr int kFirstBandNumber = -17;  // 0.02 Hz
inline constexpr int kLastBandNumber = 36;    // 4 kHz
inline constexpr int kThirdOctaveBandCount = kLastBandNumber - kFirstBandNumber + 1;

// 10^(n/10) Hz.
double exactBandCentre(int bandNumber);

// 10^((n - 0.5)/10) Hz; the upper edge of band n is bandLowerEdge(n + 1).
double bandLowerEdge(int bandNumber);

// The nominal centre of band n (kFirstBandNumber to kLastBandNumber), the
// decimal label of the band: 0.0315 for n = -15, 3.15 for n = 5.
double nominalBandCentre(int bandNumber);

}  // namespace tarnwick
