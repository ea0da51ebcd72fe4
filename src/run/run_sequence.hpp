// The run: the dialogue, the four stages in their fixed order, the closing
// report and the key wait.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// Runs the whole sequence once. Returns the exit status of a run that ends
// normally; an early end leaves the process from inside (endRun).
int runSequence(RunState& state);

}  // namespace tarnwick
