#include "weighting/spectrum_weighting.hpp"

#include <cassert>
#include <cmath>

namespace tarnwick {
namespace {

// The sanity check of an interpolated weight: above both gains, and above
// the larger one by more than rounding can explain.
bool exceedsBothGains(double wint, double lowerBandGain, double upperBandGain) {
    const double larger = std::fmax(lowerBandGain, upperBandGain);
    return wint > lowerBandGain && wint > upperBandGain && wint - larger > kWeightRoundingMargin * larger;
}

}  // namespace

WeighingSummary weighSpectrum(std::span<const double> freq, std::span<double> amp,
                              const WeightingCurve& curve, WeighingVisitor& visitor) {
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

}  // namespace tarnwick
