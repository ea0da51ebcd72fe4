// The one record of a run: the files, the answers of the dialogue, the input
// spectrum, the band table and the chosen curve with its limits.
//
// The program makes exactly one RunState, filled with zeros and kept off the
// stack, and hands it by reference to every stage; nothing else passes
// between the stages. Zero means "not set yet": empty names, closed streams,
// answers 0, empty arrays, count 0, both limits 0.0. Two stages rely on that
// zero (a magnitude that could not be read, an upper limit that no band
// sets).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/file_stream.hpp"
#include "curves/band_table.hpp"
#include "curves/curve_id.hpp"
#include "spectrum/spectrum.hpp"
#include "spectrum/units.hpp"

namespace tarnwick {

inline constexpr int kSlotCount = 20;
inline constexpr int kFileNameSize = 260;  // 259 bytes and the terminator
inline constexpr int kCurveCount = kTableCurveCount;

// File slots.
inline constexpr int kInputSlot = 0;
inline constexpr int kOutputSlot = 1;
inline constexpr int kWeightListingSlot = 2;  // "wint.out"
inline constexpr int kFirstCurveSlot = 10;    // "wk.out" ... "wb.out": 10 to 16

struct RunState {
    char fileName[kSlotCount][kFileNameSize];
    FileStream stream[kSlotCount];
    // The answers as read: 1 g peak, 2 g RMS, 3 m/s² peak, 4 m/s² RMS; and
    // 1 Wk, 2 Wd, 3 Wf, 4 Wc, 5 We, 6 Wj, 7 Wb. 0 until answered.
    std::int32_t UnitsCode;
    std::int32_t WeightingChoice;
    // The same answers as the dialogue accepted them, for the stages.
    Units units;
    CurveId chosenCurve;
    Spectrum spectrum;
    BandTable bandTable;
    WeightCurve chosenGain;
    double lowerLimit;
    double upperLimit;
};

// Names the file of `slot` on the console with the system's reason for its
// failure: "\n Error: could not <action> file NAME: REASON \n".
void showFileFailure(const RunState& state, int slot, std::string_view action);

// Hands every open file's buffered content to the system and closes it. A
// file that cannot be written out is named on the console with the
// system's reason, and the status becomes 1. Returns the exit status of the
// run; only main ends the process with it.
int closeRunFiles(RunState& state, int exitStatus);

// Writes out and checks every open output file (output file, "wint.out",
// the curve listings) without closing them. A failure is named on the
// console with the system's reason; returns false if any failed.
bool flushOutputFiles(RunState& state);

}  // namespace tarnwick
