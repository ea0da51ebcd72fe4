// Units of the magnitudes in an input file, and their factors to RMS m/s².
//
// 9.81 is the number of m/s² in one g and 0.7071 the ratio of RMS to peak
// value, both exactly as written (0.7071, not 1/√2). The factor of g peak is
// their product rounded once to a double and applied as one multiplication.
// A power spectral density (g²/Hz, (m/s²)²/Hz) becomes an RMS amplitude of
// g or m/s² first (see spectrum/magnitudes.hpp); its factor is then that of
// g RMS or of m/s² RMS.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

inline constexpr double kMetresPerSecondSquaredPerG = 9.81;
inline constexpr double kRmsPerPeak = 0.7071;
inline constexpr double kGPeakFactor = kMetresPerSecondSquaredPerG * kRmsPerPeak;

// The dialogue's units codes 1 to 4, in the menu order; the command line's
// PSD units after them.
enum class Units : std::uint8_t { gPeak = 1, gRms = 2, ms2Peak = 3, ms2Rms = 4, gPsd = 5, ms2Psd = 6 };

// Whether the magnitudes are a power spectral density.
constexpr bool isPsd(Units units) {
    return units == Units::gPsd || units == Units::ms2Psd;
}

// The units of a dialogue code (1 to 4); nothing for any other code.
constexpr std::optional<Units> unitsByCode(std::int64_t code) {
    if (code < 1 || code > 4) {
        return std::nullopt;
    }
    return static_cast<Units>(code);
}

// The factor that turns a magnitude in `units` into RMS m/s². Magnitudes in
// m/s² RMS are kept as read: convertsMagnitudes() is false for them, and no
// multiplication by 1.0 is made.
constexpr double unitFactor(Units units) {
    switch (units) {
        case Units::gPeak:
            return kGPeakFactor;
        case Units::gRms:
        case Units::gPsd:
            return kMetresPerSecondSquaredPerG;
        case Units::ms2Peak:
            return kRmsPerPeak;
        case Units::ms2Rms:
        case Units::ms2Psd:
            break;
    }
    return 1.0;
}

constexpr bool convertsMagnitudes(Units units) {
    return units != Units::ms2Rms && units != Units::ms2Psd;
}

// "g-peak", "g-rms", "ms2-peak", "ms2-rms", "g-psd", "ms2-psd": the names
// of the command line.
constexpr std::string_view unitsName(Units units) {
    constexpr std::string_view kNames[] = {"g-peak", "g-rms", "ms2-peak", "ms2-rms", "g-psd", "ms2-psd"};
    return kNames[static_cast<int>(units) - 1];
}

// "g peak", "g RMS", "m/s² peak", "m/s² RMS", "g²/Hz", "(m/s²)²/Hz": the
// units for a reader.
constexpr std::string_view unitsLabel(Units units) {
    constexpr std::string_view kLabels[] = {"g peak",   "g RMS", "m/s² peak",
                                            "m/s² RMS", "g²/Hz", "(m/s²)²/Hz"};
    return kLabels[static_cast<int>(units) - 1];
}

}  // namespace tarnwick
