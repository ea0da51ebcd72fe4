// The band table: 44 one-third-octave band centre frequencies and the seven
// whole-body weighting curves in decibels.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void fillBandTable(RunState& state);

}  // namespace tarnwick
