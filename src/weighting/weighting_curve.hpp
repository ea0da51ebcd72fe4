// The curve interface of the weighting: the weight of a curve at a
// frequency, from the band table (band value or log-log interpolation) or
// from the standards' filters (exact mode).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "curves/band_table.hpp"
#include "curves/curve_id.hpp"

namespace tarnwick {

// One curve ready for weighting, as a value. Table mode: the 44 band centres
// and gains, the log-log slope of each pair of neighbouring bands, and the
// band limits. Exact mode: no band limits (0 and infinity); only `id` and
// `mode` matter.
struct WeightingCurve {
    CurveId id;
    CurveMode mode;
    double fc[kBandCount];
    double gain[kBandCount];
    // ss of the pair (j, j + 1): ln(gain[j+1] / gain[j]) / ln(fc[j+1] / fc[j]),
    // worked out once per band; the interpolation of every point of that
    // band uses this very value.
    double ss[kBandCount - 1];
    double lowerLimit;  // Hz; no point below it is written
    double upperLimit;  // Hz; the pass ends at the first point above it
};

// The curve `id` of a band table whose curves hold gains, with the band
// limits `lowerLimit` and `upperLimit`.
WeightingCurve tableCurve(CurveId id, const double* fc, const double* gain, double lowerLimit,
                          double upperLimit);

// The table curve `id` (Wk to Wb) prepared from the program's band table:
// gains and the band limits of its significant range.
WeightingCurve preparedTableCurve(CurveId id);

// The exact curve `id` (any of the nine).
WeightingCurve exactCurve(CurveId id);

// The curve `id` of `mode`: exactCurve, or preparedTableCurve for a table
// curve (Wk to Wb).
WeightingCurve weightingCurve(CurveId id, CurveMode mode);

enum class WeightKind : std::uint8_t {
    none,          // no band covers the frequency (or, exact mode, f <= 0)
    bandMatch,     // within 1 % above a band centre: the band's gain
    interpolated,  // between two band centres: log-log interpolation
    exact,         // the filters' magnitude at the frequency
};

struct PointWeight {
    WeightKind kind;
    int band;       // bandMatch: the band; interpolated: the lower band j
    double weight;  // the gain, wint, or the exact weight; 0 for none
};

// The weight of `curve` at `freq`. Table mode: for j = 0, 1, ..., 43 in
// this order, a) the band match |(freq - fc[j]) / fc[j]| < 0.01 and b)
// (j < 43 only) the interpolation fc[j] < freq < fc[j + 1]; the first test
// that succeeds decides. Does not allocate.
PointWeight weightAt(const WeightingCurve& curve, double freq);

// The same weight, for a pass over many points: `searchHint` (0 before the
// first point, then left as this function sets it) lets a point near the
// previous one skip the search for its band. The result never depends on
// the hint. Does not allocate. Inline, so that the pass compiles it into
// its loop.
inline PointWeight weightAt(const WeightingCurve& curve, double freq, int& searchHint);

// Where the table search of weightAt begins: the number of band centres
// fc[1] ... fc[43] at or below `freq`. A band j whose successor's centre
// fc[j + 1] is at or below `freq` can pass neither test: b) needs
// freq < fc[j + 1], and a) needs freq within 1 % of fc[j] while freq is at
// least 1.25 · fc[j] (band centres rise by a factor of 1.25 or more). Those
// bands, a leading run since fc rises, are passed over; the full tests then
// decide at once for every frequency from 0.0198 Hz to 400 Hz. A pass over
// rising frequencies mostly stays in one band or moves to the next, so
// `hint` (the start of the previous point) and the band after it are tried
// before a binary search; each is taken only when fc brackets `freq` as the
// binary search would find it.
inline int tableSearchStart(const double* fc, double freq, int hint) {
    constexpr int kLastBand = kBandCount - 1;
    for (int j = hint; j <= hint + 1 && j < kBandCount; ++j) {
        if ((j == 0 || fc[j] <= freq) && (j == kLastBand || freq < fc[j + 1])) {
            return j;
        }
    }
    return static_cast<int>(std::upper_bound(fc + 1, fc + kBandCount, freq) - (fc + 1));
}

// The table-mode weight of weightAt, from the band where the search begins.
inline PointWeight tableWeight(const WeightingCurve& curve, double freq, int& hint) {
    constexpr int kLastBand = kBandCount - 1;
    constexpr double kBandMatchWindow = 0.01;
    const double* fc = curve.fc;
    int j = tableSearchStart(fc, freq, hint);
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

// The exact-mode weight of weightAt: none for freq <= 0 (or not a number),
// else the filters' magnitude.
PointWeight exactWeight(const WeightingCurve& curve, double freq);

inline PointWeight weightAt(const WeightingCurve& curve, double freq, int& searchHint) {
    if (curve.mode == CurveMode::exact) {
        return exactWeight(curve, freq);
    }
    return tableWeight(curve, freq, searchHint);
}

}  // namespace tarnwick
