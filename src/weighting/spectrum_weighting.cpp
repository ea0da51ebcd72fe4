#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {

WeighingSummary weighSpectrum(std::span<const double> freq, std::span<double> amp,
                              const WeightingCurve& curve, WeighingVisitor& visitor) {
    return weighPoints(freq, amp, curve, visitor);
}

}  // namespace tarnwick
