// "apply weights": the weight of every input point, the weight listing
// "wint.out", the weighted output file and the overall weighted level.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// Relative margin by which an interpolated weight may exceed the larger of
// its two band gains before the sanity check stops the run. In exact
// arithmetic the weight lies between the two gains; just below an upper
// band centre rounding alone puts it a few units in the last place above.
inline constexpr double kWeightRoundingMargin = 1e-9;

// Weights the spectrum in place with chosenGain, point by point in input
// order, up to the first point above upperLimit:
//  * a point within 1 % above a band centre (|(freq - fc) / fc| < 0.01,
//    bands searched from 0 upwards) takes that band's gain; otherwise a
//    point strictly between two band centres takes the weight interpolated
//    on log-log axes, wint = gain[j] · (freq / fc[j])^ss; band 43 is reached
//    only by a match. A point that no band covers (below 0.0198 Hz, zero,
//    negative) keeps its magnitude and is not listed.
//  * every weighted point gets a "wint.out" line " %12.4g  %12.4g \n"
//    (frequency, weight), slot 2;
//  * every weighted point with lowerLimit <= freq <= upperLimit gets an
//    output record "\n %10.2lf \t %12.4e" (frequency, weighted magnitude),
//    slot 1, and adds its square to the sum;
//  * at the end prints the overall weighted output level, the square root
//    of that sum.
// An interpolated weight above both band gains by more than
// kWeightRoundingMargin prints the error text and ends the run with exit
// status 1 through endRun, after the point's "wint.out" line and before its
// magnitude changes. Closes neither stream and does not allocate.
void applyWeights(RunState& state);

}  // namespace tarnwick
