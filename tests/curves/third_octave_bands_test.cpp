#include "curves/third_octave_bands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "curves/band_table.hpp"
#include "curves/exact_curves.hpp"

namespace tarnwick {
namespace {

TEST(ThirdOctaveBands, NominalCentresLabelTheExactOnesAndMatchTheBandTable) {
    auto table = std::make_unique<BandTable>();
    loadBandTable(*table);
    for (int n = kFirstBandNumber; n <= kLastBandNumber; ++n) {
        SCOPED_TRACE(n);
        const double nominal = nominalBandCentre(n);
        EXPECT_NEAR(nominal / exactBandCentre(n), 1.0, 0.015);
        if (n - kFirstBandNumber < kBandCount) {
            EXPECT_EQ(nominal, table->fc[n - kFirstBandNumber]);
        }
    }
    EXPECT_EQ(nominalBandCentre(kLastBandNumber), 4000.0);
    EXPECT_EQ(nominalBandCentre(kLastBandNumber - 1), 3150.0);
}

TEST(ThirdOctaveBands, AFrequencyBelongsToTheBandFromItsLowerEdgeUpToBelowItsUpperEdge) {
    for (int n = kFirstBandNumber; n <= kLastBandNumber; ++n) {
        SCOPED_TRACE(n);
        const double lower = bandLowerEdge(n);
        EXPECT_EQ(bandOf(exactBandCentre(n)), n);
        EXPECT_EQ(bandOf(lower), n);
        EXPECT_EQ(bandOf(std::nextafter(bandLowerEdge(n + 1), 0.0)), n);
        EXPECT_LT(lower, exactBandCentre(n));
        EXPECT_NEAR(bandLowerEdge(n + 1) / lower, std::pow(10.0, 0.1), 1e-12);
    }
    const int outside = kLastBandNumber + 1;
    const double belowEverything = std::nextafter(bandLowerEdge(kFirstBandNumber), 0.0);
    const double frequencies[] = {belowEverything,
                                  bandLowerEdge(kLastBandNumber + 1),
                                  0.0,
                                  -1.0,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (double f : frequencies) {
        SCOPED_TRACE(f);
        EXPECT_EQ(bandOf(f), outside);
    }
}

TEST(ThirdOctaveBandSums, SumsLinesAndWeightedPointsBandByBand) {
    ThirdOctaveBandSums sums;
    // Band 0 (1 Hz, 0.891 to 1.122 Hz): lines 3 and 4, weighted 0.6 and
    // 0.8: RMS sqrt(9 + 16) = 5, weighted sqrt(0.36 + 0.64) = 1.
    sums.addLine(1.0, 3.0);
    sums.addWeighted(1.0, 0.6);
    sums.addLine(1.1, -4.0);
    sums.addWeighted(1.1, -0.8);
    // Exactly on the edge between bands 0 and 1: band 1 (1.25 Hz), one
    // line of 2 that the weighting did not write.
    sums.addLine(bandLowerEdge(1), 2.0);
    // Band 10 (10 Hz): one line 0.5 weighted to 0.25.
    sums.addWeighted(10.0, 0.25);
    sums.addLine(10.0, 0.5);
    // Outside every band: ignored, and no weighted sum without a line.
    sums.addLine(0.01, 100.0);
    sums.addLine(5000.0, 100.0);
    sums.addWeighted(0.01, 100.0);
    sums.addWeighted(100.0, 7.0);

    const auto rows = sums.rows();
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        double nominal;
        int band;
        std::uint64_t lines;
        double rms;
        double weightedRms;
    };
    const Expected expected[] = {{1.0, 0, 2, 5.0, 1.0}, {1.25, 1, 1, 2.0, 0.0}, {10.0, 10, 1, 0.5, 0.25}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].nominalCentreHz, expected[i].nominal);
        EXPECT_EQ(rows[i].lowerEdgeHz, bandLowerEdge(expected[i].band));
        EXPECT_EQ(rows[i].upperEdgeHz, bandLowerEdge(expected[i].band + 1));
        EXPECT_EQ(rows[i].lineCount, expected[i].lines);
        EXPECT_DOUBLE_EQ(rows[i].rms, expected[i].rms);
        EXPECT_DOUBLE_EQ(rows[i].weightedRms, expected[i].weightedRms);
    }
    EXPECT_TRUE(ThirdOctaveBandSums().rows().empty());
}

// A constant-bandwidth spectrum weighted by the exact Wk curve: the bands
// split the weighted level without losing or counting twice any point.
TEST(ThirdOctaveBandSums, BandLevelsAddUpToTheOverallWeightedLevel) {
    ThirdOctaveBandSums sums;
    double weightedSquares = 0.0;
    std::uint64_t inBands = 0;
    for (int i = 1; i <= 20000; ++i) {
        const double f = 0.005 * i;  // 0.005 Hz to 100 Hz
        const double amp = 1.0 + 0.5 * std::sin(0.01 * i);
        const double weighted = amp * exactGain(CurveId::Wk, f);
        sums.addLine(f, amp);
        sums.addWeighted(f, weighted);
        if (bandOf(f) <= kLastBandNumber) {
            weightedSquares += weighted * weighted;
            ++inBands;
        }
    }
    double bandSquares = 0.0;
    std::uint64_t lines = 0;
    for (const ThirdOctaveBandRow& row : sums.rows()) {
        bandSquares += row.weightedRms * row.weightedRms;
        lines += row.lineCount;
    }
    EXPECT_EQ(lines, inBands);
    EXPECT_EQ(inBands, 20000u - 3u);  // 0.005, 0.01 and 0.015 Hz lie below 0.0178 Hz
    EXPECT_NEAR(std::sqrt(bandSquares), std::sqrt(weightedSquares), 1e-12 * std::sqrt(weightedSquares));
}

}  // namespace
}  // namespace tarnwick
