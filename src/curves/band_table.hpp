// The band table: the program's fixed knowledge of the seven whole-body
// weightings of ISO 2631 (Wk, Wd, Wf, Wc, We, Wj from ISO 2631-1 and Wb
// from ISO 2631-4) at the 44 one-third-octave band centre frequencies from
// 0.02 Hz (band 0) to 400 Hz (band 43).
//
// Curve values are decibels of gain (20·log10 of the gain) to a hundredth of
// a decibel; -90 dB marks a band outside a curve's range (bands 24 to 43 of
// Wf, bands 0 to 6 of the other six curves) and is an ordinary entry for
// every later step. Every entry is exactly the double of its decimal
// literal; none is computed.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// The first step of "calculate weights": writes the 44 band centre
// frequencies `fc` and the 44 decibel values of each of the seven curves
// into the run's BandTable, overwriting what stood there. Entries 44 to 49
// are left alone. Reads nothing else, cannot fail, does not allocate.
void fillBandTable(RunState& state);

}  // namespace tarnwick
