// "integrate input Fourier transform": the overall input level.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void reportInputLevel(RunState& state);

}  // namespace tarnwick
