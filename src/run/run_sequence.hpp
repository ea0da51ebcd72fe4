// The dialogue front end: the dialogue, the four stages in their fixed
// order, the closing report and the key wait.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// Runs the whole sequence once and returns the exit status: 0 after the
// key press, 1 for a run that ended early (its reason printed). Leaves the
// files that are still open for closeRunFiles.
int runSequence(RunState& state);

}  // namespace tarnwick
