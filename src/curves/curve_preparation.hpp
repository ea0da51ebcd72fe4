// From the band table in decibels to a curve ready for weighting: the curve
// listings, the conversion to linear gains, and the band limits of the
// curve's significant range.
#pragma once

#include "common/byte_sink.hpp"
#include "curves/band_table.hpp"

namespace tarnwick {

// A band is significant for the weighting when its gain is strictly above
// this linear gain (about -69.897 dB).
inline constexpr double gainThreshold = 0.00032;

// The lower band limit when no band of the curve is significant.
inline constexpr double kLowerLimitPreset = 0.1;

// Writes the listing of one curve of `table` (in decibels) to `sink`: one
// line " %12.4lf  %12.4lf \n" (band centre frequency, the curve's value in
// dB) for each of the 44 bands, rising, each with CR LF.
void writeCurveListing(ByteSink& sink, const BandTable& table, CurveId curve);

// Turns every value v of the seven curves of `table`, in place, into the
// linear gain 10^(v/20): 0 dB becomes 1, -90 dB about 3.1623e-5.
void convertCurvesToGains(BandTable& table);

struct BandLimits {
    double lower;  // Hz: first significant band, or kLowerLimitPreset
    double upper;  // Hz: last significant band, or 0.0 when none is
};

// The centre frequencies of the first and the last band whose `gain` is
// above gainThreshold.
BandLimits findBandLimits(const double* fc, const double* gain);

}  // namespace tarnwick
