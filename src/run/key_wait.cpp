#include "run/key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace tarnwick {
namespace {

// The bytes of one key's sequence arrive together; a gap this long (ms)
// ends a sequence (a lone Escape key sends nothing after ESC).
constexpr int kSequenceGapMilliseconds = 50;
// No key sends a longer sequence; the bound keeps a stream of bytes from
// holding the wait.
constexpr int kMaxSequenceLength = 32;

constexpr unsigned char kEscape = 0x1B;

// The signals that may end the process during the wait; the handler puts
// the terminal back before the signal takes its usual effect.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Shared with the signal handler: written before the handler is installed.
volatile std::sig_atomic_t terminalDescriptor = -1;
termios savedSettings;
struct sigaction previousActions[kEndingSignalCount];
bool handlerInstalled[kEndingSignalCount];

extern "C" void restoreTerminalAndEnd(int signalNumber) {
    if (terminalDescriptor >= 0) {
        ::tcsetattr(terminalDescriptor, TCSANOW, &savedSettings);
    }
    // The signal is blocked while its handler runs; with the default action
    // back it ends the process as soon as the handler returns.
    (void)::signal(signalNumber, SIG_DFL);
    (void)::raise(signalNumber);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (int k = 0; k < kEndingSignalCount; ++k) {
        handlerInstalled[k] = false;
        if (::sigaction(kEndingSignals[k], nullptr, &previousActions[k]) != 0 ||
            previousActions[k].sa_handler == SIG_IGN) {
            continue;  // a signal the process ignores stays ignored
        }
        handlerInstalled[k] = ::sigaction(kEndingSignals[k], &action, nullptr) == 0;
    }
}

void removeHandlers() {
    for (int k = 0; k < kEndingSignalCount; ++k) {
        if (handlerInstalled[k]) {
            ::sigaction(kEndingSignals[k], &previousActions[k], nullptr);
            handlerInstalled[k] = false;
        }
    }
}

bool applySettings(int descriptor, const termios& settings) {
    for (;;) {
        if (::tcsetattr(descriptor, TCSANOW, &settings) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Reads one byte, waiting at most `milliseconds` (-1: no limit). Returns
// the byte, or -1 on timeout, end of input or failure.
int readByte(int descriptor, int milliseconds) {
    for (;;) {
        pollfd watch{descriptor, POLLIN, 0};
        const int ready = ::poll(&watch, 1, milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        unsigned char byte = 0;
        const ssize_t got = ::read(descriptor, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return -1;
    }
}

int readFollowingByte(int descriptor) {
    return readByte(descriptor, kSequenceGapMilliseconds);
}

bool isFinalByte(int byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Takes bytes up to and including a final byte (0x40 to 0x7E), starting
// with `byte`: the parameters and the end of a CSI or SS3 sequence.
void consumeUpToFinalByte(int descriptor, int byte) {
    for (int length = 0; byte >= 0 && !isFinalByte(byte) && length < kMaxSequenceLength; ++length) {
        byte = readFollowingByte(descriptor);
    }
}

// The rest of a key that began with ESC.
void consumeEscapeSequence(int descriptor) {
    const int introducer = readFollowingByte(descriptor);
    if (introducer == '[') {
        const int byte = readFollowingByte(descriptor);
        if (byte == '[') {
            readFollowingByte(descriptor);  // the Linux console's F1-F5: ESC [ [ A..E
            return;
        }
        consumeUpToFinalByte(descriptor, byte);
    } else if (introducer == 'O') {
        consumeUpToFinalByte(descriptor, readFollowingByte(descriptor));
    }
    // Anything else after ESC (Alt with a key) has been taken with it; a
    // lone Escape key has nothing after it.
}

// The continuation bytes of a UTF-8 character whose lead byte was `lead`.
void consumeCharacterRest(int descriptor, int lead) {
    const int rest = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (int k = 0; k < rest; ++k) {
        if (readFollowingByte(descriptor) < 0) {
            return;
        }
    }
}

}  // namespace

void waitForKey() {
    int descriptor = -1;
    do {
        descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return;  // no terminal: nothing to wait for
    }
    if (::tcgetattr(descriptor, &savedSettings) != 0) {
        ::close(descriptor);
        return;
    }
    terminalDescriptor = descriptor;
    installHandlers();

    termios raw = savedSettings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (applySettings(descriptor, raw)) {
        const int key = readByte(descriptor, -1);
        if (key == kEscape) {
            consumeEscapeSequence(descriptor);
        } else if (key >= 0xC0) {
            consumeCharacterRest(descriptor, key);
        }
    }

    applySettings(descriptor, savedSettings);
    removeHandlers();
    terminalDescriptor = -1;
    ::close(descriptor);
}

}  // namespace tarnwick
