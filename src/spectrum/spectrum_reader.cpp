#include "spectrum/spectrum_reader.hpp"

namespace tarnwick {

void readSpectrum(RunState& state) { closeStream(state.stream[kInputSlot]); }

}  // namespace tarnwick
