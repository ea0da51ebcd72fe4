// tarnwick: weights a vibration spectrum by a whole-body weighting curve.
#include "common/console.hpp"
#include "run/run_sequence.hpp"

namespace {

// The one run state: static storage, zero-filled, alive until the process ends.
tarnwick::RunState state;

}  // namespace

int main() {
    const int status = tarnwick::runSequence(state);
    tarnwick::endRun(state, status);
}
