#include "spectrum/input_level.hpp"

namespace tarnwick {

void reportInputLevel(RunState& state) { (void)state; }

}  // namespace tarnwick
