#include "curves/band_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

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

// The weightings as the standards define them (ISO 2631-1 Annex A, ISO
// 2631-4): the magnitude at s = j2πf of the product of a high-pass and a
// low-pass band limit, an acceleration-velocity transition, an upward step
// and a gain. Frequencies in Hz; 0 stands for a filter the curve has not.
struct StandardWeighting {
    double f1, f2;          // band limiting
    double f3, f4, q4;      // transition; f3 0: numerator 1; f4 0: none
    double f5, q5, f6, q6;  // upward step; f5 0: none
    double gain;
};

const StandardWeighting kStandard[kTableCurveCount] = {
    {0.4, 100, 12.5, 12.5, 0.63, 2.37, 0.91, 3.35, 0.91, 1},  // Wk
    {0.4, 100, 2, 2, 0.63, 0, 0, 0, 0, 1},                    // Wd
    {0.08, 0.63, 0, 0.25, 0.86, 0.0625, 0.80, 0.1, 0.80, 1},  // Wf
    {0.4, 100, 8, 8, 0.63, 0, 0, 0, 0, 1},                    // Wc
    {0.4, 100, 1, 1, 0.63, 0, 0, 0, 0, 1},                    // We
    {0.4, 100, 0, 0, 0, 3.75, 0.91, 5.32, 0.91, 1},           // Wj
    {0.4, 100, 16, 16, 0.55, 2.5, 0.9, 4, 0.95, 1.024},       // Wb
};

double analyticDecibels(const StandardWeighting& w, double f) {
    using Complex = std::complex<double>;
    const double twoPi = 2.0 * std::numbers::pi;
    const Complex s(0.0, twoPi * f);
    const double w1 = twoPi * w.f1;
    const double w2 = twoPi * w.f2;
    Complex h = 1.0 / (1.0 + std::numbers::sqrt2 * w1 / s + (w1 / s) * (w1 / s));
    h *= 1.0 / (1.0 + std::numbers::sqrt2 * s / w2 + (s / w2) * (s / w2));
    if (w.f4 > 0) {
        const double w4 = twoPi * w.f4;
        const Complex numerator = w.f3 > 0 ? 1.0 + s / (twoPi * w.f3) : Complex(1.0);
        h *= numerator / (1.0 + s / (w.q4 * w4) + (s / w4) * (s / w4));
    }
    if (w.f5 > 0) {
        const double w5 = twoPi * w.f5;
        const double w6 = twoPi * w.f6;
        h *= (s * s + s * w5 / w.q5 + w5 * w5) / (s * s + s * w6 / w.q6 + w6 * w6);
    }
    return 20.0 * std::log10(std::abs(w.gain * h));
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
            const double analytic = analyticDecibels(kStandard[c], (*filled).fc[k]);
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
