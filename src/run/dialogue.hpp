// The console dialogue: banner, the four answers, and the opening of the
// input file, the output file and "wint.out".
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void runDialogue(RunState& state);

}  // namespace tarnwick
