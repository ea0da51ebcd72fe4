// The final wait for one key press, read from the terminal itself.
#pragma once

namespace tarnwick {

// Waits for one key on the process's terminal (/dev/tty), not on standard
// input, so that the wait takes place even when standard input is
// redirected. The terminal is switched to raw input for the wait: no echo,
// no Enter needed, and every key that sends bytes ends it, Ctrl-C
// included. A key that sends a sequence (cursor, function and editing keys:
// ESC [ ... final byte, ESC O x; Alt with a key; a multi-byte UTF-8
// character) is consumed whole, so that nothing of it reaches the shell
// afterwards. The terminal's settings are restored before returning, and
// also when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process during the
// wait. Without a terminal the wait ends at once.
void waitForKey();

}  // namespace tarnwick
