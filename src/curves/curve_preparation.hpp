// The rest of "calculate weights": the seven curve listing files, the
// conversion of the curves from decibels to linear gains, the chosen curve
// and the band limits of its significant range.
#pragma once

#include "run/run_state.hpp"

namespace tarnwick {

// A band is significant for the weighting when its gain is strictly above
// this linear gain (about -69.897 dB).
inline constexpr double gainThreshold = 0.00032;

// lowerLimit when no band of the chosen curve is significant.
inline constexpr double kLowerLimitPreset = 0.1;

// The listing file of each curve, in the menu order Wk, Wd, Wf, Wc, We, Wj,
// Wb; the file of curve c (0 to 6) uses slot kFirstCurveSlot + c.
inline constexpr const char* kCurveListingNames[kCurveCount] = {"wk.out", "wd.out", "wf.out", "wc.out",
                                                                "we.out", "wj.out", "wb.out"};

// Runs, once a run and right after fillBandTable, writeCurveListings,
// convertCurvesToGains, selectChosenCurve and findBandLimits in this order.
// Prints nothing unless a listing file cannot be created (see
// writeCurveListings).
void prepareWeightCurves(RunState& state);

// Names slots 10 to 16 after the listing files, creates (or empties) each
// file in the working directory and writes, band by band, one line
// " %12.4lf  %12.4lf \n" (band centre frequency, the curve's value in dB)
// to each of the seven files, 44 lines each with CR LF line ends. The files
// stay open. A file that cannot be created is named on the console with the
// system's reason and ends the run with exit status 1.
void writeCurveListings(RunState& state);

// Turns every value v of the seven curves, in place, into the linear gain
// 10^(v/20): 0 dB becomes 1, -90 dB about 3.1623e-5.
void convertCurvesToGains(RunState& state);

// Copies the 44 gains of the curve that WeightingChoice (1 Wk to 7 Wb) names
// into chosenGain, unchanged.
void selectChosenCurve(RunState& state);

// lowerLimit: the centre frequency of the first band whose chosen gain is
// above gainThreshold, or kLowerLimitPreset when none is. upperLimit: that
// of the last such band; left as it stands (0.0 in a fresh run) when none is.
void findBandLimits(RunState& state);

}  // namespace tarnwick
