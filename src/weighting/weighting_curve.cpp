/*
 * Builds WeightingCurve values. A table curve copies the band centres and gains and works out each
 * neighbouring pair's log-log slope once. An exact curve carries only its id and mode, with limits
 * 0 and infinity. The hintless weightAt and exactWeight serve single lookups outside a pass.
 */
#include "weighting/weighting_curve.hpp"

#include <cmath>
#include <limits>

#include "curves/curve_preparation.hpp"
#include "curves/exact_curves.hpp"

namespace tarnwick {
namespace {

constexpr int kLastBand = kBandCount - 1;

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
        // Example: gains 1 and 0.5 at fc 10 and 20 Hz give ss = ln 0.5 / ln 2 = -1, so wint =
        // gain[j]·(f/fc[j])^-1 falls from 1 to 0.5 across the pair.
        curve.ss[j] = std::log(gain[j + 1] / gain[j]) / std::log(fc[j + 1] / fc[j]);
    }
    curve.lowerLimit = lowerLimit;
    curve.upperLimit = upperLimit;
    return curve;
}

WeightingCurve preparedTableCurve(CurveId id) {
    BandTable table{};
    loadBandTable(table);
    // The gain pointer and the band limits are both taken after this conversion, so both see gains
    // rather than the table's raw values.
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
    // A fresh hint for each call; the weight found never depends on it.
    int hint = 0;
    return weightAt(curve, freq, hint);
}

PointWeight exactWeight(const WeightingCurve& curve, double freq) {
    // Written as a negated comparison so that a NaN frequency, like f <= 0, gets no weight.
    if (!(freq > 0.0)) {
        return {WeightKind::none, 0, 0.0};
    }
    return {WeightKind::exact, 0, exactGain(curve.id, freq)};
}

WeightingCurve weightingCurve(CurveId id, CurveMode mode) {
    return mode == CurveMode::exact ? exactCurve(id) : preparedTableCurve(id);
}

}  // namespace tarnwick
