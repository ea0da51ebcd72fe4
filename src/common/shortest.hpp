// The shortest text that reads back to the same double, byte for byte as
// std::to_chars(first, last, value) writes it with no format argument: the
// fewest significant digits that round-trip (the nearest such digits to the
// value, an exact half going to the even last digit), written in fixed or in
// scientific notation, whichever has fewer characters, fixed on a tie.
// Scientific notation has at least two exponent digits ("1e-05", "1e+21");
// fixed notation of an integer of more digits than the shortest writes the
// double's exact integer value ("123456789012345683968"). Zero is "0" or
// "-0"; infinities are "inf" and "-inf"; undefined values "nan" or "-nan".
#pragma once

#include <cstddef>

namespace tarnwick {

// The longest text writeShortest writes: "-2.2250738585072014e-308".
inline constexpr std::size_t kMaxShortestLength = 24;

// Writes the shortest round-trip text of `value` at `out` (no terminator) and
// returns its length. `out` needs room for 32 bytes: the bytes after the
// text, within those 32, may be overwritten as scratch. Never allocates,
// never throws.
std::size_t writeShortest(char* out, double value);

}  // namespace tarnwick
