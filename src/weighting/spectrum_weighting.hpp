// "apply weights": the weight of every input point, "wint.out", the output
// file and the overall weighted level.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void applyWeights(RunState& state);

}  // namespace tarnwick
