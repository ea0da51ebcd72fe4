// The assessment as text for standard output: a title, one row per axis
// and use (file, curve, a_w, k, k·a_w) in aligned columns, then the comfort
// and health blocks (whole body) or the hand-arm block, each figure with the
// clause of the standard it comes from. ASCII only ("m/s^2", "k*a_w"); every
// line ends with "\n".
//
// Numbers are written with 4 significant digits by the program's own
// notation, notation::writeGeneral with width 0 ("%.4g" with ties away from
// zero and a three-digit exponent): 0.58309519 -> "0.5831", 1.4 -> "1.4",
// 0.00001234 -> "1.234e-005".
#pragma once

#include <string>

#include "assess/assessment.hpp"

namespace tarnwick {

// The text of `assessment`. Allocates its string; never fails.
std::string assessmentReport(const Assessment& assessment);

}  // namespace tarnwick
