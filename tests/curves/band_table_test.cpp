#include "curves/band_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "curves/exact_curves.hpp"

namespace tarnwick {
namespace {

const char* const kCurveNames[kTableCurveCount] = {"Wk", "Wd", "Wf", "Wc", "We", "Wj", "Wb"};

std::unique_ptr<BandTable> filledTable() {
    auto table = std::make_unique<BandTable>();
    loadBandTable(*table);
    return table;
}

TEST(BandTable, CornerEntriesHoldTheTabulatedDoubles) {
    auto filled = filledTable();
    BandTable& table = (*filled);
    struct Row {
        const char* what;
        double actual;
        double expected;
    };
    const Row rows[] = {
        {"fc band 0", table.fc[0], 0.02},
        {"fc band 2", table.fc[2], 0.0315},
        {"fc band 7", table.fc[7], 0.1},
        {"fc band 17", table.fc[17], 1.0},
        {"fc band 22", table.fc[22], 3.15},
        {"fc band 25", table.fc[25], 6.3},
        {"fc band 27", table.fc[27], 10.0},
        {"fc band 37", table.fc[37], 100.0},
        {"fc band 43", table.fc[43], 400.0},
        {"Wk band 7, first tabulated", table.Wk[7], -30.11},
        {"Wk band 43", table.Wk[43], -54.2},
        {"Wf band 0", table.Wf[0], -32.33},
        {"Wf band 23, smallest other than -90", table.Wf[23], -80.26},
        {"Wc band 18, a 0 dB entry", table.Wc[18], 0.0},
        {"Wj band 32, a 0 dB entry", table.Wj[32], 0.0},
        {"Wk band 25, largest", table.Wk[25], 0.46},
        {"Wb band 25, largest", table.Wb[25], 0.46},
        {"Wc band 10, above its neighbours", table.Wc[10], -12.03},
        {"Wd band 10", table.Wd[10], -12.28},
        {"Wb band 42, as listed", table.Wb[42], -46.65},
        {"We band 42, just below the threshold", table.We[42], -69.94},
        {"Wf band 21, just above the threshold", table.Wf[21], -63.93},
        {"Wb band 43", table.Wb[43], -51.84},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(BandTable, BandFrequenciesAreTheNominalThirdOctaveCentres) {
    auto filled = filledTable();
    const double mantissas[10] = {1, 1.25, 1.6, 2, 2.5, 3.15, 4, 5, 6.3, 8};
    // Band 0 is 0.02 Hz: mantissa 2 of the decade 0.01.
    double decade = 0.01;
    int m = 3;
    for (int k = 0; k < kBandCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR((*filled).fc[k], mantissas[m] * decade, 1e-12 * decade);
        if (k > 0) {
            EXPECT_GE((*filled).fc[k] / (*filled).fc[k - 1], 1.25);
        }
        if (++m == 10) {
            m = 0;
            decade *= 10;
        }
    }
}

TEST(BandTable, MinusNinetyMarksExactlyTheBandsOutsideEachCurve) {
    auto filled = filledTable();
    for (int c = 0; c < kTableCurveCount; ++c) {
        const double* curve = curveValues(*filled, kAllCurves[c]);
        for (int k = 0; k < kBandCount; ++k) {
            SCOPED_TRACE(std::string(kCurveNames[c]) + " band " + std::to_string(k));
            const bool outside = c == 2 ? k >= 24 : k <= 6;
            EXPECT_EQ(curve[k] == -90.0, outside);
            EXPECT_LE(curve[k], 0.46);
        }
    }
}

TEST(BandTable, EntriesBeyondBand43StayZero) {
    auto filled = filledTable();
    for (int k = kBandCount; k < kCurveCapacity; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((*filled).fc[k], 0.0);
        for (int c = 1; c <= kTableCurveCount; ++c) {
            EXPECT_EQ(curveValues(*filled, kAllCurves[c - 1])[k], 0.0);
        }
    }
}

// The standards' own curve at a band centre, in dB.
double analyticDecibels(int curve, double f) {
    return 20.0 * std::log10(exactGain(kAllCurves[curve], f));
}

// Entries that stand as tabulated although they differ from the filters.
struct KnownDeviation {
    int curve;  // 0 Wk ... 6 Wb
    int band;
    double analytic;
};
const KnownDeviation kKnownDeviations[] = {
    {3, 10, -12.30},  // Wc at 0.2 Hz: tabulated -12.03
    {4, 13, -2.81},   // We at 0.4 Hz: tabulated -3.01
    {6, 42, -45.66},  // Wb at 315 Hz: tabulated -46.65
};

TEST(BandTable, AgreesWithTheStandardsFiltersWithin007DecibelsButForThreeKnownEntries) {
    auto filled = filledTable();
    for (int c = 0; c < kTableCurveCount; ++c) {
        const double* curve = curveValues(*filled, kAllCurves[c]);
        for (int k = 0; k < kBandCount; ++k) {
            if (curve[k] == -90.0) {
                continue;
            }
            std::ostringstream row;
            row << kCurveNames[c] << " at " << (*filled).fc[k] << " Hz, tabulated " << curve[k];
            SCOPED_TRACE(row.str());
            const double analytic = analyticDecibels(c, (*filled).fc[k]);
            bool known = false;
            for (const KnownDeviation& deviation : kKnownDeviations) {
                if (deviation.curve == c && deviation.band == k) {
                    known = true;
                    EXPECT_NEAR(analytic, deviation.analytic, 0.005);
                    EXPECT_GT(std::fabs(curve[k] - analytic), 0.15);
                }
            }
            if (!known) {
                EXPECT_NEAR(curve[k], analytic, 0.07);
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
