#include "curves/exact_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// Every finite frequency has a finite gain, 0 where it is below the
// smallest double: from the smallest subnormal up to the largest double,
// through the range where 2π·f is beyond the range of doubles.
TEST(ExactGain, IsFiniteAtEveryFiniteFrequency) {
    std::vector<double> frequencies = {std::numeric_limits<double>::denorm_min(), 1.7e308,
                                       std::numeric_limits<double>::max()};
    for (int exponent = -323; exponent <= 308; ++exponent) {
        frequencies.push_back(std::pow(10.0, exponent));
    }
    for (CurveId curve : kAllCurves) {
        for (double f : frequencies) {
            SCOPED_TRACE(std::string(curveName(curve)) + " at " + std::to_string(f));
            const double gain = exactGain(curve, f);
            EXPECT_TRUE(std::isfinite(gain) && gain >= 0.0) << gain;
        }
        EXPECT_EQ(exactGain(curve, 1.7e308), 0.0);
    }
}

// Far below f1 only the second-order high-pass acts: +40 dB a decade. Far
// above every corner the low-pass gives -40 dB a decade, the transition
// -20 more with its numerator, -40 more without it (Wf), none where the
// curve has none (Wj); the upward step tends to 1. A tiny and a huge
// frequency still give a finite gain >= 0.
TEST(ExactGain, SlopesFarOutsideTheBandLimitsFollowTheFilters) {
    struct Row {
        CurveId curve;
        double highSlope;  // dB a decade
    };
    const Row rows[] = {{CurveId::Wk, -60}, {CurveId::Wd, -60}, {CurveId::Wf, -80},
                        {CurveId::Wc, -60}, {CurveId::We, -60}, {CurveId::Wj, -40},
                        {CurveId::Wb, -60}, {CurveId::Wh, -60}, {CurveId::Wm, -60}};
    const auto slope = [](CurveId curve, double f) {
        return 20.0 * std::log10(exactGain(curve, 10.0 * f) / exactGain(curve, f));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(curveName(row.curve)));
        const WeightingFilter& w = weightingFilter(row.curve);
        EXPECT_NEAR(slope(row.curve, w.f1 * 1e-4), 40.0, 0.01);
        EXPECT_NEAR(slope(row.curve, w.f2 * 1e3), row.highSlope, 0.01);
        for (double f : {1e-300, 1e300}) {
            const double gain = exactGain(row.curve, f);
            EXPECT_TRUE(std::isfinite(gain) && gain >= 0.0) << f;
        }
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
