// "reading input data": the spectrum file into the Spectrum, in RMS m/s².
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

void readSpectrum(RunState& state);

}  // namespace tarnwick
