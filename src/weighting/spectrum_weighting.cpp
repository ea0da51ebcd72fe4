#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {

void applyWeights(RunState& state) { (void)state; }

}  // namespace tarnwick
