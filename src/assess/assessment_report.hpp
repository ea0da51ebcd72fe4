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
#include <string_view>

#include "assess/assessment.hpp"

namespace tarnwick {

// The clauses of the figures that do not come from a table (the factors
// k, the comfort scale and the exposure values carry their own), for the
// text report and the HTML report alike. The vibration
// total value a_v is ISO 2631-1 6.5, "Combining vibrations in more than
// one direction" (the title in the contents of the standard's public
// preview, https://123docz.net/document/13420272-tieu-chuan-iso-02631-1-1997-scan.htm).
inline constexpr std::string_view kComfortClause = "ISO 2631-1 clause 8.2";
inline constexpr std::string_view kTotalValueClause = "ISO 2631-1 clause 6.5";
inline constexpr std::string_view kWholeBodyDailyClause = "Directive 2002/44/EC Annex, Part B, point 1";
inline constexpr std::string_view kMotionSicknessClause = "ISO 2631-1 clause 9, Annex D";
inline constexpr std::string_view kHandArmTotalClause = "ISO 5349-1 clause 4";
inline constexpr std::string_view kHandArmDailyClause = "ISO 5349-1 clause 5";

// The input of an axis as the reports name it: "FILE", or "FILE:CHANNEL"
// for a channel of a file of several.
std::string inputText(const std::string& file, const std::string& channel);

// "comfort", "health", "hand-arm".
std::string_view assessUseName(AssessUse use);

// The text of `assessment`. Allocates its string; never fails.
std::string assessmentReport(const Assessment& assessment);

}  // namespace tarnwick
