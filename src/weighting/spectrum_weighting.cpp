/*
 * Turns one sum-only weighing pass into a level or an error. The pass runs on a copy, so the
 * caller's magnitudes are left as they were. A pass stopped by the sanity check, or a sum that is
 * not finite, gives an error text instead of a level.
 */
#include "weighting/spectrum_weighting.hpp"

#include <vector>

#include "common/notation.hpp"

namespace tarnwick {

std::string excessiveWeightText(const ExcessiveWeight& excess) {
    return "an interpolated weight exceeds both band gains at f=" + notation::generalString(excess.freq, 4) +
           " Hz (fc=" + notation::generalString(excess.fc, 4) +
           ", ss=" + notation::generalString(excess.ss, 4) +
           ", wint=" + notation::generalString(excess.wint, 4) + ")";
}

Result<LevelWithPoints> weightedLevelWithPoints(std::span<const double> freq, std::span<const double> amp,
                                                const WeightingCurve& curve) {
    // weighPoints scales the magnitudes in place, and amp is const here, so the pass works on this
    // copy.
    std::vector<double> weighted(amp.begin(), amp.end());
    NoPointOutput nothing;
    const WeighingSummary summary = weighPoints(freq, weighted, curve, nothing);
    if (summary.excess) {
        return textError(excessiveWeightText(*summary.excess));
    }
    // Tested after the excess, so a pass that stopped at the sanity check reports that and not an
    // overflow.
    if (!std::isfinite(summary.sumOfSquares)) {
        return textError(std::string(kWeightedLevelOverflowText));
    }
    return LevelWithPoints{std::sqrt(summary.sumOfSquares), summary};
}

Result<double> weightedLevel(std::span<const double> freq, std::span<const double> amp,
                             const WeightingCurve& curve) {
    Result<LevelWithPoints> weighed = weightedLevelWithPoints(freq, amp, curve);
    if (!weighed) {
        return std::move(weighed).error();
    }
    return weighed->level;
}

}  // namespace tarnwick
