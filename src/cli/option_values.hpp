// The values of the command line's options, parsed and checked where they
// are read: each function gives the value, or an error whose text says why
// the option's value is not one (it names no file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "curves/curve_id.hpp"
#include "spectrum/table_reader.hpp"
#include "spectrum/units.hpp"

namespace tarnwick::cli {

// `text` with the ASCII capitals made small ("Wk" gives "wk").
std::string lowerCase(std::string_view text);

// "g-peak", "g-rms", "ms2-peak", "ms2-rms", or the dialogue's 1 to 4.
Result<Units> parseUnits(std::string_view text);

// Curve names in any case ("wk", "Wd"), the dialogue's 1 to 7, or "all"
// (the seven table curves, or with exact curves all nine); each item may be
// a comma list. Wh and Wm exist only as exact curves. Repeats are dropped;
// the order is the program's curve order.
Result<std::vector<CurveId>> parseCurves(const std::vector<std::string>& items, CurveMode mode);

struct Columns {
    int frequency;
    int magnitude;
};

// "F,A": two different 1-based column numbers.
Result<Columns> parseColumns(std::string_view text);

// "F": the frequency column alone, a 1-based number (with --channels).
Result<int> parseFrequencyColumn(std::string_view text);

// The value of `option` (such as "--scale"): a finite number above zero.
Result<double> parsePositive(std::string_view option, std::string_view text);

// The value of `option` (such as "--from"): a finite number of 0 or more.
Result<double> parseNonNegative(std::string_view option, std::string_view text);

// The value of `option` (such as "--skip-lines"): a whole number from 0 up.
Result<std::uint64_t> parseCount(std::string_view option, std::string_view text);

// "2,4" or "x,z": the magnitude columns of --channels, each by its 1-based
// number (digits only) or by its header name; none twice.
Result<std::vector<ColumnChoice>> parseChannels(std::string_view text);

// The fields of --name: {stem}, {dir}, {channel}, {curve}.
inline constexpr std::string_view kNameFields[] = {"{stem}", "{dir}", "{channel}", "{curve}"};

// A --name pattern: text and the fields above, no "/" (outputs stay in the
// output folder), {channel} only with `channels`, and not empty.
Result<std::string> parseNamePattern(std::string_view text, bool channels);

}  // namespace tarnwick::cli
