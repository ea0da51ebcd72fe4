// "integrate input Fourier transform": the overall input level.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// Shows the overall level of the input spectrum, the square root of the
// sum of the squares of all `count` magnitudes (RMS m/s²), on the console
// in m/s² and, divided by 9.81, in g:
//   "\n Overall Input Level = %12.4g (m/sec^2)RMS "
//   "\n                     = %12.4g GRMS\n\n"
// with the equals signs in the same column. A sum that overflows shows as
// inf. Changes nothing in the run state.
void reportInputLevel(RunState& state);

}  // namespace tarnwick
