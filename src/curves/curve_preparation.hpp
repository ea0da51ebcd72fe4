// Curve listings, conversion to linear gains, the chosen curve and its limits.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void prepareWeightCurves(RunState& state);

}  // namespace tarnwick
