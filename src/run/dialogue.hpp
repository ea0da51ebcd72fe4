// The console dialogue: banner, the four answers, and the opening of the
// input file, the output file and "wint.out".
//
// Every prompt is printed, and standard output flushed, before its answer
// is read. An answer that cannot be used brings its prompt back:
//  * the input file cannot be opened (missing, unreadable, a directory), its
//    name is longer than 259 bytes or holds a zero byte, or it is the file
//    "wint.out" of the working directory (emptied before the input is read);
//  * the units are not 1 to 4, the weighting not 1 to 7, or the answer holds
//    no digit (the bytes up to the next white space are then skipped);
//  * the output file is the input file, "wint.out" or a curve listing file
//    of the working directory (by identity, not by spelling), its name does
//    not fit, or it cannot be opened for writing.
// The dialogue ends the run (exit status 1) at the end of standard input
// and when "wint.out" cannot be opened.
#pragma once

#include "run/answer_reader.hpp"
#include "run/run_state.hpp"

namespace tarnwick {

// Reads the answers from standard input. True with slots 0, 1 and 2 open
// and both answers accepted; false when the run must end with status 1
// (the reason has been printed).
bool runDialogue(RunState& state);

enum class DialogueOutcome {
    complete,          // slots 0, 1, 2 open, both answers accepted
    endOfInput,        // the answers ran out; the message has been printed
    listingNotOpened,  // "wint.out" could not be opened; the message has been printed
};

// The whole dialogue over any answer source. The caller ends the run unless
// the outcome is `complete`.
DialogueOutcome holdDialogue(RunState& state, AnswerReader& answers);

// The steps of the dialogue. Each prints its prompt (again after every
// unusable answer) and returns false only at the end of input, with nothing
// printed for it.
bool askInputFile(RunState& state, AnswerReader& answers);
bool askUnits(RunState& state, AnswerReader& answers);
bool askWeighting(RunState& state, AnswerReader& answers);
bool askOutputFile(RunState& state, AnswerReader& answers);

// Whether `name` is refused as the output file: the text of the reason
// ("is the input file", "is the listing file wk.out, ..."), or nullptr when
// it may be used. Compares with the input file when slot 0 is open. Only
// looks at the file system; changes nothing.
const char* outputClash(const RunState& state, const char* name);

}  // namespace tarnwick
