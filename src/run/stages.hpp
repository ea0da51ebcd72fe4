// The dialogue's stages: thin adapters that take the run's RunState, call
// the core functions on its fixed arrays and files, and print the
// dialogue's texts. A stage that returns false has printed why the run
// cannot go on; the run then ends with exit status 1.
#pragma once

#include <cstddef>

#include "run/run_state.hpp"

namespace tarnwick {

// "reading input data": reads the input file of slot 0 into the Spectrum in
// RMS m/s², warns about text it cannot read (with its line and character)
// and closes slot 0. False when the file fails while being read.
bool readSpectrum(RunState& state, std::size_t chunkSize = kStreamBufferSize);

// The first step of "calculate weights": the band table in decibels.
void fillBandTable(RunState& state);

// The rest of "calculate weights": writeCurveListings, convertCurvesToGains,
// selectChosenCurve and findBandLimits in this order. False when a listing
// file cannot be created.
bool prepareWeightCurves(RunState& state);

// Names slots 10 to 16 after the listing files, creates (or empties) each
// file in the working directory and writes its curve in decibels. The files
// stay open. A file that cannot be created is named on the console with the
// system's reason, and false is returned.
bool writeCurveListings(RunState& state);

// The seven curves of the run's band table become linear gains in place.
void convertCurvesToGains(RunState& state);

// Copies the gains of the chosen curve into chosenGain, unchanged.
void selectChosenCurve(RunState& state);

// lowerLimit and upperLimit of chosenGain; upperLimit is left as it stands
// (0.0 in a fresh run) when no band is significant.
void findBandLimits(RunState& state);

// "integrate input Fourier transform": shows the overall input level
//   "\n Overall Input Level = %12.4g (m/sec^2)RMS "
//   "\n                     = %12.4g GRMS\n\n"
// (m/s², then divided by 9.81, in g). Changes nothing in the run state.
void reportInputLevel(RunState& state);

// "apply weights": weights the spectrum in place with chosenGain, writes the
// "wint.out" line " %12.4g  %12.4g \n" of every weighted point (slot 2) and
// the output record "\n %10.2lf \t %12.4e" of every written one (slot 1),
// and shows "\n Overall Weighted Output Level = %12.4g (m/sec^2)RMS \n".
// An interpolated weight that fails the sanity check shows the error text
// "\n error:\n f=%8.4g  fc=%8.4g  ss=%12.4g  wint=%12.4g \n" instead of the
// level and returns false.
bool applyWeights(RunState& state);

}  // namespace tarnwick
