// The line formats of the program's files, in one place. Each function
// writes one line (or record) with its line end into `out`, which has room
// for kMaxRecordLength bytes, and returns how many bytes it wrote. The
// dialogue's formats end their lines with CR LF, written as such (no later
// pass turns line feeds into CR LF); the CSV format ends them with LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/notation.hpp"

namespace tarnwick {

inline constexpr std::size_t kMaxRecordLength = 6 * notation::kMaxNumberLength + 32;

// A curve listing line " %12.4lf  %12.4lf \n": band centre (Hz), value (dB).
std::size_t formatListingLine(char* out, double frequency, double decibels);

// An exact curve listing line " %12.4g  %12.4g  %12.4lf \n": frequency (Hz),
// gain and gain in dB.
std::size_t formatExactListingLine(char* out, double frequency, double gain, double decibels);

// A weight listing line " %12.4g  %12.4g \n": frequency (Hz), weight.
std::size_t formatWeightLine(char* out, double frequency, double weight);

// A record of the weighted output "\n %10.2lf \t %12.4e": the line end comes
// first, so a file of records starts with CR LF and has none at its end.
std::size_t formatOutputRecord(char* out, double frequency, double magnitude);

// A CSV row "a,b\n", each number in the shortest text that reads back to the
// same double ("inf", "-inf" and "nan" for values that are not finite).
std::size_t formatCsvPair(char* out, double first, double second);

// A band level line, in the dialogue's manner (no header, CR LF):
// " %12.4g  %12.4g  %12.4g  %8d  %12.4e  %12.4e \n": nominal centre, lower
// and upper edge (Hz), lines in the band, RMS and weighted RMS (m/s²).
std::size_t formatBandLine(char* out, double centre, double lower, double upper, std::uint64_t lines,
                           double rms, double weightedRms);

// The same as a CSV row "centre,lower,upper,lines,rms,weighted\n".
std::size_t formatBandCsvRow(char* out, double centre, double lower, double upper, std::uint64_t lines,
                             double rms, double weightedRms);

// The shortest text of one number that reads back to the same double.
std::size_t formatShortest(char* out, double value);

}  // namespace tarnwick
