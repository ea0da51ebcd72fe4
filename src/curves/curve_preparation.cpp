#include "curves/curve_preparation.hpp"

namespace tarnwick {

void prepareWeightCurves(RunState& state) { (void)state; }

}  // namespace tarnwick
