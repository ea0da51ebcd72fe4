#include "run/key_wait.hpp"

namespace tarnwick {

void waitForKey() {}

}  // namespace tarnwick
