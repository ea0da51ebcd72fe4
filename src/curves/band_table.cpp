#include "curves/band_table.hpp"

namespace tarnwick {

void fillBandTable(RunState& state) { (void)state; }

}  // namespace tarnwick
