#include "run/run_sequence.hpp"

#include "common/console.hpp"
#include "common/text_line.hpp"
#include "curves/band_table.hpp"
#include "curves/curve_preparation.hpp"
#include "run/dialogue.hpp"
#include "run/key_wait.hpp"
#include "spectrum/input_level.hpp"
#include "spectrum/spectrum_reader.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {

int runSequence(RunState& state) {
    runDialogue(state);

    showText("\n reading input data\n");
    readSpectrum(state);

    showText("\n calculate weights \n");
    fillBandTable(state);
    prepareWeightCurves(state);

    showText("\n integrate input Fourier transform \n");
    reportInputLevel(state);

    showText("\n apply weights \n");
    applyWeights(state);

    // The output file is complete on disk before the report; "wint.out" and
    // the listings are checked now so that no failure is reported as success.
    // Each file that fails is named once.
    bool allWritten = flushOutputFiles(state);
    FileStream& output = state.stream[kOutputSlot];
    const bool outputFlushed = output.error == 0;
    if (!closeStream(output) && outputFlushed) {
        showFileFailure(state, kOutputSlot, "write");
        allWritten = false;
    }
    if (!allWritten) {
        // Already named above: released without a second message.
        for (FileStream& stream : state.stream) {
            closeStream(stream);
        }
        endRun(state, 1);
    }

    TextLine report;
    report.text("\n\n Output File: ").text(state.fileName[kOutputSlot]).text("  ");
    showText(report.view());
    showText("\n\n Format: freq (Hz)   Weighted FT (m/sec^2)     \n");
    showText("\n\n Calculation complete. \n Press any key to exit.");
    flushConsole();
    waitForKey();
    return 0;
}

}  // namespace tarnwick
