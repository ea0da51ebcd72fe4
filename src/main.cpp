// tarnwick: weights a vibration spectrum by a whole-body weighting curve.
// With no arguments it holds the console dialogue; with arguments it is the
// command line. Only this function ends the process.
#include "cli/command_line.hpp"
#include "cli/diagnostics.hpp"
#include "run/run_sequence.hpp"
#include "run/standard_descriptors.hpp"

namespace {

// The dialogue's one run state: static storage, zero-filled, alive until
// the process ends.
tarnwick::RunState state;

}  // namespace

int main(int argc, char** argv) {
    const unsigned closed = tarnwick::openClosedStandardDescriptors();
    if (argc > 1) {
        tarnwick::cli::noteClosedStandardStreams((closed & 1u) != 0, (closed & 2u) != 0);
        return tarnwick::cli::runCommandLine(argc, argv);
    }
    return tarnwick::closeRunFiles(state, tarnwick::runSequence(state));
}
