#include "run/run_state.hpp"

#include <cstdlib>

#include "common/console.hpp"
#include "common/text_line.hpp"

namespace tarnwick {

double* curveByChoice(BandTable& table, int choice) {
    double* const curves[kCurveCount] = {table.Wk, table.Wd, table.Wf, table.Wc,
                                         table.We, table.Wj, table.Wb};
    return curves[choice - 1];
}

namespace {

void reportFileFailure(const RunState& state, int slot) {
    TextLine line;
    line.text("\n Error: could not write file ")
        .text(state.fileName[slot])
        .text(": ")
        .text(reasonText(state.stream[slot].error))
        .text(" \n");
    showText(line.view());
}

}  // namespace

bool flushOutputFiles(RunState& state) {
    bool allWritten = true;
    for (int slot = kOutputSlot; slot < kSlotCount; ++slot) {
        FileStream& stream = state.stream[slot];
        if (stream.isOpen && !flushStream(stream)) {
            reportFileFailure(state, slot);
            allWritten = false;
        }
    }
    return allWritten;
}

void endRun(RunState& state, int exitStatus) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        FileStream& stream = state.stream[slot];
        if (stream.isOpen && !closeStream(stream) && slot != kInputSlot) {
            reportFileFailure(state, slot);
            exitStatus = 1;
        }
    }
    flushConsole();
    std::exit(exitStatus);
}

}  // namespace tarnwick
