// The final key wait, driven through a pseudo-terminal that is the
// program's controlling terminal while its answers come from a pipe.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "run/run_texts.hpp"
#include "support/program_run.hpp"

namespace tarnwick::testing {
namespace {

// The terminal driver shows each line feed as CR LF.
std::string asShown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\n') {
            shown += '\r';
        }
        shown += c;
    }
    return shown;
}

void expectSettingsRestored(const TerminalRun& run) {
    EXPECT_EQ(run.settingsAfter.c_iflag, run.settingsBefore.c_iflag);
    EXPECT_EQ(run.settingsAfter.c_oflag, run.settingsBefore.c_oflag);
    EXPECT_EQ(run.settingsAfter.c_cflag, run.settingsBefore.c_cflag);
    EXPECT_EQ(run.settingsAfter.c_lflag, run.settingsBefore.c_lflag);
    EXPECT_EQ(std::memcmp(run.settingsAfter.c_cc, run.settingsBefore.c_cc, sizeof run.settingsBefore.c_cc),
              0);
    EXPECT_NE(run.settingsAfter.c_lflag & ECHO, 0u);
    EXPECT_NE(run.settingsAfter.c_lflag & ICANON, 0u);
}

struct KeyCase {
    const char* what;
    std::string keys;
};

TEST(KeyWait, OneKeyOrKeySequenceEndsTheWaitUnechoedAndWholeAndTheTerminalIsRestored) {
    const KeyCase cases[] = {
        {"a letter", "q"},
        {"Enter", "\r"},
        {"Ctrl-C, a key like any other", "\x03"},
        {"cursor up", "\x1b[A"},
        {"F5", "\x1b[15~"},
        {"Ctrl with cursor right", "\x1b[1;5C"},
        {"F1 in application mode", "\x1bOP"},
        {"F1 of the Linux console", "\x1b[[A"},
        {"Alt with a letter", "\x1bx"},
        {"Escape alone", "\x1b"},
        {"a two-byte character", "\xc3\xa9"},
    };
    for (const KeyCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        writeFile(dir / "in", "");

        const TerminalRun run = runProgramOnTerminal(dir.path(), "in 4 1 out\n", row.keys);

        EXPECT_TRUE(run.keyWaitReached);
        // Nothing after the last text: the key is not echoed.
        EXPECT_EQ(run.screen, asShown(plainRun("in", "out")));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.endingSignal, 0);
        // The whole sequence was taken: nothing is left for the shell.
        EXPECT_EQ(run.unreadInput, "");
        expectSettingsRestored(run);
    }
}

TEST(KeyWait, SignalDuringTheWaitRestoresTheTerminalBeforeTheProcessEnds) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir dir;
        writeFile(dir / "in", "");

        const TerminalRun run = runProgramOnTerminal(dir.path(), "in 4 1 out\n", "", signalNumber);

        EXPECT_TRUE(run.keyWaitReached);
        EXPECT_EQ(run.endingSignal, signalNumber);
        expectSettingsRestored(run);
    }
}

TEST(KeyWait, RunEndedEarlyLeavesTheTerminalAlone) {
    TempDir dir;
    const TerminalRun run = runProgramOnTerminal(dir.path(), "", "q");
    EXPECT_FALSE(run.keyWaitReached);
    EXPECT_EQ(run.screen, asShown(kBanner + kInputPrompt + kEndOfInput));
    EXPECT_EQ(run.exitStatus, 1);
    expectSettingsRestored(run);
}

}  // namespace
}  // namespace tarnwick::testing
