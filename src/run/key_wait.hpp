// The final wait for one key press, read from the terminal itself.
#pragma once

namespace tarnwick {

void waitForKey();

}  // namespace tarnwick
