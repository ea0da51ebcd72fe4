// The console texts of a run, written out by hand, for building the whole
// expected console of a scripted dialogue.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::testing {

inline const std::string kBanner =
    "\n  tarnwick - version 1.0, December 28, 2004 "
    "\n  Frequency weighting of vibration spectra, ISO 2631-1 and ISO 2631-4"
    "\n  Questions and reports: see the README of this program"
    "\n This program converts a Fourier transform magnitude to a weighted format per ISO 2631. \n"
    "\n The Fourier magnitude may have either a constant bandwidth or one-third octave format. \n";

inline const std::string kInputPrompt = "\n Enter filename for input Fourier transform magnitude \n";

inline const std::string kUnitsPrompt =
    "\n\n Enter input units:\n  1=Gpeak  2=GRMS  3=(m/sec^2)peak  4=(m/sec^2)RMS \n";

inline const std::string kWeightingMenu =
    "\n\n Enter weighting by choice number: \n"
    "\n  1= Wk  z-axis,      seat surface"
    "\n  2= Wd  x or y-axis, seat surface"
    "\n  3= Wf"
    "\n  4= Wc"
    "\n  5= We"
    "\n  6= Wj"
    "\n  7= Wb    \n\n";

inline const std::string kOutputPrompt = "\n Enter filename for output Fourier transform \n";

inline const std::string kEndOfInput = "\n\n End of input before every answer was given: the run ends. \n";

inline const std::string kNameTooLong =
    "\n The file name is longer than 259 characters; enter a shorter one. \n";

// The warning of a file that gives no record.
inline const std::string kNoRecord = " Warning: the file holds no number; no record was read. \n";

// The four stage messages with the level lines of an empty spectrum (every
// level 0, right-aligned in 12 characters).
inline const std::string kStagesOnEmptySpectrum =
    "\n reading input data\n" + kNoRecord +
    "\n calculate weights \n"
    "\n integrate input Fourier transform \n"
    "\n Overall Input Level =            0 (m/sec^2)RMS "
    "\n                     =            0 GRMS\n\n"
    "\n apply weights \n"
    "\n Overall Weighted Output Level =            0 (m/sec^2)RMS \n";

inline std::string opened(std::string_view name) {
    return "\n\n File: " + std::string(name) + " opened. \n";
}

inline std::string failedToOpen(std::string_view name) {
    return " Failed to open file: " + std::string(name) + " \n";
}

inline std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) {
        all += text;
    }
    return all;
}

inline std::string closingReport(std::string_view outputName) {
    return "\n\n Output File: " + std::string(outputName) + "  " +
           "\n\n Format: freq (Hz)   Weighted FT (m/sec^2)     \n" +
           "\n\n Calculation complete. \n Press any key to exit.";
}

// The console from the output prompt on, for a run on an empty spectrum
// whose output name `outputName` is accepted at once.
inline std::string acceptedOutputAndRest(std::string_view outputName) {
    return kOutputPrompt + kStagesOnEmptySpectrum + closingReport(outputName);
}

// The whole console of a run on the empty spectrum `inputName` with answers
// accepted at the first asking.
inline std::string plainRun(std::string_view inputName, std::string_view outputName) {
    return kBanner + kInputPrompt + opened(inputName) + kUnitsPrompt + kWeightingMenu +
           acceptedOutputAndRest(outputName);
}

}  // namespace tarnwick::testing
