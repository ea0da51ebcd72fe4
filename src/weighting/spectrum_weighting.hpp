// The weighting pass: the weight of every input point, the weighted
// magnitudes, and the sum of squares of the points inside the band limits.
// The pass computes; what is written for each point is the visitor's.
#pragma once

#include <cassert>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "weighting/weighting_curve.hpp"

namespace tarnwick {

// Relative margin by which an interpolated weight may exceed the larger of
// its two band gains before the sanity check stops the pass. In exact
// arithmetic the weight lies between the two gains; just below an upper
// band centre rounding alone puts it a few units in the last place above.
inline constexpr double kWeightRoundingMargin = 1e-9;

// An interpolated weight above both band gains: the point, the lower band
// centre of its pair, the slope and the weight.
struct ExcessiveWeight {
    double freq;
    double fc;
    double ss;
    double wint;
};

struct WeighingSummary {
    double sumOfSquares = 0.0;              // of the written weighted magnitudes
    std::size_t passEnd = 0;                // points looked at (the pass ended before this index)
    std::size_t weighted = 0;               // points that received a weight
    std::size_t written = 0;                // weighted points inside the band limits
    std::size_t unweighted = 0;             // points looked at that no band covers (exact: f <= 0)
    bool endedAboveUpperLimit = false;      // the pass ended at a point above the upper limit
    std::optional<ExcessiveWeight> excess;  // the pass stopped at the sanity check
};

// What happens to each point, called in input order: a type with
//   weighted(index, freq, weight)     every weighted point, with its weight,
//                                     before the sanity check;
//   written(index, freq, magnitude)   every weighted point inside the band
//                                     limits, with its weighted magnitude.
// Its type is known where the pass is compiled, so the calls are direct.
template <typename Visitor>
concept WeighingVisitor = requires(Visitor& visitor, std::size_t index, double freq, double value) {
    visitor.weighted(index, freq, value);
    visitor.written(index, freq, value);
};

// A visitor for a pass whose sum is all that is wanted.
struct NoPointOutput {
    void weighted(std::size_t /*index*/, double /*freq*/, double /*weight*/) {}
    void written(std::size_t /*index*/, double /*freq*/, double /*magnitude*/) {}
};

// The sanity check of an interpolated weight: above both gains, and above
// the larger one by more than rounding can explain.
inline bool exceedsBothGains(double wint, double lowerBandGain, double upperBandGain) {
    const double larger = std::fmax(lowerBandGain, upperBandGain);
    return wint > lowerBandGain && wint > upperBandGain && wint - larger > kWeightRoundingMargin * larger;
}

// Weights `amp` (RMS m/s²) in place by `curve`, point by point in input
// order, up to the first point above the curve's upper limit:
//  * a point that gets a weight (weightAt) is reported to visitor.weighted,
//    then multiplied by its weight;
//  * a weighted point with lowerLimit <= freq <= upperLimit adds the square
//    of its weighted magnitude to the sum and is reported to visitor.written.
// An interpolated weight above both band gains by more than
// kWeightRoundingMargin stops the pass after the point's `weighted` call and
// before its magnitude changes; the summary holds it. The whole pass
// compiles into one loop with the visitor's calls in it. Does not allocate.
template <WeighingVisitor Visitor>
WeighingSummary weighPoints(std::span<const double> freq, std::span<double> amp, const WeightingCurve& curve,
                            Visitor& visitor) {
    assert(freq.size() == amp.size());
    const double lowerLimit = curve.lowerLimit;
    const double upperLimit = curve.upperLimit;
    WeighingSummary summary;
    std::size_t i = 0;
    int searchHint = 0;
    for (; i < freq.size(); ++i) {
        const double f = freq[i];
        if (f > upperLimit) {
            summary.endedAboveUpperLimit = true;
            break;
        }
        const PointWeight found = weightAt(curve, f, searchHint);
        if (found.kind == WeightKind::none) {
            ++summary.unweighted;
            continue;
        }
        visitor.weighted(i, f, found.weight);
        if (found.kind == WeightKind::interpolated) {
            const int j = found.band;
            if (exceedsBothGains(found.weight, curve.gain[j], curve.gain[j + 1])) {
                summary.excess = ExcessiveWeight{f, curve.fc[j], curve.ss[j], found.weight};
                break;
            }
        }
        ++summary.weighted;
        amp[i] *= found.weight;
        if (lowerLimit <= f && f <= upperLimit) {
            const double weighted = amp[i];
            summary.sumOfSquares += weighted * weighted;
            ++summary.written;
            visitor.written(i, f, weighted);
        }
    }
    summary.passEnd = i;
    return summary;
}

// "an interpolated weight exceeds both band gains at f=... Hz (fc=...,
// ss=..., wint=...)": the sanity check's failure, its figures to 4
// significant digits.
std::string excessiveWeightText(const ExcessiveWeight& excess);

// The errors of a level beyond the range of doubles: a sum of squared
// magnitudes in RMS m/s² that overflows (a magnitude above about 1.3e154,
// or many near it), which no level, file or summary can show.
inline constexpr std::string_view kInputLevelOverflowText =
    "the input level overflows: the sum of the squared magnitudes in RMS m/s^2 is beyond the range of a "
    "double";
inline constexpr std::string_view kWeightedLevelOverflowText =
    "the weighted level overflows: the sum of the squared weighted magnitudes in RMS m/s^2 is beyond the "
    "range of a double";

// The overall weighted level of `amp` (RMS m/s²) by `curve`: the square
// root of the sum of the squares of the weighted magnitudes that the pass
// writes; or, when an interpolated weight fails the sanity check, the
// error whose text is excessiveWeightText, and when the sum overflows,
// the error kWeightedLevelOverflowText (no file named). `amp` is left as
// it was.
Result<double> weightedLevel(std::span<const double> freq, std::span<const double> amp,
                             const WeightingCurve& curve);

// The weighted level as weightedLevel gives it, with the pass's summary:
// how many points were weighted and how many counted in the level
// (WeighingSummary::written; 0 when no point lies inside the curve's range).
struct LevelWithPoints {
    double level;
    WeighingSummary summary;
};
Result<LevelWithPoints> weightedLevelWithPoints(std::span<const double> freq, std::span<const double> amp,
                                                const WeightingCurve& curve);

}  // namespace tarnwick
