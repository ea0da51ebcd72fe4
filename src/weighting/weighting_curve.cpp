#include "weighting/weighting_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "curves/curve_preparation.hpp"
#include "curves/exact_curves.hpp"

namespace tarnwick {
namespace {

constexpr int kLastBand = kBandCount - 1;
constexpr double kBandMatchWindow = 0.01;

// A band j whose successor's centre fc[j + 1] is at or below `freq` can pass
// neither test: b) needs freq < fc[j + 1], and a) needs freq within 1 % of
// fc[j] while freq is at least 1.25 · fc[j] (band centres rise by a factor
// of 1.25 or more). Those bands, a leading run since fc rises, are passed
// over by a binary search on fc; the search then goes on with the full
// tests, which decide at once for every frequency from 0.0198 Hz to 400 Hz.
//
// The search begins at the number of band centres fc[1] ... fc[43] at or
// below `freq`. A pass over rising frequencies mostly stays in one band or
// moves to the next, so `hint` (the start of the previous point) and the
// band after it are tried before the binary search; each is taken only
// when fc brackets `freq` as the binary search would find it.
int searchStart(const double* fc, double freq, int hint) {
    for (int j = hint; j <= hint + 1 && j < kBandCount; ++j) {
        if ((j == 0 || fc[j] <= freq) && (j == kLastBand || freq < fc[j + 1])) {
            return j;
        }
    }
    return static_cast<int>(std::upper_bound(fc + 1, fc + kBandCount, freq) - (fc + 1));
}

PointWeight tableWeight(const WeightingCurve& curve, double freq, int& hint) {
    const double* fc = curve.fc;
    int j = searchStart(fc, freq, hint);
    hint = j;
    for (; j < kBandCount; ++j) {
        if (std::fabs((freq - fc[j]) / fc[j]) < kBandMatchWindow) {
            return {WeightKind::bandMatch, j, curve.gain[j]};
        }
        if (j < kLastBand && fc[j] < freq && freq < fc[j + 1]) {
            const double wint = curve.gain[j] * std::pow(freq / fc[j], curve.ss[j]);
            return {WeightKind::interpolated, j, wint};
        }
    }
    return {WeightKind::none, 0, 0.0};
}

}  // namespace

WeightingCurve tableCurve(CurveId id, const double* fc, const double* gain, double lowerLimit,
                          double upperLimit) {
    WeightingCurve curve{};
    curve.id = id;
    curve.mode = CurveMode::table;
    for (int k = 0; k < kBandCount; ++k) {
        curve.fc[k] = fc[k];
        curve.gain[k] = gain[k];
    }
    for (int j = 0; j < kLastBand; ++j) {
        curve.ss[j] = std::log(gain[j + 1] / gain[j]) / std::log(fc[j + 1] / fc[j]);
    }
    curve.lowerLimit = lowerLimit;
    curve.upperLimit = upperLimit;
    return curve;
}

WeightingCurve preparedTableCurve(CurveId id) {
    BandTable table{};
    loadBandTable(table);
    convertCurvesToGains(table);
    const double* gain = curveValues(table, id);
    const BandLimits limits = findBandLimits(table.fc, gain);
    return tableCurve(id, table.fc, gain, limits.lower, limits.upper);
}

WeightingCurve exactCurve(CurveId id) {
    WeightingCurve curve{};
    curve.id = id;
    curve.mode = CurveMode::exact;
    curve.lowerLimit = 0.0;
    curve.upperLimit = std::numeric_limits<double>::infinity();
    return curve;
}

PointWeight weightAt(const WeightingCurve& curve, double freq) {
    int hint = 0;
    return weightAt(curve, freq, hint);
}

PointWeight weightAt(const WeightingCurve& curve, double freq, int& searchHint) {
    if (curve.mode == CurveMode::exact) {
        if (!(freq > 0.0)) {
            return {WeightKind::none, 0, 0.0};
        }
        return {WeightKind::exact, 0, exactGain(curve.id, freq)};
    }
    return tableWeight(curve, freq, searchHint);
}

}  // namespace tarnwick
