// The console dialogue: banner, the four answers, and the opening of the
// input file, the output file and "wint.out".
//
// Every prompt is printed, and standard output flushed, before its answer
// is read. An answer that cannot be used brings its prompt back:
//  * the input file cannot be opened (missing, unreadable, a directory), its
//    name is longer than 259 bytes or holds a zero byte, or it is one of the
//    listing files of the working directory ("wint.out", emptied before the
//    input is read, or a curve listing, overwritten after it);
//  * the units are not 1 to 4, the weighting not 1 to 7, or the answer holds
//    no digit (the bytes up to the next white space are then skipped);
//  * the output file is the input file, "wint.out" or a curve listing file
//    of the working directory (by identity, not by spelling), its name does
//    not fit, or it cannot be opened for writing.
// The dialogue ends the run (exit status 1) at the end of standard input,
// when standard input fails, and when "wint.out" cannot be opened. Before
// "wint.out" is opened it takes the lock of the folder's listing files
// (folder_lock.hpp), waiting for another run that holds it.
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
    inputFailed,       // the answers could not be read (standard input is a
                       // directory or fails); the reason has been printed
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
