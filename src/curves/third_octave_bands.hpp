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

// The band of `frequencyHz`: its number, or kLastBandNumber + 1 for a
// frequency outside every band (below 10^-1.75 Hz, at or above 10^3.65 Hz,
// not a number).
int bandOf(double frequencyHz);

// One band of the accumulated spectrum.
struct ThirdOctaveBandRow {
    double nominalCentreHz;
    double lowerEdgeHz;
    double upperEdgeHz;
    std::uint64_t lineCount;  // input lines in the band
    double rms;               // sqrt of the sum of the squared input magnitudes
    double weightedRms;       // sqrt of the sum of the squared weighted magnitudes
};

// Sums a spectrum band by band, one point at a time, in any order. Every
// call costs a few comparisons and no allocation; points outside every band
// (see bandOf) are left out. Sums are of squares, so a point's sign does not
// matter; a non-finite value makes its band's figure non-finite.
class ThirdOctaveBandSums {
public:
    ThirdOctaveBandSums();

    // An input line (its magnitude in RMS m/s²): counted in its band, amp²
    // added to the band's unweighted sum.
    void addLine(double freq, double amp);

    // A point that the weighting wrote (its weighted magnitude): weighted²
    // added to the band's weighted sum. It does not count as a line.
    void addWeighted(double freq, double weighted);

    // The bands that hold at least one line, in rising order. A weighted
    // sum in a band without a line is not listed.
    std::vector<ThirdOctaveBandRow> rows() const;

private:
    // Edge k is the lower edge of band kFirstBandNumber + k; the last one
    // is the upper edge of band kLastBandNumber.
    std::array<double, kThirdOctaveBandCount + 1> edges_;
    std::array<std::uint64_t, kThirdOctaveBandCount> lineCount_{};
    std::array<double, kThirdOctaveBandCount> sum_{};
    std::array<double, kThirdOctaveBandCount> weightedSum_{};

    // 0 to kThirdOctaveBandCount - 1 for a band, kThirdOctaveBandCount
    // for none.
    std::size_t slotOf(double freq) const;
};

}  // namespace tarnwick
