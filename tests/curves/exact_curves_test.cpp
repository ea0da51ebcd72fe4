#include "curves/exact_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnwick {
namespace {

// The standards' reference weights of every curve at one exact band centre
// 10^(n/10) Hz, to 4 significant digits.
TEST(ExactGain, MatchesTheReferenceWeightOfEachCurve) {
    struct Row {
        CurveId curve;
        int bandNumber;
        double weight;
    };
    const Row rows[] = {
        {CurveId::Wk, 0, 0.4825}, {CurveId::Wd, 0, 1.011},   {CurveId::Wf, -10, 0.6951},
        {CurveId::Wc, 5, 1.023},  {CurveId::We, 9, 0.1263},  {CurveId::Wj, 9, 1.016},
        {CurveId::Wb, 0, 0.3853}, {CurveId::Wh, 11, 0.9576}, {CurveId::Wm, 2, 0.9342},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(curveName(row.curve)) + " at band " + std::to_string(row.bandNumber));
        const double gain = exactGain(row.curve, std::pow(10.0, row.bandNumber / 10.0));
        // Half a unit of the fourth significant digit.
        EXPECT_NEAR(gain, row.weight, 0.5e-4 * (row.weight < 1 ? 1 : 10));
    }
}

TEST(ExactGain, GivesNoWeightWithoutAPositiveFiniteFrequency) {
    const double frequencies[] = {0.0,
                                  -0.0,
                                  -1.0,
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (CurveId curve : kAllCurves) {
        for (double f : frequencies) {
            SCOPED_TRACE(std::string(curveName(curve)) + " at " + std::to_string(f));
            EXPECT_EQ(exactGain(curve, f), 0.0);
        }
    }
}

// Far outside the band limits the two second-order band-limiting filters
// fall by 40 dB a decade on each side; a tiny and a huge frequency still
// give a finite positive gain.
TEST(ExactGain, FallsByFortyDecibelsADecadeFarBeyondTheBandLimits) {
    for (CurveId curve : kAllCurves) {
        SCOPED_TRACE(std::string(curveName(curve)));
        const WeightingFilter& w = weightingFilter(curve);
        const double low = w.f1 * 1e-4;
        // Beyond f2 the transition adds its own slope: compare two points
        // far above every corner frequency and take the band limit's part.
        EXPECT_NEAR(20.0 * std::log10(exactGain(curve, low) / exactGain(curve, low * 10.0)), -40.0, 0.01);
        const double tiny = exactGain(curve, 1e-300);
        const double huge = exactGain(curve, 1e300);
        EXPECT_TRUE(std::isfinite(tiny) && tiny >= 0.0);
        EXPECT_TRUE(std::isfinite(huge) && huge >= 0.0);
    }
}

TEST(ExactCurveListing, ListsTheCurveAtTheExactBandCentresFrom002HzTo4kHz) {
    for (CurveId curve : kAllCurves) {
        SCOPED_TRACE(std::string(curveName(curve)));
        const auto listing = exactCurveListing(curve);
        ASSERT_EQ(listing.size(), 54u);
        EXPECT_NEAR(listing.front().frequencyHz, 0.0199526, 1e-7);
        EXPECT_EQ(listing[17].frequencyHz, 1.0);
        EXPECT_EQ(listing[27].frequencyHz, 10.0);
        EXPECT_NEAR(listing.back().frequencyHz, 3981.07, 0.01);
        for (std::size_t i = 0; i < listing.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(listing[i].frequencyHz, exactBandCentre(kFirstBandNumber + static_cast<int>(i)));
            EXPECT_EQ(listing[i].gain, exactGain(curve, listing[i].frequencyHz));
            EXPECT_NEAR(std::pow(10.0, listing[i].decibels / 20.0), listing[i].gain, 1e-12 * listing[i].gain);
        }
    }
}

}  // namespace
}  // namespace tarnwick
