#include "run/dialogue.hpp"

namespace tarnwick {

void runDialogue(RunState& state) { (void)state; }

}  // namespace tarnwick
